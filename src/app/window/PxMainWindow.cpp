#include "app/window/PxMainWindow.h"
#include "ui/text/VNumericTextField.h"
#include <QCursor>
#include <QApplication>

#include "app/AppVersion.h"
#include "app/PxOController.h"
#include "app/document/PxDocument.h"
#include "app/playback/PxUndoManager.h"
#include "app/window/PrefController.h"
#include "app/window/PxAboutBox.h"
#include "app/window/PxEditCommands.h"
#include "foundation/OvLog.h"
#include "platform/foundation/PlDistributedNotificationCenter.h"
#include "platform/foundation/PlNotificationCenter.h"
#include "platform/runloop/MainThread.h"
#include "platform/undo/UndoManager.h"
#include "fixtures/TCVal.h"
#include "foundation/VTaskManager.h"
#include "platform/appkit/PlAlert.h"
#include "platform/appkit/PlFileChooser.h"
#include "platform/foundation/PlLog.h"
#include "runtime/SbPGlue.h"
#include "ui/windows/DkThemePexaWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QUrl>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QGuiApplication>
#include <QScreen>
#include <QPainter>
#include <QProgressBar>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTimer>
#include <QWindow>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <optional>
#include <cstdio>

namespace {

// The help item's page: the keys and where things are.
constexpr const char* kHelpText =
    "Helmar\n"
    "\n"
    "The main window\n"
    "  Upper left   the selected fixture's controls\n"
    "  Upper right  the server browser (in scene mode the scene list under it)\n"
    "  Sequences    the Sequence menu of the menu bar (sequence mode): pick, add and alias them\n"
    "  Lower half   the timeline (Window > Hide Timeline hides it)\n"
    "  Bottom       the timecode box and the status line\n"
    "\n"
    "Keys\n"
    "  Ctrl+S        save the show            Shift+Ctrl+S  save it under another name\n"
    "  Ctrl+O        open a show              Ctrl+N        new show (relaunch)\n"
    "  Ctrl+B        blind: the network output stays as it is while you edit\n"
    "  Ctrl+,        preferences              Ctrl+L        media library\n"
    "  Ctrl+Shift+A  add a server             Ctrl+Shift+T  hide or show the timeline\n"
    "  Space         play / pause (wherever no text is typed)\n"
    "  Alt+Right     one frame on             Alt+Left      one frame back\n"
    "  Alt+Down/Up   ten frames on/back       Alt+PageDown/PageUp  one second on/back\n"
    "  The timecode box: type digits field by field (\":\" or an arrow moves on),\n"
    "  Return goes to the time typed (hh:mm:ss:ff)\n"
    "\n"
    "Without a window (no display) the program runs headless: SIGUSR2 is play and pause,\n"
    "SIGTERM saves the state and quits.\n";

constexpr const char* kFanEditingHelpText =
    "Fan editing\n"
    "\n"
    "Hold F while you drag a value field, or turn the wheel over it with Shift or Ctrl held, and\n"
    "the change fans out across the selected layers: the first keeps its value, the last takes\n"
    "the whole change, and those between take their share in order, so the values spread evenly\n"
    "from the first layer to the last. Select three layers or more: with one or two there is\n"
    "nothing between them to spread.\n"
    "\n"
    "Hold V instead to change every selected value by the same amount (relative editing), which\n"
    "keeps the offsets between them.\n"
    "\n"
    "Let go of the key and editing is plain again.\n";

// The text as the label shows it, the link's words as a pale blue,
// underlined anchor; everything else escaped, never read as markup.
QString LinkedHtml(const QString& text, const PxStatusLine::Link& link) {
    const qsizetype at = text.indexOf(link.words);
    if (at < 0) return text.toHtmlEscaped();
    return text.left(at).toHtmlEscaped() + QStringLiteral("<a href=\"") + link.address.toHtmlEscaped() +
           QStringLiteral("\" style=\"color:#a8cfff; text-decoration:underline;\">") + link.words.toHtmlEscaped() +
           QStringLiteral("</a>") + text.mid(at + link.words.size()).toHtmlEscaped();
}

QWidget* Pane(const char* name, QWidget* parent) {
    auto* pane = new QWidget(parent);
    pane->setObjectName(QString::fromLatin1(name));
    pane->setAutoFillBackground(true);
    return pane;
}

} // namespace

namespace {

// A divider the operator can see and grab: a dark band with a lighter grip
// in its middle, drawn here rather than by a style sheet (a style sheet on an
// ancestor makes every widget below it drop the palette it set itself, so the
// panels' fields and labels would lose their theme colours). A divider that
// cannot move (a handle width of 1) draws nothing.
class PxSplitHandle final : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent*) override {
        if (splitter()->handleWidth() <= 1) return;
        QPainter painter(this);
        painter.fillRect(rect(), QColor(20, 20, 22));
        const bool across = orientation() == Qt::Vertical;
        const QPoint mid = rect().center();
        painter.setPen(QColor(120, 120, 126));
        for (int i = -1; i <= 1; ++i) {
            const QPoint at = across ? QPoint(mid.x() + i * 6, mid.y()) : QPoint(mid.x(), mid.y() + i * 6);
            painter.drawLine(across ? at - QPoint(2, 0) : at - QPoint(0, 2), across ? at + QPoint(2, 0) : at + QPoint(0, 2));
        }
    }
};

class PxSplitter final : public QSplitter {
public:
    using QSplitter::QSplitter;
    // Runs after the split has laid its panes out for a new size.
    std::function<void()> afterResize;

protected:
    QSplitterHandle* createHandle() override { return new PxSplitHandle(orientation(), this); }
    void resizeEvent(QResizeEvent* event) override {
        QSplitter::resizeEvent(event);
        if (afterResize) afterResize();
    }
};

} // namespace

QSplitter* PxSplitView::make(Qt::Orientation orientation, QWidget* parent) {
    auto* split = new PxSplitter(orientation, parent);
    split->setHandleWidth(1);
    split->setChildrenCollapsible(false);
    return split;
}

