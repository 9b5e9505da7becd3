/*
 * Tests the pure interview rules: which screens follow from the answers, pruning of answers whose
 * screen has dropped out, question titles and option shapes, index-based picks, the summary chips,
 * the explanatory texts, and the JSON round trip of answers. Each test builds fresh Answers values
 * and calls static Interview functions or Answers members on them, so no state passes between
 * tests. The helpers in the anonymous namespace keep the tables short. `at` sets only the two
 * fields that steer the screen list, and `head` appends the shared closing screens to each
 * expected list.
 */
#include "interview/Interview.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using Place = Answers::Place;
using Now = Answers::Now;

// Every field other than place and now keeps its default, so a case states only what decides its
// screens.
Answers at(std::optional<Place> place, std::optional<Now> now = std::nullopt)
{
    Answers answers;
    answers.place = place;
    answers.now = now;
    return answers;
}

// These are the six screens every expected list in the Rules table ends with, in this order. The
// why screen sits between the Tried and Need questions, so `head({ place, length })` gives eight
// screens in all.
const QList<Screen> tail { Screen::ask(QuestionID::Tried), Screen::why(), Screen::ask(QuestionID::Need),
    Screen::ask(QuestionID::Matters), Screen::ask(QuestionID::Devices), Screen::ask(QuestionID::Heard) };

// The opening screens come first and `tail` follows, so the cases differ only in the screens given
// here.
QList<Screen> head(std::initializer_list<Screen> screens)
{
    return QList<Screen>(screens) + tail;
}

// Text that does not parse gives a null document whose object() is empty. That object has no
// "need" key, which the AnswersJson cases show fromJson rejects.
std::optional<Answers> decode(const char* json)
{
    return Answers::fromJson(QJsonDocument::fromJson(json).object());
}

} // namespace

// One row of the screen table. The name becomes the gtest case suffix, and the list is the full
// expected sequence, so both order and count are checked.
struct ScreensCase
{
    const char* name;
    Answers answers;
    QList<Screen> screens;
};

// Without this overload gtest prints a failing parameter as raw bytes. With it, only the case name
// is printed.
void PrintTo(const ScreensCase& c, std::ostream* os)
{
    *os << c.name;
}

class InterviewScreens : public ::testing::TestWithParam<ScreensCase>
{
};

TEST_P(InterviewScreens, FollowPlaceAndNow)
{
    EXPECT_EQ(Interview::screens(GetParam().answers), GetParam().screens);
}

const Screen place = Screen::ask(QuestionID::Place);
const Screen now = Screen::ask(QuestionID::Now);
const Screen length = Screen::ask(QuestionID::Length);

// Now appears only for China and Restricted, thereAlready only for visiting or living there, and
// Length drops out for someone who lives there. homeWithAnOldNow shows that a leftover Now on Home
// adds no screens. The final lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(Rules, InterviewScreens,
    ::testing::Values(ScreensCase { "fresh", Answers {}, head({ place, length }) },
        ScreensCase { "homeWithAnOldNow", at(Place::Home, Now::Visiting), head({ place, length }) },
        ScreensCase { "travelling", at(Place::Travelling), head({ place, length }) },
        ScreensCase { "chinaNotYetSaid", at(Place::China), head({ place, now, length }) },
        ScreensCase { "chinaGoingSoon", at(Place::China, Now::GoingSoon), head({ place, now, length }) },
        ScreensCase {
            "chinaVisiting", at(Place::China, Now::Visiting), head({ place, now, Screen::thereAlready(), length }) },
        ScreensCase { "restrictedLivingThere", at(Place::Restricted, Now::LiveThere),
            head({ place, now, Screen::thereAlready() }) }),
    [](const auto& info) { return std::string(info.param.name); });

// Home has no Now screen, so its Now answer is cleared while Length stays. Living in Restricted
// has no Length screen, so Length is cleared while Now and Need stay.
TEST(Interview, PruningClearsAnswersWhoseScreenIsGone)
{
    Answers home = at(Place::Home, Now::Visiting);
    home.length = Answers::Length::Longer;
    const Answers prunedHome = Interview::pruned(home);
    EXPECT_EQ(prunedHome.now, std::nullopt);
    EXPECT_EQ(prunedHome.length, Answers::Length::Longer);

    Answers living = at(Place::Restricted, Now::LiveThere);
    living.length = Answers::Length::TenDays;
    living.need = { Answers::Need::Gaming };
    const Answers prunedLiving = Interview::pruned(living);
    EXPECT_EQ(prunedLiving.length, std::nullopt);
    EXPECT_EQ(prunedLiving.now, Now::LiveThere);
    EXPECT_EQ(prunedLiving.need, living.need);
}

