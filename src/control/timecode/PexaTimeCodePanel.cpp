/*
 * Lays out the timecode transport as one row of widgets, passes the user's choices to the timecode
 * input and paints the input's state back onto the widgets. Clicks mostly travel as tags through
 * actionProc, while update(), run on every tick, pulls the play state, source, interfaces, signal
 * label and shown time back, largely repainting on change alone. While the input is engaged,
 * allowEvent refuses clicks and keys and starts a flash of the lock button, which update() carries
 * on. The constructor ends with update(), so the widgets must exist by then; hooks and menu items
 * arrive later and are tested before use.
 */
#include "control/timecode/PexaTimeCodePanel.h"

#include "app/PxOController.h"
#include "control/ltc/PexaAudioDevices.h"
#include "control/timecode/PexaTimeCodeInput.h"
#include "foundation/VNSDateCategory.h"
#include "platform/foundation/PlNotificationCenter.h"
#include "runtime/PexaEths.h"
#include "runtime/SbPGlue.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace {

constexpr double kSecondsPerDay = 86400.0;
// Equal to the end of the last "on" phase in FlashOn; a change to the pattern's length has to be
// made in both places.
constexpr std::uint64_t kFlashMillis = 2500;

// The flash pattern of both flashes: on, off, on, off, on, in half seconds.
bool FlashOn(std::uint64_t elapsed) {
    // Each boundary belongs to the phase it ends: 500 is on, 501 off, 1000 still off, 1001 on
    // again. Past 2500 the result stays off.
    return (elapsed <= 500) || (elapsed > 1000 && elapsed <= 1500) || (elapsed > 2000 && elapsed <= 2500);
}

// The audio device pop-up fills itself from the current devices as it opens.
class AudioDeviceCombo final : public QComboBox {
public:
    using QComboBox::QComboBox;
    // May be empty. It runs before the list is shown, and refreshSourceControls also calls it
    // directly to fill the list without opening it.
    std::function<void()> willPopUp;

protected:
    void showPopup() override {
        if (willPopUp) willPopUp();
        QComboBox::showPopup();
    }
};

QPushButton* TransportButton(const char* name, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Without a focus policy a click leaves the keyboard focus where it was, for example in a time
    // being typed.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedHeight(22);
    return button;
}

} // namespace

