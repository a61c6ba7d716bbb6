// The geometry editor of a layer's "Geometry" page: the conversions of the
// raw values, the plan it derives from a live server model (surface, mix,
// layer rectangle, the enlarged virtual surface), the explanations in its
// place, the beta switch and the "Show 2D Surface" button, and the moves a
// press or drag sends through the rows, one named edit per axis.

#include "editors/geometry/GeometryArea.h"
#include "editors/geometry/GeometryEditor.h"

#include "app/playback/PxUndoManager.h"
#include "fixtures/CueValueController.h"
#include "fixtures/FixtureTestSupport.h"
#include "platform/foundation/PlUserDefaults.h"
#include "platform/runloop/Clock.h"
#include "servers/status/PexaImage.h"
#include "servers/status/PexaObject.h"
#include "servers/status/PxOStatWire.h"
#include "ui/kit/UiTestKit.h"
#include "views/cells/PexaRemoteCell.h"
#include "views/fixtures/FixturePanelMember.h"

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

using namespace fixturetest;

namespace {

// A row with its own value model that records the values it is given and
// the name of the edit they arrived in.
class FakeRow final : public FixturePanelMember {
public:
    explicit FakeRow(QString title, float value = 32767) : title_(std::move(title)) {
        model.setCurrentVal(value);
    }
    Kind kind() const override { return Kind::Row; }
    QWidget* view() override { return nullptr; }
    QString rawTitle() const override { return title_; }
    float memberHeight() const override { return 25; }
    void setVerticalPosition(float, float) override {}
    bool update(const DSelection&) override { return false; }
    DValueStatus valueStatus() const override { return {}; }
    void setEditingFadeMode(PanelEditingFadeMode) override {}
    void clear(uint32_t) override {}
    void clearValueOnly() override {}
    void sendFadeTime(double, double) override {}
    void valueCommand(int) override {}
    void setMemberHidden(bool) override {}
    CueValueController* cueValueController() const override { return withModel ? &model : nullptr; }
    void setNewValue(const QString& value, bool send, int pbmode) override {
        sent.push_back({value, send, pbmode, PxUndoManager::customUndoActionName().isNil()
                                                 ? std::string()
                                                 : PxUndoManager::customUndoActionName().str(),
                        PxUndoManager::safeLockEditDepth()});
        model.setCurrentVal(value.toFloat());
    }
    struct Sent {
        QString value;
        bool send;
        int pbmode;
        std::string undoName;
        int depth;
    };
    mutable CueValueController model;
    bool withModel = true;
    std::vector<Sent> sent;

private:
    QString title_;
};

// The panel as the editor sees it: the layer, its rows by title, the header's layer cell.
class FakePanel final : public GeometryEditorDelegate {
public:
    FixtureCell* getFixtureCell() override { return layer; }
    FixturePanelMember* findValueEditorByName(const QString& title) override {
        auto it = rows.find(title);
        return it == rows.end() ? nullptr : it->second.get();
    }
    PexaRemoteCell* breakoutCell() override { return cell; }
    FakeRow& row(const QString& title) { return *rows.at(title); }

