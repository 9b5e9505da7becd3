/*
 * Evaluates sing-box route and DNS rules against a connection or a domain, with rule-set contents
 * that the test supplies. matches() handles a plain or logical rule recursively. route() walks the
 * route rules in order, applying sniff by revealing the protocol to later rules, and dnsServer()
 * matches each DNS rule twice when the rule depends on the resolved address. Unknown fields,
 * modes, actions, undeclared or missing rule sets are collected in m_problems (once per text)
 * instead of failing the evaluation.
 */
#include "fakes/SingBoxRules.h"

#include <QJsonArray>

#include <algorithm>

namespace {

// A scalar becomes a one-element array, so callers iterate both forms the same way.
QJsonArray arrayOf(const QJsonValue& value)
{
    // sing-box takes a single value where it takes a list.
    return value.isArray() ? value.toArray() : QJsonArray { value };
}

// A rule key outside this list is reported as a problem; it does not change the match result.
const QStringList knownKeys { QStringLiteral("action"), QStringLiteral("outbound"), QStringLiteral("server"),
    QStringLiteral("invert"), QStringLiteral("type"), QStringLiteral("mode"), QStringLiteral("rules"),
    QStringLiteral("protocol"), QStringLiteral("ip_is_private"), QStringLiteral("domain_suffix"),
    QStringLiteral("rule_set") };

} // namespace

SingBoxRules::SingBoxRules(QJsonObject config, QHash<QString, RuleSet> ruleSets)
    : m_config(std::move(config))
    , m_ruleSets(std::move(ruleSets))
{
    // Rule sets declared in route.rule_set are remembered, so references to undeclared tags can be
    // reported.
    for (const auto& set :
        m_config.value(QStringLiteral("route")).toObject().value(QStringLiteral("rule_set")).toArray()) {
        m_declared.append(set.toObject().value(QStringLiteral("tag")).toString());
    }
}

bool SingBoxRules::suffixMatches(const QString& domain, const QString& suffix)
{
    // "apple.com" stands for the name and every name below it; ".apple.com" for those below only.
    const QString name = domain.toLower();
    if (suffix.startsWith(QLatin1Char('.'))) {
        return name.endsWith(suffix);
    }
    return name == suffix || name.endsWith(QLatin1Char('.') + suffix);
}

bool SingBoxRules::isPrivate(const QHostAddress& address)
{
    static const QList<QPair<QHostAddress, int>> ranges {
        QHostAddress::parseSubnet(QStringLiteral("10.0.0.0/8")),
        QHostAddress::parseSubnet(QStringLiteral("172.16.0.0/12")),
        QHostAddress::parseSubnet(QStringLiteral("192.168.0.0/16")),
        QHostAddress::parseSubnet(QStringLiteral("127.0.0.0/8")),
        QHostAddress::parseSubnet(QStringLiteral("169.254.0.0/16")),
        QHostAddress::parseSubnet(QStringLiteral("fc00::/7")),
        QHostAddress::parseSubnet(QStringLiteral("fe80::/10")),
        QHostAddress::parseSubnet(QStringLiteral("::1/128")),
    };
    // An address in any of the listed IPv4 or IPv6 ranges counts as private.
    return std::any_of(ranges.begin(), ranges.end(), [&](const auto& range) { return address.isInSubnet(range); });
}

void SingBoxRules::problem(const QString& text) const
{
    // Duplicates are skipped, so a rule evaluated many times reports each problem once.
    if (!m_problems.contains(text)) {
        m_problems.append(text);
    }
}

bool SingBoxRules::matchesRuleSets(const QJsonValue& tags, const Subject& subject) const
{
    for (const auto& tag : arrayOf(tags)) {
        const QString name = tag.toString();
        // An undeclared tag is reported but still evaluated if contents are supplied for it.
        if (!m_declared.contains(name)) {
            problem(QStringLiteral("rule set %1 is not declared").arg(name));
        }
        if (!m_ruleSets.contains(name)) {
            // Without contents the tag can never match and the next tag is tried.
            problem(QStringLiteral("no stand-in contents for rule set %1").arg(name));
            continue;
        }
        const RuleSet& set = m_ruleSets.value(name);
        const bool byName = std::any_of(set.domainSuffixes.begin(), set.domainSuffixes.end(),
            [&](const QString& suffix) { return suffixMatches(subject.domain, suffix); });
        // Before the answer an address condition holds; the answer decides afterwards.
        const bool byAddress = !set.subnets.isEmpty()
            && (!subject.address || std::any_of(set.subnets.begin(), set.subnets.end(), [&](const auto& subnet) {
                   // With no address yet, any set that lists subnets counts as a match; once an
                   // address is known, it must fall into one of the subnets.
                   return subject.address->isInSubnet(subnet);
               }));
        // The tags are alternatives: the first set that matches settles it.
        if (byName || byAddress) {
            return true;
        }
    }
    return false;
}

