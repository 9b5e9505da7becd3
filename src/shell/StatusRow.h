#pragma once

#include "tunnel/Phase.h"
#include "ui/TunnelIcon.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class PlainLabel;
class SymbolButton;
class WidgetFade;

// The first row of the panel's status: what the tunnel is doing, as a round badge with the
// tunnel icon, a title, a detail of one line (two for a failure or a silent server) and, where
// the user may be stuck, a help button that opens a section of the help page. While connecting,
// the badge's icon animates with the frame the clock says, unless motion is reduced.
class StatusRow : public QWidget
{
    Q_OBJECT
public:
    // What the row shows for a phase.
    struct Content
    {
        QString title;
        QString detail;
        TunnelIcon::State icon = TunnelIcon::State::Disconnected;
        // The help page's section the help button opens; none: no help button.
        std::optional<QString> helpSection;
        // The detail's line limit.
        int detailLines = 1;

        friend bool operator==(const Content&, const Content&) = default;
    };

    static constexpr int badgeSide = 26;
    static constexpr int glyphSide = 16;
    static constexpr int colourDuration = 250;
    static constexpr int titleDuration = 200;

    // The row for a phase and the installed server's name (none without a server).
    [[nodiscard]] static Content content(const Phase& phase, const std::optional<QString>& serverName);
    // "Reality" for "reality", "Hysteria2" for "hy2", any other name as it is.
    [[nodiscard]] static QString protocolName(const QString& via);
    // The badge's fill and glyph colours for an icon state, on `palette` (dimmed for a disabled
    // page).
    [[nodiscard]] static QColor badgeColour(
        TunnelIcon::State state, const QPalette& palette, QPalette::ColorGroup group = QPalette::Active);
    [[nodiscard]] static QColor glyphColour(
        TunnelIcon::State state, const QPalette& palette, QPalette::ColorGroup group = QPalette::Active);

    // `openHelp` is called with the section of the help button's phase.
    explicit StatusRow(std::function<void(QString section)> openHelp, QWidget* parent = nullptr);
    ~StatusRow() override;

    void set(const Phase& phase, const std::optional<QString>& serverName);
    [[nodiscard]] const Content& shown() const { return m_content; }

    // The badge's square within the row, and what it draws now: the connecting animation's frame
    // (none for a still icon) and its colours.
    [[nodiscard]] QRect badgeGeometry() const;
    [[nodiscard]] std::optional<int> shownFrame() const;
    [[nodiscard]] QColor shownBadgeColour() const;
    [[nodiscard]] QColor shownGlyphColour() const;
    [[nodiscard]] SymbolButton* helpButton() const { return m_help; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class Badge;

    [[nodiscard]] bool animates() const;
    void scheduleFrame();
    void stopFrames();

    std::function<void(QString)> m_openHelp;
    Content m_content;
    bool m_hasContent = false;
    Badge* m_badge;
    QWidget* m_texts;
    PlainLabel* m_title;
    PlainLabel* m_detail;
    SymbolButton* m_help;
    WidgetFade* m_textFade;
    // The pending redraw of the animated icon on the shared time source.
    quint64 m_frameStep = 0;
};