    FixtureCell* layer = nullptr;
    std::map<QString, std::unique_ptr<FakeRow>> rows;
    PexaRemoteCell* cell = nullptr;
};

class ServerController : public TestController {
public:
    PlObject pexaObjectForAddress(uint32_t, bool) override { return server ? PlObject(server) : PlObject(); }
    platform::PlRef<PexaObject> server;
};

class GeometryEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFixtureStatics();
        GeometryEditor::resetShared();
        GeometryEditor::setPositionScaleRequester([this](PexaObject*) { ++positionScaleRequests; });
        platform::PlUserDefaults::standardUserDefaults()->setBool(true, "sBetaFeatureGeometry");
        rig.build();
        controller.byName = rig.controller.byName;
        rig.services.controller = &controller;
        InstallFixtureServices(rig.services);
        for (const char* t : {"X Position", "Y Position", "Z Position", "Aspect", "Scale", "Mix Select", "X Scale",
                              "Y Scale", "Z Scale"})
            panel.rows[t] = std::make_unique<FakeRow>(t, std::string(t) == "Mix Select" ? 0 : 32767);
        panel.layer = rig["Halvor Layer 1"];
        panel.cell = &cell;
        view.resize(420, 160);
    }
    void TearDown() override {
        platform::PlUserDefaults::standardUserDefaults()->removeObjectForKey("sBetaFeatureGeometry");
        GeometryEditor::setPositionScaleRequester(nullptr);
        GeometryEditor::resetShared();
        ResetFixtureStatics();
    }

    // A running server whose layer 1 plays at the level with media of the
    // size, and whose output picture is 1920 x 1080 (none when told).
    PexaObject& liveServer(uint8_t level = 255, uint16_t width = 0, uint16_t height = 0, bool surface = true) {
        PexaObject::setLiveImageFeedbackEnabled(true);
        controller.server = platform::PlMake<PexaObject>();
        pxostat::GeneralStatus s;
        s.bytes[28] = 4;
        s.bytes[25] = 2;
        s.bytes[4] = 16;
        s.bytes[2] = 1;
        for (int i = 0; i < 2; ++i) s.bytes[40 + static_cast<size_t>(i) * 24] = level;
        PexaObject& server = *controller.server;
        server.setGeneralStatus(s);
        server.setGeneralStatusArrived(platform::CurrentAbsoluteTime());
        server.setIsRunning(true);
        server.setAddress(0x0A000005);
        if (width != 0) {
            pxostat::LayerDetail d;
            d.bytes[0] = level;
            d.bytes[14] = static_cast<uint8_t>(width >> 8);
            d.bytes[15] = static_cast<uint8_t>(width);
            d.bytes[16] = static_cast<uint8_t>(height >> 8);
            d.bytes[17] = static_cast<uint8_t>(height);
            server.setLayerDetailStatus(d, 0);
        }
        if (surface) server.DMX_MasterImageAtIndex(0)->setOriginalSize(platform::PlSize{1920, 1080});
        return server;
    }

    QImage draw(GeometryEditor& editor, const QRectF& area = QRectF(0, 20, 418, 125)) {
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::darkGray);
        QPainter p(&image);
        editor.drawInRect(p, area, &view);
        return image;
    }

    MediaServerRig rig;
    ServerController controller;
    FakePanel panel;
    PexaLayerBreakoutCell cell;
    QWidget view;
    int positionScaleRequests = 0;
};

} // namespace

TEST(GeometryConversions, RawValuesToGeometryUnits) {
    struct Case {
        const char* what;
        double got, want, tolerance;
    };
    const std::vector<Case> cases = {
        {"scale 1 at the middle", GeometryEditor::scaleForValue(32767), 1, 1e-9},
        {"scale about 0.01 at 0", GeometryEditor::scaleForValue(0), 0.01005, 1e-4},
        {"scale about 99.5 at 65535", GeometryEditor::scaleForValue(65535), 99.48, 0.05},
        {"global scale 1 at the middle", GeometryEditor::globalScaleForValue(32767), 1, 1e-9},
        {"global scale about 0.001 at 0", GeometryEditor::globalScaleForValue(0), 0.001008, 1e-5},
        {"global scale about 992 at 65535", GeometryEditor::globalScaleForValue(65535), 992.3, 0.5},
        {"position 0 at the middle", GeometryEditor::positionForValue(32767, 2000), 0, 0},
        {"position -F at 0", GeometryEditor::positionForValue(0, 2000), -2000, 0},
        {"position F at 65535", GeometryEditor::positionForValue(65535, 2000), 2000, 0},
        {"position half way up", GeometryEditor::positionForValue(49151, 1500), 750, 1e-9},
        {"just past the middle is not 0", GeometryEditor::positionForValue(32768, 2000), 2000.0 * 2 * 32769 / 65536 - 2000,
         1e-9},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.got, c.want, c.tolerance) << c.what;
}

