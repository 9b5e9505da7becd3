#pragma once

#include "interview/Answers.h"
#include "interview/Interview.h"

#include <QList>
#include <QWidget>

// Still, invisible copies of every screen the interview can show, with the longest texts each
// can have, laid over one another: as tall as the tallest of them at the width it is given. The
// interview page takes its screen area's height from them, so the panel keeps one height from
// the first question to the last. They are never drawn, take no clicks or focus, and run no
// animation.
class SizingGhosts : public QWidget
{
    Q_OBJECT
public:
    // Answers that give each question its longest wording and the longest already-there text.
    [[nodiscard]] static Answers longest();
    [[nodiscard]] static Answers restricted();
    // The three texts the why screen can show.
    [[nodiscard]] static QList<Interview::Why> whys();

    explicit SizingGhosts(QWidget* parent = nullptr);

    [[nodiscard]] const QList<QWidget*>& ghosts() const { return m_ghosts; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<QWidget*> m_ghosts;
};
