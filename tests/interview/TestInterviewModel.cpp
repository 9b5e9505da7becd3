/*
 * Tests InterviewModel, the stateful layer that keeps the answers and the current index, moves
 * with next, back and skip, records picks and toggles, and stores progress as JSON under
 * progressKey in a Settings file. The fixture builds a Settings and a model over a temporary ini
 * file. relaunch() replaces both, so a test can check what survives a restart. The tests also
 * cover the separate alreadyThereKey and doneKey flags, how unreadable stored progress is clamped
 * or dropped, finish and serverExists ending the interview for good, and preview, which shows
 * canned states without writing the store.
 */
#include "interview/InterviewModel.h"

#include "platform/Settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QJsonObject storedProgress(Settings& settings)
{
    // A missing key becomes an empty byte array, which parses to an empty object. Lookups on it
    // then give undefined values rather than failing.
    return QJsonDocument::fromJson(settings.data(InterviewModel::progressKey).value_or(QByteArray())).object();
}

} // namespace

class InterviewModelTest : public ::testing::Test
{
protected:
    // A model over the settings file as it is now, as after a new launch.
    std::unique_ptr<InterviewModel> relaunch()
    {
        // The new Settings is opened on the same file path, so it sees what the earlier instance
        // wrote.
        settings = std::make_unique<Settings>(path);
        return std::make_unique<InterviewModel>(*settings);
    }

    // Writing through a separate Settings on the same path puts the bytes in the file before
    // relaunch() reads it.
    void store(const QByteArray& progress) { Settings(path).setData(InterviewModel::progressKey, progress); }

    // Members initialise in declaration order, so the directory exists before path is formed from
    // it, and settings exists before the model that takes it.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("Skerrow.ini"));
    std::unique_ptr<Settings> settings = std::make_unique<Settings>(path);
    std::unique_ptr<InterviewModel> model = std::make_unique<InterviewModel>(*settings);
};

// The default list has eight screens, seven of them questions (the why screen is not a step).
// Steps is therefore { 7, 0, 0 }: seven steps, none done, the first current.
TEST_F(InterviewModelTest, AFreshStart)
{
    EXPECT_TRUE(model->shows());
    EXPECT_EQ(model->index(), 0);
    EXPECT_EQ(model->direction(), 1);
    EXPECT_EQ(model->screen(), Screen::ask(QuestionID::Place));
    EXPECT_EQ(model->steps(), (InterviewModel::Steps { 7, 0, 0 }));
    EXPECT_TRUE(model->chips().isEmpty());
    EXPECT_FALSE(model->wasAlreadyThere());
}

TEST_F(InterviewModelTest, MovesPastTheEndsDoNothingAndWriteNothing)
{
    QSignalSpy changes(model.get(), &InterviewModel::changed);
    // back() at index 0 is a no-op and must not create the progress key.
    model->back();
    EXPECT_EQ(model->index(), 0);
    EXPECT_FALSE(settings->contains(InterviewModel::progressKey));
    // Seven moves from index 0 reach index 7, the last of the eight default screens.
    for (int i = 0; i < 7; ++i) {
        model->next();
    }
    EXPECT_EQ(model->screen(), Screen::ask(QuestionID::Heard));
    // The key is removed and the spy cleared first, so the final next() past the end is shown to
    // write nothing and emit nothing.
    settings->remove(InterviewModel::progressKey);
    changes.clear();
    model->next();
    EXPECT_EQ(model->index(), 7);
    EXPECT_FALSE(settings->contains(InterviewModel::progressKey));
    EXPECT_TRUE(changes.isEmpty());
}

// Only the last screen needs a way out of its own: next() and skip() stop there.
TEST_F(InterviewModelTest, KnowsWhenItIsOnTheLastScreen)
{
    EXPECT_FALSE(model->isLast());
    // Choosing China adds the Now screen, giving nine screens. Seven moves stay short of the end,
    // and the eighth reaches Heard at index 8.
    model->pick(0); // China: a longer list
    for (int i = 0; i < 7; ++i) {
        model->next();
        EXPECT_FALSE(model->isLast()) << model->index();
    }
    model->next();
    EXPECT_EQ(model->screen(), Screen::ask(QuestionID::Heard));
    EXPECT_TRUE(model->isLast());
    // skip() on the last screen does not move, so isLast still holds.
    model->skip();
    EXPECT_TRUE(model->isLast());
    model->back();
    EXPECT_FALSE(model->isLast());
}