TEST_F(GeometryEditorTest, OffUnlessTheBetaDefaultIsOnThenAButtonUntilPressed) {
    platform::PlUserDefaults::standardUserDefaults()->setBool(false, "sBetaFeatureGeometry");
    {
        GeometryEditor off(&panel);
        const QImage picture = draw(off);
        EXPECT_FALSE(off.isValid());
        EXPECT_EQ(off.enabledButton(), nullptr);
        EXPECT_EQ(uitest::PixelAt(picture, 200, 80), QColor(Qt::darkGray)) << "nothing drawn";
    }
    GeometryEditor::resetShared();
    platform::PlUserDefaults::standardUserDefaults()->setBool(true, "sBetaFeatureGeometry");
    liveServer();
    GeometryEditor editor(&panel);
    draw(editor);
    ASSERT_TRUE(editor.isValid());
    ASSERT_NE(editor.enabledButton(), nullptr);
    EXPECT_EQ(editor.enabledButton()->geometry(), QRect(109, 70, 200, 25)) << "200 x 25, centred in the area";
    EXPECT_FALSE(editor.derivedValuesValid());
    // Presses before the 2D view is on move nothing.
    editor.mouseDown(nullptr, QPointF(300, 40));
    EXPECT_TRUE(panel.row("X Position").sent.empty());

    editor.enabledButton()->onClicked();
    EXPECT_TRUE(GeometryEditor::enabled());
    EXPECT_TRUE(editor.enabledButton()->isHidden());
    draw(editor);
    EXPECT_TRUE(editor.derivedValuesValid());
    // The switch holds for every editor made later in the run.
    GeometryEditor another(&panel);
    draw(another);
    EXPECT_TRUE(another.derivedValuesValid());
    EXPECT_EQ(another.enabledButton(), nullptr);
}

TEST_F(GeometryEditorTest, ARowWithoutAValueModelOrAnotherCellLeavesTheEditorInvalid) {
    liveServer();
    {
        panel.row("Aspect").withModel = false;
        GeometryEditor editor(&panel);
        editor.setupGeometryEditors();
        EXPECT_FALSE(editor.isValid());
        panel.row("Aspect").withModel = true;
        // It tries again on every drawing.
        draw(editor);
        EXPECT_TRUE(editor.isValid());
    }
    PexaBreakoutCell serverCell;
    panel.cell = &serverCell;
    GeometryEditor editor(&panel);
    editor.setupGeometryEditors();
    EXPECT_FALSE(editor.isValid());
    // A missing row leaves its field unlinked and the editor valid.
    panel.cell = &cell;
    panel.rows.erase("Z Scale");
    editor.setupGeometryEditors();
    EXPECT_TRUE(editor.isValid());
}

TEST_F(GeometryEditorTest, ExplanationsStandInForThePlan) {
    GeometryEditor::resetShared();
    GeometryEditor editor(&panel);
    editor.enableClicked();
    draw(editor);
    EXPECT_EQ(editor.explanation(), "Pexa state unavailable");
    liveServer(0);
    draw(editor);
    EXPECT_EQ(editor.explanation(), "Layer has 0 opacity");
    liveServer(255, 0, 0, false);
    draw(editor);
    EXPECT_EQ(editor.explanation(), "Fetching global surface info");
    panel.row("Mix Select").model.setCurrentVal(2);
    draw(editor);
    EXPECT_EQ(editor.explanation(), "Fetching Mix info");
    EXPECT_FALSE(editor.derivedValuesValid());
    editor.mouseDown(nullptr, QPointF(10, 30));
    EXPECT_TRUE(panel.row("X Position").sent.empty()) << "no plan, no move";
}

TEST_F(GeometryEditorTest, ThePlanOfACentredLayerAndOfOneThatSticksOut) {
    liveServer(255, 1920, 1080);
    GeometryEditor editor(&panel);
    editor.enableClicked();
    const QRectF area(0, 20, 418, 125);
    const QImage centred = draw(editor, area);
    ASSERT_TRUE(editor.derivedValuesValid()) << editor.explanation().toStdString();
    uitest::SaveScreenshot(centred, "geometry_editor_centred");
    // No position scale known: 1, so half-ranges of 2000 by 1500, and the server is asked once.
    EXPECT_FLOAT_EQ(editor.xPanFactorBg(), 2000);
    EXPECT_FLOAT_EQ(editor.yPanFactorBg(), 1500);
    EXPECT_EQ(positionScaleRequests, 1);
    // The 1920 x 1080 surface fits the inner area (416 x 123) at its height.
    const double scale = 1080.0 / 123;
    EXPECT_NEAR(editor.virtualScale(), scale, 1e-6);
    EXPECT_NEAR(editor.mixFrame().width(), 1920 / scale, 1e-6);
    EXPECT_NEAR(editor.mixFrame().center().x(), 209, 1e-6);
    EXPECT_NEAR(editor.mixFrame().center().y(), 20 + 62.5, 1e-6);
    // A layer of the surface's size at scale 1 and position 0 covers it.
    EXPECT_NEAR(editor.layerRect().x(), editor.mixFrame().x(), 1e-6);
    EXPECT_NEAR(editor.layerRect().width(), editor.mixFrame().width(), 1e-6);

    // At 65535 the layer moves right by the half-range: the layer no longer
    // fits, so the virtual surface grows by a quarter of the larger
    // dimension on each side.
    panel.row("X Position").model.setCurrentVal(65535);
    const QImage outside = draw(editor, area);
    uitest::SaveScreenshot(outside, "geometry_editor_outside");
    const double grown = (1080.0 + 2 * 270) / 123;
    EXPECT_NEAR(editor.virtualScale(), grown, 1e-6);
    EXPECT_NEAR(editor.layerRect().center().x() - editor.mixFrame().center().x(), 2000 / grown, 1e-6);
    EXPECT_NEAR(editor.scaledVirtualSurfaceRect().height(), 123, 1e-6);
    EXPECT_EQ(positionScaleRequests, 1) << "asked once per editor";
}

