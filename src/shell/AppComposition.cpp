#include "shell/AppComposition.h"

#include "platform/Admin.h"
#include "platform/LoginItem.h"
#include "platform/Resources.h"
#include "tunnel/HelperPaths.h"
#include "tunnel/TunnelModel.h"
#include "ui/LiveClipboard.h"
#include "ui/LiveDialogs.h"

#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

// What the tunnel model acts through, made live for this session's user.
struct ModelServices
{
    Admin admin { Admin::liveOptions() };
    LoginItem loginItem { LoginItem::liveFile(), LoginItem::liveProgram() };
    LiveDialogs dialogs;
    LiveClipboard clipboard;
};

namespace {

// The helper's scripts shipped with this copy; empty when they are missing, so that an install
// is refused with its own message instead of running a script that is not there.
QString helperScripts()
{
    const QString root = Resources::root();
    return QFileInfo(root + QStringLiteral("/install-helper.sh")).isFile() ? root : QString();
}

// The login name of the user this process runs for, from the user database (not the
// environment, which the caller chooses): the helper lets that user switch it.
QString loginName()
{
    const passwd* entry = ::getpwuid(::getuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

// The shell's view of the models around the tunnel model, answered from the live ones.
class LiveAppLinks : public AppLinks
{
public:
    explicit LiveAppLinks(TunnelModel& model)
        : m_model(model)
    {
    }

    void refreshNetwork() override { m_model.refreshWarp(); }

private:
    TunnelModel& m_model;
};

} // namespace

AppComposition::AppComposition()
    : m_provider(m_live)
    , m_settings(Settings::defaultPath())
{
}

AppComposition::~AppComposition() = default;

TunnelModel& AppComposition::makeModel()
{
    if (!m_model) {
        // The watchers, the builder, the hand-off receiver, the camera and the launch's work join
        // the model here, and the shell reaches them through the links.
        m_services = std::make_unique<ModelServices>();
        m_model = std::make_unique<TunnelModel>(m_settings, m_live.clock(), HelperPaths::live(),
            TunnelServices { m_services->admin, m_services->loginItem, m_services->dialogs, m_services->clipboard,
                helperScripts(), loginName() });
        m_links = std::make_unique<LiveAppLinks>(*m_model);
    }
    return *m_model;
}
