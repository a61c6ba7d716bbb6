#include "scenes/EditorTestSupport.h"

#include "scenes/window/DScenesTimelineRow.h"
#include "fixtures/PxCueDragData.h"
#include "platform/foundation/PlNotificationCenter.h"

#include <QKeyEvent>
#include "ui/kit/UiTestKit.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace scenetest {
namespace {

class SceneRowTest : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        // Three timecoded scenes and one without a time.
        LoadRows({{1, "1) Opening", At(1, 0, 10)}, {2, "2) Act", At(1, 0, 20)}, {3, "3) Close", At(1, 0, 40)},
                  {4, "4) Loose"}});
        row = std::make_unique<DScenesTimelineRow>(editor);
        // 10 points per second from 01:00:00.
        row->setScale(At(1, 0, 0), 10);
    }
    std::unique_ptr<DScenesTimelineRow> row;
};

TEST_F(SceneRowTest, APointFindsTheSceneDrawnThere) {
    const struct {
        double x;
        std::optional<double> scene; // seconds after 01:00:00
    } cases[] = {{100, 10}, {105, 10}, {92, 10}, {89, std::nullopt}, {115, std::nullopt},
                 {200, 20}, {400, 40}, {50, std::nullopt}};
    for (const auto& c : cases) {
        const TCVal t = row->cueAtPoint(QPointF(c.x, 20), nullptr);
        if (!c.scene) {
            EXPECT_FALSE(TCValIsValid(t)) << c.x;
            continue;
        }
        ASSERT_TRUE(TCValIsValid(t)) << c.x;
        EXPECT_NEAR(t.tcDouble - 3600, *c.scene, 1e-6) << c.x;
    }
    EXPECT_EQ(row->timelineHeight(0), 50);
    const TimelineNearestCue nearest = row->timeOfNearestCue(QPointF(190, 10), false);
    EXPECT_NEAR(nearest.time.tcDouble - 3600, 20, 1e-6);
    EXPECT_NEAR(nearest.x, 200, 1e-3);
}

TEST_F(SceneRowTest, TheTimelineSelectionIsTheRowsOwn) {
    using R = DScenesTimelineRow;
    // Each step clicks a scene (seconds after 01:00:00) with modifiers.
    const struct {
        double at;
        uint32_t flags;
        std::set<DSceneID> selected;
    } steps[] = {
        {20, 0, {2}},
        {40, R::kCommandFlag, {2, 3}},
        {20, R::kCommandFlag, {3}},
        {10, 0, {1}},
        {40, R::kShiftFlag, {1, 2, 3}}, // every timecoded scene between the two
        {20, 0, {2}},
        {20, R::kShiftFlag, {2}},
    };
    for (const auto& step : steps) {
        row->selectCue(At(1, 0, step.at), {}, step.flags);
        EXPECT_EQ(editor.timelineSelectedScenes, step.selected) << step.at << " " << step.flags;
        std::set<std::int64_t> rows;
        for (DSceneID id : step.selected) rows.insert(id - 1);
        EXPECT_EQ(editor.timelineSelectedRows(), rows);
    }
    row->selectCue(kTCValInvalid, {}, 0);
    EXPECT_TRUE(editor.timelineSelectedScenes.empty());
    row->selectAllInTimeline();
    EXPECT_EQ(editor.timelineSelectedScenes, (std::set<DSceneID>{1, 2, 3})) << "the timecoded scenes";

    // A scene that loses its time leaves the selection.
    editor.sceneForKey(PlString("2"))->setTimecode(PlString());
    editor.engine().update(editor.sceneForKey(PlString("2")), editor.scenes());
    editor.cleanupMultiSelection();
    EXPECT_EQ(editor.timelineSelectedScenes, (std::set<DSceneID>{1, 3}));
}