class PxMainWindow::PointerWatch final : public QObject {
public:
    explicit PointerWatch(std::function<void()> beforeShortcut) : beforeShortcut_(std::move(beforeShortcut)) {
        qApp->installEventFilter(this);
    }
    ~PointerWatch() override {
        if (qApp) qApp->removeEventFilter(this);
    }
    // The pointer's global place; nullopt while it is outside the program's
    // windows.
    std::optional<QPoint> where() {
        if (!known_) {
            // Until the first pointer event, the display says.
            known_ = true;
            at_ = QCursor::pos();
            inside_ = true;
        }
        return inside_ ? std::optional<QPoint>(at_) : std::nullopt;
    }
    // Moves on every event after which another widget may be under the
    // pointer: the pointer's own, and a widget shown, hidden, moved, resized
    // or restacked. While it stands, the widget found last is still there.
    std::uint64_t placeChanges() const { return placeChanges_; }
    // Whether a click or a key came since the last call: what it did (a
    // selection made, a text marked) may enable other menu items.
    bool takeInputSeen() { return std::exchange(inputSeen_, false); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The windows' own pointer events, before any widget takes them:
        // they come whether or not a widget tracks the mouse.
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            inputSeen_ = true;
            [[fallthrough]];
        case QEvent::MouseMove:
        case QEvent::Enter:
        case QEvent::Wheel:
            if (watched->isWindowType()) {
                at_ = static_cast<QSinglePointEvent*>(event)->globalPosition().toPoint();
                known_ = inside_ = true;
            }
            break;
        case QEvent::Leave:
            if (watched->isWindowType()) inside_ = false;
            break;
        case QEvent::ShortcutOverride:
            // A key is about to be matched against the menus' keys: the
            // items that follow the keyboard's target are brought up to
            // date first, as they are not on every tick.
            if (beforeShortcut_) beforeShortcut_();
            inputSeen_ = true;
            break;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonDblClick:
            inputSeen_ = true;
            break;
        default:
            break;
        }
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::Wheel:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ZOrderChange:
        case QEvent::ParentChange:
            ++placeChanges_;
            break;
        default:
            break;
        }
        return false;
    }

private:
    std::function<void()> beforeShortcut_;
    std::uint64_t placeChanges_ = 0;
    bool inputSeen_ = false;
    bool known_ = false;
    bool inside_ = false;
    QPoint at_;
};

PxMainWindow::PxMainWindow(PxOController& controller)
    : c_(controller), pointer_(std::make_unique<PointerWatch>([this] { updateMenus(); })) {
    setObjectName(QStringLiteral("PxMainWindow"));
    QPalette dark = palette();
    dark.setColor(QPalette::Window, QColor(38, 38, 40));
    dark.setColor(QPalette::WindowText, PxStatusLine::defaultColor());
    dark.setColor(QPalette::Base, QColor(24, 24, 26));
    dark.setColor(QPalette::Text, PxStatusLine::defaultColor());
    setPalette(dark);
    setAutoFillBackground(true);

    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    mainSplit_ = PxSplitView::make(Qt::Vertical, content);
    mainSplit_->setObjectName(QStringLiteral("toMainSplitView"));
    topSplit_ = PxSplitView::make(Qt::Horizontal, mainSplit_);
    topSplit_->setObjectName(QStringLiteral("toTopHalfSplitView"));
    fixturePane_ = Pane("fixtureControllerSuperView", topSplit_);
    browserPane_ = Pane("serverBrowser", topSplit_);
    // The fixture panel's divider never moves.
    fixturePane_->setFixedWidth(fixturePanelWidth());
    QPalette panel = dark;
    panel.setColor(QPalette::Window, QColor(48, 48, 52));
    fixturePane_->setPalette(panel);
    browserPane_->setPalette(panel);
    topSplit_->addWidget(fixturePane_);
    topSplit_->addWidget(browserPane_);
    timelinePane_ = Pane("toTimelineView", mainSplit_);
    // The timeline keeps at least 96 (its ruler and part of a row); the upper
    // half keeps 60.
    timelinePane_->setMinimumHeight(96);
    topSplit_->setMinimumHeight(60);
    QPalette timeline = dark;
    timeline.setColor(QPalette::Window, QColor(30, 30, 34));
    timelinePane_->setPalette(timeline);
    mainSplit_->addWidget(topSplit_);
    mainSplit_->addWidget(timelinePane_);
    // A growing window gives its height to the keyframe rows (in scene mode
    // the timeline keeps its one row and the split hands the rest back up).
    mainSplit_->setStretchFactor(0, 0);
    mainSplit_->setStretchFactor(1, 1);
    mainSplit_->setHandleWidth(6);
    mainSplit_->setSizes({540, 180});
    if (auto* split = dynamic_cast<PxSplitter*>(mainSplit_)) split->afterResize = [this] { mainSplitResized(); };
    topSplit_->setSizes({fixturePanelWidth(), 760});
    column->addWidget(mainSplit_, 1);

    auto* infoBar = new QWidget(content);
    infoBar->setObjectName(QStringLiteral("infoBar"));
    infoBar->setFixedHeight(30);
    // The time box changes on every frame while the show plays: the bar
    // fills its own background (the window's colour), so that the window
    // and its content are not painted again under the box each time.
    infoBar->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(infoBar);
    infoRow_ = row;
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(8);
    tcEntry_ = new QLineEdit(infoBar);
    tcEntry_->setObjectName(QStringLiteral("toTCEntryBox"));
    tcEntry_->setFixedWidth(96);
    tcEntry_->setText(QString::fromUtf8(TCValToUserString(c_.currTCEntry).UTF8String()));
    connect(tcEntry_, &QLineEdit::returnPressed, this, [this] { tcEntered(); });
    tcEntry_->installEventFilter(this);
    status_ = new QLabel(infoBar);
    status_->setObjectName(QStringLiteral("toStatusText"));
    status_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Plain unless a note carries a link: a server's or a file's name is
    // never taken for markup.
    status_->setTextFormat(Qt::PlainText);
    connect(status_, &QLabel::linkActivated, this, [this](const QString& address) { openStatusLink(address); });
    progress_ = new QProgressBar(infoBar);
    progress_->setObjectName(QStringLiteral("toProgressBar"));
    progress_->setRange(0, 1000);
    progress_->setFixedWidth(120);
    progress_->setTextVisible(false);
    progress_->hide();
    row->addWidget(tcEntry_);
    row->addWidget(status_, 1);
    row->addWidget(progress_);
    column->addWidget(infoBar);
    setCentralWidget(content);

    setMinimumSize(465, 237 + 62);
    resize(QSize(1200, 760).boundedTo(screenRoom().isValid() ? screenRoom() : QSize(1200, 760)));
    QPalette menus = dark;
    menus.setColor(QPalette::ButtonText, PxStatusLine::defaultColor());
    menuBar()->setPalette(menus);
    buildMenus();
    updateMenus();
    setWindowTitleFromShow();
    updateHideTimeline();
    // The divider's position is the upper half's height: at least 60, and
    // the timeline keeps 106 below it (in scene mode exactly that).
    connect(mainSplit_, &QSplitter::splitterMoved, this, [this] {
        const QList<int> sizes = mainSplit_->sizes();
        if (sizes.size() != 2 || !timelinePane_->isVisible()) return;
        const int total = sizes[0] + sizes[1];
        const int upper = constrainSplitPosition(sizes[0], total, c_.isInSceneMode.load());
        if (upper != sizes[0]) mainSplit_->setSizes({upper, total - upper});
    });
    // Undo and redo name what they take back on the status line.
    platform::PlNotificationCenter& center = platform::PlNotificationCenter::defaultCenter();
    for (const char* name : {platform::NSUndoManagerWillUndoChangeNotification, platform::NSUndoManagerWillRedoChangeNotification}) {
        const bool isUndo = std::string_view(name) == platform::NSUndoManagerWillUndoChangeNotification;
        center.addObserver(this, name, platform::PlObject(), [this, isUndo](const platform::PlNotification& n) {
            auto* um = dynamic_cast<platform::UndoManager*>(n.object().get());
            if (!um || !c_.toDocument || um != &c_.toDocument->undoManager()) return;
            const std::string action = isUndo ? um->undoActionName() : um->redoActionName();
            if (platform::IsMainThread()) beginUndo(isUndo, action);
        });
    }
    platform::PlDistributedNotificationCenter::defaultCenter().addObserver(
        this, "RemoteContentID", platform::PlString(),
        [this](const platform::PlNotification& n) { handleRemoteContentID(n.object().stringValue()); });
}

