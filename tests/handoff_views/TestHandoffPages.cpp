// The hand-off pages over real models: the tunnel model over temporary folders, the real
// receiving flow with stand-ins for the install and the tunnel's connection, and the real camera
// reader fed frames through its video sink. The QR page's code is read back with zbar.
#include "fakes/FakeClipboard.h"
#include "fakes/FakeDialogs.h"
#include "fakes/ManualClock.h"
#include "fakes/TunnelGraph.h"
#include "handoff/Handoff.h"
#include "handoff/MacHandoffFlow.h"
#include "handoff/QRCamera.h"
#include "handoff/QRFrameReader.h"
#include "handoff/views/CameraPreview.h"
#include "handoff/views/HandoffView.h"
#include "handoff/views/IncomingServerView.h"
#include "handoff/views/QRCodeTile.h"
#include "handoff/views/ReplacedNotice.h"
#include "handoff/views/ScanFromiPhoneView.h"
#include "handoff/views/Scanner.h"
#include "platform/Admin.h"
#include "platform/LoginItem.h"
#include "platform/OnceSlot.h"
#include "platform/Settings.h"
#include "support/TestFiles.h"
#include "support/widgets/ManualTimeSource.h"
#include "support/widgets/WidgetHarness.h"
#include "tunnel/ServerProfile.h"
#include "tunnel/TunnelModel.h"
#include "ui/PanelButton.h"
#include "ui/PlainLabel.h"
#include "ui/Spinner.h"
#include "ui/SymbolButton.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QCameraDevice>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMediaDevices>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <gtest/gtest.h>

using namespace WidgetHarness;
using namespace std::chrono_literals;
using Kind = MacHandoffFlow::Kind;