TEST_F(GeometryEditorTest, AnUnknownMediaSizeIsA256SquareInWhite) {
    PexaObject& server = liveServer(255);
    platform::PlDictionary prefs = platform::PlDictionary::mutableDictionary();
    prefs.setObject(platform::PlDictionary::mutableDictionaryWith({{"_value", platform::PlNumber::numberWithDouble(2.5)}}),
                    "position_scale");
    server.setPrefsDict(prefs);
    GeometryEditor editor(&panel);
    editor.enableClicked();
    const QImage picture = draw(editor);
    ASSERT_TRUE(editor.derivedValuesValid());
    EXPECT_FLOAT_EQ(editor.xPanFactorBg(), 5000);
    EXPECT_FLOAT_EQ(editor.yPanFactorBg(), 3750);
    EXPECT_EQ(positionScaleRequests, 0);
    EXPECT_NEAR(editor.layerRect().width(), 256 / editor.virtualScale(), 1e-6);
    EXPECT_NEAR(editor.layerRect().height(), 256 / editor.virtualScale(), 1e-6);
    const QPoint middle = editor.layerRect().center().toPoint();
    EXPECT_EQ(uitest::PixelAt(picture, middle.x(), middle.y()), QColor(Qt::white));
    // Scales apply to the size: X scale at 65535 makes it about 99.5 times as wide.
    panel.row("X Scale").model.setCurrentVal(65535);
    panel.row("Scale").model.setCurrentVal(0);
    draw(editor);
    const double g = static_cast<float>(GeometryEditor::globalScaleForValue(0));
    EXPECT_NEAR(editor.layerRect().width() * editor.virtualScale(), 256 * GeometryEditor::scaleForValue(65535) * g, 1e-3);
}

TEST_F(GeometryEditorTest, APositionScaleThatIsNoUsableNumberCountsAsOne) {
    // The server's preference may hold any text; only a number of 0.1 or
    // more scales the positions, and a drag still sends a value in range.
    using platform::PlNumber;
    struct Case {
        const char* text;
        platform::PlObject value;
        float factor;
    } cases[] = {
        {"NaN", PlNumber::numberWithDouble(std::nan("")), 2000},
        {"infinity", PlNumber::numberWithDouble(HUGE_VAL), 2000},
        {"-infinity", PlNumber::numberWithDouble(-HUGE_VAL), 2000},
        {"1e300", platform::PlString("1e300"), 2000},
        {"0.05", platform::PlString("0.05"), 2000},
        {"0.5", platform::PlString("0.5"), 1000},
    };
    for (const Case& c : cases) {
        PexaObject& server = liveServer(255, 1920, 1080);
        platform::PlDictionary prefs = platform::PlDictionary::mutableDictionary();
        prefs.setObject(platform::PlDictionary::mutableDictionaryWith({{"_value", c.value}}), "position_scale");
        server.setPrefsDict(prefs);
        GeometryEditor editor(&panel);
        editor.enableClicked();
        draw(editor);
        ASSERT_TRUE(editor.derivedValuesValid()) << c.text;
        EXPECT_FLOAT_EQ(editor.xPanFactorBg(), c.factor) << c.text;
        auto& x = panel.row("X Position").sent;
        x.clear();
        editor.mouseDown(nullptr, editor.layerRect().center() + QPointF(50, -20));
        ASSERT_FALSE(x.empty()) << c.text;
        const int sent = x.back().value.toInt();
        EXPECT_GE(sent, 0) << c.text;
        EXPECT_LE(sent, 65535) << c.text;
    }
}