PxMainWindow::~PxMainWindow() {
    // Focus leaves the window's widgets while the window goes.
    QObject::disconnect(focusFollower_);
    platform::PlNotificationCenter::defaultCenter().removeObserver(this);
    platform::PlDistributedNotificationCenter::defaultCenter().removeObserver(this);
}

void PxMainWindow::handleRemoteContentID(const platform::PlString& object) {
    raise();
    activateWindow();
    if (MediaPickerService* picker = c_.services().mediaPicker) picker->handleRemoteContentID(object);
}

PrefController& PxMainWindow::preferences() {
    if (!prefs_) prefs_ = std::make_unique<PrefController>(c_);
    return *prefs_;
}

std::uint64_t PxMainWindow::now() const {
    return clock_ ? clock_() : SbPGlue::GetMilliS();
}

QString PxMainWindow::titleFor(const std::string& documentPath, const std::string& sequence,
                               const std::string& aliasFor, const std::string& fpsName, const std::string& version) {
    QString title = documentPath.empty() ? QStringLiteral("Untitled")
                                         : QFileInfo(QString::fromStdString(documentPath)).completeBaseName();
    if (!sequence.empty()) {
        title += QStringLiteral(": ") + QString::fromStdString(sequence);
        if (!aliasFor.empty()) title += QStringLiteral(" (\"") + QString::fromStdString(aliasFor) + QStringLiteral("\")");
    }
    const QChar bar(0x2015);
    title += QStringLiteral("   ") + bar + QStringLiteral("   ") + QString::fromStdString(fpsName) +
             QStringLiteral("   ") + bar + QStringLiteral("   v") + QString::fromStdString(version);
    return title;
}

void PxMainWindow::setWindowTitleFromShow() {
    static const platform::PlString kNoPath;
    const platform::PlString& path = c_.toDocument ? c_.toDocument->filePath() : kNoPath;
    // The sequence's name is read under the play-thread lock, where a tick
    // would wait out a running frame: it is read only after it was set.
    const std::uint64_t sequenceChanges = c_.currentShowSeqNameChanges();
    if (titleSequenceChanges_ != sequenceChanges) {
        titleSequenceChanges_ = sequenceChanges;
        titleSequence_ = c_.currentShowSeqName().str();
    }
    const std::string& sequence = titleSequence_;
    const platform::PlString alias =
        c_.currentSequenceSettings.isNil() ? platform::PlString() : c_.currentSequenceSettings.stringForKey("AliasFor");
    const bool edited = c_.toDocument && c_.toDocument->isDocumentEdited();
    // Asked on every tick: what the title is made of is compared where it
    // stands, nothing copied or joined, and the title made again only when
    // it changed (or someone else set another).
    if (titleInputs_ && titleInputs_->path == path.str() && titleInputs_->sequence == sequence &&
        titleInputs_->alias == alias.str() && titleInputs_->fpsName == gFPS.typeName &&
        titleInputs_->edited == edited && edited == isWindowModified() && windowTitle() == titleSet_)
        return;
    titleInputs_ = TitleInputs{path.str(), sequence, alias.str(), gFPS.typeName, edited};
    QString title = titleFor(path.str(), sequence, alias.str(), gFPS.typeName, px::AppVersionString());
    // The show's name carries the window manager's mark of unsaved changes,
    // as other desktop programs show it.
    const QString name = titleFor(path.str(), "", "", "", "").section(QStringLiteral("   "), 0, 0);
    title.insert(name.size(), QStringLiteral("[*]"));
    titleSet_ = title;
    if (title == windowTitle() && edited == isWindowModified()) return;
    setWindowTitle(title);
    setWindowModified(edited);
    QString shown = title;
    shown.remove(QStringLiteral("[*]"));
    platform::PlLog(platform::PlLogLevel::Info,
                    "window title: " + shown.toStdString() + (edited ? " (unsaved changes)" : ""));
}

