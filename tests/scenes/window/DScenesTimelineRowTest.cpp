#include "scenes/EditorTestSupport.h"

#include "scenes/window/DScenesTimelineRow.h"
#include "ui/kit/UiTestKit.h"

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
    row->selectCue(At(1, 0, 20), {}, 0);
    EXPECT_EQ(editor.timelineSelectedScenes, (std::set<DSceneID>{2}));
    row->selectCue(At(1, 0, 40), {}, DScenesTimelineRow::kToggleFlag);
    EXPECT_EQ(editor.timelineSelectedScenes, (std::set<DSceneID>{2, 3}));
    row->selectCue(At(1, 0, 20), {}, DScenesTimelineRow::kToggleFlag);
    EXPECT_EQ(editor.timelineSelectedScenes, (std::set<DSceneID>{3}));
    row->selectCue(kTCValInvalid, {}, 0);
    EXPECT_TRUE(editor.timelineSelectedScenes.empty());
    row->selectAllInTimeline();
    EXPECT_EQ(editor.timelineSelectedScenes, (std::set<DSceneID>{1, 2, 3})) << "the timecoded scenes";
}

TEST_F(SceneRowTest, NudgesMoveTheSelectedScenesByWholeFrames) {
    gFPS = gFPS_Types[0];
    row->selectCue(At(1, 0, 20), {}, 0);
    row->nudgeSelectedCues(static_cast<int>(gFPS.frameCount)); // one second
    EXPECT_NEAR(editor.sceneForKey(PlString("2"))->tcVal().tcDouble - 3600, 21, 1e-6);
    EXPECT_NEAR(editor.sceneForKey(PlString("1"))->tcVal().tcDouble - 3600, 10, 1e-6);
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

} // namespace
} // namespace scenetest