// The widgets are children of the panel and the layout belongs to it, so Qt deletes them along
// with it. The input is held by reference and must outlive the panel.
PexaTimeCodePanel::PexaTimeCodePanel(PexaTimeCodeInput& input, QWidget* parent) : QWidget(parent), input_(input) {
    setObjectName(QStringLiteral("PexaTimeCodePanel"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);

    toModeMenu = new QComboBox(this);
    toModeMenu->setObjectName(QStringLiteral("toModeMenu"));
    toModeMenu->setFocusPolicy(Qt::NoFocus);
    // The index is the source number; 2 is not a source of its own.
    toModeMenu->addItem(QStringLiteral("Internal Clock"));
    toModeMenu->addItem(QStringLiteral("Audio (SMPTE)"));
    // The separator takes up index 2 and so pushes "MIDI Timecode" to 3 and "Time of Day" to 4.
    // Without it both entries would select the wrong source number.
    toModeMenu->insertSeparator(2);
    toModeMenu->addItem(QStringLiteral("MIDI Timecode"));
    toModeMenu->addItem(QStringLiteral("Time of Day"));
    toModeMenu->setCurrentIndex(std::clamp(input_.timeCodeSource(), 0, 4));
    // activated comes from the user's choice alone, not from setCurrentIndex, so the refresh code
    // can move the menu without setting the source again.
    connect(toModeMenu, qOverload<int>(&QComboBox::activated), this, [this](int) { actionProc(kTCPanelSource); });

    toSendPexaTimecodeMenu = new QComboBox(this);
    toSendPexaTimecodeMenu->setObjectName(QStringLiteral("toSendPexaTimecodeMenu"));
    toSendPexaTimecodeMenu->setFocusPolicy(Qt::NoFocus);
    // Just the two fixed entries; refreshSyncInterfaces rebuilds the list with the network ports.
    toSendPexaTimecodeMenu->addItem(QString::fromLatin1(kTimecodeOutputDoNotSend));
    toSendPexaTimecodeMenu->addItem(QString::fromLatin1(kTimecodeOutputLocal));
    connect(toSendPexaTimecodeMenu, qOverload<int>(&QComboBox::activated), this,
            [this](int) { actionProc(kTCPanelSyncInterface); });

    toRewindButton = TransportButton("toRewindButton", QStringLiteral("\u2759\u25C0"), this);
    toPlayPauseButton = TransportButton("toPlayPauseButton", QStringLiteral("\u25B6"), this);
    toForwardButton = TransportButton("toForwardButton", QStringLiteral("\u25B6\u2759"), this);
    toRunStopButton = TransportButton("toRunStopButton", QStringLiteral("Run && Lock"), this); // && shows one &
    toRunStopButton->setCheckable(true);
    for (QPushButton* b : {toRewindButton, toPlayPauseButton, toForwardButton}) b->setFixedWidth(30);
    connect(toRewindButton, &QPushButton::clicked, this, [this] { actionProc(kTCPanelRewind); });
    connect(toPlayPauseButton, &QPushButton::clicked, this, [this] { actionProc(kTCPanelPlayPause); });
    connect(toForwardButton, &QPushButton::clicked, this, [this] { actionProc(kTCPanelForward); });
    // The button has already toggled itself when clicked arrives, so "on" is the state wanted. The
    // setChecked in update() emits no clicked and therefore does not come back here.
    connect(toRunStopButton, &QPushButton::clicked, this, [this](bool on) { startStopHit(on); });

    toGoToField = new PexaTCTextField(this);
    toGoToField->setObjectName(QStringLiteral("toGoToField"));
    toGoToField->setFixedWidth(92);
    // Only a click opens it: Tab never walks into the info bar.
    toGoToField->setFocusPolicy(Qt::ClickFocus);
    toGoToField->setToolTip(QStringLiteral("Type a time, field by field (Return goes there)"));
    toGoToField->setCommit([this](TCVal time) { goTo(time); });
    // The panel paints nothing of its own: the box can take its corners'
    // colour from the bar the panel sits in.
    toGoToField->setFillsBehindFromFilledParent(true);

    toTCSourceButton = TransportButton("toTCSourceButton", QString(), this);
    toTCSourceButton->setFixedHeight(24);
    toTCSourceButton->setStyleSheet(QStringLiteral("font-size: 8pt; padding: 0px 4px;"));
    // Stays hidden until updateTCSourceLabel has an LTC or MTC signal to describe.
    toTCSourceButton->hide();
    connect(toTCSourceButton, &QPushButton::clicked, this, [this] { tcSourceButtonHit(); });

    // LTC: which audio input and which of its channels.
    toAudioInputSelectLabel = new QLabel(QStringLiteral("Audio In:"), this);
    auto* devices = new AudioDeviceCombo(this);
    // Refers to the member toAudioInputSelect, which is assigned only after this lambda is made.
    // That is fine as long as nothing calls it earlier; the first caller can be the update() at
    // the end of the constructor.
    devices->willPopUp = [this] {
        // Devices come and go: the list is read again each time it opens.
        AudioDevicePopUp popUp;
        loadPopUpWithAudioDevices(popUp, pref("audioInputUID").stringValue(), false);
        // Clearing and refilling moves the current index several times; the blocker keeps those
        // moves from being signalled as changes.
        QSignalBlocker block(toAudioInputSelect);
        toAudioInputSelect->clear();
        for (const AudioDevicePopUp::Item& item : popUp.items)
            toAudioInputSelect->addItem(QString::fromStdString(item.title.str()),
                                        QString::fromStdString(item.representedObject.str()));
        // A negative index, meaning that no listed device matches, shows the first entry. The
        // input's own choice is not changed by that.
        toAudioInputSelect->setCurrentIndex(std::max(0, popUp.selectedIndex));
    };
    toAudioInputSelect = devices;
    toAudioInputSelect->setObjectName(QStringLiteral("toAudioInputSelect"));
    toAudioInputSelect->setFocusPolicy(Qt::NoFocus);
    connect(toAudioInputSelect, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        const QString uid = toAudioInputSelect->itemData(index).toString();
        // The device's identifier travels as item data behind the title. An entry without one
        // selects nothing.
        if (!uid.isEmpty()) input_.audioSourceSelected(platform::PlString(uid.toStdString()));
    });
    toAudioChannelLabel = new QLabel(QStringLiteral("Chan:"), this);
    toAudioChannel = new QComboBox(this);
    toAudioChannel->setObjectName(QStringLiteral("toAudioChannel"));
    toAudioChannel->setFocusPolicy(Qt::NoFocus);
    for (const char* title : {"1", "2", "3", "4"}) toAudioChannel->addItem(QString::fromLatin1(title));
    // Passes the zero-based index: the entry titled "1" selects channel 0.
    connect(toAudioChannel, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { input_.audioChannelSelected(index); });

    // The time of day: where the show is, for its sun times.
    to24HourClockDetail = TransportButton("to24HourClockDetail", QStringLiteral("Sun\u2026"), this);
    to24HourClockDetail->setToolTip(QStringLiteral("Where the show is, for today's sunrise and sunset"));
    connect(to24HourClockDetail, &QPushButton::clicked, this, [this] { actionProc(kTCPanelClockDetail); });
    // Qt::Tool makes this a window of its own although it is a child, so it floats apart from the
    // row and is still deleted with the panel.
    to24HourClockWindow = new QWidget(this, Qt::Tool);
    to24HourClockWindow->setObjectName(QStringLiteral("to24HourClockWindow"));
    to24HourClockWindow->setWindowTitle(QStringLiteral("Time of Day"));
    auto* form = new QFormLayout(to24HourClockWindow);
    // Builds one coordinate field running from -range to +range. editingFinished fires on Return
    // or when focus leaves, so a half-typed number does not become the show's place. Four decimals
    // of latitude are steps of about 11 metres.
    auto degrees = [this](const char* name, double range, int tag) {
        auto* field = new QDoubleSpinBox(to24HourClockWindow);
        field->setObjectName(QString::fromLatin1(name));
        field->setRange(-range, range);
        field->setDecimals(4);
        field->setKeyboardTracking(false);
        connect(field, &QDoubleSpinBox::editingFinished, this, [this, tag] { actionProc(tag); });
        return field;
    };
    toLongitude = degrees("toLongitude", 180, kTCPanelLongitude);
    toLatitude = degrees("toLatitude", 90, kTCPanelLatitude);
    toSunset = new QLabel(to24HourClockWindow);
    toSunset->setObjectName(QStringLiteral("toSunset"));
    toSunrise = new QLabel(to24HourClockWindow);
    toSunrise->setObjectName(QStringLiteral("toSunrise"));
    form->addRow(QStringLiteral("Longitude (east +):"), toLongitude);
    form->addRow(QStringLiteral("Latitude (north +):"), toLatitude);
    form->addRow(QStringLiteral("Sunrise today:"), toSunrise);
    form->addRow(QStringLiteral("Sunset today:"), toSunset);

    // Hidden widgets take no room in the row, so all the source-specific controls can be added
    // here and shown or hidden by source later.
    row->addWidget(toGoToField);
    row->addWidget(toRewindButton);
    row->addWidget(toPlayPauseButton);
    row->addWidget(toForwardButton);
    row->addWidget(toRunStopButton);
    row->addWidget(toModeMenu);
    row->addWidget(toAudioInputSelectLabel);
    row->addWidget(toAudioInputSelect);
    row->addWidget(toAudioChannelLabel);
    row->addWidget(toAudioChannel);
    row->addWidget(to24HourClockDetail);
    row->addWidget(toSendPexaTimecodeMenu);
    row->addWidget(toTCSourceButton);

    // Raised by hand so that the update() below paints the transport buttons even though nothing
    // has changed yet.
    input_.playChanged.store(true);
    update();
}