TEST_F(SceneRowTest, NextAndPreviousFollowTime) {
    EXPECT_FALSE(row->nextTimelineScene(true)) << "nothing selected";
    row->selectCue(At(1, 0, 20), {}, 0);
    EXPECT_TRUE(row->nextTimelineScene(true));
    EXPECT_EQ(editor.timelineSelectedScenes, (std::set<DSceneID>{3}));
    EXPECT_FALSE(row->nextTimelineScene(true)) << "the last timecoded scene";
    EXPECT_TRUE(row->nextTimelineScene(false));
    EXPECT_TRUE(row->nextTimelineScene(false));
    EXPECT_EQ(editor.timelineSelectedScenes, (std::set<DSceneID>{1}));
    EXPECT_FALSE(row->nextTimelineScene(false));
}

TEST_F(SceneRowTest, NudgesMoveTheSelectedScenesByWholeFrames) {
    gFPS = gFPS_Types[0];
    row->selectCue(At(1, 0, 20), {}, 0);
    row->nudgeSelectedCues(static_cast<int>(gFPS.frameCount)); // one second
    EXPECT_NEAR(editor.sceneForKey(PlString("2"))->tcVal().tcDouble - 3600, 21, 1e-6);
    EXPECT_NEAR(editor.sceneForKey(PlString("1"))->tcVal().tcDouble - 3600, 10, 1e-6);
    EXPECT_EQ(editor.timelineSelectedTCVal.tcInt, At(1, 0, 21).tcInt) << "the clicked scene's mark moves with it";
}

// Frames after 01:00:10 at the current rate.
long FramesAfter10(DScene* scene) { return std::lround((scene->tcVal().tcDouble - 3610) * gFPS.frameCount); }

TEST_F(SceneRowTest, ANudgeSkipsTimesOtherScenesHold) {
    gFPS = gFPS_Types[2]; // 25 frames per second
    const double frame = gFPS.frameDuration;
    LoadRows({{1, "1) A", At(1, 0, 10)}, {2, "2) B", TCValWithDoubleNearestFrame(3610 + frame)}, {3, "3) C", At(1, 0, 30)}});
    row->selectCue(At(1, 0, 10), {}, 0);
    row->nudgeSelectedCues(1);
    EXPECT_EQ(FramesAfter10(editor.sceneForKey(PlString("1"))), 2) << "past the unselected scene a frame on";
    // Two selected scenes a frame apart move together onto each other's times.
    LoadRows({{1, "1) A", At(1, 0, 10)}, {2, "2) B", TCValWithDoubleNearestFrame(3610 + frame)}});
    row->selectAllInTimeline();
    row->nudgeSelectedCues(1);
    EXPECT_EQ(FramesAfter10(editor.sceneForKey(PlString("1"))), 1);
    EXPECT_EQ(FramesAfter10(editor.sceneForKey(PlString("2"))), 2);
    gFPS = gFPS_Types[0];
}

