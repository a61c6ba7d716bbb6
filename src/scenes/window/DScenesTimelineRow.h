#pragma once
// The scene row of the show timeline in scene mode: every scene with a
// timecode drawn at its time as a bezel with its label, the timeline's own
// selection of scenes (apart from the table's), hit tests, drags out of the
// row and drops back in, nudges, delete keys and the go-to and inspect keys.
// The timeline container drives it like any other row. Main thread only.

#include "scenes/DScenesViewController.h"
#include "ui/timeline/TimelineRowProtocol.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <functional>
#include <map>
#include <vector>

class QKeyEvent;

// What the row asks of the timeline around it; members may be left empty.
struct DScenesTimelineRowServices {
    // Scrolls the ruler so that the time (and that many seconds after it) shows.
    std::function<void(TCVal, double)> revealInTimeline;
    // Whether the ruler animates its scrolls.
    std::function<bool()> animateScroll;
    // A point of the container as the row's time area has it.
    std::function<QPointF(QPointF)> toTimeArea;
    // The status line, in a colour.
    std::function<void(const QString&, QColor)> showStatusText;
    // Gives the keyboard focus to the timeline, with this row as the one its
    // keys go to.
    std::function<void()> focusTimeline;
};

class DScenesTimelineRow final : public TimelineRowProtocol {
public:
    static constexpr float kRowHeight = 50;
    // The row's picture is kept in tiles this many pixels wide.
    static constexpr double kTileWidth = 512;
    // Below this many pixels a scene is still drawn (and hit) this wide.
    static constexpr double kMinBezelPixels = 10;
    // Modifier flags of clicks and keys.
    static constexpr uint32_t kShiftFlag = 0x20000;
    static constexpr uint32_t kOptionFlag = 0x80000;
    static constexpr uint32_t kCommandFlag = 0x100000;

    // Where a label is drawn: the part of its picture shown and where, and
    // the bracket round the part beyond its bezel (from c to end).
    struct LabelPlace {
        QRectF image;   // empty: the picture is not drawn
        QRectF texture; // the part of the label's picture shown
        bool bracket = false;
        bool lowered = false;
        double c = 0, end = 0, y0 = 0, y1 = 0;
    };
    // One label as last laid out: where it sits and what it was drawn from.
    struct LabelInfo {
        QRectF textureRect;      // the label inside its picture, in pixels
        double bezelX = 0;       // left edge of the scene's bezel, in pixels
        double bezelRight = 0;   // right edge of the scene's bezel, in pixels
        QRectF labelRect;        // the drawn overhang: x and width in seconds, y and height in pixels
        double labelPushedX = 0; // where a label pushed by the previous one starts (0: at its scene)
        bool shifted = false;    // the bezel moved right to stay apart from the previous one
        QImage label;
        std::string madeFrom;    // name and picture the label was made from
        LabelPlace place;        // as laid out among the others
    };

    // What the ruler answers for a point and a time.
    struct RulerDelta {
        QPointF point;
        TCVal timeAtPoint{0, 0};
        double pixOfTime = 0;
        TCVal time = kTCValInvalid;
        double pixDistance = 0;
        double timeDistance = 0;
        bool hit = false;
    };

    explicit DScenesTimelineRow(DScenesViewController& editor, DScenesTimelineRowServices services = {});
    ~DScenesTimelineRow() override;
    // The program's row (the last one made that still lives), or null.
    static DScenesTimelineRow* current();

    // ---- The container's row ----
    float drawOpenGL(QPainter& painter, const QRectF& rect, TCVal fromTime, double pixPerSecond,
                     TCVal currentTime) override;
    void updateOpenGLDragging() override;
    float timelineHeight(float) override { return kRowHeight; }
    TCVal cueAtPoint(QPointF point, TimelineParam* param) override;
    void dragFromTimeline(TCVal time, TimelineParam param, QPointF from, QMouseEvent* event, QWidget* view) override;
    void selectCue(TCVal time, TimelineParam param, uint32_t flags) override;
    void inspectCue(TCVal time) override;
    TimelineNearestCue timeOfNearestCue(QPointF point, bool includeDuration) override;
    bool isSelectedInTimeline() override { return true; }
    void selectAllInTimeline() override;
    void nudgeSelectedCues(int frames) override;
    bool handleTimelineDeleteKeyEvent(QKeyEvent* event) override;
    bool handleKeyDownEvent(QKeyEvent* event) override;
    QMenu* menuForEvent(QMouseEvent* event) override;
    void menuAction(int tag) override;
    void timelineAction(int tag, QObject*) override { menuAction(tag); }

