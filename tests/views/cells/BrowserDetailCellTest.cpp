// The browser tile's cell against real fixtures of the authored media
// server, with a live server model fed status records: titles and their
// shrinking, the layout of one and two thumbnails, the feedback band of
// each kind of tile, the fix button and the warning snapshot. The pictures
// are kept for people to look at.

#include "views/cells/BrowserDetailCell.h"

#include "app/netdmx/NetworkController.h"
#include "control/serial/SerialDeviceUI.h"
#include "ui/theme/DkThemePexa.h"
#include "fixtures/FixtureTestSupport.h"
#include "platform/runloop/Clock.h"
#include "servers/status/PexaObject.h"
#include "servers/status/PxOStatWire.h"
#include "foundation/colors/VNSColorCategory.h"
#include "servers/status/PexaImage.h"
#include "ui/draw/Drawing.h"
#include "ui/kit/LayoutCheck.h"
#include "ui/kit/UiTestKit.h"
#include "ui/theme/PexaHelmarColorCategory.h"

#include <QFontMetricsF>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

using namespace fixturetest;

namespace {

// The rig's fixtures, answered a live server model at any address.
class ServerController : public TestController {
public:
    PlObject pexaObjectForAddress(uint32_t, bool) override {
        if (!server) return nullptr;
        return PlObject(server);
    }
    platform::PlRef<PexaObject> server;
};

class BrowserDetailCellTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFixtureStatics();
        BrowserDetailCell::resetShared();
        rig.build();
        controller.byName = rig.controller.byName;
        rig.services.controller = &controller;
        InstallFixtureServices(rig.services);
    }
    void TearDown() override {
        BrowserDetailCell::resetShared();
        ResetFixtureStatics();
    }

    // A running server with two layers, heard from just now.
    PexaObject& liveServer(uint8_t level = 255) {
        controller.server = platform::PlMake<PexaObject>();
        pxostat::GeneralStatus s;
        s.bytes[28] = 4;
        s.bytes[25] = 2;
        s.bytes[4] = 16;
        s.bytes[2] = 1;
        for (int i = 0; i < 2; ++i) {
            const size_t at = 40 + static_cast<size_t>(i) * 24;
            s.bytes[at] = level;
            s.bytes[at + 8 + 3] = 100;
        }
        controller.server->setGeneralStatus(s);
        controller.server->setGeneralStatusArrived(platform::CurrentAbsoluteTime());
        controller.server->setIsRunning(true);
        controller.server->setAddress(0x0A000005);
        return *controller.server;
    }

    // The live server, it and the rig's servers all at one address.
    PexaObject& liveServerAt(uint32_t address) {
        PexaObject& server = liveServer();
        server.setAddress(address);
        moveServersTo(address);
        return server;
    }
    void moveServersTo(uint32_t address) {
        for (auto& [key, location] : rig.network.locations) location->address = address;
    }
    static void advance(platform::ManualClock& clock, double seconds) {
        clock.Advance(std::chrono::nanoseconds(static_cast<std::int64_t>(seconds * 1e9)));
    }

    QImage draw(BrowserDetailCell& cell, const QRectF& frame = BrowserDetailCell::defaultRect()) {
        QImage image(frame.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        cell.drawInteriorWithFrame(p, QRectF(QPointF(0, 0), frame.size()), nullptr);
        return image;
    }

    MediaServerRig rig;
    ServerController controller;
};

// How many pixels of the area are near the colour.
int CountNear(const QImage& image, const QRect& area, const QColor& colour, int tolerance = 30) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance &&
                std::abs(c.blue() - colour.blue()) <= tolerance)
                ++n;
        }
    return n;
}

} // namespace