TEST_F(SceneRowTest, DragsCarryOneSceneOrTheSelectedGroupAndDropBack) {
    // An unselected scene drags alone.
    row->selectCue(At(1, 0, 10), {}, 0);
    row->selectCue(At(1, 0, 40), {}, DScenesTimelineRow::kCommandFlag);
    PlDictionary one = PxCueDragData::decode(PxCueDragData::encode(row->dragDictionary(At(1, 0, 20))));
    ASSERT_FALSE(one.isNil());
    EXPECT_EQ(one.intForKey("PxDragDataType"), 10);
    EXPECT_FALSE(one.objectForKey("SingleScene").isNil());
    row->dropInTimeline(one, At(1, 0, 25));
    EXPECT_NEAR(editor.sceneForKey(PlString("2"))->tcVal().tcDouble - 3600, 25, 1e-6);

    // A selected scene drags every selected one, moved by the drop's
    // distance from the scene under the pointer.
    const PlDictionary group = PxCueDragData::decode(PxCueDragData::encode(row->dragDictionary(At(1, 0, 40))));
    ASSERT_FALSE(group.isNil());
    EXPECT_EQ(group.intForKey("PxDragDataType"), 11);
    EXPECT_EQ(group.objectForKey("ArrayOfSceneDictionaries").asArray().count(), 2u);
    EXPECT_NEAR(group.objectForKey("PivotTime").doubleValue() - 3600, 40, 1e-6);
    row->dropInTimeline(group, At(1, 0, 50));
    EXPECT_NEAR(editor.sceneForKey(PlString("1"))->tcVal().tcDouble - 3600, 20, 1e-6);
    EXPECT_NEAR(editor.sceneForKey(PlString("3"))->tcVal().tcDouble - 3600, 50, 1e-6);
    EXPECT_NEAR(editor.sceneForKey(PlString("2"))->tcVal().tcDouble - 3600, 25, 1e-6) << "not in the group";
    host.EndEvent();
    host.undo->undo();
    EXPECT_NEAR(editor.sceneForKey(PlString("3"))->tcVal().tcDouble - 3600, 40, 1e-6) << "the moves undo";

    // The dragged scenes draw translucent while the drag lasts.
    editor.draggingFromTimelineUniqueID = 3;
    row->updateOpenGLDragging();
    EXPECT_TRUE(editor.timelineScenesChanged);
    double offset = -1;
    const QImage image = row->dragImage(At(1, 0, 40), 600, &offset);
    EXPECT_FALSE(image.isNull());
    EXPECT_GE(offset, 0);

    // Drops that name nothing, or carry no pivot, change nothing.
    row->dropInTimeline(PlDictionary::mutableDictionaryWith({{"PxDragDataType", PlNumber::numberWithInt(11)}}),
                        At(1, 0, 5));
    row->dropInTimeline(PlDictionary::mutableDictionaryWith({{"PxDragDataType", PlNumber::numberWithInt(10)}}),
                        At(1, 0, 5));
    EXPECT_NEAR(editor.sceneForKey(PlString("1"))->tcVal().tcDouble - 3600, 10, 1e-6);
}

TEST_F(SceneRowTest, DeleteKeysActOnTheTimelineSelection) {
    std::vector<QString> status;
    DScenesTimelineRowServices services;
    services.showStatusText = [&](const QString& text, QColor) { status.push_back(text); };
    row = std::make_unique<DScenesTimelineRow>(editor, services);
    row->setScale(At(1, 0, 0), 10);
    QKeyEvent plain(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    EXPECT_TRUE(row->handleTimelineDeleteKeyEvent(&plain));
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0], "No Timeline Selection.  (Timeline Has Mouse Focus.) Cannot delete.");

    editor.sceneForKey(PlString("1"))->setImageData(platform::PlData::dataWithBytes("\xff\xd8", 2));
    const struct {
        Qt::KeyboardModifiers keys;
        double at;
        bool timed, pictured, exists;
    } cases[] = {
        {Qt::AltModifier, 10, true, false, true},
        {Qt::ControlModifier, 10, false, false, true},
        {Qt::ShiftModifier, 20, false, false, false},
    };
    for (const auto& c : cases) {
        const PlString key = editor.sceneForKey(PlString("1"))->tcVal().tcDouble - 3600 == c.at ? PlString("1")
                                                                                                : PlString("2");
        row->selectCue(At(1, 0, c.at), {}, 0);
        QKeyEvent key_event(QEvent::KeyPress, Qt::Key_Delete, c.keys);
        EXPECT_TRUE(row->handleTimelineDeleteKeyEvent(&key_event));
        DScene* scene = editor.sceneForKey(key);
        ASSERT_EQ(scene != nullptr, c.exists) << c.at;
        if (!scene) continue;
        EXPECT_EQ(DSceneTimeIsValid(scene->tcVal()), c.timed);
        EXPECT_EQ(scene->hasImage(), c.pictured);
    }
    EXPECT_FALSE(TCValIsValid(editor.timelineSelectedTCVal)) << "the deleted scene's time is no longer selected";

    // Without modifiers the alert asks; its cancel leaves the scene.
    row->selectCue(At(1, 0, 40), {}, 0);
    uitest::Alerts().answer("Cancel");
    EXPECT_TRUE(row->handleTimelineDeleteKeyEvent(&plain));
    EXPECT_NE(editor.sceneForKey(PlString("3")), nullptr);
    ASSERT_FALSE(uitest::Alerts().shown().empty());
    EXPECT_EQ(uitest::Alerts().shown().back().title, "Delete Timeline Selection");
    uitest::Alerts().clear();
}

