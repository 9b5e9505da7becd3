#include "builder/KeyEntry.h"

#include "platform/Cancelled.h"
#include "provider/SecretStore.h"
#include "provider/VultrError.h"

#include <QTextBoundaryFinder>

const QString KeyEntry::notAKey = QStringLiteral("The clipboard doesn't hold an API key. Copy it from Vultr first.");

namespace {

constexpr qsizetype keyLength = 36;
constexpr qsizetype shortestPaste = 20;
constexpr qsizetype longestPaste = 128;

bool isKeyCharacter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

bool holdsWhiteSpace(const QString& text)
{
    const QList<uint> points = text.toUcs4();
    return std::any_of(points.cbegin(), points.cend(), [](uint point) { return QChar::isSpace(char32_t(point)); });
}

} // namespace

bool KeyEntry::looksLikeKey(const QString& text)
{
    // Every accepted character is one code unit and one user-perceived character, so counting
    // code units counts characters here; a combining mark on a letter is no key character.
    return text.size() == keyLength && std::all_of(text.cbegin(), text.cend(), isKeyCharacter);
}

qsizetype KeyEntry::characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1) {
        ++count;
    }
    return count;
}

bool KeyEntry::fitsPasteRule(const QString& text)
{
    // Never fewer code units than characters, so a short text is refused without walking it.
    if (text.size() < shortestPaste || holdsWhiteSpace(text)) {
        return false;
    }
    // A long clipboard text is walked only as far as the longest key.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (count <= longestPaste && finder.toNextBoundary() != -1) {
        ++count;
    }
    return count >= shortestPaste && count <= longestPaste;
}

KeyEntry::KeyEntry(std::shared_ptr<SecretStore> secret)
    : m_secret(std::move(secret))
{
}

std::optional<QString> KeyEntry::takeFromClipboard(const std::optional<QString>& text)
{
    if (!text) {
        return std::nullopt;
    }
    const QString candidate = text->trimmed();
    if (!looksLikeKey(candidate) || candidate == m_lastTriedKey) {
        return std::nullopt;
    }
    m_lastTriedKey = candidate;
    return candidate;
}

std::optional<QString> KeyEntry::takeFromPaste(const std::optional<QString>& text)
{
    const QString candidate = text.value_or(QString()).trimmed();
    if (!fitsPasteRule(candidate)) {
        return std::nullopt;
    }
    m_lastTriedKey = candidate;
    return candidate;
}

QCoro::Task<std::optional<QString>> KeyEntry::savedKey()
{
    const auto self = shared_from_this();
    const std::optional<QString> stored = co_await self->m_secret->get();
    if (stored) {
        co_return stored;
    }
    // A copy: QCoro moves from whatever lvalue is given to co_return.
    const std::optional<QString> kept = self->m_retryKey;
    co_return kept;
}

QCoro::Task<> KeyEntry::accepted(QString key)
{
    const auto self = shared_from_this();
    // Kept first: a "Try Again" after the keychain refused the key checks the same key again.
    self->m_retryKey = key;
    co_await self->m_secret->set(key);
}

KeyEntry::Failure KeyEntry::classify(const std::exception_ptr& error)
{
    if (!error) {
        return Failure::other;
    }
    try {
        std::rethrow_exception(error);
    } catch (const Cancelled&) {
        return Failure::cancelled;
    } catch (const VultrError& e) {
        switch (e.kind()) {
        case VultrError::Kind::invalidKey:
            return Failure::invalidKey;
        case VultrError::Kind::networkNotAllowed:
            return Failure::networkNotAllowed;
        default:
            return Failure::other;
        }
    } catch (...) {
    }
    return Failure::other;
}

QCoro::Task<> KeyEntry::failed(QString key, Failure failure)
{
    const auto self = shared_from_this();
    switch (failure) {
    case Failure::cancelled:
        break;
    case Failure::invalidKey:
        self->m_retryKey.reset();
        try {
            co_await self->m_secret->remove();
        } catch (...) {
            // A key the keychain keeps is refused again at its next check.
        }
        break;
    case Failure::networkNotAllowed:
        self->m_lastTriedKey.reset();
        break;
    case Failure::other:
        // Not about the key: keep it for "Try Again", even when the keychain has none.
        self->m_retryKey = key;
        self->m_lastTriedKey.reset();
        break;
    }
}