void PxMainWindow::setTimecodeEntryText(const platform::PlString& text) {
    if (tcEntry_->hasFocus()) return; // the operator is typing
    // The box gives way to the timecode panel's: hidden, it takes the time
    // when it is shown again, not on every frame.
    if (tcEntry_->isHidden()) {
        hiddenTCEntryText_ = text;
        hiddenTCEntryTime_.reset();
        return;
    }
    hiddenTCEntryText_ = platform::PlString();
    hiddenTCEntryTime_.reset();
    // The same text again would still lay the box out and repaint it.
    const QString shown = QString::fromUtf8(text.UTF8String());
    if (tcEntry_->text() != shown) tcEntry_->setText(shown);
}

void PxMainWindow::setTimecodeEntryTime(TCVal time) {
    // Hidden behind the timecode panel's box (a hidden box has no focus),
    // the time is not even written out on every frame.
    if (tcEntry_->isHidden()) {
        hiddenTCEntryTime_ = time;
        hiddenTCEntryText_ = platform::PlString();
        return;
    }
    if (tcEntry_->hasFocus()) return;
    setTimecodeEntryText(TCValToUserString(time));
}

void PxMainWindow::showStatusText(const platform::PlString& text) {
    line_.showStatusText(QString::fromUtf8(text.isNil() ? "" : text.UTF8String()), std::nullopt, now());
    applyStatusLine();
}

void PxMainWindow::showYellowStatusText(const platform::PlString& text) {
    showStatusText(QString::fromUtf8(text.isNil() ? "" : text.UTF8String()), PxStatusLine::warningColor());
}

void PxMainWindow::showStatusText(const QString& text, const QColor& color) {
    line_.showStatusText(text, color, now());
    applyStatusLine();
}

void PxMainWindow::showColouredStatusText(const platform::PlString& text, float red, float green, float blue) {
    showStatusText(QString::fromUtf8(text.isNil() ? "" : text.UTF8String()),
                   QColor::fromRgbF(std::clamp(red, 0.0f, 1.0f), std::clamp(green, 0.0f, 1.0f),
                                    std::clamp(blue, 0.0f, 1.0f)));
}

void PxMainWindow::showLinkedStatusText(const platform::PlString& text, bool yellow,
                                        const platform::PlString& linkWords, const platform::PlString& address) {
    const QString shown = QString::fromUtf8(text.isNil() ? "" : text.UTF8String());
    const PxStatusLine::Link link{QString::fromUtf8(linkWords.isNil() ? "" : linkWords.UTF8String()),
                                  QString::fromUtf8(address.isNil() ? "" : address.UTF8String())};
    line_.showStatusText(shown, yellow ? std::optional<QColor>(PxStatusLine::warningColor()) : std::nullopt, now(),
                         link);
    applyStatusLine();
}

bool PxMainWindow::openStatusLink(const QString& address) {
    const QUrl url(address);
    if (address == QLatin1String(kFanEditingHelpAddress)) {
        CHelpText::showHelp(QString::fromUtf8(kFanEditingHelpText), QStringLiteral("Fan Editing"));
    } else if (url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"))) {
        QDesktopServices::openUrl(url);
    } else {
        platform::PlLog(platform::PlLogLevel::Warning, "status line link not opened: " + address.toStdString());
        return false;
    }
    platform::PlLog(platform::PlLogLevel::Info, "status line link opened: " + address.toStdString());
    return true;
}

void PxMainWindow::updateInfoBar() {
    // The window manager frames and places a new window after it was shown:
    // once the frame is known, a window placed partly off the screen's free
    // area is brought back whole (once; later moves are the operator's).
    if (!framePlacementChecked_ && isVisible() && frameGeometry().height() > geometry().height()) {
        framePlacementChecked_ = true;
        if (QScreen* s = screen(); s && !s->availableGeometry().contains(frameGeometry())) fitIntoScreen();
    }
    if (PexaSplashScreen::shown() && (c_.isFinishedLaunching() & kLaunchStartupComplete)) PexaSplashScreen::closeSplash();
    if (!drawnWatched_ && !PexaSplashScreen::shown() && (c_.isFinishedLaunching() & kLaunchStartupComplete) && isVisible())
        watchFirstDrawing();
    QString progressText;
    const float progress = progressSource_ ? progressSource_(&progressText) : 0.0f;
    QColor tipColor;
    const QString tip = toolTipUnderPointer(&tipColor);
    line_.tick(now(), progress, progressText, tip, tipColor.isValid() ? std::optional<QColor>(tipColor) : std::nullopt);
    applyStatusLine();
    setWindowTitleFromShow();
    // The items follow the mode (a show loaded switches it without a mode
    // command), the keyboard's target and the toggles, each of which brings
    // them up to date as it changes; a tick looks only for a new mode and
    // for a click or key since the last one (its selection is made by the
    // time the tick runs, and OSC and MIDI ask the items whether they are
    // enabled).
    if (menusMode_ != (c_.isInSceneMode.load() ? 1 : 0) || pointer_->takeInputSeen()) updateMenus();
    for (const std::function<void()>& handler : updateHandlers_) handler();
}

bool PxMainWindow::wantsSteadyTicks() {
    // A line that just changed may be followed by more; one that flashes or
    // shows progress moves on every tick.
    const bool changed = line_.changeCount() != steadyCheckedChanges_;
    steadyCheckedChanges_ = line_.changeCount();
    return changed || line_.flashCount() > 0 || line_.progressShown();
}

void PxMainWindow::addInfoBarWidget(QWidget* widget) {
    tcEntry_->hide();
    infoRow_->insertWidget(infoRow_->indexOf(status_), widget);
}

