#pragma once

#include <QAbstractButton>

#include <functional>

// A button drawn as a link: its title in the accent colour at a small size, underlined while the
// pointer is over it. The title is drawn as it is, never read as markup.
class LinkButton : public QAbstractButton
{
    Q_OBJECT
public:
    LinkButton(const QString& title, qreal pixelSize, std::function<void()> action = {}, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_hovering = false;
};