TEST_F(InterviewModelTest, PicksSaveTheAnswersAndPosition)
{
    QSignalSpy changes(model.get(), &InterviewModel::changed);
    model->pick(0);
    model->next();
    EXPECT_FALSE(changes.isEmpty());
    // China makes the list nine screens long.
    EXPECT_EQ(model->screens().size(), 9);
    EXPECT_EQ(model->screen(), Screen::ask(QuestionID::Now));
    EXPECT_EQ(storedProgress(*settings).value(QStringLiteral("index")).toInt(), 1);
    EXPECT_EQ(storedProgress(*settings).value(QStringLiteral("answers")).toObject().value(QStringLiteral("place")), 0);
    // The alreadyThere flag is written as false as soon as answers are saved. Picking Visiting on
    // the Now screen then turns it true.
    EXPECT_FALSE(settings->boolean(InterviewModel::alreadyThereKey));
    EXPECT_TRUE(settings->contains(InterviewModel::alreadyThereKey));
    model->pick(1);
    EXPECT_TRUE(settings->boolean(InterviewModel::alreadyThereKey));
    EXPECT_TRUE(model->wasAlreadyThere());
    // Chips cover only the screens before the current index, so at index 1 just the place chip
    // shows.
    EXPECT_EQ(model->chips().size(), 1);

    model = relaunch();
    EXPECT_EQ(model->index(), 1);
    EXPECT_EQ(model->answers().place, Answers::Place::China);
    EXPECT_EQ(model->answers().now, Answers::Now::Visiting);
    // Direction is not restored; it starts at 1 after a relaunch.
    EXPECT_EQ(model->direction(), 1);
}

TEST_F(InterviewModelTest, ChangingThePlacePrunesLaterAnswers)
{
    model->pick(0);
    model->next();
    // Visiting inserts the there screen, so the two moves pass it and land on Length, where
    // pick(2) records Longer.
    model->pick(1);
    model->next();
    model->next();
    model->pick(2);
    EXPECT_EQ(model->answers().length, Answers::Length::Longer);
    model->back();
    model->back();
    EXPECT_EQ(model->direction(), -1);
    model->back();
    ASSERT_EQ(model->screen(), Screen::ask(QuestionID::Place));
    // Switching to Home prunes Now, keeps Length, shrinks the list to eight screens and writes the
    // alreadyThere flag back to false.
    model->pick(3);
    EXPECT_EQ(model->answers().now, std::nullopt);
    EXPECT_EQ(model->answers().length, Answers::Length::Longer);
    EXPECT_EQ(model->screens().size(), 8);
    EXPECT_FALSE(settings->boolean(InterviewModel::alreadyThereKey));
}

TEST_F(InterviewModelTest, TogglingTwiceRestores)
{
    // With the default list, four moves go place, length, tried, why and land on Need at index 4.
    for (int i = 0; i < 4; ++i) {
        model->next();
    }
    ASSERT_EQ(model->screen(), Screen::ask(QuestionID::Need));
    // toggle adds an option that is absent and removes one that is present. The stored need array
    // is rewritten after each toggle.
    model->toggle(4);
    model->toggle(2);
    EXPECT_EQ(model->answers().picks(QuestionID::Need), (QList<int> { 2, 4 }));
    model->toggle(2);
    EXPECT_EQ(model->answers().picks(QuestionID::Need), (QList<int> { 4 }));
    EXPECT_EQ(storedProgress(*settings).value(QStringLiteral("answers")).toObject().value(QStringLiteral("need")),
        QJsonArray { 4 });
    model->toggle(4);
    EXPECT_TRUE(model->answers().need.empty());
}

