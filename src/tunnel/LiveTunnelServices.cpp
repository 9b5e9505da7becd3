#include "tunnel/LiveTunnelServices.h"

#include "handoff/QRCamera.h"
#include "platform/Bundle.h"
#include "platform/FeedUpdater.h"
#include "platform/LiveServices.h"
#include "platform/NetworkFacts.h"
#include "platform/Paths.h"
#include "platform/Resources.h"
#include "platform/Updates.h"
#include "provider/KeychainSecret.h"
#include "provider/LiveProvider.h"
#include "provider/SystemSSH.h"
#include "provider/TCPProbe.h"
#include "provider/URLSessionTransport.h"
#include "provider/Vultr.h"
#include "tunnel/CaptivePortal.h"
#include "tunnel/HealthCheck.h"
#include "tunnel/LiveReminderCenter.h"
#include "tunnel/NetworkCheck.h"
#include "tunnel/SilentServerNotice.h"
#include "tunnel/Warp.h"

#include <QDBusConnection>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <pwd.h>
#include <unistd.h>

namespace {

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// The probes below outlive no closure: a lambda's captures live in the lambda, which its owner
// may drop while a call is suspended, so every call is a coroutine of its own whose arguments are
// copied into its frame.

QCoro::Task<CaptivePortal::Result> captiveProbe(
    BuildInfo build, Clock* clock, NetworkInterfaces interfaces, CancelToken token)
{
    CaptivePortal::Options options(build);
    options.token = token;
    auto probe = CaptivePortal::probe(options, *clock, interfaces);
    co_return co_await probe;
}

// Whether `host` answers on port 443 through the physical interface, outside the tunnel; the
// interface is looked up afresh for every call.
QCoro::Task<bool> reachableOutside(
    Clock* clock, NetworkInterfaces interfaces, QString host, int tries, CancelToken token)
{
    auto lookup = CaptivePortal::physicalInterface(interfaces, *clock);
    const auto via = co_await lookup;
    token.throwIfCancelled();
    auto reach = TCPProbe::reachable(*clock, interfaces, host, 443, tries, via, token);
    co_return co_await reach;
}

QCoro::Task<std::optional<double>> measureOutside(
    Clock* clock, NetworkInterfaces interfaces, Region region, CancelToken token)
{
    auto lookup = CaptivePortal::physicalInterface(interfaces, *clock);
    const auto via = co_await lookup;
    token.throwIfCancelled();
    auto measure = Region::measure(region, *clock, interfaces, via, token);
    co_return co_await measure;
}

} // namespace

LiveTunnelServices::LiveTunnelServices(LiveServices& live, LiveProvider& provider, Shell shell)
    : m_live(live)
    , m_provider(provider)
    , m_shell(std::move(shell))
    , m_admin(Admin::liveOptions())
    , m_loginItem(LoginItem::liveFile(), LoginItem::liveProgram())
    , m_wake(QDBusConnection::systemBus())
{
}

LiveTunnelServices::~LiveTunnelServices() = default;

QString LiveTunnelServices::userName()
{
    // The user database, not the environment (which the caller chooses): the helper lets this
    // user switch it.
    const passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_name ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

QString LiveTunnelServices::helperScripts()
{
    // Empty when they are missing, so that an install is refused with its own message instead of
    // running a script that is not there.
    const QString root = Resources::root();
    return QFileInfo(root + QStringLiteral("/install-helper.sh")).isFile() ? root : QString();
}

TunnelModel::Services LiveTunnelServices::services()
{
    Clock& clock = m_live.clock();
    const BuildInfo& build = m_live.build();
    const NetworkInterfaces interfaces = m_live.interfaces();
    HelperPaths paths = HelperPaths::live();

    TunnelWatchers watchers;
    watchers.health = std::make_unique<HealthCheck>(
        std::make_shared<URLSessionTransport>(), clock, paths, HealthCheck::Addresses::of(build));
    watchers.network
        = std::make_unique<NetworkCheck>(Warp(Warp::livePath(), clock), NetworkSampler::live(clock), clock);
    watchers.notices
        = std::make_shared<LiveReminderCenter>(QDBusConnection::sessionBus(), build.productName, build.applicationId);
    watchers.captiveProbe = [build, clock = &clock, interfaces](
                                CancelToken token) { return captiveProbe(build, clock, interfaces, std::move(token)); };
    watchers.outsideCheck
        = [host = SilentServerNotice::outsideHost(build), clock = &clock, interfaces](
              CancelToken token) { return reachableOutside(clock, interfaces, host, 1, std::move(token)); };
    watchers.networkFacts = NetworkFacts(QStringLiteral("/"));
    watchers.browser = &m_shell.browser;
    watchers.loginPage = QUrl(CaptivePortal::loginPage(build));

    TunnelModel::BuilderParts builder;
    builder.secret = std::make_shared<KeychainSecret>(build.applicationId + QStringLiteral(".vultr"));
    builder.makeVultr
        = [provider = &m_provider](const QString& key) -> std::shared_ptr<VultrAPI> { return provider->vultr(key); };
    builder.ssh = std::make_shared<SystemSSH>(paths.stateDir() + QStringLiteral("/ssh"), clock);
    builder.timing = BuildTiming::live();
    // Both probes measure the network outside the tunnel: each call looks for the physical
    // interface afresh and binds its connections to it.
    builder.measure = [clock = &clock, interfaces](Region region, CancelToken token) {
        return measureOutside(clock, interfaces, std::move(region), std::move(token));
    };
    builder.reach = [clock = &clock, interfaces](QString address, CancelToken token) {
        return reachableOutside(clock, interfaces, std::move(address), 3, std::move(token));
    };
    builder.installScript = readText(Resources::path(QStringLiteral("install.sh")));
    builder.release = ServerRelease::of(build);
    // The name of the provider's SSH key tells the user which computer made it.
    builder.deviceName = NetworkFacts::computerName().value_or(QStringLiteral("Linux"));
    builder.locations = Region::all(build);

    auto updates = std::make_unique<Updates>(
        build.updatePublicKey, m_shell.arguments,
        [this, build, &clock]() -> std::unique_ptr<UpdateEngine> {
            return std::make_unique<FeedUpdater>(FeedUpdater::configFor(build, Bundle::running()), m_shell.settings,
                clock, m_shell.dialogs, m_relauncher, &m_network);
        },
        m_shell.bringToFront);
    auto camera = std::make_unique<QRCamera>(QRCamera::liveAccess, [&clock] { return clock.monotonic(); });

    const QString resources = helperScripts();
    return TunnelModel::Services {
        .settings = m_shell.settings,
        .clock = clock,
        .paths = std::move(paths),
        .build = build,
        .acting = TunnelServices { m_admin, m_loginItem, m_shell.dialogs, m_shell.clipboard, resources, userName() },
        .watchers = std::move(watchers),
        .builder = std::move(builder),
        .milestones = m_shell.milestones,
        .updates = std::move(updates),
        .camera = std::move(camera),
        .wake = &m_wake,
    };
}

std::unique_ptr<TunnelModel> LiveTunnelServices::makeModel()
{
    return std::make_unique<TunnelModel>(services());
}
