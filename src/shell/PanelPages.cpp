#include "shell/PanelPages.h"

#include "handoff/views/HandoffView.h"
#include "handoff/views/IncomingServerView.h"
#include "handoff/views/ReplacedNotice.h"
#include "handoff/views/ScanFromiPhoneView.h"
#include "interview/InterviewModel.h"
#include "interview/views/InterviewView.h"
#include "pages/SettingsView.h"
#include "pages/SetupView.h"
#include "tunnel/TunnelModel.h"
#include "ui/PlainLabel.h"
#include "ui/SectionHeader.h"

#include <QVBoxLayout>

namespace {

// The page is named "page.<name>" and holds a section header over one small secondary line, inset
// 14 pixels at each side.
QWidget* placeholder(const QString& name, const QString& title, const QString& line)
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("page.") + name);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    column->addWidget(new SectionHeader(title));
    auto* text = new PlainLabel(line);
    text->setTextStyle(11);
    text->setInk(Ink::secondary());
    auto* inset = new QWidget;
    auto* row = new QVBoxLayout(inset);
    row->setContentsMargins(14, 4, 14, 4);
    row->addWidget(text);
    column->addWidget(inset);
    return page;
}

} // namespace

PanelPages PanelPages::placeholders()
{
    PanelPages pages;
    pages.settings = [](const PanelModels& models) {
        SettingsView::Services services;
        services.browser = models.browser;
        services.build = models.build;
        services.importProfile = models.importProfile;
        // Captures the tunnel pointer by value: `models` is only a reference for the length of
        // this call.
        services.copyDiagnostics = [tunnel = models.tunnel] { return tunnel->copyDiagnostics(); };
        return new SettingsView(*models.tunnel, *models.builder, models.updates, std::move(services));
    };
    pages.setup = [](const PanelModels& models) -> QWidget* {
        if (!models.clipboard || !models.clock || !models.browser || !models.build) {
            return placeholder(
                QStringLiteral("setup"), QStringLiteral("Set Up"), QStringLiteral("Setting up your server."));
        }
        // The roaming tip shows only when an interview model is given and reports
        // wasAlreadyThere().
        const bool roamingTip = models.interview && models.interview->wasAlreadyThere();
        return new SetupView(*models.builder, roamingTip,
            SetupServices { models.clipboard, models.browser, models.build, models.clock });
    };
    pages.incoming
        = [](const PanelModels& models) -> QWidget* { return new IncomingServerView(*models.tunnel, *models.handoff); };
    pages.scanner = [](const PanelModels&) {
        return placeholder(QStringLiteral("scanner"), QStringLiteral("Scan from iPhone"),
            QStringLiteral("Hold the iPhone's code up to the camera."));
    };
    pages.handoff = [](const PanelModels& models) -> QWidget* { return new HandoffView(*models.tunnel); };
    pages.interview = [](const PanelModels& models) -> QWidget* { return new InterviewView(*models.interview); };
    pages.replacedNotice = [](std::function<void()> show, std::function<void()> dismiss) -> QWidget* {
        return new ReplacedNotice(std::move(show), std::move(dismiss));
    };
    return pages;
}

PanelPages::Make PanelPages::cameraScanner(QRCamera& camera)
{
    // The camera is captured by reference, so it must outlive every page this maker makes.
    return [&camera](const PanelModels& models) -> QWidget* { return new ScanFromiPhoneView(*models.tunnel, camera); };
}