// Gives a nil object when the input has no delegate, so callers have to check the type before
// using the value.
platform::PlObject PexaTimeCodePanel::pref(const char* key) const {
    TimeCodeDelegate* d = input_.timeCodeDelegate();
    return d ? d->getTimeCodePrefForKey(key) : platform::PlObject();
}

void PexaTimeCodePanel::setPref(const platform::PlObject& value, const char* key) {
    if (TimeCodeDelegate* d = input_.timeCodeDelegate()) d->setTimeCodePref(value, key);
}

void PexaTimeCodePanel::showClockWindow() {
    // Fits the window to its current labels before it appears; raise() brings it forward when it
    // was already open behind another window.
    to24HourClockWindow->adjustSize();
    to24HourClockWindow->show();
    to24HourClockWindow->raise();
}

void PexaTimeCodePanel::refreshSourceControls() {
    const int source = input_.timeCodeSource();
    // Remembered so that update() calls this again only when the source was changed, including
    // changes made elsewhere than in the menu.
    shownSource_ = source;
    const bool ltc = source == kTimeCodeSourceLTC;
    for (QWidget* w : std::initializer_list<QWidget*>{toAudioInputSelectLabel, toAudioInputSelect,
                                                      toAudioChannelLabel, toAudioChannel})
        w->setVisible(ltc);
    to24HourClockDetail->setVisible(source == kTimeCodeSourceTimeOfDay);
    if (toModeMenu->currentIndex() != source) toModeMenu->setCurrentIndex(std::clamp(source, 0, 4));
    // The audio lists are filled for LTC alone; for other sources they are hidden and may be out
    // of date.
    if (!ltc) return;
    {
        QSignalBlocker block(toAudioChannel);
        toAudioChannel->setCurrentIndex(std::clamp(input_.timeCodeChannel(), 0, 3));
    }
    // The cast holds because the constructor makes this widget an AudioDeviceCombo. A new type
    // there has to be matched here.
    static_cast<AudioDeviceCombo*>(toAudioInputSelect)->willPopUp();
}