TEST_F(BrowserDetailCellTest, TitlesDropTheLayerWordAndFollowTheSelection) {
    struct Case {
        const char* given;
        const char* shown;
    };
    for (const Case& c : std::vector<Case>{{"Layer 12", "12"}, {"Layer ", "Layer "}, {"Halvor", "Halvor"},
                                           {"Layered", "Layered"}}) {
        BrowserDetailCell cell(c.given);
        EXPECT_EQ(cell.title(), c.shown) << c.given;
    }
    BrowserDetailCell cell("Halvor");
    const QColor normal = cell.stringColor();
    cell.setState(1);
    EXPECT_NE(cell.stringColor(), normal);
    cell.setState(0);
    EXPECT_EQ(cell.stringColor(), normal);
    // A colour of the caller's own stays through selection.
    cell.setString("Halvor", Qt::red);
    cell.setState(1);
    EXPECT_EQ(cell.stringColor(), QColor(Qt::red));
    EXPECT_EQ(BrowserDetailCell::defaultRect(), QRectF(0, 0, 68, 60));
    EXPECT_EQ(cell.cellSizeForBounds(QRectF(0, 0, 68, 20)).height(), 60);
}

TEST_F(BrowserDetailCellTest, ThumbnailBoxesForServersDualServersAndLayers) {
    struct Case {
        const char* what;
        const char* fixture;
        bool dual;
        double width;
        QRectF image;
    };
    const std::vector<Case> cases = {
        {"a server is moved right by one point", "Halvor", false, 68, {3, 2, 62, 36}},
        {"two pictures share a 126-point box", "Halvor", true, 136, {5, 2, 126, 36}},
        {"a layer is not moved", "Halvor Layer 1", false, 68, {2, 2, 62, 36}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BrowserDetailCell cell("x");
        cell.setRepresentedObject(rig[c.fixture]);
        cell.setIsDualImage(c.dual);
        draw(cell, QRectF(0, 0, c.width, 60));
        EXPECT_EQ(cell.imageRect(), c.image);
        EXPECT_EQ(cell.layerProgRect(), c.image.adjusted(-1, -2, 1, 2));
        EXPECT_EQ(BrowserDetailCell::preferredThumbSize(), QSizeF(64, 36));
    }
}

TEST_F(BrowserDetailCellTest, TitlesShrinkUntilTheyFitAndTallOnesAreCutInTheMiddle) {
    BrowserDetailCell fits("Halvor");
    draw(fits);
    EXPECT_EQ(fits.attrFontSize(), 0);

    // Too wide for the tile: smaller one point at a time, never below 9.
    BrowserDetailCell wide("Mediaserver");
    draw(wide);
    ASSERT_GT(wide.attrFontSize(), 0);
    EXPECT_LT(wide.attrFontSize(), 15);
    EXPECT_GE(wide.attrFontSize(), 9);
    EXPECT_FALSE(wide.titleIsCutInMiddle());
    EXPECT_LE(wide.attrStringFrame().width(), 66 + 1);
    EXPECT_GE(wide.attrStringFrame().x(), 2);

    // Two lines never fit the 20 points under the band: 9 points, 9-point
    // lines, cut in the middle, centred under the band.
    BrowserDetailCell tall("OSC\nShow Ctrl");
    draw(tall);
    EXPECT_EQ(tall.attrFontSize(), 9);
    EXPECT_TRUE(tall.titleIsCutInMiddle());
    EXPECT_EQ(tall.attrStringFrame().height(), 18);
    EXPECT_DOUBLE_EQ(tall.attrStringFrame().y(), 40 + 10 - 9);

    // A tile on the strip's second row has the same room under its band.
    BrowserDetailCell second("OSC\nShow Ctrl");
    QImage rows(68, 120, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&rows);
    second.drawInteriorWithFrame(p, QRectF(0, 60, 68, 60), nullptr);
    p.end();
    EXPECT_EQ(second.attrFontSize(), 9);
    EXPECT_DOUBLE_EQ(second.attrStringFrame().y(), tall.attrStringFrame().y());

    // A new title lays the tile out again.
    tall.setString("Srv");
    EXPECT_EQ(tall.attrStringFrame(), QRectF());
}

TEST_F(BrowserDetailCellTest, ASelectedServerWithAStatusTextOffersTheFixButton) {
    // No server has answered: the status text has two lines.
    FixtureCell* server = rig["Halvor"];
    ASSERT_NE(server->ipAddr(), 0u);
    BrowserDetailCell cell("Halvor");
    cell.setRepresentedObject(server);
    const QImage plain = draw(cell);
    EXPECT_FALSE(cell.clickableWarningButton());
    cell.setState(1);
    const QImage selected = draw(cell);
    EXPECT_TRUE(cell.clickableWarningButton());
    uitest::SaveScreenshot(plain, "browser_tile_no_reply");
    uitest::SaveScreenshot(selected, "browser_tile_no_reply_selected");
    // The button's band (y 24 to 37) is lighter than the black band around the text.
    const QRect button(6, 26, 56, 8);
    EXPECT_LT(CountNear(selected, button, Qt::black, 8), CountNear(plain, button, Qt::black, 8));
    cell.setState(0);
    draw(cell);
    EXPECT_FALSE(cell.clickableWarningButton());
}

// The status text of a server that does not answer names the address it was
// asked at; the tile asks on every tick and must follow a new address.
TEST_F(BrowserDetailCellTest, AServerTilesStatusTextFollowsItsServersAddress) {
    FixtureCell* server = rig["Halvor"];
    auto* location = dynamic_cast<TestLocation*>(server->netLocation());
    ASSERT_NE(location, nullptr);
    BrowserDetailCell cell("Halvor");
    cell.setRepresentedObject(server);
    for (const auto& [address, text] : {std::pair<uint32_t, const char*>{0x0A000005, "10.0.0.5"},
                                        {0x0A000005, "10.0.0.5"},
                                        {0xC0A80A21, "192.168.10.33"},
                                        {0x0A000005, "10.0.0.5"}}) {
        location->address = address;
        cell.look(false);
        const QString status = cell.lookedStatusText();
        EXPECT_TRUE(status.startsWith("no reply")) << status.toStdString();
        EXPECT_TRUE(status.endsWith(QString::fromLatin1(text))) << status.toStdString();
    }
}

// The status text is worked out again when the server's record moves and,
// for what only time changes, a moment later: a server that stops replying
// changes its tile within a quarter of a second, one heard again at once.
TEST_F(BrowserDetailCellTest, AServerThatFallsSilentOrIsHeardAgainChangesItsTile) {
    platform::ManualClock clock;
    platform::ScopedClock installed(clock);
    PexaObject& server = liveServerAt(0x7F000001);
    BrowserDetailCell cell("Halvor");
    cell.setRepresentedObject(rig["Halvor"]);
    cell.look(false);
    ASSERT_TRUE(cell.lookedStatusText().isEmpty()) << cell.lookedStatusText().toStdString();
    const struct {
        const char* what;
        double advance;
        bool heard;
        bool silent;
    } steps[] = {
        {"heard a moment ago", 1, false, false},
        {"last heard over five seconds ago", 4.2, false, true},
        {"heard again", 0.01, true, false},
        {"still heard", 2, false, false},
        {"silent again", 3.1, false, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        advance(clock, step.advance);
        if (step.heard) server.setGeneralStatusArrived(platform::CurrentAbsoluteTime());
        cell.look(false);
        const QString status = cell.lookedStatusText();
        EXPECT_EQ(!status.isEmpty(), step.silent) << status.toStdString();
    }
}

// The look holds the tile's texts by their change counts: every change of
// the title, its colour or the status text makes another look (the tile is
// drawn again), and a text set again as it was makes none.
TEST_F(BrowserDetailCellTest, EachTitleColourOrStatusTextChangeMakesAnotherLookAndTheSameAgainNone) {
    platform::ManualClock clock;
    platform::ScopedClock installed(clock);
    PexaObject& server = liveServerAt(0x7F000001);
    BrowserDetailCell cell("Halvor");
    cell.setRepresentedObject(rig["Halvor"]);
    const struct {
        const char* what;
        std::function<void()> change;
        bool differs;
    } steps[] = {
        {"nothing", [] {}, false},
        {"another title", [&] { cell.setString("Halvor 2"); }, true},
        {"the same title again", [&] { cell.setString("Halvor 2"); }, false},
        {"another colour", [&] { cell.setString("Halvor 2", QColor(200, 10, 10)); }, true},
        {"the colour alone", [&] { cell.setStringColor(QColor(10, 200, 10)); }, true},
        {"the same colour again", [&] { cell.setStringColor(QColor(10, 200, 10)); }, false},
        {"the title back, same colour", [&] { cell.setString("Halvor", QColor(10, 200, 10)); }, true},
        {"selected: the selected text colour", [&] { cell.setState(1); }, true},
        {"the server falls silent: a status text", [&] { advance(clock, 5.5); }, true},
        {"still silent, the same text", [&] { advance(clock, 0.3); }, false},
        {"another address in the text", [&] { moveServersTo(0x7F000002); }, true},
        {"heard again at its address: no text", [&] {
             moveServersTo(0x7F000001);
             server.setGeneralStatusArrived(platform::CurrentAbsoluteTime());
         }, true},
        {"still heard", [&] { advance(clock, 0.3); }, false},
    };
    BrowserDetailCell::Look before = cell.look(cell.state() == 1);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const QString textBefore = cell.lookedStatusText();
        step.change();
        const BrowserDetailCell::Look now = cell.look(cell.state() == 1);
        EXPECT_EQ(now != before, step.differs);
        // The count moved exactly with the text the look read.
        EXPECT_EQ(now.statusTextChanges != before.statusTextChanges, cell.lookedStatusText() != textBefore);
        before = now;
    }
}

TEST_F(BrowserDetailCellTest, AWarningBandIsRenderedOncePerText) {
    // A live server on an address outside every subnet of ours.
    liveServer();
    FixtureCell* server = rig["Halvor"];
    const platform::PlString status = PexaObject::shortStatusForPexa(
        controller.server.get(), server->lastKnownServerName(), server->ipAddr(), PlString("10.0.0.5"),
        server->universe(), server->pexaObjectProtocol());
    ASSERT_FALSE(status.isNil());
    ASSERT_EQ(status.str().rfind("wrong subnet", 0), 0u) << status.str();
    BrowserDetailCell cell("Halvor");
    cell.setRepresentedObject(server);
    cell.setState(1);
    const QImage first = draw(cell);
    draw(cell);
    draw(cell);
    EXPECT_EQ(cell.warningRenderCount(), 1);
    // A warning has no button, selected or not.
    EXPECT_FALSE(cell.clickableWarningButton());
    EXPECT_GT(CountNear(first, cell.layerProgRect().toRect(), Qt::red, 90), 0);
    uitest::SaveScreenshot(first, "browser_tile_wrong_subnet");
}

TEST_F(BrowserDetailCellTest, LayerTilesShowProgressAndOpacityAndBlindModeShowsBlind) {
    liveServer();
    BrowserDetailCell cell("Layer 1");
    cell.setRepresentedObject(rig["Halvor Layer 1"]);
    const QImage playing = draw(cell);
    uitest::SaveScreenshot(playing, "browser_tile_layer");
    // The opacity column at the band's right edge is drawn.
    const QColor background = playing.pixelColor(1, 59);
    const QRect column(cell.layerProgRect().right() - 4, 4, 4, 30);
    EXPECT_LT(CountNear(playing, column, background, 4), column.width() * column.height());

    NetworkController network(nullptr);
    network.SetBlind(1);
    for (const char* name : {"Halvor Layer 1", "Halvor Output 1"}) {
        BrowserDetailCell blind(name);
        blind.setRepresentedObject(rig[name]);
        const QImage picture = draw(blind);
        // The temp-hide colour of the "blind" text shows inside the thumbnail box.
        EXPECT_GT(CountNear(picture, blind.imageRect().toRect(), QColor(255, 60, 60), 120) +
                      CountNear(picture, blind.imageRect().toRect(), QColor(255, 255, 0), 120),
                  0)
            << name;
        if (std::string(name) == "Halvor Layer 1") uitest::SaveScreenshot(picture, "browser_tile_blind");
    }
    network.SetBlind(0);
}

TEST_F(BrowserDetailCellTest, AServerTileSaysWhenItsPictureIsStaleOrFeedbackIsOff) {
    // A live server on this computer's own address, so that its status is fine.
    PexaObject& server = liveServer();
    server.setAddress(0x7F000001);
    for (auto& [key, location] : rig.network.locations) location->address = 0x7F000001;
    FixtureCell* fixture = rig["Halvor"];
    ASSERT_TRUE(PexaObject::shortStatusForPexa(&server, fixture->lastKnownServerName(), fixture->ipAddr(),
                                               PlString("127.0.0.1"), fixture->universe(),
                                               fixture->pexaObjectProtocol())
                    .isNil());
    const platform::PlRef<PexaImage> picture = platform::PlMake<PexaImage>();
    fixture->setThumbnail(PlObject(picture));
    struct Case {
        const char* what;
        double arrivedAgo;
        bool feedback;
        const char* screenshot;
        bool amber, dim;
    };
    const QColor amber = ui::ToQColor(VNSColorCategory::sabrelHighlight());
    const QColor dim = ui::ToQColor(PexaHelmarColorCategory::dimTextColor());
    for (const Case& c : std::vector<Case>{
             {"a fresh picture has no text", 1, true, nullptr, false, false},
             {"an old one is stale", 6, true, "browser_tile_image_stale", true, false},
             {"without live feedback it says so", 6, false, "browser_tile_feedback_disabled", false, true},
         }) {
        SCOPED_TRACE(c.what);
        PexaObject::setLiveImageFeedbackEnabled(c.feedback);
        picture->setArrived(platform::CurrentAbsoluteTime() - c.arrivedAgo);
        BrowserDetailCell cell("Halvor");
        cell.setRepresentedObject(fixture);
        std::vector<ui::PaintedText> painted;
        QImage tile;
        {
            uitest::PaintedTextCapture capture;
            tile = draw(cell);
            painted = capture.take();
        }
        if (c.screenshot) uitest::SaveScreenshot(tile, c.screenshot);
        const QRect band = cell.layerProgRect().toRect();
        // The status text is drawn larger than the design's 9 points where
        // its band holds it, and stays inside the band; on black it keeps
        // its contrast.
        EXPECT_EQ(painted.empty(), !c.amber && !c.dim) << "the status text is seen by the layout check";
        for (const ui::PaintedText& t : painted) {
            if (!band.contains(t.room.center().toPoint())) continue;
            EXPECT_GT(QFontInfo(t.font).pixelSize(), 9) << t.text.toStdString();
            EXPECT_LE(t.rect.width(), t.room.width()) << t.text.toStdString();
            if (t.background.isValid()) {
                EXPECT_GE(uitest::ContrastRatio(t.colour, t.background), 4.5);
            }
        }
        EXPECT_EQ(CountNear(tile, band, amber, 40) > 0, c.amber);
        EXPECT_EQ(CountNear(tile, band, dim, 10) > 0, c.dim);
    }
    PexaObject::setLiveImageFeedbackEnabled(true);
}

TEST_F(BrowserDetailCellTest, SerialDevicesShowTheirConnectionAndDrawNoThumbnailLikeOtherControllers) {
    // Fixtures of the other kinds, made the way the patch makes them from
    // a profile that names their kind.
    auto make = [&](int fixId, const char* name) {
        PlDictionary profile = rig.profiles.dictionaryForKey("Server").deepMutableCopy().asDictionary();
        profile.setObject(platform::PlNumber::numberWithInt(fixId), "FixID");
        PlDictionary entry = rig.fixtureList.dictionaryForKey("Halvor").deepMutableCopy().asDictionary();
        entry.setObject(PlString(name), "Name");
        return FixtureCell::initUsingDictionary(entry, profile, &rig.network, &rig.lock, nullptr);
    };
    const QColor box = ui::ToQColor(PexaHelmarColorCategory::boxFillColor());
    const QColor amber = ui::ToQColor(VNSColorCategory::sabrelHighlight());
    const QColor dark = ui::ToQColor(DkThemePexa::instance()->drkCol());
    const platform::PlRef<FixtureCell> serial = make(kPxFixIdSerialDevice, "Projector");
    serial->serialDeviceUI_ = platform::PlMake<SerialDeviceUI>();
    struct Case {
        const char* status;
        bool good;
        const char* screenshot;
    };
    for (const Case& c : std::vector<Case>{{"connected\n10.0.0.9", true, "browser_tile_serial_connected"},
                                           {"cannot reach\n10.0.0.9", false, "browser_tile_serial_unreachable"}}) {
        SCOPED_TRACE(c.status);
        serial->serialDeviceUI_->updateSerialDeviceFeedback(
            PlObject(PlDictionary::mutableDictionaryWith({{"shortStatus", PlString(c.status)}})));
        BrowserDetailCell cell("Projector");
        cell.setRepresentedObject(serial.get());
        const QImage tile = draw(cell);
        uitest::SaveScreenshot(tile, c.screenshot);
        // The band's corner is the box fill when all is well, black otherwise.
        const QPoint corner = cell.layerProgRect().topLeft().toPoint() + QPoint(1, 1);
        EXPECT_EQ(uitest::PixelAt(tile, corner.x(), corner.y()), c.good ? box : QColor(Qt::black));
        EXPECT_EQ(CountNear(tile, cell.layerProgRect().toRect(), amber, 40) > 0, !c.good);
    }
    for (int fixId : {kPxFixIdSerialDevice, kPxFixIdProgram}) {
        const platform::PlRef<FixtureCell> f = make(fixId, "Other");
        BrowserDetailCell cell("Other");
        cell.setRepresentedObject(f.get());
        const QImage tile = draw(cell);
        EXPECT_EQ(CountNear(tile, cell.imageRect().toRect(), dark, 0), 0) << fixId << ": no thumbnail box";
    }
    BrowserDetailCell layer("Layer 1");
    layer.setRepresentedObject(rig["Halvor Layer 1"]);
    const QImage tile = draw(layer);
    EXPECT_GT(CountNear(tile, layer.imageRect().toRect(), dark, 0), 0) << "a layer's box is drawn";
}

TEST_F(BrowserDetailCellTest, AShowControllersTileShowsItsGrandMasterAsAColumn) {
    // A show controller whose first parameter is its grand master.
    PlDictionary profile = rig.profiles.dictionaryForKey("GlobalMaster").deepMutableCopy().asDictionary();
    profile.setObject(platform::PlNumber::numberWithInt(kPxFixIdShowController), "FixID");
    profile.arrayForKey("Parameters").objects()[1].asDictionary().setObject(PlString("Grand Master"), "Name");
    PlDictionary entry = rig.fixtureList.dictionaryForKey("Halvor").deepMutableCopy().asDictionary();
    entry.setObject(PlString("Show"), "Name");
    const platform::PlRef<FixtureCell> show =
        FixtureCell::initUsingDictionary(entry, profile, &rig.network, &rig.lock, nullptr);
    PlString error;
    CueValueController* gm = show->getControllerByName(PlString("Grand Master"), &error);
    ASSERT_NE(gm, nullptr) << error.str();
    ASSERT_GT(gm->maxVal, 0);
    const QColor lit = ui::ToQColor(DkThemePexa::instance()->textCol());
    const QColor dark = ui::ToQColor(DkThemePexa::instance()->drkCol());
    auto litPixels = [&](float fraction, const char* screenshot) {
        gm->setCurrentVal(gm->maxVal * fraction);
        BrowserDetailCell cell("OSC\nShow Ctrl");
        cell.setRepresentedObject(show.get());
        const QImage tile = draw(cell);
        if (screenshot) uitest::SaveScreenshot(tile, screenshot);
        // (At level 0 the whole band goes dark, as a layer's does.)
        if (fraction > 0) {
            EXPECT_EQ(CountNear(tile, cell.imageRect().adjusted(0, 0, -3, 0).toRect(), dark, 0), 0) << "no thumbnail box";
        }
        const QRectF band = cell.layerProgRect();
        return CountNear(tile, QRect(int(band.right()) - 2, int(band.y()), 3, int(band.height())), lit, 10);
    };
    const int full = litPixels(1, nullptr);
    const int half = litPixels(0.5f, "browser_tile_show_controller");
    EXPECT_GT(half, 0);
    EXPECT_NEAR(half * 2, full, 4) << "the column stands at the master's level";
    EXPECT_EQ(litPixels(0, nullptr), 0);
}
