#pragma once

#include <QAbstractButton>

#include <functional>

// The panel's push button, drawn by us so that it looks the same on every desktop: a bordered
// button (a light raised fill with a hairline edge) or a prominent one (the accent colour with
// white text), in three sizes. The title is drawn as it is, never read as markup or for
// mnemonics.
class PanelButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Style { Bordered, Prominent };
    // Small: 11-pixel text, 22 high. Regular: 13-pixel text, 26 high. Large: 13-pixel semibold
    // text, 32 high.
    enum class Size { Small, Regular, Large };

    PanelButton(
        const QString& title, Style style, Size size, std::function<void()> action = {}, QWidget* parent = nullptr);

    [[nodiscard]] Style style() const { return m_style; }
    [[nodiscard]] Size controlSize() const { return m_size; }
    // Whether the title is centred in a button wider than it needs (the default) or leading.
    void setCentred(bool centred);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    [[nodiscard]] int controlHeight() const;
    [[nodiscard]] int horizontalPadding() const;

    Style m_style;
    Size m_size;
    bool m_centred = true;
    bool m_hovering = false;
    bool m_keyboardFocus = false;
};