// Keeps the pop-up in step with the ports and with the interface the input sends on. The list is
// rebuilt when the change increment moved, or when the interface differs from both the one shown
// last and the entry on display.
void PexaTimeCodePanel::refreshSyncInterfaces() {
    const std::uint64_t increment = PexaEths::changeIncrement();
    const QString current = QString::fromStdString(input_.timeCodeOutputInterface().str());
    // An interface the list does not hold shows as the first entry: once
    // shown so, it is not filled again (and repainted) on every tick. The
    // one shown last is compared first: asking the pop-up for its text
    // reads it out of its model on every tick.
    if (increment == ethsIncrement_ && current == shownSyncInterface_) return;
    // The usual case after the user picked an entry: the pop-up already shows it, so it is enough
    // to remember the name.
    if (increment == ethsIncrement_ && toSendPexaTimecodeMenu->currentText() == current) {
        shownSyncInterface_ = current;
        return;
    }
    ethsIncrement_ = increment;
    shownSyncInterface_ = current;
    QSignalBlocker block(toSendPexaTimecodeMenu);
    toSendPexaTimecodeMenu->clear();
    toSendPexaTimecodeMenu->addItem(QString::fromLatin1(kTimecodeOutputDoNotSend));
    toSendPexaTimecodeMenu->addItem(QString::fromLatin1(kTimecodeOutputLocal));
    for (const PexaEthRef& port : PexaEths::getEths())
        if (port && !port->uiName().empty()) toSendPexaTimecodeMenu->addItem(QString::fromStdString(port->uiName()));
    const int at = toSendPexaTimecodeMenu->findText(current);
    // When the interface is missing from the list, "do not send" is displayed, but the input keeps
    // its setting; a port that comes back is found again at the next rebuild.
    toSendPexaTimecodeMenu->setCurrentIndex(at >= 0 ? at : 0);
}

double PexaTimeCodePanel::sunset() {
    if (!sunRead_ && input_.longitude.load() == 0) {
        // Set ahead of the updateSunset() call at the end of this block, which comes back into
        // sunset(); the inner call then skips the block.
        sunRead_ = true;
        const platform::PlObject lon = pref("longitude"), lat = pref("latitude");
        if (lon.isNumber()) input_.longitude.store(lon.doubleValue());
        if (lat.isNumber()) input_.latitude.store(lat.doubleValue());
        toLongitude->setValue(input_.longitude.load());
        toLatitude->setValue(input_.latitude.load());
        if (input_.longitude.load() != 0) updateSunset();
    }
    sunRead_ = true;
    const double longitude = input_.longitude.load();
    // A longitude of exactly 0 counts as no place given: sunset is then taken as 19.0 hours, or 7
    // pm, and sunrise_ keeps the value it had.
    if (longitude == 0) return 19.0;
    return VNSDateCategory::sunsetForLongitude(longitude, input_.latitude.load(), &sunrise_);
}

double PexaTimeCodePanel::sunrise() {
    // Called for its side effect: with a place set, it writes sunrise_ along with its own result.
    sunset();
    return sunrise_;
}

