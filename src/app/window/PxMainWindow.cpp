#include "app/window/PxMainWindow.h"

#include "app/AppVersion.h"
#include "app/PxOController.h"
#include "app/document/PxDocument.h"
#include "app/window/PrefController.h"
#include "fixtures/TCVal.h"
#include "foundation/VTaskManager.h"
#include "platform/appkit/PlAlert.h"
#include "platform/appkit/PlFileChooser.h"
#include "platform/foundation/PlLog.h"
#include "runtime/SbPGlue.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QSplitter>
#include <QVBoxLayout>

#include <cstdio>

namespace {

QWidget* Pane(const char* name, QWidget* parent) {
    auto* pane = new QWidget(parent);
    pane->setObjectName(QString::fromLatin1(name));
    pane->setAutoFillBackground(true);
    return pane;
}

} // namespace

QSplitter* PxSplitView::make(Qt::Orientation orientation, QWidget* parent) {
    auto* split = new QSplitter(orientation, parent);
    split->setHandleWidth(1);
    split->setChildrenCollapsible(false);
    split->setStyleSheet(QStringLiteral("QSplitter::handle { background: transparent; }"));
    return split;
}

PxMainWindow::PxMainWindow(PxOController& controller) : c_(controller) {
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
    timelinePane_->setMinimumHeight(60);
    QPalette timeline = dark;
    timeline.setColor(QPalette::Window, QColor(30, 30, 34));
    timelinePane_->setPalette(timeline);
    mainSplit_->addWidget(topSplit_);
    mainSplit_->addWidget(timelinePane_);
    mainSplit_->setStretchFactor(0, 3);
    mainSplit_->setStretchFactor(1, 1);
    mainSplit_->setSizes({540, 180});
    topSplit_->setSizes({fixturePanelWidth(), 760});
    column->addWidget(mainSplit_, 1);

    auto* infoBar = new QWidget(content);
    infoBar->setObjectName(QStringLiteral("infoBar"));
    infoBar->setFixedHeight(26);
    auto* row = new QHBoxLayout(infoBar);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(8);
    tcEntry_ = new QLineEdit(infoBar);
    tcEntry_->setObjectName(QStringLiteral("toTCEntryBox"));
    tcEntry_->setFixedWidth(96);
    tcEntry_->setText(QString::fromUtf8(TCValToUserString(c_.currTCEntry).UTF8String()));
    connect(tcEntry_, &QLineEdit::returnPressed, this, [this] { tcEntered(); });
    status_ = new QLabel(infoBar);
    status_->setObjectName(QStringLiteral("toStatusText"));
    status_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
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
    resize(1200, 760);
    QPalette menus = dark;
    menus.setColor(QPalette::ButtonText, PxStatusLine::defaultColor());
    menuBar()->setPalette(menus);
    buildMenus();
    updateMenus();
    setWindowTitleFromShow();
}

PxMainWindow::~PxMainWindow() = default;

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
    const std::string path = c_.toDocument ? c_.toDocument->filePath().str() : std::string();
    const platform::PlString sequence = c_.currentShowSeqName();
    std::string alias;
    if (!c_.currentSequenceSettings.isNil()) alias = c_.currentSequenceSettings.stringForKey("AliasFor").str();
    const QString title = titleFor(path, sequence.isNil() ? std::string() : sequence.str(), alias, gFPS.typeName,
                                   px::AppVersionString());
    if (title == windowTitle()) return;
    setWindowTitle(title);
    platform::PlLog(platform::PlLogLevel::Info, "window title: " + title.toStdString());
}

void PxMainWindow::setTimecodeEntryText(const platform::PlString& text) {
    if (tcEntry_->hasFocus()) return; // the operator is typing
    tcEntry_->setText(QString::fromUtf8(text.UTF8String()));
}

void PxMainWindow::showStatusText(const platform::PlString& text) {
    line_.showStatusText(QString::fromUtf8(text.isNil() ? "" : text.UTF8String()), std::nullopt, now());
    applyStatusLine();
}

