/*
 * Checks that UserError::shownText passes a UserError's own text through unchanged and gives the
 * fallback for any other exception, including a cancellation, or for a UserError with empty text.
 */
#include "platform/UserError.h"

#include "platform/Cancelled.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace {

const QString fallback = QStringLiteral("Something went wrong.");

} // namespace

TEST(UserError, ItsOwnTextIsShownAsItIs)
{
    const UserError error(QStringLiteral("That key isn't valid. Copy it again from Vultr."));
    EXPECT_EQ(UserError::shownText(error, fallback), error.text());
    EXPECT_STREQ(error.what(), "That key isn't valid. Copy it again from Vultr.");
}

TEST(UserError, ADevelopersTextIsNeverShown)
{
    // Only a UserError's text counts; these exception types yield the fallback whatever their
    // what() says.
    EXPECT_EQ(UserError::shownText(std::runtime_error("QSaveFile::commit failed"), fallback), fallback);
    EXPECT_EQ(UserError::shownText(std::bad_alloc(), fallback), fallback);
    EXPECT_EQ(UserError::shownText(Cancelled(), fallback), fallback);
    // An empty text tells the user nothing either.
    EXPECT_EQ(UserError::shownText(UserError(QString()), fallback), fallback);
}