void PexaTimeCodePanel::updateSunset() {
    sunRead_ = true;
    const double set = sunset();
    // Read after sunset(), which is what refreshes it. Swapping the two lines would show the
    // sunrise of the previous calculation.
    const double rise = sunrise_;
    // Hours become seconds and are then formatted as a time: 19.0 gives 68400 seconds, which is
    // seven in the evening.
    auto timeOfDay = [](double hours) {
        return QString::fromStdString(TCValToUserString(TCValWithDouble(hours * 3600.0)).str());
    };
    toSunset->setText(timeOfDay(set));
    toSunrise->setText(timeOfDay(rise));
    // Scenes anchored to the sun move with it.
    platform::PlNotificationCenter::defaultCenter().postNotificationName(
        kConsoleNotification, platform::PlObject(static_cast<platform::PlBase*>(&input_)),
        platform::PlDictionary::dictionaryWith({{"NotificationType", platform::PlNumber::numberWithInt(18)}}));
}

// Decides whether an event may reach its widget; true lets it through. Nothing is held back while
// the input is not engaged or while a dialog or pop-up is open, since those must stay usable.
// Event types outside the mouse and key groups below pass as well.
bool PexaTimeCodePanel::allowEvent(QWidget* target, QEvent* event) {
    if (!input_.engaged() || QApplication::activeModalWidget() || QApplication::activePopupWidget()) return true;
    const QEvent::Type type = event->type();
    bool refused = false;
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
        type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove) {
        const auto* mouse = static_cast<const QMouseEvent*>(event);
        // A move event carries no button of its own, so the held buttons are looked at instead.
        // Moves without the left button pass, which leaves hovering alone.
        const bool left = type == QEvent::MouseMove ? (mouse->buttons() & Qt::LeftButton) != 0
                                                    : mouse->button() == Qt::LeftButton;
        if (!left) return true;
        // The menus are how the lock is let go of.
        for (QWidget* w = target; w; w = w->parentWidget())
            if (qobject_cast<QMenuBar*>(w) || qobject_cast<QMenu*>(w)) return true;
        const bool onLock = target && (target == toRunStopButton || toRunStopButton->isAncestorOf(target));
        // Without the hook no widget counts as a ruler, and a click there is refused like any
        // other.
        const bool onRuler = target && hooks_.isRuler && hooks_.isRuler(target);
        refused = !onLock && !onRuler;
    } else if (type == QEvent::KeyPress || type == QEvent::ShortcutOverride) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        const int k = key->key();
        // A modifier pressed alone does nothing yet, so it passes without a flash; the key that
        // follows is judged by itself.
        if (k == Qt::Key_Shift || k == Qt::Key_Control || k == Qt::Key_Alt || k == Qt::Key_Meta) return true;
        // Either modifier is enough. Plain R does not match and goes on to the checks below.
        if (k == Qt::Key_R && (key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))) return true;
        // Asked for KeyPress alone. Qt sends ShortcutOverride ahead of it for the same key, and
        // asking both times could run the action twice.
        if (type == QEvent::KeyPress && hooks_.harmlessKey && hooks_.harmlessKey(QKeySequence(key->keyCombination())))
            return false; // ran here; the key goes no further
        refused = true;
    }
    if (!refused) return true;
    // Moves would restart the flash over and over, and a ShortcutOverride is followed by its own
    // KeyPress, so both are refused without one.
    if (type != QEvent::MouseMove && type != QEvent::ShortcutOverride) {
        runStopHighlightTimer = now();
        // Shows the first "on" phase at once; update() takes over from the stored start time on
        // its next tick.
        toRunStopButton->setDown(true);
    }
    return false;
}

PexaTimeCodePanel::~PexaTimeCodePanel() = default;

// The lock button's flash is both started and measured with this clock, so a hook that replaces it
// keeps the two ends consistent.
std::uint64_t PexaTimeCodePanel::now() const {
    return hooks_.clock ? hooks_.clock() : SbPGlue::GetMilliS();
}

void PexaTimeCodePanel::setMenuItems(QAction* playPause, QAction* start, QAction* stop) {
    toPlayPauseMenuItem = playPause;
    toStartMenuItem = start;
    toStopMenuItem = stop;
    // The new actions know nothing of the current state; the raised flag makes the next update()
    // write their title and enabled state.
    input_.playChanged.store(true);
}

void PexaTimeCodePanel::goTo(TCVal time) {
    // An installed hook replaces the direct jump entirely, so it has to move the input itself.
    // Menu steps do not come through here.
    if (hooks_.goTo)
        hooks_.goTo(time);
    else
        input_.goToTime(time, false, kPlayThreadGoToTime);
}

