#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QVBoxLayout;

// A place in a column where one piece of content comes and goes with the panel's reveal: content
// that comes fades in (after 0.1 s, over 0.2 s, easing out) and content that goes fades out
// (0.12 s, easing in) and is then deleted. Content is known by a key: presenting the same key
// again keeps what is there (so it is updated in place), a different key replaces it. With
// motion reduced, without fading, or while the slot is not on screen, changes show at once. The
// slot hides itself while it holds nothing, so it takes no room in its column.
//
// Content that goes gives up its room at once, so the column takes the shape it will end in
// (and asks for the height it will end with) as soon as the change is made. What the user sees
// fade out is a still picture of it, drawn where it stood over the page by the outermost widget
// below the window (the window itself when the slot sits right in it), so that it is clipped as
// the page is; the content itself is hidden meanwhile and deleted when the picture has faded.
class RevealSlot : public QWidget
{
    Q_OBJECT
public:
    explicit RevealSlot(QWidget* parent = nullptr);
    ~RevealSlot() override;

    // Shows `content` (the slot takes it) under `key`, unless that key is shown already, in which
    // case `content` is deleted and the shown one returned. Returns the shown content.
    QWidget* present(const QString& key, QWidget* content, bool fade = true);
    // Makes the shown content, if any, leave.
    void dismiss(bool fade = true);

    [[nodiscard]] QWidget* content() const;
    [[nodiscard]] QString key() const { return m_key; }
    [[nodiscard]] bool isEmpty() const { return content() == nullptr; }
    // The content that is fading out now (hidden, its picture fading in its place).
    [[nodiscard]] QList<QWidget*> leaving() const;
    // The pictures of leaving content that are fading now, each a child of the widget it is drawn on.
    [[nodiscard]] QList<QWidget*> pictures() const;
    // The shown content's opacity as drawn now (1 when it is not fading).
    [[nodiscard]] qreal contentOpacity() const;

    // The content of `T` under `key`, made by `make` when the slot shows another key or none.
    template <typename T, typename Make> T* show(const QString& key, Make make, bool fade = true)
    {
        if (!isEmpty() && m_key == key) {
            return static_cast<T*>(content());
        }
        return static_cast<T*>(present(key, make(), fade));
    }

private:
    class Entry;
    class Picture;

    // The widget a leaving picture is drawn on; none for a slot that is a window of its own.
    [[nodiscard]] QWidget* stage() const;
    void entryGone(Entry* entry);
    void updateVisibility();

    QVBoxLayout* m_column;
    QPointer<Entry> m_current;
    QList<QPointer<Entry>> m_leaving;
    QList<QPointer<QWidget>> m_pictures;
    QString m_key;
};
