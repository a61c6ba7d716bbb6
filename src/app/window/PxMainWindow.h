#pragma once
// The program's main window: the fixture-controller panel beside the server
// browser above the timeline, and the info bar at the bottom with the
// timecode entry box, the status line and the media library's progress. The
// panes are filled by the views and editors that own them; this window keeps
// the layout, the title, the status line and the menu bar.

#include "app/PxOServices.h"
#include "app/window/PanelLayout.h"
#include "app/window/PxMenus.h"
#include "app/window/PxStatusLine.h"

#include <QMainWindow>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class PxOController;
class PrefController;
class QAction;
class QMenu;
class QLabel;
class QLineEdit;
class QProgressBar;
class QSplitter;
namespace ui {
class VNumericTextField;
}

// The main window's split views: no divider is drawn.
class PxSplitView : public QWidget {
public:
    static QSplitter* make(Qt::Orientation orientation, QWidget* parent);
};

class PxMainWindow final : public QMainWindow, public PxMainWindowService {
public:
    // The fixture panel's width beside the browser.
    static int fixturePanelWidth() {
        return 2 * gValueEditorViewWidth + 3 * gFixControlMargin + gFixControlRightMargin + 2;
    }
    // Scene mode's timeline: the zoom, ruler and slider strips (56) over the
    // one scene row (50). At 96 the row lost its bottom, where the scenes'
    // names are drawn.
    static constexpr int kSceneTimelineHeight = 106;

    explicit PxMainWindow(PxOController& controller);
    ~PxMainWindow() override;

    // "Name: Sequence ("Alias")   ― 30 fps   ― v1.2": the document's file
    // name without extension (or "Untitled"), the current sequence when
    // there is one, the frame rate and the version.
    static QString titleFor(const std::string& documentPath, const std::string& sequence,
                            const std::string& aliasFor, const std::string& fpsName, const std::string& version);
    void setWindowTitleFromShow();
    // Another program names a texture ("RemoteContentID"): the media picker shows it.
    void handleRemoteContentID(const platform::PlString& object);

    // PxMainWindowService
    void setTimecodeEntryText(const platform::PlString& text) override;
    void setTimecodeEntryTime(TCVal time) override;
    void showStatusText(const platform::PlString& text) override;
    void showYellowStatusText(const platform::PlString& text) override;
    void showColouredStatusText(const platform::PlString& text, float red, float green, float blue) override;
    void showLinkedStatusText(const platform::PlString& text, bool yellow, const platform::PlString& linkWords,
                              const platform::PlString& address) override;
    void updateInfoBar() override;
    bool wantsSteadyTicks() override;
    // The status line in a colour of its own.
    void showStatusText(const QString& text, const QColor& color);

    // A menu command by tag (the File and show commands): a handler that
    // start-up installed for the tag (the commands of later subsystems),
    // the open panel (9), else the controller's command.
    void performActionWithTag(int tag);
    void setTagHandler(int tag, std::function<void()> handler);
    // The timecode transport's items (play/pause 8, lock 3 and 4, the time
    // steps 320 to 325) go to the handler start-up installed; without one
    // play/pause is the controller's and the others do nothing.
    void setTransportHandler(std::function<void(int tag)> handler) { transport_ = std::move(handler); }
    // The Select menu's items go to the server browser by their titles.
    void setSelectHandler(std::function<void(std::string_view title)> handler) { select_ = std::move(handler); }
    // The hot-key manager's items go to the handler start-up installed, by
    // title; without one they do nothing.
    void setHotkeyHandler(std::function<void(std::string_view title, QAction* item)> handler) {
        hotkeys_ = std::move(handler);
    }
    // A widget in the info bar before the status line (the timecode panel).
    // While one is there the window's own timecode box stays hidden.
    void addInfoBarWidget(QWidget* widget);
    // Called on every tick of the update timer, after the info bar's refresh.
    void addUpdateHandler(std::function<void()> handler) { updateHandlers_.push_back(std::move(handler)); }
    // The about box (one at a time) and the log file ("-x": the log goes
    // to the terminal, which an alert says).
    class CAboutBoxController* showAboutBox();
    void showLogFile();
    // The program's help text in the help panel.
    void showHelp();
    // A status line link was clicked: the program's own help texts open in
    // the help panel, web pages in the desktop's browser; nothing else opens.
    // Answers whether it opened.
    bool openStatusLink(const QString& address);
    void sceneModeChanged(bool changed) override;
    // What fills the pane under the browser by mode (the scene list in scene
    // mode); start-up installs it, each mode change calls it.
    void setSceneModeDisplays(std::function<void(bool sceneMode)> update) {
        sceneModeDisplays_ = std::move(update);
    }
    void updateSceneModeDisplays();
    // The media library's progress (0: none) and what it says, read on every
    // tick of the info bar; start-up installs it.
    void setProgressSource(std::function<float(QString* text)> source) { progressSource_ = std::move(source); }
    // The tool tip of the control under the pointer in this window (empty:
    // none), as the status line shows it.
    QString toolTipUnderPointer(QColor* color) const;
    // A detached pane's window joins the show's windows: the Window menu
    // lists it (by its title) until it goes.
    void addWindowToDocument(QWidget* window);
    std::vector<QWidget*> documentWindows() const;
    // The preferences window, made on first use.
    PrefController& preferences();
    // The menu item of a title, or null.
    QAction* menuItem(std::string_view title) const;
    // Enables and checks the items for the mode and the toggles' states.
    void updateMenus();