TEST_F(InterviewModelTest, SkippingTheLastQuestionIsNotSaved)
{
    for (int i = 0; i < 7; ++i) {
        model->next();
    }
    model->pick(1);
    // skip clears heard in memory but does not save, so the stored answers still hold the earlier
    // pick of 1.
    model->skip();
    EXPECT_EQ(model->answers().heard, std::nullopt);
    EXPECT_EQ(model->index(), 7);
    EXPECT_EQ(storedProgress(*settings).value(QStringLiteral("answers")).toObject().value(QStringLiteral("heard")), 1);
}

TEST_F(InterviewModelTest, SkipMovesOnFromAQuestion)
{
    // On a question screen skip moves on without recording an answer.
    model->skip();
    EXPECT_EQ(model->index(), 1);
    EXPECT_EQ(model->answers().place, std::nullopt);
}

TEST_F(InterviewModelTest, AnswersCannotBeGivenOnTheOtherScreens)
{
    // Three moves reach the why screen at index 3. Steps then shows three done and no current
    // step.
    model->next();
    model->next();
    model->next();
    ASSERT_EQ(model->screen(), Screen::why());
    EXPECT_EQ(model->steps(), (InterviewModel::Steps { 7, 3, std::nullopt }));
    const Answers before = model->answers();
    // pick, toggle and skip all do nothing on a screen that is not a question.
    model->pick(0);
    model->toggle(0);
    model->skip();
    EXPECT_EQ(model->answers(), before);
    EXPECT_EQ(model->index(), 3);
}

// One stored-progress input and the index it should restore to.
struct RestoreCase
{
    const char* name;
    QByteArray stored;
    // The index restored; none when the stored value is unreadable and removed.
    std::optional<int> index;
};

void PrintTo(const RestoreCase& c, std::ostream* os)
{
    *os << c.name;
}

// Reuses the model fixture so each restore case starts with its own temporary file.
class InterviewModelRestore : public InterviewModelTest, public ::testing::WithParamInterface<RestoreCase>
{
};

TEST_P(InterviewModelRestore, ClampsOrRemoves)
{
    // The flag is set before the bad progress is stored, to show that dropping progress leaves
    // this separate key alone.
    settings->setBoolean(InterviewModel::alreadyThereKey, true);
    store(GetParam().stored);
    model = relaunch();
    if (GetParam().index) {
        EXPECT_EQ(model->index(), *GetParam().index);
        EXPECT_TRUE(settings->contains(InterviewModel::progressKey));
    } else {
        EXPECT_EQ(model->index(), 0);
        EXPECT_EQ(model->answers(), Answers {});
        EXPECT_FALSE(settings->contains(InterviewModel::progressKey));
    }
    EXPECT_TRUE(model->shows());
    EXPECT_TRUE(settings->boolean(InterviewModel::alreadyThereKey));
}