// Runs the action for a tag, reading its argument from the widget concerned. The widget must
// therefore hold the new value before the call, which is the case for signals sent after a user's
// change.
void PexaTimeCodePanel::actionProc(int tag) {
    switch (tag) {
    case kTCPanelSource:
        input_.setTimeCodeSource(toModeMenu->currentIndex(), false);
        refreshSourceControls();
        // Asks the input, not the menu, which source is now in force. The window opens here and
        // not in refreshSourceControls, so a source changed from elsewhere does not pop it up.
        if (input_.timeCodeSource() == kTimeCodeSourceTimeOfDay) showClockWindow();
        if (hooks_.savePreferencesAndState) hooks_.savePreferencesAndState();
        break;
    case kTCPanelSyncInterface:
        // The entry's text is itself the interface name. It is set before the rescan hook runs, so
        // the hook finds the new interface in place.
        input_.updateTimeCodeOutputInterface(platform::PlString(toSendPexaTimecodeMenu->currentText().toStdString()));
        if (hooks_.citpRescan) hooks_.citpRescan();
        break;
    case kTCPanelStart:
        input_.engage(true);
        break;
    case kTCPanelStop:
        input_.engage(false);
        break;
    case kTCPanelRewind:
        input_.rewind();
        break;
    case kTCPanelForward:
        input_.forward();
        break;
    case kTCPanelPlayPause:
    case kTCPanelPlayPauseMenu:
        input_.playPause();
        break;
    case kTCPanelLongitude:
    case kTCPanelLatitude: {
        // Both fields share this case and the tag picks the field, the variable and the preference
        // key together.
        const bool lon = tag == kTCPanelLongitude;
        const double value = (lon ? toLongitude : toLatitude)->value();
        (lon ? input_.longitude : input_.latitude).store(value);
        setPref(platform::PlNumber::numberWithDouble(value), lon ? "longitude" : "latitude");
        // Comes after the store because sunset() reads the coordinates from the input. Saving
        // comes last so that it includes the preference just set.
        updateSunset();
        if (hooks_.savePreferencesAndState) hooks_.savePreferencesAndState();
        break;
    }
    case kTCPanelClockDetail:
        showClockWindow();
        break;
    default:
        std::printf("unknown action %d\n", tag);
        break;
    }
}

void PexaTimeCodePanel::playPauseHit() { input_.playPause(); }
void PexaTimeCodePanel::startHit() { input_.engage(true); }
void PexaTimeCodePanel::stopHit() { input_.engage(false); }
void PexaTimeCodePanel::startStopHit(bool on) { input_.engage(on); }
void PexaTimeCodePanel::rewindHit() { input_.rewind(); }
void PexaTimeCodePanel::forwardHit() { input_.forward(); }

// Gives the signed step in seconds for a menu tag. At 25 frames per second, one frame is 0.04 and
// ten frames are 0.4. An unknown tag gives 0, which mainMenuAction takes as nothing to do.
double PexaTimeCodePanel::stepForTag(int tag) {
    double step = 0;
    switch (tag) {
    case kTCStepFrameForward:
    case kTCStepFrameBack:
        step = gFPS.frameDuration;
        break;
    case kTCStepTenFramesForward:
    case kTCStepTenFramesBack:
        step = 10 * gFPS.frameDuration;
        break;
    case kTCStepSecondForward:
    case kTCStepSecondBack:
        step = 1;
        break;
    default:
        return 0;
    }
    // Relies on the backward tags being odd and the forward tags even; a new step tag has to keep
    // to that.
    return (tag & 1) ? -step : step;
}

TCVal PexaTimeCodePanel::steppedTime(TCVal time, double step) {
    // A time outside the day, NaN included, or a step that is not finite gives the time back
    // unchanged.
    if (!(time.tcDouble >= 0 && time.tcDouble < kSecondsPerDay) || !std::isfinite(step)) return time;
    double s = time.tcDouble + step;
    // The day has 86400 seconds: past midnight is the start of the next day.
    if (s >= kSecondsPerDay) s -= kSecondsPerDay;
    // Going back does not wrap: one second back from 0.5 stops at 0, while one second on from
    // 86399.5 arrives at 0.5. The upper test catches steps longer than a day.
    if (s < 0 || s >= kSecondsPerDay) s = 0;
    return TCValWithDouble(s);
}

void PexaTimeCodePanel::mainMenuAction(int tag) {
    const double step = stepForTag(tag);
    if (step == 0) return;
    // Held over both the reading of the position and the jump, so the step is applied to the time
    // it was computed from.
    std::lock_guard lock(input_.timecodeSemaphore);
    const TCVal time = steppedTime(TCValWithDouble(input_.actual_time), step);
    input_.goToTime(time, false, kPlayThreadGoToTime);
}