void PxMainWindow::applyStatusLine() {
    if (line_.changeCount() == shownChanges_) return;
    shownChanges_ = line_.changeCount();
    const PxStatusLine::Link& link = line_.link();
    if (link.words.isEmpty()) {
        status_->setTextFormat(Qt::PlainText);
        status_->setTextInteractionFlags(Qt::NoTextInteraction);
        status_->setText(line_.text());
    } else {
        status_->setTextFormat(Qt::RichText);
        status_->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        status_->setText(LinkedHtml(line_.text(), link));
        // Where the words are on screen, for a script that clicks them.
        if (status_->isVisible()) {
            const QFontMetrics metrics(status_->font());
            const QString before = line_.text().left(line_.text().indexOf(link.words));
            const QPoint at = status_->mapToGlobal(
                QPoint(status_->contentsRect().left() + metrics.horizontalAdvance(before) +
                           metrics.horizontalAdvance(link.words) / 2,
                       status_->contentsRect().center().y()));
            platform::PlLog(platform::PlLogLevel::Debug, "status line link '" + link.words.toStdString() +
                                                             "' on screen at " + std::to_string(at.x()) + "," +
                                                             std::to_string(at.y()));
        }
    }
    QPalette p = status_->palette();
    p.setColor(QPalette::WindowText, line_.color());
    status_->setPalette(p);
    status_->setAlignment((line_.rightAligned() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    progress_->setVisible(line_.progressShown());
    if (line_.progressShown()) progress_->setValue(static_cast<int>(line_.progress() * 1000));
}

void PxMainWindow::watchFirstDrawing() {
    QWindow* handle = windowHandle();
    if (!handle) return;
    drawnWatched_ = true;
    drawnPending_ = true;
    // The paint that follows comes from an update of the window's own or
    // from the window system's expose (the splash going uncovers it).
    handle->installEventFilter(this);
    update();
}

bool PxMainWindow::event(QEvent* event) {
    if (drawnPending_ && event->type() == QEvent::UpdateRequest) logWhenDrawn();
    return QMainWindow::event(event);
}

void PxMainWindow::logWhenDrawn() {
    // The timer runs once the event's painting (and its flush to the
    // display) is done.
    QTimer::singleShot(0, this, [this] {
        if (!drawnPending_ || !windowHandle() || !windowHandle()->isExposed()) return;
        drawnPending_ = false;
        windowHandle()->removeEventFilter(this);
        platform::PlLog(platform::PlLogLevel::Info,
                        "main window drawn: " + std::to_string(width()) + "x" + std::to_string(height()));
    });
}

bool PxMainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (drawnPending_ && watched == windowHandle() && event->type() == QEvent::Expose) logWhenDrawn();
    if (watched == tcEntry_ && event->type() == QEvent::Show && hiddenTCEntryTime_) {
        const TCVal latest = *hiddenTCEntryTime_;
        setTimecodeEntryText(TCValToUserString(latest));
    } else if (watched == tcEntry_ && event->type() == QEvent::Show && !hiddenTCEntryText_.isNil()) {
        const platform::PlString latest = hiddenTCEntryText_;
        setTimecodeEntryText(latest);
    }
    // Escape in the timecode box abandons the typing; a text that is no
    // time shows the last time entered again and goes there.
    if (watched == tcEntry_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        const TCVal typed = TCValFromUserString(platform::PlString(tcEntry_->text().trimmed().toStdString()));
        if (!TCValIsValid(typed)) {
            tcEntry_->setText(QString::fromUtf8(TCValToUserString(c_.currTCEntry).UTF8String()));
            tcEntered();
        }
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void PxMainWindow::tcEntered() {
    const QString text = tcEntry_->text().trimmed();
    TCVal time = c_.currTCEntry;
    if (!text.isEmpty()) time = TCValFromUserString(platform::PlString(text.toStdString()));
    if (text.isEmpty() && !TCValIsValid(time)) {
        platform::PlLog(platform::PlLogLevel::Error, "Timecode bad (0x" + std::to_string(time.tcInt) +
                                                         ").  Resetting to  01:00:00:00");
        time = TCValWithInt(0x01000000);
    }
    QPalette p = tcEntry_->palette();
    if (!TCValIsValid(time)) {
        p.setColor(QPalette::Text, PxStatusLine::errorColor());
        tcEntry_->setPalette(p);
        return;
    }
    p.setColor(QPalette::Text, PxStatusLine::defaultColor());
    tcEntry_->setPalette(p);
    c_.goToTime(time, kPlayThreadGoToTime);
    c_.playheadScrubbed(time);
}

void PxMainWindow::buildMenus() {
    tableActions_.clear();
    QMenuBar* bar = menuBar();
    std::map<std::string_view, QMenu*> menus;
    for (std::string_view title : PxMenuTitles())
        menus[title] = bar->addMenu(QString::fromUtf8(title.data(), static_cast<int>(title.size())));
    windowMenu_ = menus["Window"];
    // The clipboard items follow the keyboard: enabled as whatever has it
    // can take them, so their keys reach a view that handles them itself.
    focusFollower_ = connect(qApp, &QApplication::focusChanged, this, [this] { updateMenus(); });
    connect(menus["Edit"], &QMenu::aboutToShow, this, [this] { updateMenus(); });
    for (const PxMenuItemSpec& item : PxMenuTable()) {
        if (item.startsGroup && !menus[item.menu]->isEmpty()) menus[item.menu]->addSeparator();
        // A single & in a Qt title marks a mnemonic; the table's titles mean
        // the character ("Run & Lock"), and are looked up by it.
        QString text = QString::fromUtf8(item.title.data(), static_cast<int>(item.title.size()));
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* action = menus[item.menu]->addAction(text);
        action->setData(item.tag);
        if (!item.shortcut.empty())
            action->setShortcut(QKeySequence(QString::fromUtf8(item.shortcut.data(), static_cast<int>(item.shortcut.size())),
                                             QKeySequence::PortableText));
        action->setCheckable(item.checkable);
        if (item.switchesShow) action->setProperty(kPxSwitchesShowProperty, true);
        // The media picker's window is one of its own: its key puts the
        // picker away from there as well as from the main window.
        if (item.action == PxMenuAction::MediaLibrary) action->setShortcutContext(Qt::ApplicationShortcut);
        // A plain key is a hold: its auto-repeats must not fire it again.
        if (item.shortcut.size() == 1) action->setAutoRepeat(false);
        const PxMenuItemSpec* spec = &item;
        connect(action, &QAction::triggered, this, [this, spec] { trigger(*spec); });
        items_.emplace(std::string(item.title), action);
    }
    // Opened, the Edit menu names what Undo and Redo take back and greys
    // them when there is nothing; closed, their keys stay live (the stacks
    // change without the menu).
    QAction* undo = menuItem("Undo");
    QAction* redo = menuItem("Redo");
    if (QMenu* edit = menus["Edit"]; edit && undo && redo) {
        connect(edit, &QMenu::aboutToShow, this, [this, undo, redo] {
            PxUndoManager* um = c_.undoManager();
            undo->setText(QString::fromStdString(um ? um->undoMenuItemTitle() : std::string("Undo")));
            redo->setText(QString::fromStdString(um ? um->redoMenuItemTitle() : std::string("Redo")));
            undo->setEnabled(um && um->canUndo());
            redo->setEnabled(um && um->canRedo());
        });
        connect(edit, &QMenu::aboutToHide, this, [undo, redo] {
            undo->setEnabled(true);
            redo->setEnabled(true);
        });
    }
}

QAction* PxMainWindow::menuItem(std::string_view title) const {
    auto it = items_.find(title);
    return it == items_.end() ? nullptr : it->second;
}

void PxMainWindow::updateMenus() {
    const bool sceneMode = c_.isInSceneMode.load();
    menusMode_ = sceneMode ? 1 : 0;
    const unsigned mode = sceneMode ? kPxMenuSceneMode : kPxMenuSequenceMode;
    if (tableActions_.empty())
        for (const PxMenuItemSpec& item : PxMenuTable())
            if (QAction* action = menuItem(item.title)) tableActions_.emplace_back(&item, action);
    for (const auto& [spec, action] : tableActions_) {
        if (!action) continue;
        const PxMenuItemSpec& item = *spec;
        bool enabled = (item.modes & mode) != 0;
        if (item.action == PxMenuAction::Edit)
            enabled = enabled && PxEditCommandEnabled(focusWidget(), *PxEditCommandForTitle(item.title));
        if (action->isEnabled() != enabled) action->setEnabled(enabled);
    }
    if (QAction* a = menuItem("Scene Mode")) a->setChecked(mode == kPxMenuSceneMode);
    if (QAction* a = menuItem("Sequence Mode")) a->setChecked(mode == kPxMenuSequenceMode);
    if (QAction* a = menuItem("Blind")) a->setChecked(blind_);
    if (QAction* a = menuItem("Hide Timeline")) a->setChecked(c_.defaults().boolForKey("hideTimeline"));
}

void PxMainWindow::trigger(const PxMenuItemSpec& item) {
    raise();
    try {
        {
            switch (item.action) {
            case PxMenuAction::Tag:
                performActionWithTag(item.tag);
                break;
            case PxMenuAction::Quit:
                c_.terminate();
                break;
            case PxMenuAction::SceneMode:
                c_.chooseSceneMode(true);
                break;
            case PxMenuAction::SequenceMode:
                c_.chooseSequenceMode(true);
                break;
            case PxMenuAction::About:
                showAboutBox();
                break;
            case PxMenuAction::Help:
                showHelp();
                break;
            case PxMenuAction::MediaLibrary:
                if (MediaPickerService* picker = c_.services().mediaPicker) picker->showOrHideMediaLibraryWindow();
                break;
            case PxMenuAction::Transport:
                if (transport_)
                    transport_(item.tag);
                else if (item.tag == 8)
                    c_.playPause();
                break;
            case PxMenuAction::Hotkeys:
                if (hotkeys_)
                    hotkeys_(item.title, menuItem(item.title));
                else if (item.title == "Helmar Help")
                    showHelp();
                break;
            case PxMenuAction::Select:
                if (select_) select_(item.title);
                break;
            case PxMenuAction::Edit:
                if (const auto command = PxEditCommandForTitle(item.title)) PxPerformEditCommand(focusWidget(), *command);
                break;
            case PxMenuAction::Undo:
            case PxMenuAction::Redo:
                if (PxUndoManager* um = c_.undoManager()) {
                    if (item.action == PxMenuAction::Undo)
                        um->undo();
                    else
                        um->redo();
                }
                break;
            case PxMenuAction::ShowLog:
                showLogFile();
                break;
            case PxMenuAction::Blind:
                blind_ = !blind_;
                c_.setBlind(blind_);
                break;
            case PxMenuAction::HideTimeline: {
                c_.defaults().setBool(!c_.defaults().boolForKey("hideTimeline"), "hideTimeline");
                c_.defaults().synchronize();
                updateHideTimeline();
                break;
            }
            default:
                std::printf("menuHandler %s\n", std::string(item.title).c_str());
                break;
            }
        }
    } catch (const std::exception& e) {
        platform::PlAlertRequest alert;
        alert.title = "Unknown Error While Performing Action";
        alert.text = std::string("Exception occurred: ") + e.what();
        alert.buttons = {"OK"};
        platform::PlAlertService::shared().runModal(alert);
    }
    updateMenus();
}

void PxMainWindow::showHelp() {
    CHelpText::showHelp(QString::fromUtf8(kHelpText), QStringLiteral("Helmar Help"));
}

void PxMainWindow::setTagHandler(int tag, std::function<void()> handler) {
    if (handler)
        tagHandlers_[tag] = std::move(handler);
    else
        tagHandlers_.erase(tag);
}

CAboutBoxController* PxMainWindow::showAboutBox() {
    if (!about_) about_ = new CAboutBoxController;
    about_->show();
    about_->raise();
    about_->activateWindow();
    return about_;
}

void PxMainWindow::showLogFile() {
    const std::vector<std::string>& args = c_.environment().arguments;
    if (std::find(args.begin(), args.end(), "-x") != args.end()) {
        platform::PlAlertRequest alert;
        alert.title = "Log";
        alert.text = "Logging to stdout because of '-x' command-line argument";
        alert.buttons = {"OK"};
        platform::PlAlertService::shared().runModal(alert);
        return;
    }
    const std::string path = OvLog::logPath();
    if (!path.empty()) QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

void PxMainWindow::addWindowToDocument(QWidget* window) {
    if (!window) return;
    for (const QPointer<QWidget>& w : documentWindows_)
        if (w == window) return;
    documentWindows_.emplace_back(window);
    connect(window, &QObject::destroyed, this, [this](QObject* gone) {
        std::erase_if(documentWindows_, [gone](const QPointer<QWidget>& w) { return w.isNull() || w.data() == gone; });
        rebuildWindowMenu();
    });
    connect(window, &QWidget::windowTitleChanged, this, [this] { rebuildWindowMenu(); });
    rebuildWindowMenu();
}

std::vector<QWidget*> PxMainWindow::documentWindows() const {
    std::vector<QWidget*> windows;
    for (const QPointer<QWidget>& w : documentWindows_)
        if (w) windows.push_back(w);
    return windows;
}

void PxMainWindow::rebuildWindowMenu() {
    for (QAction* a : windowItems_) {
        windowMenu_->removeAction(a);
        a->deleteLater();
    }
    windowItems_.clear();
    std::erase_if(documentWindows_, [](const QPointer<QWidget>& w) { return w.isNull(); });
    if (documentWindows_.empty() || !windowMenu_) return;
    windowItems_.push_back(windowMenu_->addSeparator());
    for (const QPointer<QWidget>& w : documentWindows_) {
        QAction* item = windowMenu_->addAction(w->windowTitle().isEmpty() ? w->objectName() : w->windowTitle());
        QPointer<QWidget> target = w;
        connect(item, &QAction::triggered, this, [target] {
            if (!target) return;
            target->show();
            target->raise();
            target->activateWindow();
        });
        windowItems_.push_back(item);
    }
}

int PxMainWindow::pxWindowMinHeight(int browserHeight, bool sceneMode, bool timelineHidden) {
    int height = sceneMode ? browserHeight + gValueTabItemHeight + 564 : browserHeight + 237;
    if (timelineHidden) height -= 96;
    return height;
}

void PxMainWindow::setFixturePanelWidth(int width) {
    if (width <= 0 || fixturePane_->minimumWidth() == width) return;
    fixturePane_->setFixedWidth(width);
}

int PxMainWindow::pxWindowMinWidth(bool sceneMode) {
    return sceneMode ? fixturePanelWidth() + 415 : 465;
}

void PxMainWindow::mainSplitResized() {
    const QList<int> sizes = mainSplit_->sizes();
    if (sizes.size() != 2 || !timelinePane_->isVisible()) return;
    const int total = sizes[0] + sizes[1];
    int upper = sizes[0];
    // Scene mode's timeline is its one scene row under the ruler's strips; in
    // sequence mode a timeline squeezed to its last row gets its 106 back.
    if (c_.isInSceneMode.load())
        upper = total - kSceneTimelineHeight;
    else if (sizes[1] <= 96)
        upper = total - 106;
    upper = std::max(upper, 60);
    if (upper != sizes[0] && total > 60) mainSplit_->setSizes({upper, total - upper});
}

int PxMainWindow::constrainSplitPosition(int proposed, int splitHeight, bool sceneMode) {
    const int highest = splitHeight - 106;
    if (sceneMode) return std::max(60, highest);
    if (proposed < 60) return 60;
    return std::min(proposed, highest);
}

void PxMainWindow::beginUndo(bool isUndo, const std::string& actionName) {
    if (line_.progressShown()) return;
    showStatusText(platform::PlString((isUndo ? "Undo " : "Redo ") + actionName));
}

void PxMainWindow::updateMinimumSize() {
    const bool scene = c_.isInSceneMode.load();
    const bool hidden = c_.defaults().boolForKey("hideTimeline");
    // The browser is at least a scroll bar and its strip high.
    const int browser = std::max(browserPane_->minimumHeight(), style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 62);
    // The info bar sits below the splits. A small screen wins over the
    // panes' wishes: the window, its info bar included, stays on it.
    QSize min(pxWindowMinWidth(scene), pxWindowMinHeight(browser, scene, hidden) + 26);
    const QSize room = screenRoom();
    if (room.isValid()) min = min.boundedTo(room);
    if (minimumSize() != min) setMinimumSize(min);
}

QSize PxMainWindow::screenRoom() const {
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s) return {};
    QSize room = s->availableGeometry().size();
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    // Until the window manager has framed the window its frame is unknown:
    // room is kept for a title strip, so that the framed window still fits.
    const QSize frame(outer.width() - inner.width(), outer.height() - inner.height());
    room -= isVisible() && frame.height() > 0 ? frame : QSize(0, 32);
    return room;
}

void PxMainWindow::fitIntoScreen() {
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s || fitting_) return;
    // Resizing and moving here come back through resizeEvent and moveEvent.
    fitting_ = true;
    updateMinimumSize();
    fitting_ = false;
    if (isMaximized() || isFullScreen()) return;
    fitting_ = true;
    const QSize room = screenRoom();
    if (!room.isValid()) {
        fitting_ = false;
        return;
    }
    const QSize fitted = size().boundedTo(room);
    if (fitted != size()) {
        resize(fitted);
        platform::PlLog(platform::PlLogLevel::Debug, "main window fitted to the screen: " + std::to_string(width()) + "x" +
                                                         std::to_string(height()) + " in " + std::to_string(room.width()) +
                                                         "x" + std::to_string(room.height()) + ", smallest " +
                                                         std::to_string(minimumWidth()) + "x" + std::to_string(minimumHeight()));
    }
    const QRect area = s->availableGeometry();
    const QRect outer = frameGeometry();
    const int x = std::clamp(outer.x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width()));
    const int y = std::clamp(outer.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height()));
    if (x != outer.x() || y != outer.y()) move(x, y);
    fitting_ = false;
}

void PxMainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    fitIntoScreen();
}

void PxMainWindow::updateHideTimeline() {
    const bool hide = c_.defaults().boolForKey("hideTimeline");
    timelinePane_->setVisible(!hide);
    if (QAction* a = menuItem("Hide Timeline")) a->setChecked(hide);
    updateMinimumSize();
}

QString PxMainWindow::toolTipUnderPointer(QColor* color) const {
    const std::optional<QPoint> at = pointer_->where();
    if (!at) return {};
    // Finding the widget under a point walks the windows and their children:
    // done again only when the pointer or a widget moved.
    if (pointer_->placeChanges() != underPointerChanges_ || *at != underPointerAt_) {
        underPointerChanges_ = pointer_->placeChanges();
        underPointerAt_ = *at;
        underPointer_ = QApplication::widgetAt(*at);
    }
    QWidget* const under = underPointer_.data();
    if (!under || under->window() != this) return {};
    // Which of the widgets up from it are numeric fields is asked of each
    // only once it came under the pointer, not on every tick.
    bool walked = !underPointerChain_.empty() && underPointerChain_.front().widget == under;
    for (std::size_t i = 0; walked && i < underPointerChain_.size(); ++i) {
        const QWidget* w = underPointerChain_[i].widget.data();
        const QWidget* up = i + 1 < underPointerChain_.size() ? underPointerChain_[i + 1].widget.data() : this;
        walked = w && w->parentWidget() == up;
    }
    if (!walked) {
        underPointerChain_.clear();
        for (QWidget* w = under; w && w != this; w = w->parentWidget())
            underPointerChain_.push_back({w, dynamic_cast<ui::VNumericTextField*>(w)});
    }
    for (const UnderPointerLink& link : underPointerChain_) {
        if (link.field) {
            const QString tip = link.field->infobarToolTip(color);
            if (!tip.isEmpty()) return tip;
        }
        if (!link.widget->toolTip().isEmpty()) return link.widget->toolTip();
    }
    return {};
}

