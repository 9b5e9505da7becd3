/*
 * Checks the publish helper, which assigns a new value to a model field and signals only when the
 * value differs. Published is a small QObject model whose handlers record the label as they see it
 * at the moment each signal arrives. That record lets the tests check the signal order and check
 * that the field was assigned before either signal fired.
 */
#include "platform/Publish.h"

#include <QObject>
#include <QSignalSpy>
#include <QString>

#include <gtest/gtest.h>

#include <optional>

namespace {

class Published : public QObject
{
    Q_OBJECT
public:
    std::optional<QString> label;
    // What the model held when each signal arrived, in order.
    QStringList seen;

    bool setLabel(std::optional<QString> value)
    {
        // publish receives the object, the field, the new value and the field's own signal. The
        // tests show that it also emits changed, after labelChanged.
        return publish(this, label, std::move(value), &Published::labelChanged);
    }

    Published()
    {
        // Each handler reads label when it runs, so seen shows whether the assignment happened
        // before the signal; an unset label is shown as -.
        connect(this, &Published::labelChanged, this,
            [this] { seen.append(QStringLiteral("label:") + label.value_or(QStringLiteral("-"))); });
        connect(this, &Published::changed, this,
            [this] { seen.append(QStringLiteral("changed:") + label.value_or(QStringLiteral("-"))); });
    }

Q_SIGNALS:
    void changed();
    void labelChanged();
};

TEST(Publish, EmitsTheValuesSignalThenChangedAfterAssigning)
{
    Published model;
    EXPECT_TRUE(model.setLabel(QStringLiteral("a")));
    EXPECT_EQ(model.label, QStringLiteral("a"));
    EXPECT_EQ(model.seen, (QStringList { QStringLiteral("label:a"), QStringLiteral("changed:a") }));

    model.seen.clear();
    EXPECT_TRUE(model.setLabel(std::nullopt));
    EXPECT_EQ(model.seen, (QStringList { QStringLiteral("label:-"), QStringLiteral("changed:-") }));
}

TEST(Publish, TheSameValueStaysSilent)
{
    Published model;
    model.setLabel(QStringLiteral("a"));
    QSignalSpy changed(&model, &Published::changed);
    QSignalSpy labelChanged(&model, &Published::labelChanged);
    // A repeated value returns false and emits neither signal.
    EXPECT_FALSE(model.setLabel(QStringLiteral("a")));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(labelChanged.count(), 0);
}

} // namespace

#include "TestPublish.moc"
