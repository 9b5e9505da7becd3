#pragma once

#include "interview/views/StyledRunsLabel.h"

#include <QList>
#include <QWidget>

class QTextLayout;

// A wrapping paragraph of the interview's explanatory screens, in the secondary colour, with a
// little air between its lines. Runs written between "**" pairs show bold and the markers are
// not shown; nothing else in the text is read as markup.
class BodyText : public QWidget
{
    Q_OBJECT
public:
    using Run = StyledRunsLabel::Run;

    explicit BodyText(const QString& marked, qreal lineSpacing = 2, QWidget* parent = nullptr);

    // The runs of `marked`: the spans between "**" pairs are the highlighted (bold) ones. A "**"
    // without a partner stays in the text as it is; empty runs are left out.
    [[nodiscard]] static QList<Run> runs(const QString& marked);

    [[nodiscard]] const QList<Run>& runs() const { return m_runs; }
    // The text as shown, without the markers.
    [[nodiscard]] QString text() const;
    [[nodiscard]] int lineCount() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void prepare(QTextLayout& layout) const;
    qreal layOut(QTextLayout& layout, qreal width, qreal* widest = nullptr) const;

    QList<Run> m_runs;
    qreal m_lineSpacing;
};