void PxMainWindow::updateSceneModeDisplays() {
    if (sceneModeDisplays_) sceneModeDisplays_(c_.isInSceneMode.load());
}

void PxMainWindow::sceneModeChanged(bool) {
    updateSceneModeDisplays();
    updateMinimumSize();
    // The mode's timeline height holds from the switch on, not from the next resize.
    mainSplitResized();
    updateMenus();
    setWindowTitleFromShow();
}

void PxMainWindow::performActionWithTag(int tag) {
    if (auto it = tagHandlers_.find(tag); it != tagHandlers_.end()) {
        it->second();
        return;
    }
    switch (tag) {
    case 1:
        c_.showAddFixtureWindow();
        break;
    case 7:
    case 8:
        if ((gWantsToQuit.load() & kQuitShowDataHandled) == 0) c_.performSave(tag);
        setWindowTitleFromShow();
        break;
    case 2:
        preferences().showPrefsWindow();
        break;
    case 9: {
        platform::PlFileChooserRequest request;
        request.title = "Open Show";
        request.extension = kShowFileExtension;
        request.save = false;
        const platform::PlString last = c_.lastSaveURL();
        if (last.length()) request.directory = last.stringByDeletingLastPathComponent().str();
        if (std::optional<std::string> chosen = platform::PlFileChooser::shared().choose(request))
            c_.openShowFile(platform::PlString(*chosen));
        setWindowTitleFromShow();
        break;
    }
    case 5:
    case 11:
        // The start-up sequence and a child of the selected sequence.
        if (SequenceListControllerService* list = c_.services().toSequenceController) list->menuAction(tag);
        break;
    default:
        c_.performActionWithTag(tag);
        setWindowTitleFromShow();
        break;
    }
}