// The China wording is used only when place is China. A restricted place and no place at all get
// the same generic titles.
TEST(Interview, TitlesNameChinaOnlyForChina)
{
    EXPECT_EQ(Interview::question(QuestionID::Now, at(Place::China)).title,
        QStringLiteral("Where are you with China right now?"));
    EXPECT_EQ(Interview::question(QuestionID::Tried, at(Place::China)).title,
        QStringLiteral("Have you used a VPN in China before?"));
    for (const auto& other : { at(Place::Restricted), Answers {} }) {
        EXPECT_EQ(
            Interview::question(QuestionID::Now, other).title, QStringLiteral("Where are you with it right now?"));
        EXPECT_EQ(Interview::question(QuestionID::Tried, other).title, QStringLiteral("Have you used a VPN before?"));
    }
    EXPECT_EQ(Interview::question(QuestionID::Place, {}).title, QStringLiteral("Where will you use Skerrow most?"));
    EXPECT_EQ(
        Interview::question(QuestionID::Heard, {}).title, QStringLiteral("Last one: how did you hear about Skerrow?"));
}

TEST(Interview, QuestionShapes)
{
    // Each entry is the option count of the question whose enum value is its index, so this list
    // must follow the enum's order.
    const QList<int> optionCounts { 4, 3, 3, 4, 6, 4, 3, 4 };
    for (const QuestionID id : allQuestions) {
        const auto q = Interview::question(id, {});
        EXPECT_EQ(q.id, id);
        EXPECT_EQ(q.options.size(), optionCounts[static_cast<int>(id)]) << questionName(id).toStdString();
        EXPECT_FALSE(q.subtitle.isEmpty());
        // Need is the only multi-choice question and Heard the only skippable one. Both rules are
        // checked for every question.
        EXPECT_EQ(q.multi, id == QuestionID::Need);
        EXPECT_EQ(q.skippable, id == QuestionID::Heard);
    }
    // The first Place option is China. All five of its strings are compared at once, through
    // Option's equality.
    const auto china = Interview::question(QuestionID::Place, {}).options.first();
    EXPECT_EQ(china,
        (Interview::Option { QStringLiteral("pin"), QStringLiteral("Mainland China"),
            QStringLiteral("Where most VPNs stop working"), QStringLiteral("Built for this"),
            QStringLiteral("China") }));
    EXPECT_EQ(Interview::question(QuestionID::Place, {}).highlight, QStringLiteral("where most VPNs fail"));
}

TEST(Interview, PicksAndSetPicks)
{
    Answers answers;
    // Index 7 is past the Place options, so nothing is set. With { 2, 0 } the first entry, 2,
    // decides and gives Travelling.
    answers.setPicks(QuestionID::Place, { 7 });
    EXPECT_EQ(answers.place, std::nullopt);
    answers.setPicks(QuestionID::Place, { 2, 0 });
    EXPECT_EQ(answers.place, Place::Travelling);
    // Out-of-range entries (9 and -1) are dropped. picks() returns the kept indices sorted, so {
    // 5, 0 } comes back as { 0, 5 }.
    answers.setPicks(QuestionID::Need, { 5, 9, 0, -1 });
    EXPECT_EQ(answers.need, (std::set { Answers::Need::Work, Answers::Need::Gaming }));
    EXPECT_EQ(answers.picks(QuestionID::Need), (QList<int> { 0, 5 }));
    EXPECT_TRUE(answers.isAnswered(QuestionID::Need));
    EXPECT_FALSE(answers.isAnswered(QuestionID::Heard));
    // livesThere needs a place with a Now screen as well as Now::LiveThere, so Home with LiveThere
    // is false.
    EXPECT_TRUE(at(Place::China, Now::LiveThere).livesThere());
    EXPECT_FALSE(at(Place::Home, Now::LiveThere).livesThere());
}

// The second argument counts screens from the start. For China visiting, the first five screens
// are place, now, there, length and tried. Tried is unanswered, so three chips result. Chip ids
// are "question:option index", and Need gives one chip per pick in index order.
TEST(Interview, ChipsCoverTheFirstScreensOnly)
{
    EXPECT_TRUE(Interview::chips({}, 20).isEmpty());
    Answers answers = at(Place::China, Now::Visiting);
    answers.need = { Answers::Need::Ai, Answers::Need::Work };
    answers.length = Answers::Length::TenDays;
    const QList<Interview::Chip> five = Interview::chips(answers, 5);
    EXPECT_EQ(five,
        (QList<Interview::Chip> { { QStringLiteral("place:0"), QStringLiteral("China") },
            { QStringLiteral("now:1"), QStringLiteral("Visiting") },
            { QStringLiteral("length:0"), QStringLiteral("10 days or less") } }));
    const QList<Interview::Chip> all = Interview::chips(answers, 100);
    ASSERT_EQ(all.size(), 5);
    EXPECT_EQ(all[3], (Interview::Chip { QStringLiteral("need:0"), QStringLiteral("Work") }));
    EXPECT_EQ(all[4], (Interview::Chip { QStringLiteral("need:2"), QStringLiteral("AI tools") }));
    EXPECT_TRUE(Interview::chips(answers, 0).isEmpty());
}

