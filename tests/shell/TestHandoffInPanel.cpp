// The hand-off pages in the panel's main slot, over real models: the tunnel model wired to the
// real camera reader and receiving flow as the application wires them. A code held up to the
// camera becomes the confirmation card; a refused link's message goes after its lifetime.
#include "builder/ServerBuilder.h"
#include "fakes/BuilderRig.h"
#include "fakes/FakeBrowser.h"
#include "fakes/FakeClipboard.h"
#include "fakes/FakeDialogs.h"
#include "fakes/ManualClock.h"
#include "fakes/TunnelGraph.h"
#include "handoff/Handoff.h"
#include "handoff/MacHandoffFlow.h"
#include "handoff/QRCamera.h"
#include "handoff/views/HandoffView.h"
#include "interview/InterviewModel.h"
#include "platform/Admin.h"
#include "platform/BuildInfo.h"
#include "platform/LoginItem.h"
#include "platform/Settings.h"
#include "shell/ErrorLine.h"
#include "shell/PanelView.h"
#include "support/TestFiles.h"
#include "support/widgets/ManualTimeSource.h"
#include "support/widgets/WidgetHarness.h"
#include "tunnel/ServerProfile.h"
#include "tunnel/TunnelModel.h"
#include "ui/PlainLabel.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <gtest/gtest.h>

using namespace WidgetHarness;
using namespace std::chrono_literals;
using Page = PanelView::Page;