namespace {
constexpr const char* kMainWindowFrameKey = "NSWindow Frame Main Window";
} // namespace

void PxMainWindow::restoreSavedFrame() {
    frameRestored_ = true;
    const platform::PlString saved = c_.defaults().stringForKey(kMainWindowFrameKey);
    if (saved.isNil()) {
        // No kept frame: the window opens at the top left of the screen's
        // free area, so that its frame and info bar fit below it (a window
        // manager's own placement may start it further down).
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            updateMinimumSize();
            const QRect area = screen->availableGeometry();
            const QSize fitted = size().boundedTo(screenRoom());
            resize(fitted);
            move(area.topLeft());
        }
        return;
    }
    QRect kept;
    if (!WindowFrameFromString(saved.str(), &kept)) {
        platform::PlLog(platform::PlLogLevel::Info, "main window frame in the preferences does not read: '" + saved.str() +
                                                        "'; the window keeps its default place");
        return;
    }
    QScreen* screen = QGuiApplication::screenAt(kept.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    // Whole on the screen: no larger than its free area, and moved inside it.
    const QRect room = screen->availableGeometry();
    const int w = std::clamp(kept.width(), std::min(minimumWidth(), room.width()), room.width());
    const int h = std::clamp(kept.height(), std::min(minimumHeight(), room.height()), room.height());
    const int x = std::clamp(kept.x(), room.left(), room.left() + room.width() - w);
    const int y = std::clamp(kept.y(), room.top(), room.top() + room.height() - h);
    setGeometry(x, y, w, h);
}

void PxMainWindow::saveFrame() {
    if (!frameRestored_ || !isVisible()) return;
    const std::string frame = WindowFrameString(geometry());
    if (c_.defaults().stringForKey(kMainWindowFrameKey).str() == frame) return;
    c_.defaults().setObject(platform::PlString(frame), kMainWindowFrameKey);
    platform::PlLog(platform::PlLogLevel::Debug, "main window frame kept: " + frame);
}

void PxMainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    // The window manager's frame arrives with the first placement: a window
    // that now reaches past the screen's free area is brought back whole.
    if (QScreen* s = screen(); s && isVisible() && !fitting_ && !isMaximized() && !isFullScreen() &&
                               !s->availableGeometry().contains(frameGeometry()))
        fitIntoScreen();
    saveFrame();
}

void PxMainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Once mapped, the window manager's frame is known: the window and its
    // minimum are held inside the screen with it.
    const QSize room = screenRoom();
    if (room.isValid() && (minimumWidth() > room.width() || minimumHeight() > room.height() ||
                           width() > room.width() || height() > room.height()))
        fitIntoScreen();
    saveFrame();
}

void PxMainWindow::closeEvent(QCloseEvent* event) {
    // Closing the main window is quitting: the controller asks and ends the
    // application itself when the operator agrees.
    event->ignore();
    c_.terminate();
}