    // ---- The row's own operations ----
    // Changes the timeline selection as a click with those modifiers does.
    void timelineSelectScene(TCVal time, uint32_t flags);
    // Selects the next (or previous) scene in time; false when there is none.
    bool nextTimelineScene(bool forward);
    // Scrolls the timeline so that the time and that many seconds after it show.
    void revealInTimeline(TCVal time, double seconds) {
        if (services_.revealInTimeline) services_.revealInTimeline(time, seconds);
    }
    // The timeline takes the keyboard focus (its delete and command keys
    // then act on the timeline selection).
    void focusTimeline() {
        if (services_.focusTimeline) services_.focusTimeline();
    }
    // Places dropped scenes (drag kinds 10 and 11) at a time.
    void dropInTimeline(const platform::PlDictionary& drag, TCVal time);
    // The drag dictionary for the scene at a time (nil: nothing to drag):
    // the selected group when the scene is one of several selected, else
    // the scene alone.
    platform::PlDictionary dragDictionary(TCVal time);
    // The picture a drag of the scene at that time shows.
    QImage dragImage(TCVal time, double viewWidth, double* pointerOffset);
    // Resolves a time that another scene holds (the operator chooses);
    // answers the time to use or the invalid marker.
    TCVal queryTimecode(TCVal time, DScene* target);
    // The scene context-menu commands act on: the right-clicked scene, else
    // the table's selected scene when the table has focus, else the scene at
    // the timeline's selected time, else the table's selected scene.
    DScene* targetScene(DScene* rightClicked, bool tableHasFocus);
    // Smooth horizontal scrolling: the offset to draw at for a goal offset.
    double animateTranslateVal(double goal, bool snap);
    // The scale the row was last drawn at (what its hit tests read).
    void setScale(TCVal left, double pixPerSecond);
    // The nearest scene's record for a point; `containing`: the scene whose
    // span holds the pointer's time instead.
    RulerDelta nearestScene(QPointF point, bool containing);
    const std::vector<LabelInfo>& labels() const { return labels_; }
    // How many tiles of the row's picture have been painted so far: a draw
    // that changes nothing paints none.
    int tilesPainted() const { return tilesPainted_; }
    // Whether rows keep their picture between draws (on unless a test
    // compares with a row that paints every time).
    static void setCachesPicture(bool on);
    // The scene window's context menu for a scene of the row and its
    // commands by tag; the window installs them when it is made.
    static void installWindowHooks(const void* owner, std::function<QMenu*(DScene*)> menu,
                                   std::function<void(int)> action);
    // Takes the hooks back, when that owner's are the ones installed.
    static void removeWindowHooks(const void* owner);

private:
    double timeAt(double x) const { return left_.tcDouble + (pixPerSecond_ > 0 ? x / pixPerSecond_ : 0); }
    double xAt(double seconds) const { return (seconds - left_.tcDouble) * pixPerSecond_; }
    RulerDelta Delta(QPointF point, TCVal time) const;
    const DSceneMap* Map() const;
    double NextStart(const DSceneMap& map, int index) const;
    void RebuildLabels(const DSceneMap& map);
    // Places every bezel and label, as the hit tests and the picture read them.
    void LayOut(const DSceneMap& map);
    void LayOutBezel(const DSceneMapEntry& entry);
    LabelPlace PlaceLabel(const DSceneMap& map, int index, bool selection);
    void PaintBezel(QPainter& painter, const DSceneMapEntry& entry) const;
    void PaintLabel(QPainter& painter, const DSceneMapEntry& entry, const LabelPlace& place, bool selection,
                    double from, double to) const;
    // The bezels and labels that reach into the pixels from..to.
    void PaintScenes(QPainter& painter, const DSceneMap& map, double from, double to) const;
    void PaintTiles(QPainter& painter, const DSceneMap& map, double dpr);
    static std::uint64_t Fingerprint(const DSceneMap& map);
    void StatusText(const QString& text, QColor colour);
    void EditSceneWithUndo(DScene* scene, const std::function<void()>& change);

    DScenesViewController& editor_;
    DScenesTimelineRowServices services_;
    TCVal left_{0, 0};
    double pixPerSecond_ = 0;
    double minBezDur_ = 0;
    double onePixelDur_ = 0;
    double timelineHeight_ = 0;
    double overlap_ = -1;
    double top_ = 0;
    double visibleLeft_ = -1e18;
    double visibleRight_ = 1e18;
    std::vector<LabelInfo> labels_;
    double cachedPixPerSecond_ = -1;
    std::uint64_t fingerprint_ = 0;
    // The picture of the row in tiles, by tile number from midnight.
    std::map<std::int64_t, QImage> tiles_;
    double tileDpr_ = 1;
    int tilesPainted_ = 0;
    // The last bezel placed while the row is laid out.
    double prevDestLeft_ = -1e9;
    int prevMapIndex_ = -1;
    // Scroll animation.
    bool animating_ = false;
    double currTranslate_ = 0;
    double goalTranslate_ = 0;
    double deltaTranslate_ = 0;
    int animateFrames_ = 0;
    // The dragged scenes, drawn translucent.
    DSceneID draggingDrawState_ = kNoSceneID;
    std::set<DSceneID> translucent_;
};