void PexaTimeCodePanel::installHooks(PexaTimeCodePanelHooks hooks) {
    hooks_ = std::move(hooks);
    // The box shows the controller's time from its first paint, as the ruler
    // does: a question asked during start-up comes before the first tick.
    if (hooks_.shownTime && !toGoToField->hasFocus()) toGoToField->setTime(hooks_.shownTime());
}

// The periodic pass from input to widgets. It runs on every tick, so the costlier parts first
// compare with what was shown last and return early.
void PexaTimeCodePanel::update() {
    // A MIDI controller can drive the transport from the first tick on (the
    // first one the input's MIDI neighbour is there for).
    if (firstUpdate_) {
        if (MidiTimecodeInputService* midi = input_.services().midi) {
            // Lowered only once the MIDI service is there, so the attempt is repeated each tick
            // until then and made once after.
            firstUpdate_ = false;
            if (!midi->hasMidiInput()) midi->setUpMIDIInput();
        }
    }
    const bool engaged = input_.engaged();
    if (input_.timeCodeSource() != shownSource_) refreshSourceControls();
    refreshSyncInterfaces();
    if (!sunRead_) updateSunset();
    // The flag is taken down before the state is read. A change that arrives during the painting
    // raises it again and is shown on the next tick, where clearing it afterwards would lose it.
    if (input_.playChanged.exchange(false)) {
        const bool playing = input_.isPlaying();
        const QString title = playing ? QStringLiteral("Pause") : QStringLiteral("Play");
        if (toPlayPauseMenuItem) toPlayPauseMenuItem->setText(title);
        playPauseImage_ = playing ? QStringLiteral("Pause_Up_32.png") : QStringLiteral("Play_Up_32.png");
        playPauseAlternateImage_ = playing ? QStringLiteral("Pause_Down_32.png") : QStringLiteral("Play_Down_32.png");
        toPlayPauseButton->setText(playing ? QStringLiteral("\u275A\u275A") : QStringLiteral("\u25B6"));
        toPlayPauseButton->setToolTip(title);
        // While engaged, the transport can be operated only by first letting go of the lock, so
        // these three are greyed out.
        for (QPushButton* b : {toRewindButton, toForwardButton, toPlayPauseButton}) b->setEnabled(!engaged);
        if (toPlayPauseMenuItem) toPlayPauseMenuItem->setEnabled(!engaged);
        toRunStopButton->setChecked(engaged);
        if (!engaged) runStopHighlightTimer = 0;
        if (toModeMenu->currentIndex() != input_.timeCodeSource())
            toModeMenu->setCurrentIndex(std::clamp(input_.timeCodeSource(), 0, 4));
    }
    if (input_.timeCodeSource() != kTimeCodeSourceGenerator) updateTCSourceLabel();
    if (runStopHighlightTimer != 0 && toRunStopButton->isChecked()) {
        const std::uint64_t d = now() - runStopHighlightTimer;
        if (d > kFlashMillis) runStopHighlightTimer = 0;
        // Relies on the timer having been zeroed just above when the flash ran out: the button is
        // then released whatever FlashOn says.
        toRunStopButton->setDown(runStopHighlightTimer != 0 && FlashOn(d));
    }
    // While the field has focus someone may be typing in it, and writing the running time would
    // wipe out the entry.
    if (hooks_.shownTime && !toGoToField->hasFocus()) toGoToField->setTime(hooks_.shownTime());
}

// Turns a measured rate into the label's text and decides whether it is marked red. No measurement
// yet, passed as 0, reads "active".
PexaTimeCodePanel::RateText PexaTimeCodePanel::rateText(double measured, float nominal, bool dropFrame,
                                                        double loggedSpan) {
    RateText out;
    if (measured == 0) {
        out.text = QStringLiteral("active");
        return out;
    }
    // Drop-frame code runs at 30000/1001 frames per second, so the nominal rate passed in is not
    // used for it.
    const double n = dropFrame ? 29.97002997 : nominal;
    // The larger over the smaller, so a signal too fast and one too slow are judged alike. A
    // nominal rate of 0 gives 1, which never turns red.
    const double q = n > 0 ? std::max(measured, n) / std::min(measured, n) : 1;
    // The small addition affects the displayed number alone, not the comparison. The decimal sign
    // follows the user's locale.
    out.text = QStringLiteral("(") + QLocale().toString(measured + 0.001, 'f', 2) + QStringLiteral(")");
    // A rate of 25.02 against 25 gives 1.0008 and is red once the logged span exceeds 2; before
    // that the measurement is too short to judge. An off-rate drop-frame signal keeps its number
    // instead of the "29.97df" text.
    if (q > 1.0004 && loggedSpan > 2)
        out.red = true;
    else if (dropFrame)
        out.text = QStringLiteral("29.97df");
    return out;
}

