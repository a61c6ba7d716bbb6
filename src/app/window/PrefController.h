#pragma once
// The preferences window: the timecode frame rate, the network port CITP
// listens on, live image feedback, the autosave folder, the media window's
// options, contrast and text brightness, the timeline selection colour, the
// draw throttle and the tool-tip delay, and the reset of every setting. Each
// setting is a user default that takes effect at once, except those that ask
// for a relaunch when the window closes. The tabs of later subsystems (MIDI,
// OSC, keyboard macros) are installed by start-up and built on first view.
// Main thread only.

#include "ui/windows/DkThemePexaWindow.h"

#include <QColor>
#include <QLabel>

#include <array>
#include <functional>
#include <map>
#include <string>

class PxOController;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;

// A folder's path, shown whole where it fits and else with its middle left
// out (its ends name the disk and the folder); the whole path is its tool
// tip and what the window reads back.
class PrefPathLabel final : public QLabel {
public:
    explicit PrefPathLabel(QWidget* parent = nullptr) : QLabel(parent) {}
    void setPath(const QString& path);
    const QString& path() const { return path_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();
    QString path_;
};

// What the window asks of the subsystems that come after it; start-up
// installs them. Without them the choice is only stored.
struct PrefControllerHooks {
    // The CITP client takes the operator's port (it stores "CITP_Port") and
    // the transport re-reads the interfaces.
    std::function<void(const std::string& portName)> portChanged;
    // Live image feedback of every server on or off.
    std::function<void(bool on)> liveImageFeedback;
    // The media library window floats above the others or not.
    std::function<void(bool floating)> mediaWindowFloating;
    // The scene editor and the timeline redraw in the new selection colour
    // (every visible window is redrawn in any case).
    std::function<void()> redrawTimelines;
    // The media library forgets its servers (a reset of every setting).
    std::function<void()> resetLibrary;
};

class PrefController final : public DkThemePexaWindow {
public:
    explicit PrefController(PxOController& controller, QWidget* parent = nullptr);
    ~PrefController() override;

    // The window of the run once made; null before.
    static PrefController* instance();
    static void installHooks(PrefControllerHooks hooks);
    static const PrefControllerHooks& hooks();
    // A tab of a later subsystem, by its label ("MIDI", "OSC", "Keyboard
    // Macros"): `make` fills a new page the first time the tab is shown.
    static void installTab(const std::string& label, std::function<QWidget*(QTabWidget*)> make);
    static bool tabInstalled(const std::string& label);

    // Front and key, refreshed.
    void showPrefsWindow();
    // Shown with the frame-rate pop-up focused.
    void selectFPS();
    // Shown on the tab of that label.
    void showTab(const std::string& label);
    // Every control from the user defaults.
    void updatePrefs();

    // Fills a pop-up with the interface list ("Local" first, each interface
    // with its address and state) and selects `portName`; with
    // `canAutoDetect` an "Automatically Detect" item heads the list.
    static void buildPortMenuForPopup(QComboBox* popup, const std::string& portName, bool canAutoDetect);
    // This window's port menu again, as the interfaces' traffic comes and goes.
    void buildPortMenu();

    bool mediaWindowIsFloating() const;
    bool mediaAutoFollowWhenBrowsing() const;
    bool relaunchRequired() const { return relaunchRequired_; }
    void setRelaunchRequired(bool flag) { relaunchRequired_ = flag; }

    // The controls' actions (also for tests).
    void setFPS(int index);
    void ethernetPortChanged(int index);
    void retrieveLiveImageFeedback(bool on);
    void autosaveCheckbox();
    void getPath();
    // A folder the operator chose for autosaves.
    void openPanelDidEnd(const std::string& folder);
    void mediaWindowIsFloatingClicked(bool on);
    void mediaAutoFollowWhenBrowsingClicked(bool on);
    void contrastChanged();
    void timelineSelectionColorChanged(const QColor& colour);
    void throttleChanged(int percent);
    void toolTipDelayChanged(int millis);
    void resetAllToDefaults();
    void tabSelected(int index);
    // The window closes: a relaunch is offered when a setting needs one.
    bool windowShouldClose();

    // The three autosave rows' texts.
    const std::array<std::string, 3>& autosavePaths() const { return autosavePaths_; }

    QTabWidget* tabView() const { return tabs_; }
    QComboBox* fpsMenu() const { return fpsMenu_; }
    QComboBox* portMenu() const { return portMenu_; }
    QCheckBox* autosaveBox() const { return autosave_; }
    QButtonGroup* autosaveRadioGroup() const { return radio_; }
    PrefPathLabel* autosaveLabel(int row) const { return rowLabels_[row]; }
    QPushButton* setPathButton() const { return setPath_; }
    QSlider* contrastSlider() const { return contrast_; }
    QSlider* textBrightnessSlider() const { return brightness_; }
    QSpinBox* throttleBox() const { return throttle_; }
    QSpinBox* toolTipDelayBox() const { return toolTipDelay_; }
    QLabel* contrastSample() const { return sample_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildGeneralTab();
    bool updating_ = false;

    PxOController& c_;
    QTabWidget* tabs_ = nullptr;
    QComboBox* fpsMenu_ = nullptr;
    QComboBox* portMenu_ = nullptr;
    QCheckBox* liveImages_ = nullptr;
    QCheckBox* autosave_ = nullptr;
    QButtonGroup* radio_ = nullptr;
    std::array<QRadioButton*, 3> rows_{};
    std::array<PrefPathLabel*, 3> rowLabels_{};
    QPushButton* setPath_ = nullptr;
    QPushButton* reveal_ = nullptr;
    QCheckBox* mediaFloating_ = nullptr;
    QCheckBox* mediaFollow_ = nullptr;
    QSlider* contrast_ = nullptr;
    QSlider* brightness_ = nullptr;
    QLabel* sample_ = nullptr;
    QPushButton* colourWell_ = nullptr;
    QSpinBox* throttle_ = nullptr;
    QSpinBox* toolTipDelay_ = nullptr;
    std::string specificAutosaveDir_;
    std::array<std::string, 3> autosavePaths_;
    std::map<int, bool> madeTabs_;
    bool relaunchRequired_ = false;
    bool firstRefresh_ = true;
};
