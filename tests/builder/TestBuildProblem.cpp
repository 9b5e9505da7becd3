// What the set-up page shows for a failure: the text of a failure written for the user, and
// never a developer's text.

#include "builder/BuildProblem.h"
#include "builder/Stop.h"
#include "platform/Admin.h"
#include "platform/Cancelled.h"
#include "provider/KeychainError.h"
#include "provider/VultrError.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <optional>
#include <stdexcept>

namespace {

const QString generic = QStringLiteral("The general text of this problem.");

struct DescribeRow
{
    const char* name;
    std::function<std::exception_ptr()> error;
    // None: the general text.
    std::optional<QString> shown;
};

class Describe : public ::testing::TestWithParam<DescribeRow>
{
};

TEST_P(Describe, ShowsOnlyTextWrittenForTheUser)
{
    const DescribeRow& row = GetParam();
    const std::exception_ptr error = row.error();
    EXPECT_EQ(BuildProblem::describe(error, generic), row.shown.value_or(generic));
}

template <typename E> std::function<std::exception_ptr()> raise(E error)
{
    return [error] { return std::make_exception_ptr(error); };
}

INSTANTIATE_TEST_SUITE_P(BuildProblem, Describe,
    ::testing::Values(DescribeRow { "UserError", raise(UserError(QStringLiteral("That didn't work. Try again."))),
                          QStringLiteral("That didn't work. Try again.") },
        DescribeRow { "ProviderError", raise(VultrError::needsBilling()), VultrError::needsBilling().message() },
        DescribeRow { "KeyringError", raise(KeychainError(4)), KeychainError(4).text() },
        DescribeRow { "HelperScriptMessage", raise(Admin::Failure(QStringLiteral("The server profile is too large."))),
            QStringLiteral("The server profile is too large.") },
        DescribeRow { "StoppedStage", raise(Stop(BuildProblem::setupStalled())), BuildProblem::setupStalled().message },
        DescribeRow { "RuntimeError", raise(std::runtime_error("ssh-keygen could not be started")), std::nullopt },
        DescribeRow { "LogicError", raise(std::out_of_range("QList::at: index out of range")), std::nullopt },
        DescribeRow { "OutOfMemory", raise(std::bad_alloc()), std::nullopt },
        DescribeRow { "Cancelled", raise(Cancelled()), std::nullopt },
        DescribeRow { "UserErrorWithoutText", raise(UserError(QString())), std::nullopt },
        DescribeRow { "NotAnException", [] { return std::make_exception_ptr(42); }, std::nullopt },
        DescribeRow { "NoErrorAtAll", [] { return std::exception_ptr(); }, std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
