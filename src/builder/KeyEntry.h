#pragma once

#include <QCoroTask>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

class SecretStore;

// How a provider API key reaches the builder and what it remembers of keys. Two rules take a
// text as a key: the clipboard's, strict enough to try a text silently whenever the panel opens
// (exactly a provider key's form), and the paste button's, wide enough for any key a user may
// hold (and explained when it refuses). The builder keeps the keychain's key and, beside it, the
// last key that was tried and a key kept in memory for retries when the keychain has none.
//
// Shared by the builder's tasks: a task that holds it keeps it alive.
class KeyEntry : public std::enable_shared_from_this<KeyEntry>
{
public:
    // Shown under the key field when the paste button finds no key.
    static const QString notAKey;

    // The exact form of a provider key: 36 characters, each "A" to "Z" or "0" to "9". Applied
    // to the text as given.
    static bool looksLikeKey(const QString& text);
    // The paste button's rule: 20 to 128 user-perceived characters, none of them white space.
    static bool fitsPasteRule(const QString& text);
    // User-perceived characters (grapheme clusters), as a person counts them.
    static qsizetype characterCount(const QString& text);

    explicit KeyEntry(std::shared_ptr<SecretStore> secret);

    // The trimmed clipboard text when it looks like a key and is not the key tried last; it
    // becomes the key tried last. None otherwise, without a message.
    std::optional<QString> takeFromClipboard(const std::optional<QString>& text);
    // The trimmed text when it fits the paste rule (also when it was tried last); it becomes the
    // key tried last. None when it does not fit.
    std::optional<QString> takeFromPaste(const std::optional<QString>& text);

    [[nodiscard]] const std::optional<QString>& lastTriedKey() const { return m_lastTriedKey; }
    [[nodiscard]] const std::optional<QString>& retryKey() const { return m_retryKey; }
    // Lets the clipboard offer the same text again.
    void forgetLastTried() { m_lastTriedKey.reset(); }

    // The keychain's key, or the retry key when the keychain has none.
    QCoro::Task<std::optional<QString>> savedKey();

    // The provider accepted `key`: it is kept as the retry key and stored in the keychain.
    // Throws the keychain's KeychainError when it refuses the key (a locked keyring whose unlock
    // prompt was dismissed): the key check then stops on a problem that says so, rather than
    // going on with a key the next launch will not find.
    QCoro::Task<> accepted(QString key);

    // What a failed key check leaves behind, by what it failed with.
    enum class Failure {
        // The check was given up (or superseded): nothing changes.
        cancelled,
        // The provider calls the key invalid: it leaves the keychain and memory; the key entry
        // shows the provider's message.
        invalidKey,
        // The provider refuses this network: the key entry shows the provider's message, and the
        // clipboard may offer the same key again.
        networkNotAllowed,
        // Anything else: the key is kept for a retry and a problem is shown.
        other,
    };
    static Failure classify(const std::exception_ptr& error);
    // Applies the failure to the keychain and to memory, in the order the user would expect:
    // the keychain's key is removed before the entry is shown again.
    QCoro::Task<> failed(QString key, Failure failure);

private:
    std::shared_ptr<SecretStore> m_secret;
    std::optional<QString> m_lastTriedKey;
    std::optional<QString> m_retryKey;
};