// The rules are tried in order. China with Tried::First gets the "skipping" text, any other China
// gets the firewall text, and everything else gets the generic one. The ** pairs mark the
// emphasised span.
TEST(Interview, WhyScreenRulesInOrder)
{
    Answers first = at(Place::China);
    first.tried = Answers::Tried::First;
    const auto skipping = Interview::why(first);
    EXPECT_EQ(skipping.title, QStringLiteral("You're skipping the hard part"));
    EXPECT_EQ(skipping.body,
        QStringLiteral("Most VPNs put thousands of people on the same addresses. That's why they "
                       "slow down and get blocked, **above all in China**. Skerrow builds you a "
                       "server that's yours alone."));
    const auto china = Interview::why(at(Place::China));
    EXPECT_EQ(china.title, QStringLiteral("Shared VPNs get found and blocked"));
    EXPECT_EQ(china.body,
        QStringLiteral("In China, thousands of people share each VPN address, so the firewall spots "
                       "it and blocks it for everyone at once. Skerrow builds you **a server that's "
                       "yours alone**, with nothing shared to find."));
    const auto other = Interview::why({});
    EXPECT_EQ(other.title, QStringLiteral("Shared VPNs are crowded and easy to block"));
    EXPECT_EQ(other.body,
        QStringLiteral("Thousands of people share each address, so it slows down at busy hours and "
                       "gets blocked for everyone at once. Skerrow builds you **a server that's "
                       "yours alone**."));
}

// Only China names itself in the tip. Restricted and an empty place share the restricted-country
// opening. alreadyThere is false both for going soon and for Home, even when visiting.
TEST(Interview, ThereAlreadyNamesThePlace)
{
    EXPECT_EQ(Interview::thereAlreadyTitle, QStringLiteral("You're there already"));
    EXPECT_EQ(Interview::thereAlreadyBody(at(Place::China)),
        QStringLiteral("In China, Vultr's pages may not load on local Wi-Fi without a VPN. Your phone's "
                       "**roaming data from home** usually reaches them: turn on Personal Hotspot and join it "
                       "from this Mac while you set up. After that, Skerrow works on any Wi-Fi."));
    EXPECT_TRUE(
        Interview::thereAlreadyBody(at(Place::Restricted)).startsWith(QStringLiteral("In a restricted country, ")));
    EXPECT_TRUE(Interview::thereAlreadyBody({}).startsWith(QStringLiteral("In a restricted country, ")));
    EXPECT_TRUE(Interview::alreadyThere(at(Place::Restricted, Now::LiveThere)));
    EXPECT_FALSE(Interview::alreadyThere(at(Place::China, Now::GoingSoon)));
    EXPECT_FALSE(Interview::alreadyThere(at(Place::Home, Now::Visiting)));
}

// toJson writes only the fields that are set, plus need, which is always present. The keys come
// back sorted by QJsonObject.
TEST(Interview, AnswersJson)
{
    Answers answers = at(Place::Restricted, Now::LiveThere);
    answers.need = { Answers::Need::Study, Answers::Need::Messaging };
    answers.heard = Answers::Heard::Elsewhere;
    const QJsonObject json = answers.toJson();
    EXPECT_EQ(json.keys(),
        (QStringList {
            QStringLiteral("heard"), QStringLiteral("need"), QStringLiteral("now"), QStringLiteral("place") }));
    EXPECT_EQ(Answers::fromJson(json), answers);
    // Even fully empty answers still carry an empty need array.
    EXPECT_EQ(Answers {}.toJson(), QJsonObject({ { QStringLiteral("need"), QJsonArray() } }));

    EXPECT_EQ(decode(R"({"need":[]})"), Answers {});
    // Duplicate entries collapse into the set: [2,2,0] gives Work and Ai.
    EXPECT_EQ(decode(R"({"need":[2,2,0]})")->need, (std::set { Answers::Need::Work, Answers::Need::Ai }));
    // Each rejected case fails one check: need missing, place out of range (9 or -1), need index 6
    // past the options, a number given as text, need not an array, and a value that is not an
    // object.
    EXPECT_EQ(decode(R"({"place":0})"), std::nullopt);
    EXPECT_EQ(decode(R"({"need":[],"place":9})"), std::nullopt);
    EXPECT_EQ(decode(R"({"need":[6]})"), std::nullopt);
    EXPECT_EQ(decode(R"({"need":[],"place":"0"})"), std::nullopt);
    EXPECT_EQ(decode(R"({"need":[],"place":-1})"), std::nullopt);
    EXPECT_EQ(decode(R"({"need":{}})"), std::nullopt);
    EXPECT_EQ(decode(R"({"need":["1"]})"), std::nullopt);
    EXPECT_EQ(Answers::fromJson(QJsonValue(3)), std::nullopt);
}