TEST_F(SceneRowTest, ControlGGoesToTheSceneAndControlIInspectsIt) {
    LoadRows({{1, "1) A", At(1, 0, 10), nullptr, 0, 0, nullptr, "5"}, {2, "2) B", At(1, 0, 40)}});
    std::vector<std::int64_t> times;
    platform::PlNotificationCenter::defaultCenter().addObserver(
        this, "OrvelConsoleFixtureControllerNotification", PlObject(), [&](const platform::PlNotification& n) {
            if (n.userInfo().intForKey("NotificationType") == 7) times.push_back(n.userInfo().integerForKey("Time"));
        });
    QKeyEvent g(QEvent::KeyPress, Qt::Key_G, Qt::ControlModifier);
    EXPECT_FALSE(row->handleKeyDownEvent(&g)) << "no scene selected";
    row->selectCue(At(1, 0, 10), {}, 0);
    EXPECT_TRUE(row->handleKeyDownEvent(&g));
    QKeyEvent shiftG(QEvent::KeyPress, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(row->handleKeyDownEvent(&shiftG));
    QKeyEvent bare(QEvent::KeyPress, Qt::Key_G, Qt::NoModifier);
    EXPECT_FALSE(row->handleKeyDownEvent(&bare));
    platform::PlNotificationCenter::defaultCenter().removeObserver(this);
    ASSERT_EQ(times.size(), 2u);
    EXPECT_EQ(times[0], At(1, 0, 10).tcInt);
    EXPECT_EQ(times[1], At(1, 0, 15).tcInt) << "the scene's end with shift";

    QKeyEvent i(QEvent::KeyPress, Qt::Key_I, Qt::ControlModifier);
    EXPECT_TRUE(row->handleKeyDownEvent(&i));
    EXPECT_EQ(editor.table().selectedRow(), 0);
    EXPECT_EQ(host.Recalls().back(), "1");
}

TEST_F(SceneRowTest, ATimeAnotherSceneHoldsIsResolvedByTheOperator) {
    gFPS = gFPS_Types[2];
    LoadRows({{1, "1) A", At(1, 0, 10)}, {2, "2) B", At(1, 0, 20), nullptr, 0, 0, nullptr, "5"},
              {3, "3) C", TCValWithDoubleNearestFrame(3610 + gFPS.frameDuration)}, {4, "4) Loose"}});
    DScene* loose = editor.sceneForKey(PlString("4"));
    EXPECT_EQ(row->queryTimecode(At(1, 0, 30), loose).tcInt, At(1, 0, 30).tcInt) << "a free time";
    EXPECT_EQ(row->queryTimecode(At(1, 0, 10), editor.sceneForKey(PlString("1"))).tcInt, At(1, 0, 10).tcInt)
        << "the scene's own time";
    EXPECT_FALSE(TCValIsValid(row->queryTimecode(kTCValInvalid, loose)));
    EXPECT_TRUE(uitest::Alerts().shown().empty());
    const struct {
        const char* answer;
        double at;
        std::optional<double> expected; // seconds after 01:00:00
    } cases[] = {
        {"Place After", 10, 10.08}, // past the scene a frame later too
        {"Place After", 20, 25},                          // after the holder's length
        {"Duplicate", 10, 10},
        {"Cancel", 10, std::nullopt},
        {"Replace", 20, 20},
    };
    for (const auto& c : cases) {
        uitest::Alerts().answer(c.answer);
        const TCVal t = row->queryTimecode(At(1, 0, c.at), loose);
        if (!c.expected) {
            EXPECT_FALSE(TCValIsValid(t)) << c.answer;
            continue;
        }
        EXPECT_NEAR(t.tcDouble - 3600, *c.expected, 0.5 / gFPS.frameCount) << c.answer << " " << c.at;
    }
    ASSERT_EQ(uitest::Alerts().shown().size(), 5u);
    EXPECT_EQ(uitest::Alerts().shown()[0].title, "Duplicate Timecode");
    EXPECT_EQ(uitest::Alerts().shown()[0].buttons,
              (std::vector<std::string>{"Place After", "Duplicate", "Replace", "Cancel"}));
    EXPECT_FALSE(DSceneTimeIsValid(editor.sceneForKey(PlString("2"))->tcVal())) << "replaced: its time cleared";
    uitest::Alerts().clear();
    gFPS = gFPS_Types[0];
}

TEST_F(SceneRowTest, ScrollsEaseTowardsTheirGoal) {
    EXPECT_EQ(row->animateTranslateVal(-100, false), -100) << "the first goal is where it starts";
    EXPECT_EQ(row->animateTranslateVal(-105, false), -105) << "under 10 pixels it jumps";
    EXPECT_EQ(row->animateTranslateVal(-5000, true), -5000) << "snapping jumps";
    // A long way: it starts 1000 pixels short and closes within five frames.
    double at = row->animateTranslateVal(-1000, false);
    EXPECT_EQ(at, -2000) << "placed 1000 pixels short of the goal";
    std::vector<double> path{at};
    for (int frame = 0; frame < 6; ++frame) path.push_back(row->animateTranslateVal(-1000, false));
    EXPECT_EQ(path.back(), -1000);
    for (std::size_t i = 1; i < path.size(); ++i) EXPECT_GE(path[i], path[i - 1]) << "never back";
    const std::size_t arrived = std::find(path.begin(), path.end(), -1000.0) - path.begin();
    EXPECT_LE(arrived, 5u);
}

TEST_F(SceneRowTest, LabelsMakeRoomForEachOther) {
    LoadRows({{1, "1) A long opening scene name", At(1, 0, 10)},
              {2, "2) Next", At(1, 0, 12), nullptr, 0, 0, nullptr, "20"},
              {3, "3) Close", At(1, 0, 30)},
              {4, "4) Close behind", TCValWithDouble(3630.2)}});
    QImage image(600, 50, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&image);
        row->drawOpenGL(p, QRectF(0, 0, 600, 50), At(1, 0, 0), 10, At(1, 0, 0));
    }
    uitest::SaveScreenshot(image, "timeline-scene-row-labels");
    const auto& labels = row->labels();
    ASSERT_GE(labels.size(), 4u);
    // The first label runs past its bezel into the next scene's: the part
    // beyond is bracketed and hit as the first scene.
    const QRectF over = labels[0].labelRect;
    ASSERT_GT(over.width(), 0);
    EXPECT_NEAR(over.x() - 3600, 11, 1e-6) << "from the bezel's end";
    // Layout is in pixels from midnight: 01:00:10 lies at 36100.
    const double firstEnd = 36100 + labels[0].textureRect.right();
    EXPECT_GT(firstEnd, 36120);
    const QPointF inOverhang(115, over.center().y());
    EXPECT_EQ(row->cueAtPoint(inOverhang, nullptr).tcInt, At(1, 0, 10).tcInt);
    // The second label is pushed right of the first and lowered.
    EXPECT_DOUBLE_EQ(labels[1].labelPushedX, firstEnd + 1);
    EXPECT_FALSE(labels[1].shifted);
    // A scene 2 pixels after another has its bezel 3 pixels right of it.
    EXPECT_TRUE(labels[3].shifted);
    EXPECT_DOUBLE_EQ(labels[3].bezelX, labels[2].bezelX + 3);

    // A renamed scene's label is made again on the next draw.
    const double before = labels[2].textureRect.width();
    DScene* close = editor.sceneForKey(PlString("3"));
    close->setName(PlString("3) Close, with a much longer name now"));
    editor.engine().update(close, editor.scenes());
    editor.cleanupMultiSelection();
    {
        QPainter p(&image);
        row->drawOpenGL(p, QRectF(0, 0, 600, 50), At(1, 0, 0), 10, At(1, 0, 0));
    }
    EXPECT_GT(row->labels()[2].textureRect.width(), before);
}

