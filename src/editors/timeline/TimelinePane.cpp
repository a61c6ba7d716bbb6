#include "editors/timeline/TimelinePane.h"

#include "app/PxOController.h"
#include "editors/keyframes/FixtureTimeline.h"
#include "editors/timeline/RulerProgram.h"
#include "editors/timeline/RulerView.h"
#include "editors/timeline/SequenceTableView.h"
#include "editors/timeline/TimeSlider.h"
#include "fixtures/FixtureCell.h"
#include "scenes/window/DScenesTimelineRow.h"
#include "ui/util/ViewUtil.h"
#include "views/fixtures/FixtureView.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>
#include <QTimer>

#include <algorithm>
#include <iterator>

namespace {

QToolButton* HistoryButton(const QString& text, const QString& name, const QString& tip, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setObjectName(name);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

// The ruler as the timeline container reads it.
class FixtureViewRulerAdapter final : public FixtureViewRuler {
public:
    explicit FixtureViewRulerAdapter(RulerView& ruler) : ruler_(ruler) {}
    TCVal pixToTime(float x) const override { return ruler_.pixToTime(x); }
    float timeToPix(TCVal time) const override { return ruler_.timeToPix(time); }
    double pixPerSecond() const override { return ruler_.pixPerSecond(); }
    TCVal left() const override { return ruler_.left(); }
    TCVal playHeadTime() const override { return ruler_.playHeadTime(); }
    void revealInTimeline(TCVal time, double trunc) override { ruler_.revealInTimeline(time, trunc); }
    void scrollWheel(double delta, bool option) override { ruler_.scrollWheelDelta(delta, option); }
    // The pane lays the ruler out; the container never moves it.
    QRect rulerFrame() const override { return {}; }

private:
    RulerView& ruler_;
};

namespace {

struct RulerCommand {
    const char* title;
    const char* keys;
};
constexpr RulerCommand kRulerCommands[] = {
    {"Zoom In", "Ctrl+="},      {"Zoom Out", "Ctrl+-"},            {"Zoom to Frames", "Ctrl+Shift+="},
    {"Fit Sequence", "Ctrl+0"}, {"Show Playhead", "Ctrl+Shift+P"}, {"Add Marker", "Ctrl+M"},
};

// The keyframe commands of the last clicked block (sequence mode; the Scene
// menu has the scene row's). A title saying "frames" or "second" sets the
// nudge's step.
struct KeyframeCommand {
    const char* title;
    int tag;
    const char* keys;
};
const KeyframeCommand kKeyframeCommands[] = {
    {"Nudge Earlier", 305, "Ctrl+Left"},
    {"Nudge Later", 306, "Ctrl+Right"},
    {"Nudge Earlier 10 frames", 305, "Ctrl+Shift+Left"},
    {"Nudge Later 10 frames", 306, "Ctrl+Shift+Right"},
    {"Nudge Earlier 1 second", 305, ""},
    {"Nudge Later 1 second", 307, ""},
    {"Go to Keyframe Time", 308, ""},
    {"Next Keyframe", FixtureView::kTagNextItem, ""},
    {"Previous Keyframe", FixtureView::kTagPreviousItem, ""},
};

} // namespace

std::vector<std::pair<std::string, std::string>> TimelinePane::commandKeys() {
    std::vector<std::pair<std::string, std::string>> keys;
    for (const RulerCommand& c : kRulerCommands) keys.emplace_back(c.title, c.keys);
    for (const KeyframeCommand& c : kKeyframeCommands)
        if (*c.keys) keys.emplace_back(c.title, c.keys);
    return keys;
}

TimelinePane::TimelinePane(PxOController& controller, SequenceListController& list, PexaTimeCodeInput* timecode,
                           QWidget* parent)
    : QWidget(parent), controller_(controller), list_(list) {
    setObjectName(QStringLiteral("timelinePane"));
    prev_ = HistoryButton(QStringLiteral("\u25C0"), QStringLiteral("toPrevView"), QStringLiteral("Previous view"), this);
    next_ = HistoryButton(QStringLiteral("\u25B6"), QStringLiteral("toNextView"), QStringLiteral("Next view"), this);
    zoomSlider_ = new QSlider(Qt::Horizontal, this);
    zoomSlider_->setObjectName(QStringLiteral("toZoomSlider"));
    zoomSlider_->setToolTip(QStringLiteral("Zoom"));
    zoomSlider_->setFocusPolicy(Qt::NoFocus);
    slider_ = new TimeSlider(this);
    slider_->setObjectName(QStringLiteral("toTimeSlider"));
    RulerView::Environment env;
    if (timecode) env = ProgramRulerEnvironment(*timecode);
    else env.isSafeToDraw = [] { return PxOController::isSafeToDraw(); };
    env.dropTimeForMouse = [this](QPointF) {
        bool snapped = false;
        const TCVal t =
            fixtureView_ ? fixtureView_->dropTimeForMouseLocationOutsideEventStream(&snapped) : kTCValInvalid;
        return std::make_pair(t, snapped);
    };
    ruler_ = new RulerView(this, {slider_, prev_, next_, zoomSlider_}, std::move(env));
    ruler_->setObjectName(QStringLiteral("toRulerView"));
    ConnectRulerToController(*ruler_, controller_, timecode);
    // The keyframe rows read the time under the pointer from this ruler.
    if (timecode) FixtureTimeline::setDefaultRuler(ruler_);

    table_ = new SequenceTableView(list_, this);
    table_->setObjectName(QStringLiteral("toSequenceTable"));
    add_ = new QPushButton(QStringLiteral("+"), this);
    add_->setObjectName(QStringLiteral("addNewSequence"));
    add_->setToolTip(QStringLiteral("Add a sequence"));
    delete_ = new QPushButton(QStringLiteral("\u2212"), this);
    delete_->setObjectName(QStringLiteral("deleteSequence"));
    delete_->setToolTip(QStringLiteral("Delete the selected sequence"));
    for (QPushButton* b : {add_, delete_}) b->setFocusPolicy(Qt::NoFocus);
    QObject::connect(add_, &QPushButton::clicked, this, [this] { list_.addNewSequence(); });
    QObject::connect(delete_, &QPushButton::clicked, this, [this] { list_.deleteSequence(); });

    rows_ = new QScrollArea(this);
    rows_->setObjectName(QStringLiteral("timelineRows"));
    rows_->setFrameShape(QFrame::NoFrame);
    rows_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rows_->setWidgetResizable(false);
    rows_->setMouseTracking(true);
    fixtureView_ = new FixtureView;
    rulerAdapter_ = std::make_unique<FixtureViewRulerAdapter>(*ruler_);
    FixtureViewHost host;
    host.isInSceneMode = [this] { return controller_.isInSceneMode.load(); };
    host.isSafeToDraw = [] { return PxOController::isSafeToDraw(); };
    host.goToTime = [this](TCVal time) { controller_.goToTime(time, kPlayThreadGoToTime); };
    host.showStatusText = [this](const QString& text, QColor) {
        controller_.showStatusText(platform::PlString(text.toStdString()));
    };
    host.boolDefault = [](const char* key) { return platform::PlUserDefaults::standardUserDefaults()->boolForKey(key); };
    fixtureView_->setHost(std::move(host));
    fixtureView_->setRuler(rulerAdapter_.get());
    rows_->setWidget(fixtureView_);
    rows_->installEventFilter(ruler_->trackingAreaFilter());
    rows_->viewport()->installEventFilter(ruler_->trackingAreaFilter());
    fixtureView_->installEventFilter(ruler_->trackingAreaFilter());
    fixtureView_->updateTimeLineMarginWidth();
    fixtureView_->setTimelineHidden(false);

    const auto& commands = kRulerCommands;
    for (int i = 0; i < static_cast<int>(std::size(commands)); ++i) {
        auto* action = new QAction(QString::fromUtf8(commands[i].title), this);
        action->setShortcut(QKeySequence(QString::fromUtf8(commands[i].keys), QKeySequence::PortableText));
        QObject::connect(action, &QAction::triggered, this, [this, i] {
            switch (i) {
            case 0: ruler_->zoomIn(); break;
            case 1: ruler_->zoomOut(); break;
            case 2: ruler_->zoomInToFrames(); break;
            case 3: ruler_->resetZoom(); break;
            case 4: ruler_->showPlayhead(); break;
            default: ruler_->addMarker(); break;
            }
        });
        actions_.push_back(action);
    }
    const auto& keyframeCommands = kKeyframeCommands;
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    actions_.push_back(separator);
    keyframeActions_.push_back(separator);
    for (const auto& command : keyframeCommands) {
        auto* action = new QAction(QString::fromUtf8(command.title), this);
        if (*command.keys) action->setShortcut(QKeySequence(QString::fromUtf8(command.keys), QKeySequence::PortableText));
        const int tag = command.tag;
        QObject::connect(action, &QAction::triggered, this, [this, tag, action] { keyframeCommand(tag, action); });
        actions_.push_back(action);
        keyframeActions_.push_back(action);
    }
    sequenceMenu_ = new QMenu(QStringLiteral("Sequence"), this);
    QObject::connect(sequenceMenu_->addAction(QStringLiteral("Add Sequence")), &QAction::triggered, this,
                     [this] { list_.addNewSequence(); });
    sequenceMenu_->addSeparator();
    for (QAction*& item : sequenceItems_) {
        item = sequenceMenu_->addAction(QString());
        QObject::connect(item, &QAction::triggered, this, [this, item] { list_.menuAction(item->data().toInt()); });
    }
    list_.setMenusChangedHandler([this] { retitleSequenceMenu(); });
    list_.setSequenceNameInMenus(list_.nameOfSelectedSequence());
    followSceneMode();
    layoutChildren();
}

TimelinePane::~TimelinePane() {
    list_.setMenusChangedHandler({});
    if (fixtureView_) fixtureView_->setSceneRow(nullptr);
    if (FixtureTimeline::defaultRuler() == ruler_) FixtureTimeline::setDefaultRuler(nullptr);
}

void TimelinePane::retitleSequenceMenu() {
    const SequenceMenuState& state = list_.menuState();
    sequenceMenu_->menuAction()->setVisible(state.visible);
    for (QAction* action : sequenceMenu_->actions()) action->setEnabled(state.submenuEnabled);
    for (int i = 0; i < 3; ++i) {
        sequenceItems_[i]->setText(QString::fromStdString(state.items[i].title));
        sequenceItems_[i]->setData(state.items[i].tag);
        sequenceItems_[i]->setEnabled(state.items[i].enabled && state.submenuEnabled);
    }
}

void TimelinePane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

void TimelinePane::layoutChildren() {
    const int margin = sceneMode_ ? kSceneMargin : kSequenceMargin;
    const int w = width(), h = height();
    const int rowsTop = kHeaderHeight + kRulerHeight + kSliderHeight;
    // In sequence mode the list takes the margin's upper part, the rows'
    // labels the rest; in scene mode (no list) the rows start under the
    // slider. The list's place does not follow the mode.
    const int listHeight = std::max(rowsTop, std::min(h / 3, 160));
    table_->setGeometry(0, 0, margin, listHeight);
    add_->setGeometry(2, listHeight + 1, 28, kListButtonsHeight - 2);
    delete_->setGeometry(32, listHeight + 1, 28, kListButtonsHeight - 2);
    const int containerTop = sceneMode_ ? rowsTop : listHeight + kListButtonsHeight;
    const int axisWidth = std::max(1, w - margin);
    prev_->setGeometry(margin, 0, 20, kHeaderHeight);
    next_->setGeometry(margin + 20, 0, 20, kHeaderHeight);
    zoomSlider_->setGeometry(margin + 46, 1, std::min(180, std::max(40, axisWidth - 50)), kHeaderHeight - 2);
    slider_->setGeometry(margin, kHeaderHeight + kRulerHeight, axisWidth, kSliderHeight);
    // The ruler keeps its left edge's time and brings the slider along.
    ruler_->updateRulerAndSliderFrame(QRect(margin, kHeaderHeight, axisWidth, kRulerHeight));
    rows_->setGeometry(0, containerTop, w, std::max(0, h - containerTop));
    if (fixtureView_) fixtureView_->resize(std::max(margin + 1, rows_->viewport()->width()), fixtureView_->height());
}

void TimelinePane::keyframeCommand(int tag, QAction* item) {
    if (!fixtureView_ || sceneMode_) return;
    if (tag == FixtureView::kTagNextItem || tag == FixtureView::kTagPreviousItem) {
        fixtureView_->mainMenuAction(tag);
        return;
    }
    if (TimelineRowProtocol* row = fixtureView_->selectedCueFixture()) row->timelineAction(tag, item);
}

void TimelinePane::followSceneMode() {
    sceneMode_ = controller_.isInSceneMode.load();
    for (QAction* action : keyframeActions_) action->setVisible(!sceneMode_);
    table_->setVisible(!sceneMode_);
    add_->setVisible(!sceneMode_);
    delete_->setVisible(!sceneMode_);
    layoutChildren();
    if (fixtureView_) fixtureView_->updateTimeLineMarginWidth();
}

void TimelinePane::setMinTime(double minSeconds, double maxSeconds) { ruler_->setMinTime(minSeconds, maxSeconds); }

void TimelinePane::setMaxView(bool save) { ruler_->setMaxView(save); }

void TimelinePane::updatePlayheadTime(TCVal time) {
    if (controller_.isInSceneMode.load() != sceneMode_) followSceneMode();
    ruler_->updatePlayheadTime(time);
    refreshFixtureView();
}

void TimelinePane::refreshFixtureView() {
    const auto& fixtures = controller_.fixtureCells();
    const bool scene = controller_.isInSceneMode.load();
    // The scene editor's row holds the timeline in scene mode.
    if (!sceneRow_) {
        if (DScenesViewController* editor = DScenesViewController::instance()) {
            DScenesTimelineRowServices services;
            services.revealInTimeline = [this](TCVal time, double trunc) { ruler_->revealInTimeline(time, trunc); };
            services.toTimeArea = [](QPointF p) { return QPointF(p.x() - gTimeLineMarginWidth, p.y()); };
            services.showStatusText = [this](const QString& text, QColor) {
                controller_.showStatusText(platform::PlString(text.toStdString()));
            };
            services.focusTimeline = [this] { fixtureView_->focusRow(sceneRow_.get()); };
            sceneRow_ = std::make_unique<DScenesTimelineRow>(*editor, std::move(services));
            fixtureView_->setSceneRow(sceneRow_.get());
            fixtureView_->setSceneDropHandler([row = sceneRow_.get()](const platform::PlDictionary& drag, TCVal time) {
                row->dropInTimeline(drag, time);
            });
        }
    }
    if (fixtures.data() != shownFixtures_ || fixtures.size() != shownFixtureCount_ || scene != shownSceneMode_) {
        shownFixtures_ = fixtures.data();
        shownFixtureCount_ = fixtures.size();
        shownSceneMode_ = scene;
        std::vector<TimelineRowProtocol*> rows;
        for (const platform::PlRef<FixtureCell>& f : fixtures)
            if (auto* row = dynamic_cast<TimelineRowProtocol*>(f->timeline())) rows.push_back(row);
        fixtureView_->updateTimeLineMarginWidth();
        fixtureView_->setFixtureList(rows, scene);
    }
    fixtureView_->updateDisplay();
    // The rows span the scroll area's viewport, whose width settles only once
    // the pane is shown (a layout before that reads a stale width).
    const int margin = sceneMode_ ? kSceneMargin : kSequenceMargin;
    const int wanted = std::max(margin + 1, rows_->viewport()->width());
    if (fixtureView_->width() != wanted) fixtureView_->resize(wanted, fixtureView_->height());
    // The rows' label column follows the visible part of the timeline; its
    // editor rows refresh their values on the ticks the panels refresh
    // theirs (an applied edit restarts the count, so its result shows at
    // once).
    fixtureView_->setRowsRefreshDue(controller_.sUpdateCount % 8 == 0);
    fixtureView_->updatePseudoViews();
    logRowsPlace();
}

void TimelinePane::notifyInitDone() {
    ruler_->notifyInitDone();
    RunWhenOnScreen(*fixtureView_, this, [this] {
        rowsPlaceWanted_ = true;
        logRowsPlace();
    });
}

void TimelinePane::logRowsPlace() {
    if (!rowsPlaceWanted_) return;
    const std::uint64_t geometry = ScreenGeometryGeneration();
    if (!rowsCorners_ || rowsCorners_->geometry != geometry) {
        RowsCorners corners;
        corners.geometry = geometry;
        corners.onScreen = IsOnScreen(*fixtureView_);
        if (corners.onScreen) {
            corners.rows = fixtureView_->mapToGlobal(QPoint(0, 0));
            corners.axis = ruler_->mapToGlobal(QPoint(0, 0));
        }
        rowsCorners_ = corners;
    }
    if (!rowsCorners_->onScreen) return;
    const RowsPlace place{rowsCorners_->rows, rowsCorners_->axis, rows_->viewport()->height(), ruler_->left().tcDouble,
                          ruler_->pixPerSecond()};
    if (place == loggedRowsPlace_) return;
    loggedRowsPlace_ = place;
    platform::PlLog(platform::PlLogLevel::Debug,
                    platform::PlFormat("timeline rows on screen at %d,%d, time axis at %d, left %.6f s, %.6f px/s, "
                                       "%d px shown",
                                       place.rows.x(), place.rows.y(), place.axis.x(), place.left, place.pixPerSecond,
                                       place.shownHeight));
}

void TimelinePane::playheadScrubbed(TCVal time) { ruler_->playheadScrubbed(time); }

double TimelinePane::pixPerSecond() const { return ruler_->pixPerSecond(); }

QWidget& TimelinePane::rowsArea() { return *rows_; }