TEST_F(GeometryEditorTest, PressesAndDragsMoveTheLayerCentreOntoThePointer) {
    liveServer(255, 1920, 1080);
    GeometryEditor editor(&panel);
    editor.enableClicked();
    draw(editor);
    ASSERT_TRUE(editor.derivedValuesValid()) << editor.explanation().toStdString();
    const QPointF centre = editor.layerRect().center();
    const double vs = editor.virtualScale();

    // 50 points right and 20 up of the centre.
    editor.mouseDown(nullptr, centre + QPointF(50, -20));
    auto& x = panel.row("X Position").sent;
    auto& y = panel.row("Y Position").sent;
    ASSERT_EQ(x.size(), 1u);
    ASSERT_EQ(y.size(), 1u);
    const int ix = static_cast<int>(static_cast<float>(static_cast<int>(50 * vs)) * 65535.f / 4000.f);
    const int iy = static_cast<int>(static_cast<float>(static_cast<int>(20 * vs)) * 65535.f / 3000.f);
    EXPECT_EQ(x[0].value, QString::number(32767 + ix));
    EXPECT_EQ(y[0].value, QString::number(32767 + iy));
    EXPECT_TRUE(x[0].send);
    EXPECT_EQ(x[0].pbmode, 6);
    EXPECT_EQ(x[0].depth, 1) << "each axis is its own edit";
    EXPECT_EQ(PxUndoManager::safeLockEditDepth(), 0);

    // A drag that moves less than one value step sends nothing.
    editor.mouseDragged(nullptr, centre + QPointF(0.001, 0));
    EXPECT_EQ(x.size(), 1u);
    EXPECT_EQ(y.size(), 1u);

    // Far outside the surface the values stop at the ends of their range.
    editor.mouseDragged(nullptr, centre + QPointF(-100000, 100000));
    ASSERT_EQ(x.size(), 2u);
    EXPECT_EQ(x[1].value, "0");
    EXPECT_EQ(y[1].value, "0");

    // Without a "Y Position" row only the horizontal value moves; without
    // an "X Position" row nothing does. (The rows' value models stay, as
    // the fixture's do.)
    std::vector<std::unique_ptr<FakeRow>> gone;
    auto drop = [&](const char* title) {
        gone.push_back(std::move(panel.rows.at(title)));
        panel.rows.erase(title);
    };
    drop("Y Position");
    draw(editor);
    editor.mouseDragged(nullptr, editor.layerRect().center() + QPointF(30, -30));
    EXPECT_EQ(x.size(), 3u);
    EXPECT_EQ(y.size(), 2u);
    drop("X Position");
    draw(editor);
    editor.mouseDragged(nullptr, editor.layerRect().center() + QPointF(30, -30));
    EXPECT_EQ(x.size(), 3u);
}

TEST_F(GeometryEditorTest, TheLayersPictureFillsItsRectangleNeverFainterThanFortyPercent) {
    // A layer at a tenth of full level, with a red picture of 1920 x 1080 media.
    liveServer(26, 1920, 1080);
    auto bitmap = std::make_shared<platform::Image>();
    bitmap->width = 16;
    bitmap->height = 9;
    bitmap->pixels.assign(16 * 9, 0xFFFF0000u);
    auto picture = std::make_shared<PxCGImage>();
    picture->bitmap = bitmap;
    cell.thumbNail.image = picture;
    GeometryEditor editor(&panel);
    editor.enableClicked();
    const QImage plan = draw(editor);
    ASSERT_TRUE(editor.derivedValuesValid());
    uitest::SaveScreenshot(plan, "geometry_editor_picture");
    const QPoint middle = editor.layerRect().center().toPoint();
    const QColor drawn = uitest::PixelAt(plan, middle.x(), middle.y());
    // Red at 40 % over the black surface.
    EXPECT_NEAR(drawn.red(), 0.4 * 255, 3);
    EXPECT_EQ(drawn.green(), 0);
    EXPECT_EQ(drawn.blue(), 0);
}

namespace {

// The area on a page of its own, answering from the test's panel.
class TestArea final : public GeometryArea {
public:
    TestArea(QWidget* page, FakePanel& panel) : GeometryArea(page, QRect(0, 105, 382, 125), nullptr), panel_(panel) {}
    FixtureCell* getFixtureCell() override { return panel_.getFixtureCell(); }
    FixturePanelMember* findValueEditorByName(const QString& title) override {
        return panel_.findValueEditorByName(title);
    }

private:
    FakePanel& panel_;
};

} // namespace

