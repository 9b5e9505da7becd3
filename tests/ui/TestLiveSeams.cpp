// The live forms of the clipboard, browser and dialog seams against Qt's real objects.
#include "ui/LiveBrowser.h"
#include "ui/LiveClipboard.h"
#include "ui/LiveDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs `act` on the modal dialog once it is up, from inside the dialog's own event loop.
void whenModalShows(std::function<void(QWidget*)> act)
{
    // The polling is needed because the dialog call that follows blocks in the dialog's own event
    // loop, and this timer fires from inside that loop. whenModalShows must therefore be called
    // before the call that opens the dialog.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act = std::move(act)] {
        // The timer stops and schedules its own deletion before act runs. This way act runs once,
        // even if it closes the dialog and further timeouts are queued.
        if (QWidget* modal = QApplication::activeModalWidget()) {
            poll->stop();
            poll->deleteLater();
            act(modal);
        }
    });
    poll->start();
}

// Stands in for the desktop's https handler and records every URL handed to it instead of opening
// anything. open must be a slot because setUrlHandler names it as a string.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> caught;

public Q_SLOTS:
    void open(const QUrl& url) { caught.append(url); }
};

} // namespace

TEST(LiveClipboard, ReadsBackWhatItWroteAndNothingFromAnEmptyClipboard)
{
    LiveClipboard clipboard;
    // The clipboard is cleared first, so the empty case does not depend on what an earlier test
    // left there.
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(clipboard.text().has_value());

    // The markup must come back verbatim, not rendered or stripped.
    clipboard.setText(QStringLiteral("ABCD1234 <b>not markup</b>"));
    ASSERT_TRUE(clipboard.text().has_value());
    EXPECT_EQ(*clipboard.text(), QStringLiteral("ABCD1234 <b>not markup</b>"));

    // Something that is not text (an image only) reads as no text.
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/png"), QByteArray("\x89PNG"));
    // The clipboard takes ownership of the mime data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    EXPECT_FALSE(clipboard.text().has_value());
}

TEST(LiveBrowser, HandsTheAddressToTheDesktop)
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    LiveBrowser browser;
    EXPECT_TRUE(browser.open(QUrl(QStringLiteral("https://example.invalid/help#stuck-h"))));
    // The handler is unset before the assertions, so a failing ASSERT cannot leave it pointing at
    // the catcher after the catcher is gone.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    ASSERT_EQ(catcher.caught.size(), 1);
    EXPECT_EQ(catcher.caught.first(), QUrl(QStringLiteral("https://example.invalid/help#stuck-h")));
}

TEST(LiveDialogs, AlertReportsThePressedButtonAndTheSuppressionBox)
{
    LiveDialogs dialogs;
    QString shownText;
    QString shownInformative;
    QStringList shownButtons;
    // The lambda captures locals by reference. That holds because it runs inside alert()'s dialog
    // loop, before alert returns.
    whenModalShows([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        shownText = box->text();
        shownInformative = box->informativeText();
        for (QAbstractButton* b : box->buttons()) {
            shownButtons.append(b->text());
        }
        EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Move"));
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        ASSERT_NE(box->checkBox(), nullptr);
        EXPECT_EQ(box->checkBox()->text(), QStringLiteral("Don't ask again"));
        box->checkBox()->setChecked(true);
        for (QAbstractButton* b : box->buttons()) {
            // Clicking "Not Now", the second of the two buttons given, must come back as index 1
            // together with the ticked box.
            if (b->text() == QStringLiteral("Not Now")) {
                b->click();
            }
        }
    });
    const Dialogs::Answer answer
        = dialogs.alert({ QStringLiteral("Move to <i>Applications</i>?"), QStringLiteral("It runs from there."),
            { QStringLiteral("Move"), QStringLiteral("Not Now") }, QStringLiteral("Don't ask again") });
    // The button index is the pressed button's position in the list passed to alert.
    EXPECT_EQ(answer.button, 1);
    EXPECT_TRUE(answer.suppressed);
    EXPECT_EQ(shownText, QStringLiteral("Move to <i>Applications</i>?"));
    EXPECT_EQ(shownInformative, QStringLiteral("It runs from there."));
    EXPECT_EQ(shownButtons.size(), 2);
}

TEST(LiveDialogs, EscapePressesTheCancelButton)
{
    LiveDialogs dialogs;
    // Escape must land on "Cancel", index 1. No check-box text is given, so suppressed must stay
    // false.
    whenModalShows([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    const Dialogs::Answer answer = dialogs.alert({ QStringLiteral("Remove the helper?"), QString(),
        { QStringLiteral("Remove"), QStringLiteral("Cancel") }, {} });
    EXPECT_EQ(answer.button, 1);
    EXPECT_FALSE(answer.suppressed);
}

TEST(LiveDialogs, ChooserCancelledGivesNoFile)
{
    LiveDialogs dialogs;
    QString title;
    whenModalShows([&title](QWidget* modal) {
        title = modal->windowTitle();
        // Rejecting the chooser is the cancel path, which must come back as no file.
        qobject_cast<QDialog*>(modal)->reject();
    });
    EXPECT_FALSE(dialogs.chooseFile(QStringLiteral("Import Server Profile"), QStringLiteral("JSON (*.json)")));
    EXPECT_EQ(title, QStringLiteral("Import Server Profile"));
}

#include "TestLiveSeams.moc"
