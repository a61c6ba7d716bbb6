#include "editors/timeline/TimelinePane.h"

#include "app/PxOController.h"
#include "editors/keyframes/FixtureTimeline.h"
#include "editors/timeline/RulerProgram.h"
#include "editors/timeline/RulerView.h"
#include "editors/timeline/SequenceTableView.h"
#include "editors/timeline/TimeSlider.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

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

    rows_ = new QWidget(this);
    rows_->setObjectName(QStringLiteral("timelineRows"));
    rows_->setMouseTracking(true);
    rows_->installEventFilter(ruler_->trackingAreaFilter());

    static const struct {
        const char* title;
        const char* keys;
    } commands[] = {
        {"Zoom In", "Ctrl+="},        {"Zoom Out", "Ctrl+-"},           {"Zoom to Frames", "Ctrl+Shift+="},
        {"Fit Sequence", "Ctrl+0"},   {"Show Playhead", "Ctrl+Shift+P"}, {"Add Marker", "Ctrl+M"},
    };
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
    const int listHeight = std::max(0, h - kListButtonsHeight);
    table_->setGeometry(0, 0, margin, listHeight);
    add_->setGeometry(2, listHeight + 1, 28, kListButtonsHeight - 2);
    delete_->setGeometry(32, listHeight + 1, 28, kListButtonsHeight - 2);
    const int axisWidth = std::max(1, w - margin);
    prev_->setGeometry(margin, 0, 20, kHeaderHeight);
    next_->setGeometry(margin + 20, 0, 20, kHeaderHeight);
    zoomSlider_->setGeometry(margin + 46, 1, std::min(180, std::max(40, axisWidth - 50)), kHeaderHeight - 2);
    slider_->setGeometry(margin, kHeaderHeight + kRulerHeight, axisWidth, kSliderHeight);
    // The ruler keeps its left edge's time and brings the slider along.
    ruler_->updateRulerAndSliderFrame(QRect(margin, kHeaderHeight, axisWidth, kRulerHeight));
    const int rowsTop = kHeaderHeight + kRulerHeight + kSliderHeight;
    rows_->setGeometry(margin, rowsTop, axisWidth, std::max(0, h - rowsTop));
}

void TimelinePane::followSceneMode() {
    sceneMode_ = controller_.isInSceneMode.load();
    table_->setVisible(!sceneMode_);
    add_->setVisible(!sceneMode_);
    delete_->setVisible(!sceneMode_);
    layoutChildren();
}

void TimelinePane::setMinTime(double minSeconds, double maxSeconds) { ruler_->setMinTime(minSeconds, maxSeconds); }

void TimelinePane::setMaxView(bool save) { ruler_->setMaxView(save); }

void TimelinePane::updatePlayheadTime(TCVal time) {
    if (controller_.isInSceneMode.load() != sceneMode_) followSceneMode();
    ruler_->updatePlayheadTime(time);
}

void TimelinePane::notifyInitDone() { ruler_->notifyInitDone(); }

void TimelinePane::playheadScrubbed(TCVal time) { ruler_->playheadScrubbed(time); }

double TimelinePane::pixPerSecond() const { return ruler_->pixPerSecond(); }
