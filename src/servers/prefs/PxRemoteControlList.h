#pragma once

// The server preference editor: one server's preferences as rows (group
// headers, reset column, name, value with its inline control or popup),
// and, while comparing, a second server's list to the right with a strip of
// copy buttons between the two. It talks to the status controller only
// through "PexaRemoteNotification" (get, set, remote command) naming the
// shown server; a set value is shown at once and the server's next answer
// replaces it. `create` makes the left editor (with its right one) as one
// widget, for the Remote window to hold. Main thread only.

#include "platform/foundation/Foundation.h"
#include "servers/prefs/PxPrefEntries.h"

#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class PxO_Control_Status;
class PexaObject;
class PxRemoteControlList;
class PexaCameraSetupView;
class PxPrefEditorView;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;

// The list's drawing surface; its drawing and presses are the editor's.
class PxRemoteControlListView : public QWidget {
public:
    explicit PxRemoteControlListView(PxRemoteControlList* controller);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    PxRemoteControlList* controller_;
};

// The strip of copy buttons between the two lists.
class PxCopyingControls : public QWidget {
public:
    explicit PxCopyingControls(PxRemoteControlList* delegate);
    QRectF copyToLeftRect, copyToRightRect;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    PxRemoteControlList* delegate_;
    platform::PlString mouseDownKey_;
    int pressedButton_ = 0; // 1 left, 2 right
    QPointF mouseDownPt_;
    friend class PxRemoteControlList;
    bool hoverLeft_ = false, hoverRight_ = false;
    platform::PlString hoverKey_;
};

class PxRemoteControlList : public QWidget {
public:
    // The left editor coupled with its right one; the status controller is
    // the program's unless a test gives its own.
    static PxRemoteControlList* create(PxO_Control_Status* status = nullptr, QWidget* parent = nullptr);
    ~PxRemoteControlList() override;

    // ---- Fed by the Remote window ----
    void setDictionary(const platform::PlDictionary& dictionary);
    void setFixtureName(const platform::PlString& name);
    // The periodic refresh (every update tick while the window is visible).
    void updateFromServers();
    void updateValues();
    void refreshPref(const platform::PlString& key);

    // ---- Selection and editing ----
    void selectPref(const platform::PlString& key, bool allowScroll = true);
    void setNewPrefValue(const platform::PlObject& value, const platform::PlString& key);
    void resetToDefault();
    void pref_IncrNotification(int type);

    // ---- Search ----
    void search(const platform::PlString& text);
    void findNext();

    // ---- Comparing ----
    void startComparing(const platform::PlString& name);
    void stopComparing();
    void updateRightServerComparison(PexaObject* pexa, bool force);
    platform::PlString compareToPexaName() const;
    bool canCopyLeftSideToRightSide(const platform::PlString& key) const;
    void copyToLeftSide(const platform::PlString& key);
    void copyToRightSide(const platform::PlString& key);
    void setupCompareMenu();
    // The server list again from the status controller, and the pop-up with it.
    void startupPxO_Control_Status();
    void compareButtonClicked(bool on);
    // A pop-up title names the server: the name itself, or the name followed by " (".
    static bool pexaNameMatchesMenuItemTitle(const platform::PlString& name, const std::string& title);
    // Why the server cannot be reached, short for the pop-up, long for the
    // status message; nothing to say, nothing.
    std::optional<std::string> troubleShootStrForPexa(PexaObject* pexa, bool shortString) const;

    // The Remote window's commands menu (title and tag; tag 0 a separator),
    // offered under "Send Command" in the gear menu.
    void setCommandsMenu(std::vector<std::pair<std::string, int>> commands, std::function<void(int tag)> send) {
        commands_ = std::move(commands);
        sendCommand_ = std::move(send);
    }

    // ---- Layout ----
    using QWidget::resize;
    void resize();
    void menuAction(int tag);
    platform::PlString prefAtLocation(QPointF point) const;
    QRectF rowRect(const platform::PlString& key) const;