namespace {

const QByteArray tokyo = R"({"name":"Tokyo","server":"203.0.113.7","port":443})";
const QString phoneServer = QStringLiteral("198.51.100.20");

QString linkFor(const QString& server)
{
    QJsonObject profile = QJsonDocument::fromJson(ServerProfile::demo()).object();
    profile.insert(QStringLiteral("server"), server);
    return Handoff::encode(QJsonDocument(profile).toJson(QJsonDocument::Compact));
}

// The code as a camera would see it held up: a white margin round it, in a grey frame.
QVideoFrame cameraFrame(const QString& text)
{
    const QImage code = *HandoffView::qr(text);
    QImage picture(code.width() + 64, code.height() + 64, QImage::Format_Grayscale8);
    picture.fill(255);
    QPainter(&picture).drawImage(32, 32, code);
    QVideoFrame frame(QVideoFrameFormat(picture.size(), QVideoFrameFormat::Format_Y8));
    EXPECT_TRUE(frame.map(QVideoFrame::WriteOnly));
    for (int y = 0; y < picture.height(); ++y) {
        std::copy_n(picture.constScanLine(y), picture.width(), frame.bits(0) + y * frame.bytesPerLine(0));
    }
    frame.unmap();
    return frame;
}

void settleAll()
{
    ManualClock::settle();
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class HandoffInPanel : public testing::Test
{
protected:
    void SetUp() override
    {
        QDir().mkpath(helperDir + QStringLiteral("/state"));
        QDir().mkpath(helperDir + QStringLiteral("/run"));
        ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/server.json"), tokyo));
        settings.setBoolean(InterviewModel::doneKey, true);
        // The tunnel model with everything it owns; scanned codes reach its own receiver.
        auto parts = graph.services(settings, clock, HelperPaths(helperDir, stateDir),
            TunnelServices { admin, loginItem, dialogs, clipboard, {}, QStringLiteral("nobody") });
        if (ownedCamera) {
            parts.camera = std::move(ownedCamera);
        }
        TunnelGraph::useRig(parts.builder, rig);
        tunnel = std::make_unique<TunnelModel>(std::move(parts));
        ASSERT_TRUE(tunnel->saveProfileCopy(ServerProfile::demo()));
        builder = &tunnel->builder();
        interview = &tunnel->interview();
        handoff = &tunnel->handoffIn();

        PanelPages pages = PanelPages::placeholders();
        pages.scanner = PanelPages::cameraScanner(camera);
        PanelModels models { tunnel.get(), builder, handoff, interview, nullptr, [] {}, &browser, &build };
        panel = std::make_unique<PanelView>(models, pages);
        show(panel.get(), PanelView::width);
        settleAll();
    }

    void TearDown() override
    {
        panel.reset();
        settleAll();
        tunnel.reset();
    }

    bool shows(const QString& name) const
    {
        auto* widget = panel->findChild<QWidget*>(name);
        return widget && widget->isVisibleTo(panel.get());
    }

    QTemporaryDir dir;
    QString helperDir = dir.filePath(QStringLiteral("helper"));
    QString stateDir = dir.filePath(QStringLiteral("state"));
    Settings settings { dir.filePath(QStringLiteral("Skerrow.ini")) };
    ManualClock clock;
    ManualTimeSource time;
    BuilderRig rig { clock };
    BuildInfo build;
    FakeBrowser browser;
    Admin admin { Admin::Options {} };
    LoginItem loginItem { dir.filePath(QStringLiteral("autostart/skerrow.desktop")), QStringLiteral("/bin/true") };
    FakeDialogs dialogs;
    FakeClipboard clipboard;
    // Made by the test, owned by the tunnel model once it is made.
    std::unique_ptr<QRCamera> ownedCamera = std::make_unique<QRCamera>(
        [] { return QRCamera::Access::Authorized; }, [] { return std::chrono::nanoseconds(0); });
    QRCamera& camera = *ownedCamera;

    TunnelGraph graph;
    std::unique_ptr<TunnelModel> tunnel;
    // Owned by the tunnel model.
    ServerBuilder* builder = nullptr;
    InterviewModel* interview = nullptr;
    MacHandoffFlow* handoff = nullptr;
    std::unique_ptr<PanelView> panel;
};

// From "Scan from iPhone…" to the card: the code is read, the scanner and camera close, and the
// offer takes the slot.
TEST_F(HandoffInPanel, AScannedCodeBecomesTheCard)
{
    tunnel->setShowScanner(true);
    settleAll();
    EXPECT_EQ(panel->page(), Page::Scanner);
    EXPECT_TRUE(shows(QStringLiteral("page.scanner")));
    EXPECT_TRUE(tunnel->showScanner()) << "the camera runs";
    savePicture(panel.get(), QStringLiteral("panel-handoff-scanner"));

    QSignalSpy done(&camera, &QRCamera::frameDone);
    camera.videoSink()->setVideoFrame(cameraFrame(linkFor(phoneServer)));
    ASSERT_TRUE(done.wait(5000));
    settleAll();
    EXPECT_FALSE(tunnel->showScanner());
    EXPECT_FALSE(tunnel->showScanner()) << "the camera stopped";
    EXPECT_EQ(panel->page(), Page::Incoming);
    EXPECT_TRUE(shows(QStringLiteral("page.incoming")));
    auto* message = panel->findChild<PlainLabel*>(QStringLiteral("incoming.message"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(),
        QStringLiteral("This Mac will use 198.51.100.20 instead of 203.0.113.7. That one isn't deleted."));
    savePicture(panel.get(), QStringLiteral("panel-handoff-incoming"));
}

TEST_F(HandoffInPanel, TheCodePageInTheSlot)
{
    tunnel->setShowHandoff(true);
    settleAll();
    EXPECT_EQ(panel->page(), Page::Handoff);
    EXPECT_TRUE(shows(QStringLiteral("handoff.code")));
    savePicture(panel.get(), QStringLiteral("panel-handoff-code"));
    time.advance(HandoffView::lifetime);
    settleAll();
    EXPECT_FALSE(tunnel->showHandoff());
    EXPECT_EQ(panel->page(), Page::Status);
}

// Settings taking the slot from the scanner close the camera; it does not run unseen.
TEST_F(HandoffInPanel, AnotherPageTakingTheSlotClosesTheCamera)
{
    tunnel->setShowScanner(true);
    settleAll();
    ASSERT_EQ(panel->page(), Page::Scanner);
    tunnel->setShowSettings(true);
    settleAll();
    EXPECT_EQ(panel->page(), Page::Settings);
    EXPECT_FALSE(tunnel->showScanner());
    EXPECT_FALSE(tunnel->showScanner()) << "the camera stopped";
}

// A refused link shows under the page for its lifetime of eight seconds.
TEST_F(HandoffInPanel, ARefusalLivesEightSeconds)
{
    handoff->received(linkFor(QStringLiteral("203.0.113.7")));
    settleAll();
    auto* line = panel->findChild<ErrorLine*>(QStringLiteral("handoffErrorLine"));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(shows(QStringLiteral("handoffErrorLine")));
    EXPECT_EQ(line->text(), MacHandoffFlow::alreadyUsing);
    savePicture(panel.get(), QStringLiteral("panel-handoff-refused"));
    clock.advance(7999ms);
    settleAll();
    EXPECT_TRUE(shows(QStringLiteral("handoffErrorLine")));
    clock.advance(1ms);
    settleAll();
    EXPECT_EQ(handoff->error(), std::nullopt);
    EXPECT_FALSE(shows(QStringLiteral("handoffErrorLine")));
}
