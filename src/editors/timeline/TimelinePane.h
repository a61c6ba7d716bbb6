#pragma once

// The main window's timeline pane in sequence mode: the sequence list in the
// label margin on the left; on the right the zoom history buttons and the
// zoom slider over the ruler, the time slider under it and the rows below.
// The pane is the main controller's ruler: it hands the ruler the range and
// the playhead, and hides the sequence list while the show is in scene mode.

#include "app/PxOServices.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class PexaTimeCodeInput;
class PxOController;
class QAction;
class QMenu;
class QPushButton;
class QSlider;
class QToolButton;
class RulerView;
class SequenceListController;
class SequenceTableView;
class TimeSlider;
class FixtureView;
class QScrollArea;

class TimelinePane final : public QWidget, public RulerViewService {
public:
    // The label margin's width in sequence and in scene mode.
    static constexpr int kSequenceMargin = 350;
    static constexpr int kSceneMargin = 132;
    static constexpr int kHeaderHeight = 20;
    static constexpr int kRulerHeight = 26;
    static constexpr int kSliderHeight = 10;
    static constexpr int kListButtonsHeight = 22;

    // `timecode` may be null (the ruler then never follows and a scrub's end
    // goes nowhere).
    TimelinePane(PxOController& controller, SequenceListController& list, PexaTimeCodeInput* timecode,
                 QWidget* parent = nullptr);
    ~TimelinePane() override;

    RulerView& ruler() { return *ruler_; }
    TimeSlider& timeSlider() { return *slider_; }
    SequenceTableView& sequenceTable() { return *table_; }
    QSlider& zoomSlider() { return *zoomSlider_; }
    QToolButton& prevViewButton() { return *prev_; }
    QToolButton& nextViewButton() { return *next_; }
    QPushButton& addSequenceButton() { return *add_; }
    QPushButton& deleteSequenceButton() { return *delete_; }
    // The rows' area under the time slider: the timeline container with the
    // rows' labels in its margin and their keyframes to the right.
    QWidget& rowsArea();
    FixtureView& fixtureView() { return *fixtureView_; }
    // The timeline's menu commands with their key equivalents: zoom in and
    // out, zoom to frames, fit the sequence, show the playhead, add a marker;
    // in sequence mode the keyframe commands of the last clicked block.
    const std::vector<QAction*>& menuActions() const { return actions_; }
    // The titles and keys of those commands (the ones with a key), for the
    // program's table of keys.
    static std::vector<std::pair<std::string, std::string>> commandKeys();
    // The sequence menu: adding a sequence, then the list's three commands
    // for the selected sequence (loading it at start-up, deleting it, adding
    // a child of it), titled for it; also the table's context menu.
    QMenu& sequenceMenu() { return *sequenceMenu_; }

    // RulerViewService
    void setMinTime(double minSeconds, double maxSeconds) override;
    void setMaxView(bool save) override;
    void updatePlayheadTime(TCVal time) override;
    void notifyInitDone() override;
    void playheadScrubbed(TCVal time) override;
    double pixPerSecond() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutChildren();
    void followSceneMode();
    // Logs where the rows and the time axis lie once the show is in, and
    // again whenever that changes (a mode switch moves the rows, a resize,
    // a scroll or zoom of the axis): a script that drives the rows by
    // pointer reads the latest line.
    void logRowsPlace();
    // A keyframe command of the Timeline menu, for the last clicked block.
    void keyframeCommand(int tag, QAction* item);
    void retitleSequenceMenu();
    // The container follows the controller's fixtures and mode.
    void refreshFixtureView();

    PxOController& controller_;
    SequenceListController& list_;
    QToolButton* prev_ = nullptr;
    QToolButton* next_ = nullptr;
    QSlider* zoomSlider_ = nullptr;
    TimeSlider* slider_ = nullptr;
    RulerView* ruler_ = nullptr;
    SequenceTableView* table_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* delete_ = nullptr;
    QScrollArea* rows_ = nullptr;
    FixtureView* fixtureView_ = nullptr;
    std::unique_ptr<class FixtureViewRulerAdapter> rulerAdapter_;
    std::unique_ptr<class DScenesTimelineRow> sceneRow_;
    const void* shownFixtures_ = nullptr;
    std::size_t shownFixtureCount_ = 0;
    bool shownSceneMode_ = false;
    bool rowsPlaceWanted_ = false;
    struct RowsPlace {
        QPoint rows, axis;
        int shownHeight = 0;
        double left = 0, pixPerSecond = 0;
        bool operator==(const RowsPlace&) const = default;
    } loggedRowsPlace_;
    // The rows' and the axis's corners on the screen, read again only once
    // something may have moved there.
    struct RowsCorners {
        std::uint64_t geometry = 0;
        bool onScreen = false;
        QPoint rows, axis;
    };
    std::optional<RowsCorners> rowsCorners_;
    std::vector<QAction*> actions_;
    std::vector<QAction*> keyframeActions_;
    QMenu* sequenceMenu_ = nullptr;
    QAction* sequenceItems_[3] = {};
    bool sceneMode_ = false;
};