TEST_F(GeometryEditorTest, TheAreaTakesPressesAndDragsOnceThePlanIsShown) {
    liveServer(255, 1920, 1080);
    QWidget page;
    page.resize(418, 300);
    TestArea area(&page, panel);
    page.show();
    ASSERT_TRUE(area.isVisible()) << "with the feature on the area shows";
    area.grab();
    ui::DkHUDButton* button = area.editor().enabledButton();
    ASSERT_NE(button, nullptr);
    // Before the button, a press in the area is the page's.
    QTest::mousePress(&area, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseRelease(&area, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(panel.row("X Position").sent.empty());

    QTest::mouseClick(button, Qt::LeftButton, {}, QRect(QPoint(0, 0), button->size()).center());
    ASSERT_TRUE(GeometryEditor::enabled());
    const QImage plan = area.grab().toImage();
    uitest::SaveScreenshot(plan, "geometry_area_plan");
    ASSERT_TRUE(area.editor().derivedValuesValid()) << area.editor().explanation().toStdString();
    EXPECT_TRUE(button->isHidden());

    // A drag from the layer's centre to the right moves it right; the
    // cursor closes while it is held and opens again on release.
    auto& x = panel.row("X Position").sent;
    const QPoint centre = area.editor().layerRect().center().toPoint();
    QTest::mousePress(&area, Qt::LeftButton, {}, centre);
    const std::size_t pressed = x.size();
    EXPECT_LE(pressed, 1u) << "a press near the centre moves at most by its rounding";
    QTest::mouseMove(&area, centre + QPoint(40, 0));
    EXPECT_EQ(area.cursor().shape(), Qt::ClosedHandCursor);
    QTest::mouseRelease(&area, Qt::LeftButton, {}, centre + QPoint(40, 0));
    EXPECT_EQ(area.cursor().shape(), Qt::OpenHandCursor);
    ASSERT_EQ(x.size(), pressed + 1);
    // 40 points at the plan's scale, in value steps of 4000 surface pixels per 65535.
    const int expected = 32767 + static_cast<int>(static_cast<float>(static_cast<int>(40 * area.editor().virtualScale())) *
                                                  65535.f / 4000.f);
    EXPECT_NEAR(x.back().value.toInt(), expected, 200);
}

TEST_F(GeometryEditorTest, WithTheFeatureOffTheAreaStaysOutOfTheRowsWay) {
    platform::PlUserDefaults::standardUserDefaults()->setBool(false, "sBetaFeatureGeometry");
    QWidget page;
    page.resize(418, 300);
    TestArea area(&page, panel);
    page.show();
    EXPECT_FALSE(area.isVisible());
}

// While a show plays the panel asks the area after each tick whether the
// plan must be drawn again: only when a value the plan is drawn from moved
// since its last drawing; never for the button that stands in for the plan
// before it is shown, nor for a move within one raw step.
TEST_F(GeometryEditorTest, TheAreaAsksForADrawingOnlyWhenAValueOfThePlanMoved) {
    liveServer(255, 1920, 1080);
    QWidget page;
    page.resize(418, 300);
    TestArea area(&page, panel);
    const FixtureGeometryView& asked = area;
    page.show();
    EXPECT_TRUE(asked.drawnValuesMoved()) << "nothing linked before the first drawing";
    area.grab();
    panel.row("X Position").model.setCurrentVal(40000);
    EXPECT_FALSE(asked.drawnValuesMoved()) << "the button draws no value";
    ui::DkHUDButton* button = area.editor().enabledButton();
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, QRect(QPoint(0, 0), button->size()).center());
    ASSERT_TRUE(GeometryEditor::enabled());
    area.grab();
    EXPECT_FALSE(asked.drawnValuesMoved()) << "just drawn";

    struct Step {
        const char* row;
        float value;
        bool moved;
    };
    const Step steps[] = {
        {"X Position", 40000.2f, false}, {"X Position", 40001, true}, {"Y Position", 100, true},
        {"Scale", 20000, true},          {"Mix Select", 1, true},     {"Aspect", 32767, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.row) + " to " + std::to_string(s.value));
        panel.row(s.row).model.setCurrentVal(s.value);
        EXPECT_EQ(asked.drawnValuesMoved(), s.moved);
        area.grab();
        EXPECT_FALSE(asked.drawnValuesMoved()) << "drawn again";
    }
}
