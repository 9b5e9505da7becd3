#include "ui/RevealSlot.h"

#include "ui/Motion.h"
#include "ui/WidgetFade.h"

#include <QApplication>
#include <QVBoxLayout>

#include <functional>

// One piece of content with its fade.
class RevealSlot::Entry : public QWidget
{
public:
    Entry(QWidget* content, QWidget* parent)
        : QWidget(parent)
        , m_content(content)
        , m_fade(new WidgetFade(this))
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(content);
    }

    [[nodiscard]] QWidget* content() const { return m_content; }
    [[nodiscard]] qreal opacity() const { return m_fade->opacity(); }

    void fadeIn() { m_fade->run(0.0, 1.0, Motion::revealIn()); }

    void fadeOut(std::function<void()> gone)
    {
        // Content on its way out takes no more clicks or keys, and keeps its look while it fades.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        const auto children = findChildren<QWidget*>();
        for (QWidget* child : children) {
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
            child->setFocusPolicy(Qt::NoFocus);
        }
        if (m_content->hasFocus() || m_content->isAncestorOf(QApplication::focusWidget())) {
            m_content->clearFocus();
            if (QWidget* focused = QApplication::focusWidget()) {
                focused->clearFocus();
            }
        }
        connect(m_fade, &WidgetFade::finished, this, [gone = std::move(gone)] { gone(); });
        m_fade->runTo(0.0, Motion::revealOut());
    }

private:
    QWidget* m_content;
    WidgetFade* m_fade;
};

RevealSlot::RevealSlot(QWidget* parent)
    : QWidget(parent)
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    setVisible(false);
}

QWidget* RevealSlot::present(const QString& key, QWidget* content, bool fade)
{
    if (m_current && m_key == key) {
        delete content;
        return m_current->content();
    }
    dismiss(fade);
    auto* entry = new Entry(content, this);
    m_column->addWidget(entry);
    m_current = entry;
    m_key = key;
    updateVisibility();
    if (fade) {
        entry->fadeIn();
    }
    return content;
}

void RevealSlot::dismiss(bool fade)
{
    Entry* entry = m_current;
    m_current.clear();
    m_key.clear();
    if (!entry) {
        return;
    }
    m_leaving.append(entry);
    if (fade) {
        entry->fadeOut([this, entry] { entryGone(entry); });
    } else {
        entryGone(entry);
    }
}

void RevealSlot::entryGone(Entry* entry)
{
    m_leaving.removeAll(entry);
    m_column->removeWidget(entry);
    entry->hide();
    // Later: the fade's own frame handler may be what called this.
    entry->deleteLater();
    updateVisibility();
}

QWidget* RevealSlot::content() const
{
    return m_current ? m_current->content() : nullptr;
}

QList<QWidget*> RevealSlot::leaving() const
{
    QList<QWidget*> out;
    for (const auto& entry : m_leaving) {
        if (entry) {
            out.append(entry->content());
        }
    }
    return out;
}

qreal RevealSlot::contentOpacity() const
{
    return m_current ? m_current->opacity() : 0.0;
}

void RevealSlot::updateVisibility()
{
    m_leaving.removeAll(nullptr);
    setVisible(m_current || !m_leaving.isEmpty());
    updateGeometry();
}