void PexaTimeCodePanel::updateTCSourceLabel() {
    const int source = input_.timeCodeSource();
    const bool playing = input_.isPlaying();
    const bool engaged = input_.engaged();
    // Collects whether anything shown has changed. Without a change or a flash the function
    // returns before touching the button, which spares a style sheet update on every tick.
    bool noted = source != lastSource_ || playing != lastPlaying_ || engaged != lastEngaged_;
    lastSource_ = source;
    lastPlaying_ = playing;
    lastEngaged_ = engaged;

    bool stable = false;
    RateText rate;
    if (source != kTimeCodeSourceGenerator) {
        // MIDI timecode is asked first; LTC counts only when no MTC is marked as present.
        if (input_.MTC.load())
            stable = input_.MTC_alive.load() && input_.midiStabilityCount.load() == 0;
        else if (input_.LTC.load())
            stable = input_.timecodeValid();
        if (stable != uiThreadTCSourceStable_) noted = true;
        uiThreadTCSourceStable_ = stable;
        if (stable) {
            double span;
            {
                // Locked so that both ends of the span belong to the same log; released again
                // before the rate is worked out.
                std::lock_guard lock(input_.timecodeSemaphore);
                span = input_.log_timecode_last - input_.log_timecode_start;
            }
            rate = rateText(input_.trueFPS(), input_.fps(), input_.dropFrame(), span);
            if (rate.text != lastRateText_) noted = true;
            lastRateText_ = rate.text;
        }
        // Works as a heartbeat: the next pass finds it true only if it was set again in the
        // meantime, otherwise MIDI timecode counts as dropped out.
        input_.MTC_alive.store(false);
    }

    bool flashing = false;
    if (const std::uint64_t started = input_.externalTimecodeCannotJumpTimer.load()) {
        // The start time has to come from the same millisecond clock as now(). The subtraction is
        // unsigned, so a start later than now gives a huge number and ends the flash at once.
        const std::uint64_t d = now() - started;
        flashing = true;
        if (d > kFlashMillis) {
            input_.externalTimecodeCannotJumpTimer.store(0);
            toTCSourceButton->setDown(false);
        } else {
            toTCSourceButton->setDown(FlashOn(d));
        }
    }
    if (!noted && !flashing) return;

    QString title;
    if (source == kTimeCodeSourceLTC)
        title = QStringLiteral("SMPTE\n") + (stable ? rate.text : QStringLiteral("dropout"));
    else if (source == kTimeCodeSourceMTC)
        title = QStringLiteral("MIDI\n") + (stable ? rate.text : QStringLiteral("dropout"));
    else {
        // For a source that is neither LTC nor MTC there is no signal to describe, so a running
        // flash is ended and the button hidden.
        input_.externalTimecodeCannotJumpTimer.store(0);
        toTCSourceButton->hide();
        return;
    }
    toTCSourceButton->setText(title);
    toTCSourceButton->show();
    // Red marks a steady signal at the wrong rate. Yellow marks a missing signal, but only while
    // playing or engaged, when it matters. An invalid colour stands for the default one.
    if (stable && rate.red)
        titleColor_ = QColor(Qt::red);
    else if (!stable && (playing || engaged))
        titleColor_ = QColor(Qt::yellow);
    else
        titleColor_ = QColor();
    // setStyleSheet replaces the whole sheet, so the font and padding from the constructor are
    // repeated here; a change to them belongs in both places.
    toTCSourceButton->setStyleSheet(QStringLiteral("font-size: 8pt; padding: 0px 4px;") +
                                    (titleColor_.isValid() ? QStringLiteral(" color: %1;").arg(titleColor_.name())
                                                           : QString()));
}

void PexaTimeCodePanel::tcSourceButtonHit() {
    if (hooks_.showFrameRatePreferences) hooks_.showFrameRatePreferences();
}
