#pragma once

#include "platform/UserError.h"

#include <QString>

// The error of every provider call: what went wrong (for the caller's reaction), the text shown
// to the user unchanged, and the HTTP status of the error reply (0 without one).
class VultrError : public UserError
{
public:
    enum class Kind {
        invalidKey,
        networkNotAllowed,
        unreachable,
        needsBilling,
        regionFull,
        notFound,
        other,
    };

    VultrError(Kind kind, QString message, int status = 0);

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] const QString& message() const { return text(); }
    [[nodiscard]] int status() const { return m_status; }
    void setStatus(int status) { m_status = status; }

    // The fixed errors, each with status 0.
    static VultrError invalidKey();
    static VultrError networkNotAllowed();
    static VultrError unreachable();
    static VultrError needsBilling();
    static VultrError regionFull();
    static VultrError notFound();
    // "Vultr said: " followed by `text`.
    static VultrError other(const QString& text);
    // A reply that could not be read as the expected record.
    static VultrError unexpectedReply();

    // The error for an error reply of `status` whose "error" member was `text` (empty when the
    // reply carried none), with `status` kept.
    static VultrError from(int status, const QString& text);

    // Status takes no part in equality.
    friend bool operator==(const VultrError& a, const VultrError& b)
    {
        return a.m_kind == b.m_kind && a.text() == b.text();
    }

private:
    Kind m_kind;
    int m_status;
};