bool SingBoxRules::matches(const QJsonObject& rule, const Subject& subject) const
{
    for (auto key = rule.begin(); key != rule.end(); ++key) {
        if (!knownKeys.contains(key.key())) {
            problem(QStringLiteral("unknown rule field %1").arg(key.key()));
        }
    }
    bool result = true;
    // Any mode other than "and" is evaluated as "or" after being reported; an empty "and" list
    // matches, an empty "or" list does not.
    if (rule.value(QStringLiteral("type")).toString() == QLatin1String("logical")) {
        const QString mode = rule.value(QStringLiteral("mode")).toString();
        if (mode != QLatin1String("and") && mode != QLatin1String("or")) {
            problem(QStringLiteral("unknown logical mode %1").arg(mode));
        }
        const QJsonArray rules = rule.value(QStringLiteral("rules")).toArray();
        const auto inner = [&](const QJsonValue& r) { return matches(r.toObject(), subject); };
        result = mode == QLatin1String("and") ? std::all_of(rules.begin(), rules.end(), inner)
                                              : std::any_of(rules.begin(), rules.end(), inner);
    } else {
        // The destination's conditions are one group of alternatives; every other field must hold.
        const bool byName = rule.contains(QStringLiteral("domain_suffix"));
        // Domain suffixes and the private-address flag form one group of alternatives, so a rule
        // with both matches when either holds.
        const bool byPrivate = rule.value(QStringLiteral("ip_is_private")).toBool();
        if (byName || byPrivate) {
            bool destination = false;
            for (const auto& suffix : arrayOf(rule.value(QStringLiteral("domain_suffix")))) {
                destination = destination || (byName && suffixMatches(subject.domain, suffix.toString()));
            }
            // With no address known yet, the private condition counts as holding, as rule-set
            // subnets do.
            destination = destination || (byPrivate && (!subject.address || isPrivate(*subject.address)));
            result = result && destination;
        }
        if (rule.contains(QStringLiteral("protocol"))) {
            // Before sniffing, the subject's protocol is empty, so a protocol condition cannot
            // match.
            result = result && arrayOf(rule.value(QStringLiteral("protocol"))).contains(subject.protocol);
        }
        if (rule.contains(QStringLiteral("rule_set"))) {
            result = result && matchesRuleSets(rule.value(QStringLiteral("rule_set")), subject);
        }
    }
    // Inversion is applied last, to logical and plain rules alike.
    return rule.value(QStringLiteral("invert")).toBool() ? !result : result;
}

bool SingBoxRules::hasAddressCondition(const QJsonObject& rule) const
{
    // This tells dnsServer() whether the rule's result can change once an address is known,
    // checking nested rules recursively.
    if (rule.value(QStringLiteral("ip_is_private")).toBool()) {
        return true;
    }
    for (const auto& tag : arrayOf(rule.value(QStringLiteral("rule_set")))) {
        if (!m_ruleSets.value(tag.toString()).subnets.isEmpty()) {
            return true;
        }
    }
    const QJsonArray inner = rule.value(QStringLiteral("rules")).toArray();
    return std::any_of(
        inner.begin(), inner.end(), [&](const QJsonValue& r) { return hasAddressCondition(r.toObject()); });
}

SingBoxRules::Verdict SingBoxRules::route(const Connection& connection) const
{
    const QJsonObject route = m_config.value(QStringLiteral("route")).toObject();
    // The protocol is known once the sniffer has looked at the first bytes.
    Subject subject { connection.domain, connection.address, {} };
    const QJsonArray rules = route.value(QStringLiteral("rules")).toArray();
    for (int i = 0; i < rules.size(); ++i) {
        const QJsonObject rule = rules.at(i).toObject();
        if (!matches(rule, subject)) {
            continue;
        }
        // A rule without an action routes to its outbound.
        const QString action = rule.value(QStringLiteral("action")).toString(QStringLiteral("route"));
        if (action == QLatin1String("sniff")) {
            // Sniffing does not end the walk: later rules now see the protocol.
            subject.protocol = connection.protocol;
            continue;
        }
        if (action == QLatin1String("hijack-dns")) {
            // The action name itself is returned as the verdict, together with the rule's index.
            return { action, i };
        }
        if (action != QLatin1String("route")) {
            // An unknown action is reported and then treated as route.
            problem(QStringLiteral("unknown route action %1").arg(action));
        }
        return { rule.value(QStringLiteral("outbound")).toString(), i };
    }
    // When no rule matches, the final outbound is returned with index -1.
    return { route.value(QStringLiteral("final")).toString(), -1 };
}

QString SingBoxRules::dnsServer(
    const QString& domain, const std::function<QHostAddress(const QString& server)>& answer) const
{
    const QJsonObject dns = m_config.value(QStringLiteral("dns")).toObject();
    for (const auto& value : dns.value(QStringLiteral("rules")).toArray()) {
        const QJsonObject rule = value.toObject();
        // An unknown DNS action is reported, and the rule is still used as a routing rule.
        if (rule.value(QStringLiteral("action")).toString(QStringLiteral("route")) != QLatin1String("route")) {
            problem(QStringLiteral("unknown DNS action %1").arg(rule.value(QStringLiteral("action")).toString()));
        }
        const QString server = rule.value(QStringLiteral("server")).toString();
        // The first pass uses no address, so address conditions hold and only the name decides.
        if (!matches(rule, Subject { domain, std::nullopt, {} })) {
            continue;
        }
        // For a rule that depends on the address, answer(server) supplies what that server would
        // resolve, and the rule must match again with it; for example, a name in a rule set whose
        // answer falls outside the set's subnets moves on to the next rule.
        if (hasAddressCondition(rule) && !matches(rule, Subject { domain, answer(server), {} })) {
            continue;
        }
        return server;
    }
    // No matching rule gives the final DNS server.
    return dns.value(QStringLiteral("final")).toString();
}