// An index outside 0..7 is clamped (9 gives 7, -3 gives 0). Any other fault removes the key and
// starts fresh: text that is not JSON, answers that fromJson rejects, a missing index or answers,
// or an index given as text.
INSTANTIATE_TEST_SUITE_P(Saved, InterviewModelRestore,
    ::testing::Values(RestoreCase { "inRange", R"({"answers":{"need":[]},"index":4})", 4 },
        RestoreCase { "pastTheEnd", R"({"answers":{"need":[]},"index":9})", 7 },
        RestoreCase { "negative", R"({"answers":{"need":[]},"index":-3})", 0 },
        RestoreCase { "notJson", "garbage{", std::nullopt },
        RestoreCase { "noNeed", R"({"answers":{"place":1},"index":1})", std::nullopt },
        RestoreCase { "noIndex", R"({"answers":{"need":[]}})", std::nullopt },
        RestoreCase { "noAnswers", R"({"index":1})", std::nullopt },
        RestoreCase { "noSuchOption", R"({"answers":{"need":[],"tried":4},"index":1})", std::nullopt },
        RestoreCase { "indexAsText", R"({"answers":{"need":[]},"index":"1"})", std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InterviewModelTest, RestoredAnswersArePruned)
{
    // Pruning runs before clamping. Home drops Now and keeps Length, which leaves eight screens,
    // so index 9 clamps to 7.
    store(R"({"answers":{"need":[],"place":3,"now":1,"length":2},"index":9})");
    model = relaunch();
    EXPECT_EQ(model->answers().now, std::nullopt);
    EXPECT_EQ(model->answers().length, Answers::Length::Longer);
    EXPECT_EQ(model->index(), 7);
}

TEST_F(InterviewModelTest, FinishEndsItForGoodAndKeepsTheRoamingTip)
{
    model->pick(1);
    model->next();
    model->pick(2);
    ASSERT_TRUE(model->wasAlreadyThere());
    QSignalSpy done(model.get(), &InterviewModel::doneChanged);
    // finish emits doneChanged once, sets doneKey and removes the progress. The alreadyThere flag
    // is kept, so the tip still shows after a relaunch with empty answers.
    model->finish();
    EXPECT_EQ(done.count(), 1);
    EXPECT_FALSE(model->shows());
    EXPECT_TRUE(settings->boolean(InterviewModel::doneKey));
    EXPECT_FALSE(settings->contains(InterviewModel::progressKey));

    model = relaunch();
    EXPECT_TRUE(model->done());
    EXPECT_FALSE(model->shows());
    EXPECT_EQ(model->answers(), Answers {});
    EXPECT_TRUE(model->wasAlreadyThere());
}

TEST_F(InterviewModelTest, AKnownServerEndsTheInterviewOnce)
{
    model->pick(2);
    // A known server ends an unfinished interview the same way finish does.
    model->serverExists();
    EXPECT_TRUE(model->done());
    EXPECT_TRUE(settings->boolean(InterviewModel::doneKey));
    EXPECT_FALSE(settings->contains(InterviewModel::progressKey));

    model = relaunch();
    // Once done, a second serverExists emits no change and leaves these bytes untouched.
    settings->setData(InterviewModel::progressKey, "left alone");
    QSignalSpy changes(model.get(), &InterviewModel::changed);
    model->serverExists();
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_EQ(settings->data(InterviewModel::progressKey), QByteArray("left alone"));
}

// A preview name and the screen and index it should show.
struct PreviewCase
{
    const char* name;
    Screen screen;
    int index;
};

void PrintTo(const PreviewCase& c, std::ostream* os)
{
    *os << c.name;
}

class InterviewModelPreview : public InterviewModelTest, public ::testing::WithParamInterface<PreviewCase>
{
};

TEST_P(InterviewModelPreview, ShowsACannedStateWithoutTouchingTheStore)
{
    // finish runs first and doneKey is then removed, so any write of doneKey by the preview's own
    // finish would show.
    model->finish();
    settings->remove(InterviewModel::doneKey);
    // Each name selects a canned screen and index. "other" is not one of the canned names and
    // shows the Place question at 0.
    model->preview(QString::fromLatin1(GetParam().name));
    EXPECT_TRUE(model->shows());
    EXPECT_EQ(model->screen(), GetParam().screen);
    EXPECT_EQ(model->index(), GetParam().index);
    // Moving, picking and finishing during a preview write neither progress nor doneKey.
    model->next();
    model->pick(0);
    model->finish();
    EXPECT_FALSE(settings->contains(InterviewModel::progressKey));
    EXPECT_FALSE(settings->contains(InterviewModel::doneKey));
}

INSTANTIATE_TEST_SUITE_P(Names, InterviewModelPreview,
    ::testing::Values(PreviewCase { "need", Screen::ask(QuestionID::Need), 5 }, PreviewCase { "why", Screen::why(), 5 },
        PreviewCase { "there", Screen::thereAlready(), 2 }, PreviewCase { "other", Screen::ask(QuestionID::Place), 0 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InterviewModelTest, ThePreviewOfBeingThereShowsTheTip)
{
    settings->setBoolean(InterviewModel::alreadyThereKey, true);
    // During a preview, wasAlreadyThere follows the canned state. "there" and "need" report true,
    // while "other" reports false although the stored flag is true.
    model->preview(QStringLiteral("there"));
    EXPECT_TRUE(model->wasAlreadyThere());
    model->preview(QStringLiteral("need"));
    EXPECT_TRUE(model->wasAlreadyThere());
    model->preview(QStringLiteral("other"));
    // Preview no longer reads the store.
    EXPECT_FALSE(model->wasAlreadyThere());
}
