#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

#include <functional>

class QTextLayout;

// A wrapping text made of runs, some of them bold in a colour of their own: a subtitle with its
// key phrase picked out. The text is never read as markup. The rest of the text takes the
// secondary colour.
class StyledRunsLabel : public QWidget
{
    Q_OBJECT
public:
    struct Run
    {
        QString text;
        bool highlighted = false;
        friend bool operator==(const Run&, const Run&) = default;
    };
    // The colour of the highlighted runs, resolved when painting.
    using Colour = std::function<QColor(const QWidget*)>;

    StyledRunsLabel(QList<Run> runs, Colour highlight, QWidget* parent = nullptr);

    [[nodiscard]] const QList<Run>& runs() const { return m_runs; }
    [[nodiscard]] QString text() const;
    // The lines as laid out at the current width.
    [[nodiscard]] int lineCount() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Bold (and, when valid, `highlight`) on the highlighted runs.
    void prepare(QTextLayout& layout, const QColor& highlight) const;

    QList<Run> m_runs;
    Colour m_highlight;
};