void PxMainWindow::showStatusText(const QString& text, const QColor& color) {
    line_.showStatusText(text, color, now());
    applyStatusLine();
}

void PxMainWindow::updateInfoBar() {
    line_.tick(now(), 0, QString(), QString(), std::nullopt);
    applyStatusLine();
    setWindowTitleFromShow();
    updateMenus();
}

void PxMainWindow::applyStatusLine() {
    if (line_.changeCount() == shownChanges_) return;
    shownChanges_ = line_.changeCount();
    status_->setText(line_.text());
    QPalette p = status_->palette();
    p.setColor(QPalette::WindowText, line_.color());
    status_->setPalette(p);
    status_->setAlignment((line_.rightAligned() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    progress_->setVisible(line_.progressShown());
    if (line_.progressShown()) progress_->setValue(static_cast<int>(line_.progress() * 1000));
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
}

void PxMainWindow::buildMenus() {
    QMenuBar* bar = menuBar();
    std::map<std::string_view, QMenu*> menus;
    for (std::string_view title : PxMenuTitles())
        menus[title] = bar->addMenu(QString::fromUtf8(title.data(), static_cast<int>(title.size())));
    for (const PxMenuItemSpec& item : PxMenuTable()) {
        QAction* action =
            menus[item.menu]->addAction(QString::fromUtf8(item.title.data(), static_cast<int>(item.title.size())));
        action->setData(item.tag);
        if (!item.shortcut.empty())
            action->setShortcut(QKeySequence(QString::fromUtf8(item.shortcut.data(), static_cast<int>(item.shortcut.size())),
                                             QKeySequence::PortableText));
        action->setCheckable(item.checkable);
        const PxMenuItemSpec* spec = &item;
        connect(action, &QAction::triggered, this, [this, spec] { trigger(*spec); });
        items_.emplace(std::string(item.title), action);
    }
}

QAction* PxMainWindow::menuItem(std::string_view title) const {
    auto it = items_.find(title);
    return it == items_.end() ? nullptr : it->second;
}

void PxMainWindow::updateMenus() {
    const unsigned mode = c_.isInSceneMode.load() ? kPxMenuSceneMode : kPxMenuSequenceMode;
    for (const PxMenuItemSpec& item : PxMenuTable()) {
        QAction* action = menuItem(item.title);
        if (!action) continue;
        const bool enabled = (item.modes & mode) != 0;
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
            case PxMenuAction::Help:
            case PxMenuAction::MediaLibrary:
            case PxMenuAction::ShowLog:
                if (auto it = actionHandlers_.find(item.action); it != actionHandlers_.end())
                    it->second();
                else
                    std::printf("menuHandler %s\n", std::string(item.title).c_str());
                break;
            case PxMenuAction::Blind:
                blind_ = !blind_;
                c_.setBlind(blind_);
                break;
            case PxMenuAction::HideTimeline: {
                const bool hide = !c_.defaults().boolForKey("hideTimeline");
                c_.defaults().setBool(hide, "hideTimeline");
                c_.defaults().synchronize();
                timelinePane_->setVisible(!hide);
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

void PxMainWindow::setTagHandler(int tag, std::function<void()> handler) {
    if (handler)
        tagHandlers_[tag] = std::move(handler);
    else
        tagHandlers_.erase(tag);
}

void PxMainWindow::setActionHandler(PxMenuAction action, std::function<void()> handler) {
    if (handler)
        actionHandlers_[action] = std::move(handler);
    else
        actionHandlers_.erase(action);
}

void PxMainWindow::sceneModeChanged(bool) {
    updateMenus();
    setWindowTitleFromShow();
}

void PxMainWindow::performActionWithTag(int tag) {
    if (auto it = tagHandlers_.find(tag); it != tagHandlers_.end()) {
        it->second();
        return;
    }
    switch (tag) {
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
    default:
        c_.performActionWithTag(tag);
        setWindowTitleFromShow();
        break;
    }
}

void PxMainWindow::closeEvent(QCloseEvent* event) {
    // Closing the main window is quitting: the controller asks and ends the
    // application itself when the operator agrees.
    event->ignore();
    c_.terminate();
}