TEST_F(SceneRowTest, ThePictureOfTheRow) {
    QImage image(600, 50, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    row->selectCue(At(1, 0, 20), {}, 0);
    {
        QPainter p(&image);
        EXPECT_EQ(row->drawOpenGL(p, QRectF(0, 0, 600, 50), At(1, 0, 0), 10, At(1, 0, 0)), 50);
    }
    uitest::SaveScreenshot(image, "timeline-scene-row");
    EXPECT_NE(image.pixelColor(105, 30), image.pixelColor(50, 30)) << "a bezel at 10 s";
    EXPECT_GT(image.pixelColor(205, 4).red(), image.pixelColor(105, 4).red()) << "the selected scene is highlighted";
}

// The largest difference of any colour channel between two pictures.
int MaxDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 256;
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            most = std::max({most, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                             std::abs(p.blue() - q.blue()), std::abs(p.alpha() - q.alpha())});
        }
    return most;
}

// A row whose picture is kept, against rows that paint everything afresh.
class SceneRowPictureTest : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        // Labels pushed and cut, bezels moved apart, a cut-short scene, a
        // picture, and the fourth scene's label and the fifth's bezel across
        // the edge of two tiles (01:00:35.2 at 10 px/s).
        LoadRows({{1, "1) A long opening scene name", At(1, 0, 10)},
                  {2, "2) Next", At(1, 0, 12), nullptr, 0, 0, nullptr, "20"},
                  {3, "3) Close", At(1, 0, 30)},
                  {4, "4) Close behind", TCValWithDouble(3630.2)},
                  {5, "5) Edge", TCValWithDouble(3634.5)},
                  {6, "6) End", At(1, 0, 52)}});
        QImage picture(32, 18, QImage::Format_RGB32);
        picture.fill(QColor(200, 40, 40));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        DScene* six = editor.sceneForKey(PlString("6"));
        six->setImageData(platform::PlData::dataWithBytes(png.constData(), static_cast<std::size_t>(png.size())));
        editor.engine().update(six, editor.scenes());
        editor.cleanupMultiSelection();
        services.animateScroll = [] { return false; };
        row = std::make_unique<DScenesTimelineRow>(editor, services);
        row->selectCue(At(1, 0, 30), {}, 0);
    }
    void TearDown() override { DScenesTimelineRow::setCachesPicture(true); }
    static QImage Draw(DScenesTimelineRow& r, bool kept, TCVal from, double scale, int width, double dpr = 1) {
        DScenesTimelineRow::setCachesPicture(kept);
        QImage image(static_cast<int>(width * dpr), static_cast<int>(50 * dpr), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::black);
        {
            QPainter p(&image);
            r.drawOpenGL(p, QRectF(0, 0, width, 50), from, scale, from);
        }
        DScenesTimelineRow::setCachesPicture(true);
        return image;
    }
    QImage Kept(TCVal from = At(1, 0, 0), double scale = 10, int width = 600) {
        return Draw(*row, true, from, scale, width);
    }
    QImage Painted(TCVal from = At(1, 0, 0), double scale = 10, int width = 600) {
        DScenesTimelineRow fresh(editor, services);
        return Draw(fresh, false, from, scale, width);
    }
    // Laying a kept tile over the row's background rounds each channel once
    // more than painting straight onto it.
    static constexpr int kRounding = 2;
    DScenesTimelineRowServices services;
    std::unique_ptr<DScenesTimelineRow> row;
};

