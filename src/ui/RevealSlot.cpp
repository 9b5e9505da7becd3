#include "ui/RevealSlot.h"

#include "ui/Motion.h"
#include "ui/WidgetFade.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

// One piece of content with its fade in.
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

    // Content on its way out takes no more clicks or keys.
    void stopTakingInput()
    {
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
    }

private:
    QWidget* m_content;
    WidgetFade* m_fade;
};

// The still picture of leaving content, fading where the content stood.
class RevealSlot::Picture : public QWidget
{
public:
    Picture(QPixmap picture, QWidget* stage)
        : QWidget(stage)
        , m_picture(std::move(picture))
    {
        setObjectName(QStringLiteral("reveal.picture"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
};

RevealSlot::RevealSlot(QWidget* parent)
    : QWidget(parent)
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    setVisible(false);
}

RevealSlot::~RevealSlot()
{
    // The pictures are drawn by another widget, which may outlive the slot.
    for (const auto& picture : std::as_const(m_pictures)) {
        delete picture;
    }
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

QWidget* RevealSlot::stage() const
{
    QWidget* stage = parentWidget();
    while (stage && !stage->isWindow() && stage->parentWidget() && !stage->parentWidget()->isWindow()) {
        stage = stage->parentWidget();
    }
    return stage;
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
    // Its room goes now, so that the column at once has the shape it ends in.
    m_column->removeWidget(entry);
    QWidget* on = stage();
    const qreal opacity = entry->opacity();
    // Content that is not on screen, or not yet drawn at all, has nothing to fade.
    if (!fade || Motion::reduced() || !on || !isVisible() || opacity <= 0 || entry->size().isEmpty()) {
        entryGone(entry);
        return;
    }
    entry->stopTakingInput();
    QWidget* content = entry->content();
    const QRect stood(content->mapTo(on, QPoint(0, 0)), content->size());
    // Out of the column before anything is drawn: drawing lays the window out, and the column
    // would first make room for it once more.
    entry->hide();
    updateVisibility();
    auto* picture = new Picture(content->grab(), on);
    picture->setGeometry(stood);
    picture->show();
    picture->raise();
    m_pictures.append(picture);
    auto* fading = new WidgetFade(picture);
    const QPointer<RevealSlot> self(this);
    const QPointer<Entry> gone(entry);
    connect(fading, &WidgetFade::finished, picture, [self, gone, picture] {
        // Later: the fade's own frame handler is what called this.
        picture->deleteLater();
        if (self) {
            self->m_pictures.removeAll(picture);
            if (gone) {
                self->entryGone(gone);
            }
        }
    });
    fading->run(opacity, 0.0, Motion::revealOut());
}

void RevealSlot::entryGone(Entry* entry)
{
    m_leaving.removeAll(entry);
    m_column->removeWidget(entry);
    entry->hide();
    // Later: a fade's own frame handler may be what called this.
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

QList<QWidget*> RevealSlot::pictures() const
{
    QList<QWidget*> out;
    for (const auto& picture : m_pictures) {
        if (picture) {
            out.append(picture);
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
    m_pictures.removeAll(nullptr);
    setVisible(!m_current.isNull());
    updateGeometry();
}
