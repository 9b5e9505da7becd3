// One of each building block, and the whole symbol set, photographed for a reviewer:
// <build>/test-pictures/gallery-light.png, gallery-dark.png and symbols.png.
#include "support/widgets/WidgetHarness.h"
#include "ui/GearButton.h"
#include "ui/HoverButton.h"
#include "ui/ItemRow.h"
#include "ui/MenuItem.h"
#include "ui/NoticeCard.h"
#include "ui/PlainLabel.h"
#include "ui/SectionHeader.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace WidgetHarness;

namespace {

// Wraps the child in a plain box with 14 px margins left and right and none above or below, so
// rows that are not buttons line up with the header's 14 px sides. The box has no parent; the
// layout it is added to takes ownership.
QWidget* inset(QWidget* child)
{
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(14, 0, 14, 0);
    layout->addWidget(child);
    return box;
}

// Builds one column holding each building block in a fixed order. It keeps pointers to one route
// button and the last menu item so hover() can put the pointer on them before the picture is
// taken. Root's layout owns both, so they stay valid while the Gallery lives.
struct Gallery
{
    QWidget root;
    HoverButton* hoveredRoute = nullptr;
    MenuItem* hoveredItem = nullptr;

    Gallery()
    {
        auto* column = new QVBoxLayout(&root);
        // Only 6 px above and below, because the sides come from inset() and each block's own
        // margins. Zero spacing makes the blocks touch, so the picture shows each block's own
        // padding.
        column->setContentsMargins(0, 6, 0, 6);
        column->setSpacing(0);

        auto* header = new QWidget;
        auto* headerRow = new QHBoxLayout(header);
        // The sides match inset()'s 14 px, and the extra 10 px below separates the name from the
        // first section header.
        headerRow->setContentsMargins(14, 4, 14, 10);
        auto* name = new PlainLabel(QStringLiteral("Skerrow"));
        name->setTextStyle(13, QFont::Bold);
        // Stretch factor 1 gives the name all the spare width, which pushes the four gear buttons
        // to the right edge.
        headerRow->addWidget(name, 1);
        // All four combinations of the two flags appear side by side, so one picture covers every
        // gear state.
        headerRow->addWidget(new GearButton(false, false));
        headerRow->addWidget(new GearButton(true, false));
        headerRow->addWidget(new GearButton(false, true));
        headerRow->addWidget(new GearButton(true, true));
        column->addWidget(header);

        column->addWidget(new SectionHeader(QStringLiteral("Status")));
        // The long second text shows how a row handles text far wider than the 320 px the test
        // gives the column.
        column->addWidget(inset(new ItemRow(QStringLiteral("questionmark.circle"), false, QStringLiteral("Problem"),
            QStringLiteral("The helper could not start the tunnel because the server refused the handshake "
                           "three times in a row, which usually means a clock or key mismatch"))));

        column->addWidget(new SectionHeader(QStringLiteral("Server")));
        // The title carries a markup tag, so the picture shows how the row treats markup.
        column->addWidget(inset(new ItemRow(
            QStringLiteral("server.rack"), true, QStringLiteral("Tokyo <b>one</b>"), QStringLiteral("203.0.113.7"))));

        column->addWidget(new SectionHeader(QStringLiteral("Route")));
        // The trailing true is an ItemRow argument the hovered route below leaves unset, so both
        // forms appear next to each other.
        column->addWidget(new HoverButton(new ItemRow(QStringLiteral("arrow.triangle.branch"), true,
            QStringLiteral("Smart"), QStringLiteral("China sites and Apple go direct"), true)));
        hoveredRoute = new HoverButton(new ItemRow(ItemRow::simpleGlobe, false, QStringLiteral("All Traffic"),
            QStringLiteral("Everything but WeChat via the server")));
        column->addWidget(hoveredRoute);

        // This button becomes the first NoticeCard's action widget. The second card gets none, so
        // both card forms are pictured.
        auto* turnOff = new QPushButton(QStringLiteral("Turn Off WARP"));
        turnOff->setFont(Theme::font(11));
        column->addWidget(new NoticeCard(QStringLiteral("exclamationmark.triangle.fill"),
            Ink::named(Theme::Named::Orange), QStringLiteral("WARP is blocking Skerrow"),
            QStringLiteral("While Cloudflare WARP is connected, its firewall refuses the connection to your server."),
            turnOff));
        column->addWidget(new NoticeCard(QStringLiteral("wifi.exclamationmark"), Ink::named(Theme::Named::Blue),
            QStringLiteral("This Wi-Fi needs a sign-in"),
            QStringLiteral("Hotels, airports and cafés often ask you to sign in before anything works.")));

        // A fixed 12 px empty widget makes the only gap before the menu items, since the column's
        // spacing is zero.
        auto* divider = new QWidget;
        divider->setFixedHeight(12);
        column->addWidget(divider);
        // The empty lambdas make activating an item do nothing; the gallery only draws them.
        column->addWidget(new MenuItem(QStringLiteral("Import Server Profile…"), [] {}));
        hoveredItem = new MenuItem(QStringLiteral("Scan from iPhone…"), [] {});
        column->addWidget(hoveredItem);
    }