    // The window's smallest height: the browser's height and the panels
    // below it, more in scene mode, 96 less with the timeline hidden.
    static int pxWindowMinHeight(int browserHeight, bool sceneMode, bool timelineHidden);
    static int pxWindowMinWidth(bool sceneMode);
    // Where the main split's divider may sit, from the top as the upper
    // half's height: a proposal below 60 becomes 60, no lower than the
    // split's height less 106 (always that in scene mode), so that the
    // timeline keeps 106.
    static int constrainSplitPosition(int proposed, int splitHeight, bool sceneMode);
    // An undo or redo is about to run: the status line names it.
    void beginUndo(bool isUndo, const std::string& actionName);
    // The smallest window size for the mode and the timeline.
    void updateMinimumSize();
    // The timeline shown or hidden by the user default "hideTimeline".
    void updateHideTimeline();

    // The panes the later views fill.
    QWidget* fixtureControllerSuperView() const { return fixturePane_; }
    // The pane takes the width of the panel shown in it (the panels' layout
    // differs with the screen's size), so that none of its rows is cut off.
    void setFixturePanelWidth(int width);
    QWidget* serverBrowserPane() const { return browserPane_; }
    QWidget* timelinePane() const { return timelinePane_; }
    QSplitter* mainSplitView() const { return mainSplit_; }
    QSplitter* topHalfSplitView() const { return topSplit_; }
    QLineEdit* tcEntryBox() const { return tcEntry_; }
    QLabel* statusText() const { return status_; }
    QProgressBar* progressBar() const { return progress_; }
    const PxStatusLine& statusLine() const { return line_; }

    // The clock of the status line (milliseconds); tests drive their own.
    void setClock(std::function<std::uint64_t()> clock) { clock_ = std::move(clock); }

    // The frame the operator left the window in, kept in the preferences
    // whenever the window moves or is resized once this has run: put back
    // before the window is first shown, whole on its screen (the default
    // size and place when none is kept or it does not read).
    void restoreSavedFrame();

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

    void showEvent(QShowEvent* event) override;

private:
    void saveFrame();
    // The split's own rules after it took a new size.
    void mainSplitResized();
    // The screen's free area less the window manager's frame: no window
    // size or minimum goes past it.
    QSize screenRoom() const;
    void fitIntoScreen();
    void buildMenus();
    void trigger(const PxMenuItemSpec& item);
    void applyStatusLine();
    void tcEntered();
    std::uint64_t now() const;

    PxOController& c_;
    // Where the pointer is, as the window system's pointer events last said
    // (asking the display on every tick costs a round trip to it).
    class PointerWatch;
    std::unique_ptr<PointerWatch> pointer_;
    bool frameRestored_ = false;
    bool fitting_ = false;
    bool framePlacementChecked_ = false;
    // Armed once start-up is complete and no splash covers the window: the
    // next paint of the window after that is logged, so that whatever takes
    // a picture of the screen knows the window's content is there.
    bool drawnWatched_ = false;
    bool drawnPending_ = false;
    void watchFirstDrawing();
    void logWhenDrawn();
    QSplitter* mainSplit_ = nullptr;
    QSplitter* topSplit_ = nullptr;
    QWidget* fixturePane_ = nullptr;
    QWidget* browserPane_ = nullptr;
    QWidget* timelinePane_ = nullptr;
    QLineEdit* tcEntry_ = nullptr;
    QLabel* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
    PxStatusLine line_;
    std::uint64_t steadyCheckedChanges_ = 0;
    std::uint64_t shownChanges_ = ~0ull;
    bool blind_ = false;
    std::function<std::uint64_t()> clock_;
    std::map<std::string, QAction*, std::less<>> items_;
    // What the title was last made of (the show file, its sequence and the
    // alias, the frame rate's name, the unsaved mark).
    struct TitleInputs {
        std::string path, sequence, alias, fpsName;
        bool edited = false;
    };
    std::optional<TitleInputs> titleInputs_;
    // The current sequence as last read, and the controller's count of its
    // settings then (read again only when that count moved).
    std::string titleSequence_;
    std::optional<std::uint64_t> titleSequenceChanges_;
    QString titleSet_;
    // The mode the items were last enabled for (-1: not yet).
    int menusMode_ = -1;
    // The widget under the pointer, found when the pointer or a widget
    // last moved.
    mutable QPointer<QWidget> underPointer_;
    mutable QPoint underPointerAt_;
    mutable std::uint64_t underPointerChanges_ = ~0ull;
    // That widget and its parents up to the window, each with the numeric
    // field it is (or null), as last walked: a widget gone or given to
    // another parent has it walked again.
    struct UnderPointerLink {
        QPointer<QWidget> widget;
        ui::VNumericTextField* field = nullptr;
    };
    mutable std::vector<UnderPointerLink> underPointerChain_;
    // The time the hidden timecode box takes when it is shown again.
    platform::PlString hiddenTCEntryText_;
    // The latest time given while the box was hidden, written out when it
    // shows (a later text takes its place).
    std::optional<TCVal> hiddenTCEntryTime_;
    // The menu table's actions in the table's order, found once: the
    // menus are brought up to date whenever what they follow changes.
    std::vector<std::pair<const PxMenuItemSpec*, QPointer<QAction>>> tableActions_;
    QMetaObject::Connection focusFollower_;
    std::map<int, std::function<void()>> tagHandlers_;
    std::function<void(int)> transport_;
    std::function<void(std::string_view)> select_;
    std::function<void(std::string_view, QAction*)> hotkeys_;
    std::function<void(bool)> sceneModeDisplays_;
    std::function<float(QString*)> progressSource_;
    std::vector<std::function<void()>> updateHandlers_;
    class QHBoxLayout* infoRow_ = nullptr;
    std::unique_ptr<PrefController> prefs_;
    void rebuildWindowMenu();
    QMenu* windowMenu_ = nullptr;
    std::vector<QAction*> windowItems_;
    std::vector<QPointer<QWidget>> documentWindows_;
    QPointer<class CAboutBoxController> about_;
};