namespace {

const QByteArray tokyo = R"({"name":"Tokyo","server":"203.0.113.7","port":443})";
// The address carried inside every received link that the tests make; card wording,
// pendingServer() and the applied profile are all checked against it.
const QString phoneServer = QStringLiteral("198.51.100.20");
// Set as ownServer by the tests that want this Mac to have its own server, which turns a received
// link into DeleteAndSwitch or KeepAndSwitch instead of SwitchOver.
const QString ownAddress = QStringLiteral("203.0.113.5");

// A profile as an iPhone hands it over: pins in place of the certificate.
QByteArray phoneProfile(const QString& server)
{
    // Starts from the demo profile so every other field stays valid, and replaces only "server";
    // Compact keeps the encoded link short.
    QJsonObject profile = QJsonDocument::fromJson(ServerProfile::demo()).object();
    profile.insert(QStringLiteral("server"), server);
    return QJsonDocument(profile).toJson(QJsonDocument::Compact);
}

QString linkFor(const QString& server)
{
    // Handoff::encode turns the profile into the link text that flow->received() and the camera
    // reader take in.
    return Handoff::encode(phoneProfile(server));
}

// The picture with a white border of `border` pixels, as a code needs its quiet zone.
QImage withBorder(const QImage& image, int border)
{
    // For example, a 168-pixel code with a 32-pixel border gives a 232 by 232 picture, filled
    // white (255) before the code is painted in the middle.
    QImage out(image.width() + 2 * border, image.height() + 2 * border, QImage::Format_Grayscale8);
    out.fill(255);
    QPainter painter(&out);
    painter.drawImage(border, border, image);
    return out;
}

// A grey camera frame showing the picture.
QVideoFrame frameOf(const QImage& picture)
{
    // One byte per pixel after conversion, so each scan line can be copied straight into the
    // single Y8 plane.
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    QVideoFrame frame(QVideoFrameFormat(grey.size(), QVideoFrameFormat::Format_Y8));
    // The frame must be mapped for writing before bits(0) is usable; EXPECT reports a failed map
    // without stopping the test.
    EXPECT_TRUE(frame.map(QVideoFrame::WriteOnly));
    for (int y = 0; y < grey.height(); ++y) {
        // Copied row by row because the QImage's line stride and the frame's bytesPerLine can each
        // be padded beyond the width, so one block copy would shear the picture.
        std::copy_n(grey.constScanLine(y), grey.width(), frame.bits(0) + y * frame.bytesPerLine(0));
    }
    // Unmapped before it is returned, so the sink that receives it can map it again for reading.
    frame.unmap();
    return frame;
}

// Runs due work on the manual clock first, so resumed coroutines have posted their events before
// the harness settles them; deferred deletions are then sent explicitly so objects released with
// deleteLater are really gone before the test looks.
void settleAll()
{
    ManualClock::settle();
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Searches the page's whole widget tree by object name. A missing widget is reported under its
// name but nullptr is still returned, so callers that dereference the result at once depend on it
// being there.
template <typename T> T* child(QWidget* page, const QString& name)
{
    T* found = page->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

QString textOf(QWidget* page, const QString& name)
{
    auto* label = page->findChild<PlainLabel*>(name);
    return label ? label->text() : QStringLiteral("<none>");
}

// isVisibleTo(page) checks visibility relative to the page, not whether the window is on screen; a
// missing widget also counts as not shown.
bool showsIn(QWidget* page, const QString& name)
{
    auto* widget = page->findChild<QWidget*>(name);
    return widget && widget->isVisibleTo(page);
}

// Settles after the click so slots and the coroutine steps they start have run before the next
// check.
void clickOn(QWidget* button)
{
    click(button, button->rect().center());
    settleAll();
}

} // namespace

// The tunnel model over temporary folders, with the receiving flow wired as the application
// wires it, and stand-ins for the install (a gate the test opens) and the tunnel's connection.
class HandoffPagesTest : public testing::Test
{
protected:
    // The model reads and writes beneath helperDir, so its state and run folders must exist before
    // makeModels(); the QTemporaryDir removes everything afterwards.
    void SetUp() override
    {
        QDir().mkpath(helperDir + QStringLiteral("/state"));
        QDir().mkpath(helperDir + QStringLiteral("/run"));
    }

    // Views hold references to the tunnel model and the flow, and the flow's hooks hold the
    // model's pointer, so they are destroyed page first, then flow, then model. The palette is
    // reset because QRPage changes it for the whole application.
    void TearDown() override
    {
        page.reset();
        flow.reset();
        tunnel.reset();
        QApplication::setPalette(Theme::palette(Theme::Appearance::Light));
    }

    // The helper reports `server` installed, and the application keeps `profile` as its copy.
    void install(const QByteArray& server = tokyo, const std::optional<QByteArray>& profile = ServerProfile::demo())
    {
        // Only the helper's file is written here; installedProfile is saved as the application's
        // copy in makeModels(), so install() must come before makeModels() to have that effect.
        ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/server.json"), server));
        installedProfile = profile;
    }

    // Builds the tunnel model and a MacHandoffFlow whose hooks read the fixture's fields each time
    // they are called, so tests set ownServer, kept, connects and gate to steer the flow.
    void makeModels()
    {
        // The tunnel model with everything it owns; scanned codes reach its own receiver.
        auto parts = graph.services(settings, clock, HelperPaths(helperDir, stateDir),
            TunnelServices { admin, loginItem, dialogs, clipboard, {}, QStringLiteral("nobody") });
        // The camera moves into the model's parts; the camera reference below still names the same
        // object, which now lives as long as the tunnel model.
        if (ownedCamera) {
            parts.camera = std::move(ownedCamera);
        }
        tunnel = std::make_unique<TunnelModel>(std::move(parts));
        if (installedProfile) {
            // The saved copy is what handoffCode() encodes; without it the QR page says "Couldn't
            // make a code."
            ASSERT_TRUE(tunnel->saveProfileCopy(*installedProfile));
        }

        MacHandoffFlow::Hooks hooks;
        TunnelModel* model = tunnel.get();
        // Never busy, so a received link is turned away only by the flow's own applying state.
        hooks.busy = [] { return false; };
        hooks.hasServer = [model] { return model->server().has_value(); };
        hooks.hasOwnServer = [this] { return ownServer.has_value(); };
        hooks.ownServerAddress = [this] { return ownServer; };
        hooks.ownServerKept = [this] { return kept; };
        hooks.currentServer
            = [model] { return model->server() ? std::optional<QString>(model->server()->server) : std::nullopt; };
        // Counted rather than acted on; the card tests check whether confirming reached it.
        hooks.releaseOwnServer = [this] { ++released; };
        // Records each profile handed over; when a gate exists the install stays suspended until
        // the test offers a value, which keeps the flow in its applying state.
        hooks.apply = [this](QByteArray profile) -> QCoro::Task<> {
            applied.append(profile);
            if (gate) {
                co_await gate->wait();
            }
        };
        // Polls once per simulated second until connects is true or the limit passes. A
        // cancellation thrown from the sleep counts as never connected, and with connects true it
        // returns at once.
        hooks.waitUntilConnected = [this](std::chrono::seconds limit, CancelToken token) -> QCoro::Task<bool> {
            const auto deadline = clock.monotonic() + limit;
            while (!connects) {
                if (clock.monotonic() >= deadline) {
                    co_return false;
                }
                try {
                    co_await clock.sleep(1s, token);
                } catch (...) {
                    co_return false;
                }
            }
            co_return true;
        };
        // Validation is delegated to the real model, so a link's profile is accepted or rejected
        // as the application would.
        hooks.isValidProfile = [model](const QByteArray& profile) { return model->isValidProfile(profile); };
        // The flow shares the manual clock with the connection hook, so advancing the clock moves
        // both.
        flow = std::make_unique<MacHandoffFlow>(std::move(hooks), clock);
    }

    // Replacing the owned page deletes any earlier page before the new one is shown at a width of
    // 320 and settled.
    template <typename Page> Page* showPage(Page* made)
    {
        page.reset(made);
        show(page.get(), 320);
        settleAll();
        return made;
    }

    QTemporaryDir dir;
    QString helperDir = dir.filePath(QStringLiteral("helper"));
    QString stateDir = dir.filePath(QStringLiteral("state"));
    // Settings go to a file inside the temporary folder, so each test starts with none.
    Settings settings { dir.filePath(QStringLiteral("Skerrow.ini")) };
    // The manual clock drives the flow and the connection waits; the time source below drives the
    // pages' two-minute closing.
    ManualClock clock;
    ManualTimeSource time;
    Admin admin { Admin::Options {} };
    LoginItem loginItem { dir.filePath(QStringLiteral("autostart/skerrow.desktop")), QStringLiteral("/bin/true") };
    FakeDialogs dialogs;
    FakeClipboard clipboard;
    std::optional<QByteArray> installedProfile;

    // The camera: access as the test says, frames never timed (each one is examined).
    QRCamera::Access access = QRCamera::Access::Authorized;
    // Made by the test, owned by the tunnel model once it is made.
    std::unique_ptr<QRCamera> ownedCamera
        = std::make_unique<QRCamera>([this] { return access; }, [] { return std::chrono::nanoseconds(0); });
    QRCamera& camera = *ownedCamera;

    // Empty means this Mac has no server of its own, which leaves the flow choosing between Use
    // and SwitchOver.
    std::optional<QString> ownServer;
    bool kept = false;
    // True makes the connection hook succeed at once; false makes it run until its deadline.
    bool connects = true;
    int released = 0;
    QList<QByteArray> applied;
    // Null unless a test makes one; then apply() waits on it.
    std::shared_ptr<OnceSlot<bool>> gate;

    TunnelGraph graph;
    std::unique_ptr<TunnelModel> tunnel;
    std::unique_ptr<MacHandoffFlow> flow;
    std::unique_ptr<QWidget> page;
};

// --- the QR code -----------------------------------------------------------------------------------

struct CodeCase
{
    // Used by PrintTo and as the test-name suffix.
    const char* name;
    QString link;
};

// googletest finds this overload by argument-dependent lookup, so failures print the case name
// instead of the struct's bytes.
void PrintTo(const CodeCase& c, std::ostream* out)
{
    *out << c.name;
}

class QRCodes : public testing::TestWithParam<CodeCase>
{
};

// Through the real libraries: libqrencode draws it, zbar reads back exactly the text.
TEST_P(QRCodes, DecodeBackToTheLink)
{
    // The picture has no quiet zone of its own, so the reader gets it with a border of four
    // modules, 32 pixels.
    const QString& link = GetParam().link;
    const std::optional<QImage> image = HandoffView::qr(link);
    ASSERT_TRUE(image);
    // Eight pixels per module; a code of version v is 17 + 4v modules wide.
    ASSERT_EQ(image->width(), image->height());
    ASSERT_EQ(image->width() % HandoffView::moduleSize, 0);
    const int modules = image->width() / HandoffView::moduleSize;
    EXPECT_EQ((modules - 17) % 4, 0);
    // Exactly one text must be read back, equal to the link character for character.
    EXPECT_EQ(QRFrameReader::read(withBorder(*image, 4 * HandoffView::moduleSize)), QStringList { link });
}

// The cases range from a few bytes to a 2000-character payload, spanning several code versions.
INSTANTIATE_TEST_SUITE_P(Links, QRCodes,
    testing::Values(CodeCase { "short", QStringLiteral("skerrow://add?p=AAAA") },
        CodeCase { "demoProfile", Handoff::encode(ServerProfile::demo()) },
        // The longest payload a received link may carry.
        CodeCase { "longest", QStringLiteral("skerrow://add?p=") + QString(2000, u'x') }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QRCodeLimits, TextBeyondTheLargestCodeGivesNoImage)
{
    // The largest QR code, version 40, holds at most 2953 bytes even at the lowest error
    // correction, so 4000 characters cannot be drawn and qr() returns nothing.
    EXPECT_FALSE(HandoffView::qr(QString(4000, u'x')));
}

// --- the QR page ------------------------------------------------------------------------------------

struct LookCase
{
    const char* name;
    Theme::Appearance appearance;
};

void PrintTo(const LookCase& c, std::ostream* out)
{
    *out << c.name;
}

class QRPage : public HandoffPagesTest, public testing::WithParamInterface<LookCase>
{
};

// The page as drawn decodes to the installed profile's link, and its modules stay sharp.
TEST_P(QRPage, DrawsTheInstalledProfilesLink)
{
    // Set before the view is built so it draws with this appearance; TearDown puts the light
    // palette back.
    QApplication::setPalette(Theme::palette(GetParam().appearance));
    install();
    makeModels();
    // The expected text comes from the model itself, so the test checks drawing and decoding, not
    // the encoding.
    const std::optional<QString> link = tunnel->handoffCode();
    ASSERT_TRUE(link);
    auto* view = showPage(new HandoffView(*tunnel));
    EXPECT_TRUE(showsIn(view, QStringLiteral("handoff.code")));
    EXPECT_FALSE(showsIn(view, QStringLiteral("handoff.message")));
    EXPECT_EQ(textOf(view, QStringLiteral("handoff.scan")),
        QString::fromUtf8("Scan with your iPhone: Skerrow \u203A Use my Mac's server."));
    EXPECT_EQ(
        textOf(view, QStringLiteral("handoff.warning")), QStringLiteral("Anyone who scans this can use your server."));
    savePicture(view, QStringLiteral("handoff-code-") + QString::fromLatin1(GetParam().name));

    auto* tile = child<QRCodeTile>(view, QStringLiteral("handoff.code"));
    ASSERT_NE(tile, nullptr);
    // The tile is read straight from its grab with no border added, so its own margin must give
    // the reader enough quiet zone.
    EXPECT_EQ(tile->size(), QSize(240, 240));
    const QImage drawn = grab(tile);
    EXPECT_EQ(QRFrameReader::read(drawn), QStringList { *link });
    // Drawn without smoothing: every pixel of the code is black or white, none grey.
    const QRect code = QRCodeTile::codeRect();
    int greys = 0;
    for (int y = code.top(); y <= code.bottom(); ++y) {
        for (int x = code.left(); x <= code.right(); ++x) {
            const QColor colour = drawn.pixelColor(x, y);
            if (colour != QColor(Qt::black) && colour != QColor(Qt::white)) {
                ++greys;
            }
        }
    }
    EXPECT_EQ(greys, 0);
}

INSTANTIATE_TEST_SUITE_P(Looks, QRPage,
    testing::Values(LookCase { "light", Theme::Appearance::Light }, LookCase { "dark", Theme::Appearance::Dark }),
    [](const auto& info) { return std::string(info.param.name); });

// server says whether the helper reports an install, profile is the copy the application keeps,
// and text is the message expected in place of the code.
struct NoCodeCase
{
    const char* name;
    bool server;
    std::optional<QByteArray> profile;
    const char* text;
};

void PrintTo(const NoCodeCase& c, std::ostream* out)
{
    *out << c.name;
}

class QRPageWithoutCode : public HandoffPagesTest, public testing::WithParamInterface<NoCodeCase>
{
};

TEST_P(QRPageWithoutCode, SaysWhyAndDoneStillCloses)
{
    const NoCodeCase& c = GetParam();
    // Without a server nothing is written, so the model sees no install and no copy.
    if (c.server) {
        install(tokyo, c.profile);
    }
    makeModels();
    // Turned on first so that Done can be seen turning it off.
    tunnel->setShowHandoff(true);
    auto* view = showPage(new HandoffView(*tunnel));
    EXPECT_FALSE(showsIn(view, QStringLiteral("handoff.code")));
    EXPECT_FALSE(showsIn(view, QStringLiteral("handoff.warning")));
    EXPECT_TRUE(showsIn(view, QStringLiteral("handoff.message")));
    EXPECT_EQ(textOf(view, QStringLiteral("handoff.message")), QString::fromUtf8(c.text));
    savePicture(view, QStringLiteral("handoff-") + QString::fromLatin1(c.name));
    // Done must close the page even though there is no code to show.
    clickOn(child<PanelButton>(view, QStringLiteral("handoff.done")));
    EXPECT_FALSE(tunnel->showHandoff());
}

INSTANTIATE_TEST_SUITE_P(States, QRPageWithoutCode,
    testing::Values(NoCodeCase { "noServer", false, std::nullopt, "Set up a server first." },
        NoCodeCase { "noProfileCopy", true, std::nullopt, "Couldn't make a code." },
        // A profile the link cannot carry (its certificate is no certificate).
        NoCodeCase { "unreadableCertificate", true,
            QByteArray(R"({"version":1,"name":"Tokyo","server":"203.0.113.7","port":443,"reality":{},)"
                       R"("hysteria2":{"certificate":"not a certificate"}})"),
            "Couldn't make a code." }),
    [](const auto& info) { return std::string(info.param.name); });

// The page is built while no copy exists and must switch to the code once a copy is saved and the
// installed state is read again, so it follows the model instead of deciding once.
TEST_F(HandoffPagesTest, QRPageFollowsAnInstall)
{
    install(tokyo, std::nullopt);
    makeModels();
    auto* view = showPage(new HandoffView(*tunnel));
    EXPECT_FALSE(showsIn(view, QStringLiteral("handoff.code")));
    ASSERT_TRUE(tunnel->saveProfileCopy(ServerProfile::demo()));
    install(R"({"name":"Osaka","server":"203.0.113.8","port":443})", std::nullopt);
    tunnel->loadInstalledState();
    // The model must have read the new Osaka file before the page is settled and checked.
    ASSERT_EQ(tunnel->server(), (ServerInfo { QStringLiteral("Osaka"), QStringLiteral("203.0.113.8"), 443 }));
    settleAll();
    EXPECT_TRUE(showsIn(view, QStringLiteral("handoff.code")));
}

// Two minutes after it was made; a page made again later gets two minutes of its own.
TEST_F(HandoffPagesTest, QRPageClosesItselfAfterTwoMinutes)
{
    // Time is in milliseconds. The first page runs 100 s and is closed; the second must last its
    // own 120 000 ms, so at 100 000 + 19 999 it is still open and one more millisecond closes it.
    // A timer carried over from the first page would have closed it after 20 s.
    install();
    makeModels();
    tunnel->setShowHandoff(true);
    showPage(new HandoffView(*tunnel));
    time.advance(100'000);
    tunnel->setShowHandoff(false);
    // Destroying the page must take its timer with it.
    page.reset();
    tunnel->setShowHandoff(true);
    showPage(new HandoffView(*tunnel));
    time.advance(100'000);
    EXPECT_TRUE(tunnel->showHandoff());
    time.advance(19'999);
    EXPECT_TRUE(tunnel->showHandoff());
    time.advance(1);
    EXPECT_FALSE(tunnel->showHandoff());
}

TEST_F(HandoffPagesTest, AClosedQRPageLeavesNoTimer)
{
    install();
    makeModels();
    showPage(new HandoffView(*tunnel));
    page.reset();
    // No pending steps means the destroyed page left no timer behind in the time source.
    EXPECT_EQ(time.pendingSteps(), 0);
}

// --- the replaced notice ----------------------------------------------------------------------------

TEST(ReplacedNoticeTest, OffersTheCodeOrGoesAway)
{
    int shows = 0;
    int dismissals = 0;
    // The first callback is for showing the code, the second for dismissing the notice.
    ReplacedNotice notice([&] { ++shows; }, [&] { ++dismissals; });
    show(&notice, 320);
    EXPECT_EQ(textOf(&notice, QStringLiteral("replacedNotice.text")),
        QStringLiteral("New server address: update your iPhone"));
    auto* close = child<SymbolButton>(&notice, QStringLiteral("replacedNotice.dismiss"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->accessibleName(), QStringLiteral("Dismiss"));
    EXPECT_EQ(close->symbol(), QStringLiteral("xmark"));
    savePicture(&notice, QStringLiteral("handoff-replaced-notice"));
    // Show must reach only its own callback; dismissal is checked apart after the close button.
    clickOn(child<PanelButton>(&notice, QStringLiteral("replacedNotice.show")));
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(dismissals, 0);
    clickOn(close);
    EXPECT_EQ(dismissals, 1);
}

// --- the incoming-server card -----------------------------------------------------------------------

struct CardCase
{
    // installed, own and kept set up the Mac; kind and the three texts are what the card must
    // show; releases says whether confirming hands the own server to releaseOwnServer.
    const char* name;
    bool installed;
    std::optional<QString> own;
    bool kept;
    Kind kind;
    const char* title;
    const char* message;
    const char* confirm;
    bool releases;
};

void PrintTo(const CardCase& c, std::ostream* out)
{
    *out << c.name;
}

class IncomingCard : public HandoffPagesTest, public testing::WithParamInterface<CardCase>
{
};

// Each kind's words, and what confirming it does to this Mac's own server.
TEST_P(IncomingCard, WordsAndConfirms)
{
    const CardCase& c = GetParam();
    if (c.installed) {
        install();
    }
    // Both are read by the flow's hooks when the link arrives, so they must be set before
    // received().
    ownServer = c.own;
    kept = c.kept;
    makeModels();
    // From the cases: no install gives Use, an install without an own server gives SwitchOver, an
    // own server not kept gives DeleteAndSwitch and a kept one gives KeepAndSwitch.
    flow->received(linkFor(phoneServer));
    ASSERT_TRUE(flow->pending());
    ASSERT_EQ(flow->kind(), c.kind);
    auto* card = showPage(new IncomingServerView(*tunnel, *flow));
    EXPECT_EQ(textOf(card, QStringLiteral("incoming.title")), QString::fromUtf8(c.title));
    EXPECT_EQ(textOf(card, QStringLiteral("incoming.message")), QString::fromUtf8(c.message));
    auto* confirm = child<PanelButton>(card, QStringLiteral("incoming.confirm"));
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->text(), QString::fromUtf8(c.confirm));
    EXPECT_EQ(confirm->style(), PanelButton::Style::Prominent);
    // Deleting is the destructive choice: its button is red, the others take the accent.
    const QPalette light = Theme::palette(Theme::Appearance::Light);
    EXPECT_EQ(confirm->palette().color(QPalette::Highlight),
        c.kind == Kind::DeleteAndSwitch ? Theme::named(Theme::Named::Red, light) : Theme::accent(light));
    EXPECT_FALSE(showsIn(card, QStringLiteral("incoming.installing")));
    savePicture(card, QStringLiteral("handoff-incoming-") + QString::fromLatin1(c.name));

    // Confirming starts the install; with connects true and no gate, it ends as soon as the event
    // loop runs, which qWaitFor gives it for up to five seconds.
    clickOn(confirm);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !flow->applying(); }, 5000));
    EXPECT_EQ(applied.size(), 1);
    // Both own-server kinds expect one release, KeepAndSwitch included; only the wording tells the
    // two apart.
    EXPECT_EQ(released, c.releases ? 1 : 0);
    EXPECT_FALSE(flow->pending());
}

INSTANTIATE_TEST_SUITE_P(Kinds, IncomingCard,
    testing::Values(CardCase { "use", false, std::nullopt, false, Kind::Use, "Use this server?",
                        "All this Mac's traffic will go through 198.51.100.20.", "Use Server", false },
        CardCase { "switchOver", true, std::nullopt, false, Kind::SwitchOver, "Switch to this server?",
            "This Mac will use 198.51.100.20 instead of 203.0.113.7. That one isn't deleted.", "Switch", false },
        CardCase { "deleteAndSwitch", true, ownAddress, false, Kind::DeleteAndSwitch, "This Mac has its own server",
            "Delete it and use your iPhone's (198.51.100.20)? It costs about $5/month at Vultr, so it's deleted once "
            "the switch works.",
            "Delete and Switch", true },
        CardCase { "keepAndSwitch", true, ownAddress, true, Kind::KeepAndSwitch, "This Mac has its own server",
            "Use your iPhone's (198.51.100.20) instead? Yours is set to Keep, so it isn't deleted: it stays at Vultr "
            "until you delete it there.",
            "Switch", true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IncomingWording, StandInsForMissingAddresses)
{
    // With neither address known, the message falls back to "this server" and "the current
    // server".
    const auto words = IncomingServerView::wording(Kind::SwitchOver, std::nullopt, std::nullopt);
    EXPECT_EQ(words.message,
        QStringLiteral("This Mac will use this server instead of the current server. That one "
                       "isn't deleted."));
}

// While the offer installs: the controls are off, it says so, and a second link changes nothing.
TEST_F(HandoffPagesTest, IncomingCardWhileApplying)
{
    install();
    ownServer = ownAddress;
    makeModels();
    // Made before confirming, so apply() suspends at the gate and the card stays in its installing
    // state.
    gate = OnceSlot<bool>::make();
    flow->received(linkFor(phoneServer));
    auto* card = showPage(new IncomingServerView(*tunnel, *flow));
    const QString message = textOf(card, QStringLiteral("incoming.message"));
    clickOn(child<PanelButton>(card, QStringLiteral("incoming.confirm")));
    ASSERT_TRUE(flow->applying());
    EXPECT_TRUE(showsIn(card, QStringLiteral("incoming.installing")));
    EXPECT_EQ(textOf(card, QStringLiteral("incoming.installing")), QString::fromUtf8("Installing\u2026"));
    EXPECT_TRUE(child<Spinner>(card, QStringLiteral("incoming.spinner"))->isSpinning());
    auto* cancel = child<PanelButton>(card, QStringLiteral("incoming.cancel"));
    // While applying, neither Cancel nor Confirm can be pressed.
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_FALSE(child<PanelButton>(card, QStringLiteral("incoming.confirm"))->isEnabled());
    savePicture(card, QStringLiteral("handoff-incoming-installing"));

    // Another server's link while installing: turned away, the card still names the first.
    flow->received(linkFor(QStringLiteral("192.0.2.44")));
    flow->cancel();
    settleAll();
    EXPECT_EQ(textOf(card, QStringLiteral("incoming.message")), message);
    EXPECT_EQ(flow->pendingServer(), phoneServer);
    EXPECT_EQ(flow->error(), MacHandoffFlow::busyMessage);

    // Opening the gate lets the install finish; connecting succeeds at once, so the own server is
    // then released.
    gate->offer(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !flow->applying(); }, 5000));
    ASSERT_EQ(applied.size(), 1);
    // Only the first server's profile was ever applied.
    EXPECT_EQ(MacHandoffFlow::server(applied.first()), phoneServer);
    EXPECT_EQ(released, 1);
}

// The install went through but the tunnel never connects on the new server: the own server
// stays, and the user is told.
TEST_F(HandoffPagesTest, IncomingCardKeepsTheOwnServerWhenTheTunnelNeverConnects)
{
    install();
    ownServer = ownAddress;
    // With connects false the connection hook runs until its deadline, and the flow then keeps the
    // own server.
    connects = false;
    makeModels();
    flow->received(linkFor(phoneServer));
    auto* card = showPage(new IncomingServerView(*tunnel, *flow));
    clickOn(child<PanelButton>(card, QStringLiteral("incoming.confirm")));
    // Sixty simulated seconds are not enough: the flow is still applying and the card still says
    // so.
    clock.advance(60s);
    settleAll();
    EXPECT_TRUE(flow->applying());
    EXPECT_TRUE(showsIn(card, QStringLiteral("incoming.installing")));
    // Thirty more seconds pass the deadline; qWaitFor then runs the event loop until the flow
    // stops applying.
    clock.advance(30s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !flow->applying(); }, 5000));
    EXPECT_EQ(released, 0);
    EXPECT_EQ(flow->error(), MacHandoffFlow::ownServerKept);
}

// The iPhone's text is shown as it is, cut at 100 characters.
TEST_F(HandoffPagesTest, IncomingCardShowsTheServerAsPlainTextCut)
{
    // With no install the link is a plain Use offer, whose message embeds the received server
    // text.
    makeModels();
    // Markup and an entity must appear literally, not rendered; the 163-character text is cut to
    // its first 100, the 13 marked-up characters and 87 'a's.
    const QString marked = QStringLiteral("<b>x</b>&amp;") + QString(150, u'a');
    flow->received(linkFor(marked));
    ASSERT_TRUE(flow->pending());
    auto* card = showPage(new IncomingServerView(*tunnel, *flow));
    EXPECT_EQ(textOf(card, QStringLiteral("incoming.message")),
        QStringLiteral("All this Mac's traffic will go through ") + marked.left(100) + QStringLiteral("."));
}

// --- the scanner ------------------------------------------------------------------------------------

TEST_F(HandoffPagesTest, ScannerShowsThePictureWithTheAimingFrame)
{
    // The page is shown before the scanner is turned on, so no window text is set and the preview
    // and aiming frame show.
    makeModels();
    auto* view = showPage(new ScanFromiPhoneView(*tunnel, camera));
    EXPECT_EQ(view->scanner()->windowText(), QString());
    EXPECT_TRUE(showsIn(view, QStringLiteral("scanner.preview")));
    EXPECT_TRUE(showsIn(view, QStringLiteral("scanner.aim")));
    EXPECT_EQ(child<QWidget>(view, QStringLiteral("scanner.window"))->size(), QSize(280, 210));
    EXPECT_EQ(textOf(view, QStringLiteral("scanner.instruction")),
        QString::fromUtf8("On your iPhone: Skerrow \u203A Settings \u203A Add Mac\u2026"));
    EXPECT_EQ(textOf(view, QStringLiteral("scanner.hold")), QStringLiteral("Hold the code up to this Mac's camera."));
    savePicture(view, QStringLiteral("handoff-scanner"));
}

// The camera's sink comes with its start, after the page is made, and goes with its stop: the
// preview follows it, showing its newest frame so that it fills the window, and lets the
// picture go with it.
TEST_F(HandoffPagesTest, ThePreviewFollowsTheCamerasSink)
{
    makeModels();
    auto* view = showPage(new ScanFromiPhoneView(*tunnel, camera));
    auto* preview = child<CameraPreview>(view, QStringLiteral("scanner.preview"));
    // No sink exists until the camera starts, which happens when the scanner is shown.
    ASSERT_EQ(camera.videoSink(), nullptr);
    tunnel->setShowScanner(true);
    ASSERT_NE(camera.videoSink(), nullptr);

    // A uniform grey 4:3 frame, matching the window's 280 by 210, so any point of the filled
    // preview should read about 200.
    QImage picture(640, 480, QImage::Format_Grayscale8);
    picture.fill(200);
    camera.videoSink()->setVideoFrame(frameOf(picture));
    settleAll();
    ASSERT_FALSE(preview->picture().isNull());
    EXPECT_TRUE(near(pixel(preview, QPoint(140, 20)), QColor(200, 200, 200), 6));

    // Stopping removes the sink, and the preview must drop its picture with it.
    tunnel->setShowScanner(false);
    settleAll();
    EXPECT_EQ(camera.videoSink(), nullptr);
    EXPECT_TRUE(preview->picture().isNull());
}

struct ScannerStateCase
{
    const char* name;
    QRCamera::Access access;
    const char* text;
};

void PrintTo(const ScannerStateCase& c, std::ostream* out)
{
    *out << c.name;
}

class ScannerStates : public HandoffPagesTest, public testing::WithParamInterface<ScannerStateCase>
{
};

TEST_P(ScannerStates, SayWhyThereIsNoPicture)
{
    const ScannerStateCase& c = GetParam();
    // The noCamera case expects no video inputs, so it can only run on a machine without one; the
    // denied case runs everywhere.
    if (c.access == QRCamera::Access::Authorized && !QMediaDevices::videoInputs().isEmpty()) {
        GTEST_SKIP() << "this machine has a camera";
    }
    // Set before the models are made, so the camera sees it when the scanner starts.
    access = c.access;
    makeModels();
    auto* view = showPage(new ScanFromiPhoneView(*tunnel, camera));
    tunnel->setShowScanner(true);
    settleAll();
    EXPECT_EQ(view->scanner()->windowText(), QString::fromUtf8(c.text));
    EXPECT_TRUE(showsIn(view, QStringLiteral("scanner.message")));
    EXPECT_FALSE(showsIn(view, QStringLiteral("scanner.preview")));
    savePicture(view, QStringLiteral("handoff-scanner-") + QString::fromLatin1(c.name));
}

INSTANTIATE_TEST_SUITE_P(States, ScannerStates,
    testing::Values(ScannerStateCase { "noCamera", QRCamera::Access::Authorized,
                        "This Mac has no camera. On your iPhone, use Add Mac\u2026 \u203A Share Link and AirDrop it to "
                        "this Mac." },
        ScannerStateCase { "denied", QRCamera::Access::Denied,
            "Camera access is off. Turn it on in System Settings \u203A Privacy & Security \u203A Camera, or AirDrop "
            "the link from your iPhone." }),
    [](const auto& info) { return std::string(info.param.name); });

// A code held up to the camera is read once: the scanner closes and the offer arrives.
TEST_F(HandoffPagesTest, ScannerReadsACodeOnceAndCloses)
{
    // Shown before the page is made, so the camera is already started when the page takes it up.
    makeModels();
    tunnel->setShowScanner(true);
    showPage(new ScanFromiPhoneView(*tunnel, camera));
    const QString link = linkFor(phoneServer);
    // A 32-pixel border is four modules of eight pixels, the quiet zone the reader needs.
    const QImage code = withBorder(*HandoffView::qr(link), 32);
    // frameDone is awaited, running the event loop for up to five seconds, before the result is
    // checked.
    QSignalSpy done(&camera, &QRCamera::frameDone);
    camera.videoSink()->setVideoFrame(frameOf(code));
    ASSERT_TRUE(done.wait(5000));
    settleAll();
    // The offer goes to the model's own receiver, handoffIn(), not to the fixture's flow.
    EXPECT_FALSE(tunnel->showScanner());
    // The model's own receiver has the offer.
    EXPECT_EQ(tunnel->handoffIn().pendingServer(), phoneServer);

    // The camera stopped with the scanner, and its reader went with it: nothing more is read.
    EXPECT_EQ(camera.videoSink(), nullptr);
}

TEST_F(HandoffPagesTest, ScannerClosesItselfAfterTwoMinutes)
{
    makeModels();
    tunnel->setShowScanner(true);
    auto* view = showPage(new ScanFromiPhoneView(*tunnel, camera));
    // At 119 999 ms the scanner is still open; the next millisecond makes two minutes and closes
    // it.
    time.advance(119'999);
    EXPECT_TRUE(tunnel->showScanner());
    time.advance(1);
    EXPECT_FALSE(tunnel->showScanner());

    tunnel->setShowScanner(true);
    // The same page stays usable after the timeout: shown again, its Cancel button closes it.
    clickOn(child<PanelButton>(view, QStringLiteral("scanner.cancel")));
    EXPECT_FALSE(tunnel->showScanner());
}

// The camera never runs unseen: a scanner page that goes while still selected closes it.
TEST_F(HandoffPagesTest, ScannerPageTakesTheCameraWithIt)
{
    makeModels();
    tunnel->setShowScanner(true);
    showPage(new ScanFromiPhoneView(*tunnel, camera));
    // Destroying the page while the scanner is still selected must turn it off and leave no timer
    // pending.
    page.reset();
    EXPECT_FALSE(tunnel->showScanner());
    EXPECT_EQ(time.pendingSteps(), 0);
}