    // Puts the pointer at x = 100, half-way down each widget. It relies on height(), so call it
    // after show() has laid the column out, as the test does.
    void hover()
    {
        enter(hoveredRoute, QPoint(100, hoveredRoute->height() / 2));
        enter(hoveredItem, QPoint(100, hoveredItem->height() / 2));
    }
};

// Every glyph at two sizes with its name, in the ink a view would use.
class SymbolSheet : public QWidget
{
public:
    // Each 80 x 56 cell holds a 24 px glyph, a 12 px semibold glyph to its right, and the name
    // underneath.
    static constexpr int columns = 4;
    static constexpr int cellWidth = 80;
    static constexpr int cellHeight = 56;

    SymbolSheet()
    {
        // This is ceiling division. For example, 10 names give (10 + 3) / 4 = 3 rows, and a sheet
        // of 320 x 168 px.
        const int rows = (static_cast<int>(Symbols::names().size()) + columns - 1) / columns;
        setFixedSize(columns * cellWidth, rows * cellHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The sheet fills its own background with the palette's window colour, so glyphs and names
        // sit on the same ground a view would have.
        p.fillRect(rect(), palette().color(QPalette::Window));
        const QColor ink = Theme::primary(this);
        p.setFont(Theme::font(8));
        const QStringList& names = Symbols::names();
        for (int i = 0; i < names.size(); ++i) {
            // The index runs row by row. For example, index 5 falls in column 1, row 1, so its
            // cell starts at (80, 56).
            const QRect cell((i % columns) * cellWidth, (i / columns) * cellHeight, cellWidth, cellHeight);
            Symbols::paint(p, names.at(i), QRectF(cell.left() + 6, cell.top() + 6, 34, 30), 24, ink);
            Symbols::paint(
                p, names.at(i), QRectF(cell.left() + 44, cell.top() + 12, 28, 18), 12, ink, Symbols::Weight::Semibold);
            p.setPen(Theme::secondary(this));
            // The name gets the band from 38 px down to the cell's bottom, inset 2 px each side.
            // TextWrapAnywhere breaks long names mid-word so they stay inside the 80 px cell.
            p.drawText(
                cell.adjusted(2, 38, -2, 0), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWrapAnywhere, names.at(i));
        }
    }
};

} // namespace

// Each pass sets one appearance's palette on root, which every block inherits. It then shows the
// column at 320 px, hovers, saves the picture and checks the file and width.
TEST(Gallery, OneOfEachBlockInLightAndDark)
{
    for (const auto appearance : { Theme::Appearance::Light, Theme::Appearance::Dark }) {
        // A fresh Gallery for each pass keeps hover state from the light picture out of the dark
        // one.
        Gallery gallery;
        gallery.root.setPalette(Theme::palette(appearance));
        // Without auto-fill, root would not paint the palette's window colour behind the blocks,
        // so both pictures would lack their background.
        gallery.root.setAutoFillBackground(true);
        show(&gallery.root, 320);
        gallery.hover();
        const QString name
            = appearance == Theme::Appearance::Light ? QStringLiteral("gallery-light") : QStringLiteral("gallery-dark");
        const QString path = savePicture(&gallery.root, name);
        const QFileInfo file(path);
        EXPECT_TRUE(file.exists()) << path.toStdString();
        // The 1000-byte floor only rules out an empty or near-empty file.
        EXPECT_GT(file.size(), 1000);
        // The width passed to show() must also be the width grabbed.
        EXPECT_EQ(grab(&gallery.root).width(), 320);
    }
}

TEST(Gallery, EverySymbol)
{
    SymbolSheet sheet;
    // The sheet has a fixed size, so it is shown at its own width: columns * cellWidth = 320 px.
    show(&sheet, sheet.width());
    const QFileInfo file(savePicture(&sheet, QStringLiteral("symbols")));
    EXPECT_TRUE(file.exists());
    EXPECT_GT(file.size(), 1000);
}
