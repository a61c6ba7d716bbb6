#pragma once
// The operator's side of the timecode input: the source pop-up, the sync
// interface pop-up, the transport buttons (rewind, play/pause, forward, the
// "Run & Lock" button), the go-to field, the status button that shows the
// outside source's measured rate or a dropout, and the place for the sun
// times. The transport menu items are handed in by the main window; the
// panel titles and enables them on every tick of the update timer.

#include "control/timecode/PexaTCTextField.h"
#include "fixtures/TCVal.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>

class PexaTimeCodeInput;
class QAction;
class QComboBox;
class QDoubleSpinBox;
class QEvent;
class QKeySequence;
class QLabel;
class QPushButton;

// Panel control tags.
enum : int {
    kTCPanelSource = 1,
    kTCPanelSyncInterface = 2,
    kTCPanelStart = 3,
    kTCPanelStop = 4,
    kTCPanelRewind = 5,
    kTCPanelForward = 6,
    kTCPanelPlayPause = 7,
    kTCPanelPlayPauseMenu = 8,
    kTCPanelLongitude = 9,
    kTCPanelLatitude = 10,
    kTCPanelClockDetail = 11,
};

// Menu steps of the time: even tags forwards, odd tags backwards.
enum : int {
    kTCStepFrameForward = 320,
    kTCStepFrameBack = 321,
    kTCStepTenFramesForward = 322,
    kTCStepTenFramesBack = 323,
    kTCStepSecondForward = 324,
    kTCStepSecondBack = 325,
};

struct PexaTimeCodePanelHooks {
    // The main controller's save of preferences and state.
    std::function<void()> savePreferencesAndState;
    // Where a typed time goes; without it the input goes there itself.
    std::function<void(TCVal)> goTo;
    // The time the go-to field shows while nobody types.
    std::function<TCVal()> shownTime;
    // The preferences at the frame-rate pop-up.
    std::function<void()> showFrameRatePreferences;
    // The rescan of the CITP interfaces after the sync interface changed.
    std::function<void()> citpRescan;
    // Milliseconds (the flashes); tests drive their own.
    std::function<std::uint64_t()> clock;
    // While locked: whether a click on the widget is one on the ruler.
    std::function<bool(QWidget*)> isRuler;
    // While locked: runs a harmless key equivalent of the key; true when one ran.
    std::function<bool(const QKeySequence&)> harmlessKey;
};

class PexaTimeCodePanel final : public QWidget {
public:
    explicit PexaTimeCodePanel(PexaTimeCodeInput& input, QWidget* parent = nullptr);
    ~PexaTimeCodePanel() override;

    void installHooks(PexaTimeCodePanelHooks hooks);
    // The play/pause, start and stop menu items, titled and enabled here.
    void setMenuItems(QAction* playPause, QAction* start, QAction* stop);

    // A control's action by its tag.
    void actionProc(int tag);
    void playPauseHit();
    void startHit();
    void stopHit();
    void startStopHit(bool on);
    void rewindHit();
    void forwardHit();
    // The time steps (menu tags 320 to 325; others do nothing).
    void mainMenuAction(int tag);
    // The step a menu tag makes, seconds (0 for other tags).
    static double stepForTag(int tag);
    // The time after a step: within the day, a step past midnight going
    // round to the start of the day, a step back from the start staying there.
    static TCVal steppedTime(TCVal time, double step);

    // The update timer's tick (main thread).
    void update();
    // While playback is locked, a click on anything but the lock button or
    // the ruler, and any key but Ctrl/Shift+R or a harmless key equivalent,
    // is refused (false) and the lock button flashes.
    bool allowEvent(QWidget* target, QEvent* event);

    // Today's sunset and sunrise at the stored place, hours (19 and 0
    // without one).
    double sunset();
    double sunrise();
    // Shows both and tells the scene editor (sun-anchored scenes move).
    void updateSunset();
    // The controls of the chosen source: the audio device and channel for
    // LTC, the time-of-day settings button for the time of day.
    void refreshSourceControls();
    // The sync pop-up: "Do not send", "Local", then every interface.
    void refreshSyncInterfaces();
    void updateTCSourceLabel();
    void tcSourceButtonHit();

    // The status button's rate text for a measured rate r against the
    // nominal rate (empty when r is 0); red marks a rate that drifts.
    struct RateText {
        QString text;
        bool red = false;
    };
    static RateText rateText(double measured, float nominal, bool dropFrame, double loggedSpan);

    QComboBox* toModeMenu = nullptr;
    QComboBox* toSendPexaTimecodeMenu = nullptr;
    QPushButton* toTCSourceButton = nullptr;
    QPushButton* toRunStopButton = nullptr;
    QPushButton* toPlayPauseButton = nullptr;
    QPushButton* toRewindButton = nullptr;
    QPushButton* toForwardButton = nullptr;
    PexaTCTextField* toGoToField = nullptr;
    QPointer<QAction> toPlayPauseMenuItem;
    QPointer<QAction> toStartMenuItem;
    QPointer<QAction> toStopMenuItem;
    QComboBox* toAudioInputSelect = nullptr;
    QComboBox* toAudioChannel = nullptr;
    QLabel* toAudioInputSelectLabel = nullptr;
    QLabel* toAudioChannelLabel = nullptr;
    QPushButton* to24HourClockDetail = nullptr;
    QWidget* to24HourClockWindow = nullptr;
    QDoubleSpinBox* toLongitude = nullptr;
    QDoubleSpinBox* toLatitude = nullptr;
    QLabel* toSunset = nullptr;
    QLabel* toSunrise = nullptr;

    // The button's image names ("Play_Up_32.png" ...), as the refresh set them.
    QString playPauseImage() const { return playPauseImage_; }
    QString playPauseAlternateImage() const { return playPauseAlternateImage_; }
    // The status button's title colour.
    QColor tcSourceTitleColor() const { return titleColor_; }
    std::uint64_t runStopHighlightTimer = 0;

private:
    std::uint64_t now() const;
    void goTo(TCVal time);
    void showClockWindow();
    platform::PlObject pref(const char* key) const;
    void setPref(const platform::PlObject& value, const char* key);

    PexaTimeCodeInput& input_;
    PexaTimeCodePanelHooks hooks_;
    bool firstUpdate_ = true;
    bool uiThreadTCSourceStable_ = false;
    int lastSource_ = -1;
    bool lastPlaying_ = false;
    bool lastEngaged_ = false;
    QString lastRateText_;
    QString playPauseImage_;
    QString playPauseAlternateImage_;
    QColor titleColor_;
    std::uint64_t ethsIncrement_ = ~0ull;
    QString shownSyncInterface_;
    bool sunRead_ = false;
    int shownSource_ = -1;
    double sunrise_ = 0;
};
