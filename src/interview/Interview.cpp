/*
 * Builds the interview's content from a set of answers and nothing else. question() gives each
 * question's texts and options, screens() orders the screens the answers lead through, pruned()
 * clears every answer whose question screen has dropped out of that list, and chips() walks
 * screens() and question() to turn the answers on the screens already passed into chip texts. The
 * place and now answers steer the list. Each option's position must match the order of its
 * enumeration in Answers, because that index is what is picked and stored.
 */
#include "interview/Interview.h"

#include "platform/Brand.h"

namespace Interview {

namespace {

// A null detail, tag or chip becomes an empty optional rather than an empty string, so chipText()
// falls back to the title only where the chip was left out. For example, option("cal", "10 days or
// less", "A trip, or a 240-hour transit") has no chip, so its chip reads "10 days or less".
Option option(const char* icon, const char* title, const char* detail = nullptr, const char* tag = nullptr,
    const char* chip = nullptr)
{
    auto text = [](const char* s) { return s ? std::optional<QString>(QString::fromUtf8(s)) : std::nullopt; };
    return Option { QString::fromUtf8(icon), QString::fromUtf8(title), text(detail), text(tag), text(chip) };
}

// An unanswered place is an empty optional, which never equals China, so this is false until a
// place is picked.
bool inChina(const Answers& answers)
{
    return answers.place == Answers::Place::China;
}

// China counts here as well as Restricted; Travelling, Home and an unanswered place give false.
bool restrictedPlace(const Answers& answers)
{
    return answers.place == Answers::Place::China || answers.place == Answers::Place::Restricted;
}

} // namespace

const QString thereAlreadyTitle = QStringLiteral("You're there already");

// Only the titles of Now and Tried read the answers, through inChina(); everything else is fixed
// per question. The switch has no default, so a question with no case returns a Question holding
// only its id.
Question question(QuestionID id, const Answers& answers)
{
    Question q;
    q.id = id;
    switch (id) {
    case QuestionID::Place:
        q.title = QStringLiteral("Where will you use ") + Brand::name + QStringLiteral(" most?");
        q.subtitle = QStringLiteral("It works anywhere. It was built for China, where most VPNs fail.");
        q.highlight = QStringLiteral("where most VPNs fail");
        // Positions match Answers::Place: picking "At home" stores index 3, which is Place::Home.
        q.options = {
            option("pin", "Mainland China", "Where most VPNs stop working", "Built for this", "China"),
            option(
                "ban", "Another restricted country", "Where apps or news are blocked", nullptr, "Restricted country"),
            option("route", "Travelling between countries", "Several stops, one setup", nullptr, "Travelling"),
            option("home", "At home", "Privacy, and streaming from abroad", nullptr, "At home"),
        };
        break;
    case QuestionID::Now:
        q.title = inChina(answers) ? QStringLiteral("Where are you with China right now?")
                                   : QStringLiteral("Where are you with it right now?");
        q.subtitle = QStringLiteral("Setting up works a little differently once you're there.");
        q.options = {
            option("plane", "Getting ready to go", "Set it up before you fly", nullptr, "Going soon"),
            option("luggage", "Already there, visiting", "Here for a while", nullptr, "Visiting"),
            option("home", "I live there", "Work, study or family", nullptr, "Living there"),
        };
        break;
    case QuestionID::Length:
        q.title = QStringLiteral("How long will you need it?");
        q.subtitle = QStringLiteral("So we know whether to plan for a trip or for good.");
        q.options = {
            option("cal", "10 days or less", "A trip, or a 240-hour transit"),
            option("calRange", "Up to 3 months", "A longer stay"),
            option("infinity", "Longer, or ongoing", "Months, or for good", nullptr, "Ongoing"),
        };
        break;
    case QuestionID::Tried:
        q.title = inChina(answers) ? QStringLiteral("Have you used a VPN in China before?")
                                   : QStringLiteral("Have you used a VPN before?");
        q.subtitle = QStringLiteral("So we know what to get right for you.");
        q.options = {
            option("wifiOff", "Yes, and it kept dropping", "Connected, then gone", nullptr, "Old VPN dropped"),
            option("gauge", "Yes, but it was slow", "Calls lagged, pages crawled", nullptr, "Old VPN slow"),
            option("ban", "Yes, and it got blocked", "Worked for days, then didn't", nullptr, "Old VPN blocked"),
            option("sprout", "No, this is my first", "Starting fresh", nullptr, "First VPN"),
        };
        break;
    case QuestionID::Need:
        q.title = QStringLiteral("What do you need working?");
        q.subtitle = QStringLiteral("Pick everything that applies.");
        // Need is the only multi question, which is why Answers keeps it as a set rather than an
        // optional.
        q.multi = true;
        q.options = {
            option("briefcase", "Work", "Google, Slack, Zoom"),
            option("chat", "Messaging and social", "WhatsApp, Instagram, X", nullptr, "Messaging"),
            option("sparkles", "AI tools", "Assistants and coding tools"),
            option("play", "Streaming", "Shows, music and sport"),
            option("book", "Study and research", "Scholar, journals, GitHub", nullptr, "Study"),
            option("game", "Gaming", "Online games and stores"),
        };
        break;
    case QuestionID::Matters:
        q.title = QStringLiteral("What matters most to you?");
        q.subtitle = QStringLiteral("We'll set your server up around it.");
        q.options = {
            option("zap", "Speed", "Video calls without lag", nullptr, "Speed first"),
            option("signal", "Staying connected", "No drops through the day", nullptr, "Reliability first"),
            option("lock", "Privacy", "A server no one else uses", nullptr, "Privacy first"),
            option("tag", "Value", "The best price over time", nullptr, "Value first"),
        };
        break;
    case QuestionID::Devices:
        q.title = QStringLiteral("Which devices will you use?");
        q.subtitle = QStringLiteral("One server of your own can serve them all.");
        q.options = {
            option("laptop", "Just this Mac"),
            option("macPhone", "This Mac and my iPhone or iPad", nullptr, nullptr, "Mac + iPhone"),
            option("plus", "More than two devices", "Add more any time", nullptr, "More devices"),
        };
        break;
    case QuestionID::Heard:
        q.title = QStringLiteral("Last one: how did you hear about ") + Brand::name + QStringLiteral("?");
        q.subtitle = QStringLiteral("Optional. Helps us thank the right people.");
        // Heard is the only question marked skippable.
        q.skippable = true;
        q.options = {
            option("video", "A creator I follow", nullptr, nullptr, "Creator"),
            option("users", "A friend or colleague", nullptr, nullptr, "Friend"),
            option("search", "Searching online", nullptr, nullptr, "Search"),
            option("dots", "Somewhere else", nullptr, nullptr, "Elsewhere"),
        };
        break;
    }
    return q;
}

// Both halves are needed: a restricted place with now GoingSoon, or with now unanswered, gives
// false.
bool alreadyThere(const Answers& answers)
{
    return restrictedPlace(answers)
        && (answers.now == Answers::Now::Visiting || answers.now == Answers::Now::LiveThere);
}

// Screens are added in a fixed order, and only the early ones are optional. For example, place
// China with now Visiting starts Place, Now, ThereAlready, while place Travelling starts with
// Place alone before the Length check.
QList<Screen> screens(const Answers& answers)
{
    QList<Screen> list { Screen::ask(QuestionID::Place) };
    // Now is asked only after a restricted place, so its title and the screens that follow can
    // depend on the place.
    if (restrictedPlace(answers)) {
        list.append(Screen::ask(QuestionID::Now));
    }
    if (alreadyThere(answers)) {
        list.append(Screen::thereAlready());
    }
    // Length is left out when Answers::livesThere() holds.
    if (!answers.livesThere()) {
        list.append(Screen::ask(QuestionID::Length));
    }
    // This tail is the same for every set of answers. Why comes after Tried, so the tried answer
    // it words its text from can already be given.
    list.append({ Screen::ask(QuestionID::Tried), Screen::why(), Screen::ask(QuestionID::Need),
        Screen::ask(QuestionID::Matters), Screen::ask(QuestionID::Devices), Screen::ask(QuestionID::Heard) });
    return list;
}

// One pass against the list built from the incoming answers. For example, changing the place from
// China to Home drops the Now screen, so now is cleared. Clearing goes through setPicks with an
// empty list, which leaves a single-choice answer unset and empties need.
Answers pruned(const Answers& answers)
{
    const QList<Screen> list = screens(answers);
    Answers out = answers;
    for (const QuestionID id : allQuestions) {
        // Screen's equality compares the question id for question screens, so this checks for one
        // particular question.
        if (!list.contains(Screen::ask(id))) {
            out.setPicks(id, {});
        }
    }
    return out;
}

// The checks run in order: a first-time user gets the first text even in China, China gets the
// second, and every other place, including another restricted country, gets the general text. The
// "**" pairs mark the bold runs that BodyText splits out.
Why why(const Answers& answers)
{
    if (answers.tried == Answers::Tried::First) {
        return Why { QStringLiteral("You're skipping the hard part"),
            QStringLiteral("Most VPNs put thousands of people on the same addresses. That's why they slow down "
                           "and get blocked, **above all in China**. ")
                + Brand::name + QStringLiteral(" builds you a server that's yours alone.") };
    }
    if (inChina(answers)) {
        return Why { QStringLiteral("Shared VPNs get found and blocked"),
            QStringLiteral("In China, thousands of people share each VPN address, so the firewall spots it and "
                           "blocks it for everyone at once. ")
                + Brand::name
                + QStringLiteral(" builds you **a server that's yours alone**, with nothing shared to find.") };
    }
    return Why { QStringLiteral("Shared VPNs are crowded and easy to block"),
        QStringLiteral("Thousands of people share each address, so it slows down at busy hours and gets blocked "
                       "for everyone at once. ")
            + Brand::name + QStringLiteral(" builds you **a server that's yours alone**.") };
}

QString thereAlreadyBody(const Answers& answers)
{
    // Only China is named; any other place gets the generic wording.
    return QStringLiteral("In ") + (inChina(answers) ? QStringLiteral("China") : QStringLiteral("a restricted country"))
        + QStringLiteral(
            ", Vultr's pages may not load on local Wi-Fi without a VPN. Your phone's **roaming data from "
            "home** usually reaches them: turn on Personal Hotspot and join it from this Mac while you set "
            "up. After that, ")
        + Brand::name + QStringLiteral(" works on any Wi-Fi.");
}

// The model passes its index as count, so the chips cover the screens before the current one. For
// example, with the list Place, Now, ThereAlready and count 3, Place and Now give chips and
// ThereAlready is skipped as no question.
QList<Chip> chips(const Answers& answers, int count)
{
    const QList<Screen> list = screens(answers);
    QList<Chip> out;
    // A negative count is clamped to 0 and one past the end to the list size, so the loop never
    // indexes out of range.
    const auto shown = std::min<qsizetype>(std::max(count, 0), list.size());
    for (qsizetype i = 0; i < shown; ++i) {
        const Screen& screen = list[i];
        if (!screen.isQuestion()) {
            continue;
        }
        const Question q = question(screen.question, answers);
        for (const int pick : answers.picks(screen.question)) {
            // A pick outside the option list gives no chip. Chip ids join the name and the index,
            // for example "need:2" for AI tools, which keeps them unique within one line.
            if (pick >= 0 && pick < q.options.size()) {
                out.append(
                    Chip { questionName(screen.question) + u':' + QString::number(pick), q.options[pick].chipText() });
            }
        }
    }
    return out;
}

} // namespace Interview
