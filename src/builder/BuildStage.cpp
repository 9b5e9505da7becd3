/*
 * Keeps one table row per build stage with its title, its share of the progress bar and its usual
 * seconds; each accessor reads the row by indexing with the raw value.
 */
#include "builder/BuildStage.h"

#include <array>

namespace {

struct Row
{
    BuildStage::Value value;
    const char* title;
    BuildStage::Span span;
    double expected;
};

// Rows sit in raw-value order, which rowOf relies on; the spans join end to start and cover 0 to
// 1.
constexpr std::array<Row, 4> rows { {
    { BuildStage::create, "Creating your server", { 0.00, 0.05 }, 3 },
    { BuildStage::startUp, "Starting it up", { 0.05, 0.40 }, 60 },
    { BuildStage::install, "Installing", { 0.40, 0.90 }, 120 },
    { BuildStage::test, "Testing the connection", { 0.90, 1.00 }, 10 },
} };

const Row& rowOf(BuildStage::Value value)
{
    return rows[static_cast<std::size_t>(value)];
}

} // namespace

// Any raw value outside 0 to 3 gives none.
std::optional<BuildStage> BuildStage::fromRawValue(qint64 raw)
{
    for (const Row& row : rows) {
        if (raw == row.value) {
            return BuildStage(row.value);
        }
    }
    return std::nullopt;
}

QList<BuildStage> BuildStage::allCases()
{
    QList<BuildStage> all;
    for (const Row& row : rows) {
        all.append(BuildStage(row.value));
    }
    return all;
}

QString BuildStage::title() const
{
    return QString::fromUtf8(rowOf(m_value).title);
}

BuildStage::Span BuildStage::span() const
{
    return rowOf(m_value).span;
}

double BuildStage::expected() const
{
    return rowOf(m_value).expected;
}