    // ---- Accessors ----
    const platform::PlDictionary& dictionary() const { return dictionary_; }
    const platform::PlString& fixtureName() const { return fixtureName_; }
    const platform::PlString& selectedPrefName() const { return selectedPrefName_; }
    const std::string& serverStatus() const { return serverStatus_; }
    bool cannotCompareOrEdit() const { return cannotCompareOrEdit_; }
    bool isRightSideComparison() const { return isRightSideComparison_; }
    PxRemoteControlList* rightServerComparison() const { return right_; }
    PxRemoteControlList* otherSide() const { return isRightSideComparison_ ? left_ : right_; }
    PxRemoteControlListView* view() const { return view_; }
    PxCopyingControls* copyingControls() const { return strip_; }
    QCheckBox* inlineCheckbox() const { return checkbox_; }
    // The live-input settings editor, while a camera-settings preference is selected.
    PexaCameraSetupView* cameraView() const { return cameraView_; }
    // The effect, string-list or alignment editor while such an entry is selected.
    PxPrefEditorView* editorView() const { return editorView_; }
    QLineEdit* inlineTextField() const { return textField_; }
    QComboBox* listSelector() const { return listSelector_; }
    QComboBox* comparePopup() const { return comparePopup_; }
    QLineEdit* searchField() const { return searchField_; }
    QLabel* helpText() const { return helpText_; }
    const std::set<size_t>& searchMatchRows() const { return searchMatchRows_; }
    const std::string& lastRefusal() const { return lastRefusal_; }
    static bool sIsComparingNow();

    // ---- Drawing (the list view's) ----
    void drawRect(QPainter& painter, const QRectF& dirty);
    void drawCopyingControls(QPainter& painter, const QRectF& dirty);
    void listMousePressed(QPointF point, Qt::MouseButton button);
    void listMouseMoved(QPointF point);
    void updateHelpTextForKey(const platform::PlString& key, bool copyLeft, bool copyRight);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    PxRemoteControlList(PxO_Control_Status* status, bool right, QWidget* parent);
    QRectF visibleListRect() const;
    PxO_Control_Status* status() const;
    PexaObject* shownServer() const;
    void post(const platform::PlDictionary& request);
    void setServerStatus(const std::string& text);
    void recalculateHeight();
    void setNeedsDisplayAll();
    void hideInlineControls();
    void showInlineControl(const platform::PlString& key, const platform::PlDictionary& entry);
    void commitInlineText();
    void refreshAfterCopy(const platform::PlString& key);
    void comparePopUpChosen(int index);
    double drawControl(QPainter& painter, const QRectF& visible, const platform::PlDictionary& entry,
                       const platform::PlString& key, size_t row, double top);
    void showRangeMessage(const std::string& message, const platform::PlString& key);
    QRect editorFrame(const platform::PlString& key, const platform::PlDictionary& entry, double height) const;
    void placeEditorViews();

    PxO_Control_Status* status_ = nullptr;
    bool isRightSideComparison_ = false;
    PxRemoteControlList* right_ = nullptr;
    PxRemoteControlList* left_ = nullptr;

    platform::PlDictionary dictionary_;
    platform::PlString fixtureName_;
    platform::PlString selectedPrefName_;
    platform::PlDictionary selectedPrefDict_;
    platform::PlString scrollItemToVisible_;
    platform::PlString mouseHoverKey_;
    platform::PlString resetMouseDownKey_;
    int vMajor_ = 0, vMinor_ = 0;
    bool cannotCompareOrEdit_ = true;
    std::string serverStatus_;
    std::set<size_t> searchMatchRows_;
    platform::PlString searchText_;
    std::string lastRefusal_;
    platform::PlArray toServerListDataSource_;
    platform::PlString lastComparedServer_;

    QWidget* header_ = nullptr;
    QLabel* nameField_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    QToolButton* gear_ = nullptr;
    QComboBox* comparePopup_ = nullptr;
    QPushButton* compareButton_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    PxRemoteControlListView* view_ = nullptr;
    PxCopyingControls* strip_ = nullptr;
    QLabel* helpText_ = nullptr;
    QCheckBox* checkbox_ = nullptr;
    PexaCameraSetupView* cameraView_ = nullptr;
    PxPrefEditorView* editorView_ = nullptr;
    // The value object the editor view was given.
    platform::PlObject editedValues_;
    std::vector<std::pair<std::string, int>> commands_;
    std::function<void(int tag)> sendCommand_;
    platform::PlString cameraKey_;
    QLineEdit* textField_ = nullptr;
    QComboBox* listSelector_ = nullptr;
    bool loadingControl_ = false;
};
