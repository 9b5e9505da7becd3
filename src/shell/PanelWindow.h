#pragma once

#include "ui/Motion.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class PanelBackground;

// The one floating window that holds every page: frameless, above other windows, out of the
// task bar and the pagers (as a menu is), 320 pixels wide and as high as its page. It is made once and only shown and
// hidden.
//
// A change of height is animated on the rounded sheet, not on the window: growing, the window
// takes its new frame at once and the sheet grows into it; shrinking, the sheet shrinks first
// and the window follows when it is done. Every animated change takes a new generation, and the
// end of an animation acts only while its generation is the latest, so quick changes end in the
// last one's geometry.
class PanelWindow : public QWidget
{
    Q_OBJECT
public:
    // A page taller than this is measured as this tall.
    static constexpr int measureLimit = 2000;

    explicit PanelWindow(QWidget* parent = nullptr);
    ~PanelWindow() override;

    // The page the panel shows (the window takes it); the previous one is deleted.
    void setPage(QWidget* page);
    [[nodiscard]] QWidget* page() const { return m_page; }
    [[nodiscard]] PanelBackground* background() const { return m_background; }

    // The height the page asks for at the panel's width, in whole pixels.
    [[nodiscard]] int measure();

    // Fits the height to the page and places the panel on a screen whose free area is
    // `available`, under the tray icon at `icon` when there is one. Animated only when asked,
    // while the panel shows and has its width; a request that changes nothing does nothing.
    void fit(const QRect& available, const std::optional<QRect>& icon, bool animated);

    [[nodiscard]] qint64 resizeGeneration() const { return m_resizeGeneration; }
    [[nodiscard]] bool resizing() const { return m_animation.has_value(); }

Q_SIGNALS:
    // The desktop's focus left the application while the panel showed.
    void focusLost();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Animation
    {
        int from = 0;
        int to = 0;
        qint64 start = 0;
        Motion::Curve curve;
        std::function<void()> completion;
    };

    // Moves the sheet's height to `height` over the panel's resize duration, then runs
    // `completion` (at once with motion reduced). A newer animation ends the running one, whose
    // completion then runs at once.
    void animateBackground(int height, std::function<void()> completion);
    void onFrame();
    void finishAnimation();
    void setSheet(int height);
    void placePage(int height);
    void focusWindowChanged(QWindow* window);

    PanelBackground* m_background = nullptr;
    QPointer<QWidget> m_page;
    qint64 m_resizeGeneration = 0;
    std::optional<Animation> m_animation;
};
