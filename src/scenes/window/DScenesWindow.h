#pragma once

// The scene pane: the find strip (search field, disclosure and the options
// strip with its two boxes) above the scene table, the scene commands by
// tag for the Scene menu and the rows' context menu, and the info bar. It
// makes the table the editor's table while it lives. The program runs
// without windows for now, so nothing at start-up builds one; the window
// side builds it with its neighbours' services.

#include "scenes/window/DScenesClipboard.h"
#include "scenes/window/DScenesListOperations.h"
#include "scenes/window/DScenesSearch.h"
#include "scenes/window/DScenesView.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QWidget>

#include <memory>

namespace platform {
class PlUserDefaults;
}

class DScenesWindow : public QWidget {
public:
    DScenesWindow(DScenesViewController& editor, DScenesHost* host, platform::PlUserDefaults* defaults,
                  DScenesWindowServices services = {}, QWidget* parent = nullptr);
    ~DScenesWindow() override;

    DScenesView& table() { return *table_; }
    DScenesListOperations& operations() { return ops_; }
    DScenesSearch& search() { return search_; }
    DScenesClipboard& clipboard() { return *clipboard_; }
    QLineEdit& searchField() { return *searchField_; }
    QWidget& optionsStrip() { return *optionsStrip_; }
    const QString& infoText() const { return infoText_; }
    // How wide the pane must be to show every column of the table without
    // scrolling sideways (its frame and vertical scroll bar included).
    int widthForColumns() const;

    // ---- Find ----
    void find();
    void searchIsFirstResponder(bool focus);
    // The search field's menu: the recent searches and "Clear".
    std::unique_ptr<QMenu> searchMenu();
    bool findDisclosed() const { return findDisclosed_; }

    // ---- Triggers ----
    // The selected scene's trigger menu: its cue from the name, the latest
    // MIDI received, the kinds of trigger and "No Trigger".
    std::unique_ptr<QMenu> triggerMenu();

    // ---- Separators ----
    // The toggle adds or removes the selected scene's separator; the chooser
    // lists the scenes with one and recalls the one chosen.
    QToolButton& separatorToggle() { return *separatorToggle_; }
    QToolButton& separatorChooser() { return *separatorChooser_; }
    std::unique_ptr<QMenu> separatorMenu();
    void updateSeparatorButtons();

    // ---- Commands by tag ----
    // The target of a command: the right-clicked scene, else the table's
    // single selected scene.
    DScene* targetScene();
    void setRightClickedSceneKey(const platform::PlString& key);
    // `title`: the chosen item's (a nudge reads its unit there).
    void menuAction(int tag, const QString& title = {});
    // A command of the main menu's Scene menu: no right-clicked scene.
    void mainMenuAction(int tag, const QString& title = {});
    bool isTagEnabled(int tag);
    // The rows' context menu for a row (-1: none), validated.
    std::unique_ptr<QMenu> menuForRow(int row);
    // The context menu for a scene of the table or of the timeline.
    std::unique_ptr<QMenu> menuForScene(DScene* scene, bool fromTimeline);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowInfo(const QString& text, bool warning);
    void LogPaneSize();
    // Where a scene added at that time goes among the timecoded scenes
    // (kSceneNotFound: after the selected scene).
    std::int64_t InsertionRowForTime(TCVal at);
    DScenesWindowServices WithInfoBar(DScenesWindowServices services);

    DScenesViewController& editor_;
    DScenesHost* host_;
    platform::PlUserDefaults* defaults_;
    DScenesListOperations ops_;
    DScenesSearch search_;
    DScenesView* table_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    bool closingAfterRecall_ = false;
    QToolButton* disclosure_ = nullptr;
    QToolButton* separatorToggle_ = nullptr;
    QToolButton* separatorChooser_ = nullptr;
    std::unique_ptr<QMenu> separatorMenu_;
    std::unique_ptr<QMenu> triggerMenu_;
    QWidget* optionsStrip_ = nullptr;
    QCheckBox* byCueNumber_ = nullptr;
    QCheckBox* recallsScene_ = nullptr;
    QLabel* infoBar_ = nullptr;
    QString infoText_;
    bool findDisclosed_ = false;
    bool inSearchFocus_ = false;
    bool editMenuWatched_ = false;
    platform::PlString rightClickedSceneKey_;
    std::unique_ptr<QMenu> timelineMenu_;
    std::unique_ptr<QMenu> searchMenu_;
    std::shared_ptr<DScenesClipboardHost> clipboardFixtures_;
    std::shared_ptr<DScenesPasteboard> pasteboard_;
    std::unique_ptr<DScenesClipboard> clipboard_;
};
