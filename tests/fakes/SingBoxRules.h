#pragma once

#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The route and DNS rules of a sing-box configuration read the way sing-box reads them, for
// tests on a machine without sing-box: the first rule that matches decides, rules that only act
// pass on ("sniff" makes the protocol known to the rules after it), and a DNS rule with an
// address condition is checked against its server's answer and passes on when that does not
// match.
//
// It knows only what the helper's configuration uses: "sniff" and "hijack-dns", "protocol",
// "ip_is_private", "domain_suffix", "rule_set" (with "invert") and logical "and"/"or" rules.
// Anything else, and a rule set the configuration does not declare, is a problem().
class SingBoxRules
{
public:
    // What a remote rule set holds, as far as a test needs it: name suffixes or address ranges.
    struct RuleSet
    {
        QStringList domainSuffixes;
        QList<QPair<QHostAddress, int>> subnets;
    };

    // A connection as the route sees it: the name sniffed or mapped back (empty when none), the
    // destination address, and the sniffed protocol ("dns", "tls", ...; empty when none).
    struct Connection
    {
        QString domain;
        QHostAddress address;
        QString protocol;
    };

    struct Verdict
    {
        // The outbound, or the action that ended the route ("hijack-dns").
        QString outbound;
        // The deciding rule's index in route.rules; -1 when "final" decided.
        int rule = -1;
    };

    // `ruleSets`: the stand-in contents of the declared rule sets, by tag.
    SingBoxRules(QJsonObject config, QHash<QString, RuleSet> ruleSets);

    [[nodiscard]] Verdict route(const Connection& connection) const;
    // The tag of the DNS server that answers `domain`; `answer` is what a server (by tag) answers.
    [[nodiscard]] QString dnsServer(
        const QString& domain, const std::function<QHostAddress(const QString& server)>& answer) const;

    // Everything met that this reading does not know.
    [[nodiscard]] QStringList problems() const { return m_problems; }

    static bool suffixMatches(const QString& domain, const QString& suffix);
    static bool isPrivate(const QHostAddress& address);

private:
    struct Subject
    {
        QString domain;
        // None while a DNS rule is matched before its query: an address condition waits for the
        // answer.
        std::optional<QHostAddress> address;
        QString protocol;
    };

    bool matches(const QJsonObject& rule, const Subject& subject) const;
    bool matchesRuleSets(const QJsonValue& tags, const Subject& subject) const;
    bool hasAddressCondition(const QJsonObject& rule) const;
    void problem(const QString& text) const;

    QJsonObject m_config;
    QHash<QString, RuleSet> m_ruleSets;
    QStringList m_declared;
    mutable QStringList m_problems;
};
