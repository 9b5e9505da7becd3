/*
 * Builds a question screen as one column: a title, a subtitle split into plain and highlighted
 * runs, an OptionRow per answer, a stretch, then a bar of four buttons. Every click is passed
 * through callIf to the matching member of Actions, and a member left empty makes that click do
 * nothing. setPicks, setCanGoBack and setLast store the new value and then run updateBar, the one
 * place that decides which bar buttons show and which are enabled; setPicks also pushes the
 * selection into each row.
 */
#include "interview/views/QuestionScreen.h"

#include "interview/views/BarButton.h"
#include "interview/views/InterviewStyle.h"
#include "interview/views/OptionRow.h"
#include "ui/PlainLabel.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Rows come in one after another: row 0 after 80 ms, row 1 after 135, row 3 after 245.
constexpr int firstRowDelay = 80;
constexpr int rowDelayStep = 55;

template <typename... Args> void callIf(const std::function<void(Args...)>& action, Args... args)
{
    if (action) {
        action(args...);
    }
}

} // namespace

QuestionScreen::QuestionScreen(const Interview::Question& question, const QList<int>& picks, bool canGoBack, bool last,
    Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_question(question)
    , m_picks(picks)
    , m_canGoBack(canGoBack)
    , m_last(last)
    , m_actions(std::move(actions))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Lets a parent layout give the screen a height that follows its width; heightForWidth below
    // answers from the layout.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* title = new PlainLabel(question.title);
    title->setObjectName(QStringLiteral("question.title"));
    title->setTextStyle(18, QFont::Bold);
    column->addWidget(title);
    column->addSpacing(4);

    auto* subtitle = new StyledRunsLabel(
        QuestionScreen::subtitle(question), [](const QWidget* w) { return InterviewStyle::teal(w); });
    subtitle->setObjectName(QStringLiteral("question.subtitle"));
    subtitle->setFont(Theme::font(12));
    column->addWidget(subtitle);
    column->addSpacing(13);

    auto* options = new QVBoxLayout;
    options->setContentsMargins(0, 0, 0, 0);
    options->setSpacing(7);
    for (int i = 0; i < question.options.size(); ++i) {
        // A row starts selected when its index is in picks. Its click carries its index to
        // optionClicked, which picks or toggles by the question's kind.
        auto* row = new OptionRow(question.options[i], question.multi, picks.contains(i),
            firstRowDelay + rowDelayStep * i, [this, i] { optionClicked(i); });
        row->setObjectName(QStringLiteral("question.option.%1").arg(i));
        options->addWidget(row);
        m_rows.append(row);
    }
    column->addLayout(options);
    // Pushes the bar to the bottom of whatever height the screen is given, and keeps it a
    // little clear of the last answer when there is none to spare.
    column->addSpacerItem(new QSpacerItem(0, 8, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("question.bar"));
    bar->setMinimumHeight(28);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(0, 0, 0, 0);
    barRow->setSpacing(8);

    m_back = new BarButton(QStringLiteral("\u2039 Back"), BarButton::Style::Plain);
    m_back->setObjectName(QStringLiteral("question.back"));
    // Its text lines up with the title above it.
    m_back->setLeadingFlush(true);
    QSizePolicy kept = m_back->sizePolicy();
    // Invisible on the first screen, but still holding its place so the bar does not shift.
    kept.setRetainSizeWhenHidden(true);
    m_back->setSizePolicy(kept);
    connect(m_back, &QAbstractButton::clicked, this, [this] { callIf(m_actions.back); });
    barRow->addWidget(m_back, 0, Qt::AlignVCenter);
    barRow->addStretch(1);

    m_continue = new BarButton(QStringLiteral("Continue"), BarButton::Style::Prominent);
    m_continue->setObjectName(QStringLiteral("question.continue"));
    connect(m_continue, &QAbstractButton::clicked, this, [this] { callIf(m_actions.next); });
    barRow->addWidget(m_continue, 0, Qt::AlignVCenter);

    m_skip = new BarButton(QStringLiteral("Skip"), BarButton::Style::Plain);
    m_skip->setObjectName(QStringLiteral("question.skip"));
    // Goes through skipClicked rather than straight to the action, so the last screen can end the
    // interview as well.
    connect(m_skip, &QAbstractButton::clicked, this, &QuestionScreen::skipClicked);
    barRow->addWidget(m_skip, 0, Qt::AlignVCenter);

    m_done = new BarButton(QStringLiteral("Done"), BarButton::Style::Prominent);
    m_done->setObjectName(QStringLiteral("question.done"));
    connect(m_done, &QAbstractButton::clicked, this, [this] { callIf(m_actions.finish); });
    barRow->addWidget(m_done, 0, Qt::AlignVCenter);

    column->addWidget(bar);
    // Run once here so the buttons match the state given to the constructor before any setter is
    // called.
    updateBar();
}

QList<StyledRunsLabel::Run> QuestionScreen::subtitle(const Interview::Question& question)
{
    const QString& text = question.subtitle;
    // An empty highlight counts as none. Only the first exact, case-sensitive match is split out.
    const qsizetype at = question.highlight && !question.highlight->isEmpty()
        ? text.indexOf(*question.highlight, 0, Qt::CaseSensitive)
        : -1;
    if (at < 0) {
        return { { text, false } };
    }
    // Example: subtitle "Pick the ones you use" with highlight "ones" gives at 9 and end 13, so
    // the runs are "Pick the ", "ones" highlighted, and " you use".
    const qsizetype end = at + question.highlight->size();
    QList<StyledRunsLabel::Run> runs;
    // Empty parts are left out: a highlight at the very start or end yields no empty run beside
    // it.
    if (at > 0) {
        runs.append({ text.left(at), false });
    }
    runs.append({ *question.highlight, true });
    if (end < text.size()) {
        runs.append({ text.mid(end), false });
    }
    return runs;
}

void QuestionScreen::setPicks(const QList<int>& picks)
{
    m_picks = picks;
    for (int i = 0; i < m_rows.size(); ++i) {
        // Rows are matched to picks by index; an index in picks with no row is ignored.
        m_rows[i]->setSelected(picks.contains(i));
    }
    updateBar();
}

void QuestionScreen::setCanGoBack(bool canGoBack)
{
    m_canGoBack = canGoBack;
    updateBar();
}

void QuestionScreen::setLast(bool last)
{
    m_last = last;
    updateBar();
}

int QuestionScreen::heightForWidth(int width) const
{
    // The layout's answer includes the rows' own height-for-width, so wrapped answer text is
    // counted.
    return layout()->totalHeightForWidth(width);
}

void QuestionScreen::updateBar()
{
    // Back is hidden and disabled together; its place stays reserved by the size policy set in the
    // constructor.
    m_back->setEnabled(m_canGoBack);
    m_back->setVisible(m_canGoBack);
    // On the last screen "Done" takes the place of Continue: there is nothing further to go on to.
    m_continue->setVisible(m_question.multi && !m_last);
    // Continue is enabled only once at least one answer is picked.
    m_continue->setEnabled(!m_picks.isEmpty());
    // Skip and Done are set independently, so a skippable last screen shows both.
    m_skip->setVisible(m_question.skippable);
    m_done->setVisible(m_last);
}

void QuestionScreen::optionClicked(int index)
{
    if (m_question.multi) {
        callIf(m_actions.toggle, index);
    } else {
        callIf(m_actions.pick, index);
    }
}

void QuestionScreen::skipClicked()
{
    // The skip is reported first, and on the last screen finish follows, so the owner sees the
    // skip before the interview ends.
    callIf(m_actions.skip);
    if (m_last) {
        callIf(m_actions.finish);
    }
}
