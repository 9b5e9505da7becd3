/*
 * Builds every provider error. Each fixed factory pairs a Kind with the text the user sees and
 * leaves the status at 0. from() turns an error reply's status and text into one of those errors,
 * then writes the reply's status back onto it. The status is checked before the wording, so the
 * order of the tests decides the outcome.
 */
#include "provider/VultrError.h"

VultrError::VultrError(Kind kind, QString message, int status)
    : UserError(std::move(message))
    , m_kind(kind)
    , m_status(status)
{
}

VultrError VultrError::invalidKey()
{
    return { Kind::invalidKey, QStringLiteral("That key isn't valid. Copy it again from Vultr.") };
}

VultrError VultrError::networkNotAllowed()
{
    return { Kind::networkNotAllowed,
        QStringLiteral("Vultr refused this network. In API settings, turn on Any IPv4 and Any IPv6.") };
}

VultrError VultrError::unreachable()
{
    return { Kind::unreachable,
        QStringLiteral("Can't reach Vultr on this network. It's hard to reach in mainland China, so join "
                       "eSIM data or another network, then try again.") };
}

VultrError VultrError::needsBilling()
{
    return { Kind::needsBilling, QStringLiteral("Add a payment method in Vultr, then try again.") };
}

VultrError VultrError::regionFull()
{
    return { Kind::regionFull, QStringLiteral("That location is full right now.") };
}

VultrError VultrError::notFound()
{
    return { Kind::notFound, QStringLiteral("Vultr couldn't find that server.") };
}

VultrError VultrError::other(const QString& text)
{
    return { Kind::other, QStringLiteral("Vultr said: ") + text };
}

VultrError VultrError::unexpectedReply()
{
    // This is Kind::other with a fixed text, so it equals only another unexpected reply and never
    // an other() error that carries different text.
    return other(QStringLiteral("an unexpected reply"));
}

VultrError VultrError::from(int status, const QString& text)
{
    // Matching uses a lower-cased copy, so "Payment Required" still hits the billing rule; other()
    // shows the reply's original text with its case intact.
    const QString t = text.toLower();
    const auto containsAny = [&t](std::initializer_list<const char*> words) {
        for (const char* word : words) {
            if (t.contains(QLatin1String(word))) {
                return true;
            }
        }
        return false;
    };

    // The first test that matches wins. A 403 that mentions billing is still a key or network
    // error, and a 404 is notFound whatever it says. For example, status 400 with "Plan is sold
    // out" passes the first two tests, finds no billing stem, and becomes regionFull.
    VultrError error = [&] {
        if (status == 401 || status == 403) {
            // Only the phrase "ip address" tells a refused network from a bad key; any other 401
            // or 403 reads as an invalid key.
            return t.contains(QLatin1String("ip address")) ? networkNotAllowed() : invalidKey();
        }
        if (status == 404) {
            return notFound();
        }
        // These words are stems matched as substrings: "verif" covers "verify" and "verification",
        // and "fund" also matches inside "refund".
        if (containsAny({ "payment", "billing", "balance", "fund", "verif" })) {
            return needsBilling();
        }
        if (containsAny({ "not available", "sold out", "out of stock" })) {
            return regionFull();
        }
        // With no text the user still sees the status; for example, 500 with empty text gives
        // "Vultr said: HTTP 500".
        return other(text.isEmpty() ? QStringLiteral("HTTP ") + QString::number(status) : text);
    }();
    // Every factory yields status 0, so the reply's status is written here afterwards; equality
    // ignores it.
    error.setStatus(status);
    return error;
}