TEST_F(SceneRowPictureTest, TheKeptPictureIsThePaintedOneAndDrawsAgainForNothing) {
    const QImage first = Kept();
    uitest::SaveScreenshot(first, "timeline-scene-row-kept");
    EXPECT_LE(MaxDifference(first, Painted()), kRounding);
    const int painted = row->tilesPainted();
    EXPECT_GE(painted, 2) << "the view spans two tiles";
    // Drawn again unchanged: nothing is painted, the picture is the same.
    EXPECT_EQ(MaxDifference(Kept(), first), 0);
    EXPECT_EQ(row->tilesPainted(), painted);
    // Scrolled within the kept tiles: still nothing painted.
    const QImage scrolled = Kept(At(1, 0, 10));
    EXPECT_EQ(row->tilesPainted(), painted);
    EXPECT_LE(MaxDifference(scrolled, Painted(At(1, 0, 10))), kRounding);
    EXPECT_GT(MaxDifference(scrolled, first), 40);
    // On a screen of twice the density the tiles are painted at its pixels.
    DScenesTimelineRow dense(editor, services);
    const QImage sharp = Draw(dense, true, At(1, 0, 0), 10, 600, 2);
    DScenesTimelineRow denseFresh(editor, services);
    EXPECT_LE(MaxDifference(sharp, Draw(denseFresh, false, At(1, 0, 0), 10, 600, 2)), kRounding);
    EXPECT_EQ(sharp.width(), 1200);
    // Hit tests read the same layout.
    EXPECT_EQ(row->cueAtPoint(QPointF(115, row->labels()[0].labelRect.center().y()), nullptr).tcInt,
              At(1, 0, 10).tcInt);
}

TEST_F(SceneRowPictureTest, EveryChangeOfWhatTheRowShowsPaintsItAgain) {
    DScene* three = editor.sceneForKey(PlString("3"));
    const struct {
        const char* what;
        std::function<void()> change;
        double scale = 10;
        int width = 600;
    } changes[] = {
        {"a scene moves", [&] { editor.setTCValForScene(At(1, 0, 45), editor.sceneForKey(PlString("1")), true, PlString()); }},
        {"a time changes with only the engine told",
         [&] {
             DScene* two = editor.sceneForKey(PlString("2"));
             two->setTimecode(Key(At(1, 0, 20)));
             editor.engine().update(two, editor.scenes());
         }},
        {"a scene is renamed",
         [&] {
             three->setName(PlString("3) Close, renamed at length"));
             editor.engine().update(three, editor.scenes());
             editor.cleanupMultiSelection();
         }},
        {"another scene is selected", [&] { row->selectCue(At(1, 0, 52), {}, 0); }},
        {"a drag makes its scene translucent", [&] { editor.draggingFromTimelineUniqueID = 6; }},
        {"the drag ends", [&] { editor.draggingFromTimelineUniqueID = kNoSceneID; }},
        {"the zoom changes", [] {}, 14},
        {"the view widens", [] {}, 14, 1100},
        {"a scene is deleted", [&] { editor.performDeleteScene(editor.sceneForKey(PlString("6"))); }},
    };
    QImage before = Kept();
    double scale = 10;
    int width = 600;
    for (const auto& c : changes) {
        c.change();
        const QImage after = Kept(At(1, 0, 0), c.scale, c.width);
        EXPECT_LE(MaxDifference(after, Painted(At(1, 0, 0), c.scale, c.width)), kRounding) << c.what;
        if (c.scale == scale && c.width == width) {
            EXPECT_GT(MaxDifference(after, before), 40) << c.what << ": shows";
        }
        before = after;
        scale = c.scale;
        width = c.width;
    }
}

} // namespace
} // namespace scenetest
