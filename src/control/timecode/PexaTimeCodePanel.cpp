#include "control/timecode/PexaTimeCodePanel.h"

#include "app/PxOController.h"
#include "control/timecode/PexaTimeCodeInput.h"
#include "runtime/SbPGlue.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr std::uint64_t kFlashMillis = 2500;

// The flash pattern of both flashes: on, off, on, off, on, in half seconds.
bool FlashOn(std::uint64_t elapsed) {
    return (elapsed <= 500) || (elapsed > 1000 && elapsed <= 1500) || (elapsed > 2000 && elapsed <= 2500);
}

QPushButton* TransportButton(const char* name, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedHeight(22);
    return button;
}

} // namespace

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
    toModeMenu->addItem(QStringLiteral("SMPTE (LTC)"));
    toModeMenu->insertSeparator(2);
    toModeMenu->addItem(QStringLiteral("MIDI Timecode"));
    toModeMenu->addItem(QStringLiteral("Time of Day"));
    toModeMenu->setCurrentIndex(std::clamp(input_.timeCodeSource(), 0, 4));
    connect(toModeMenu, qOverload<int>(&QComboBox::activated), this, [this](int) { actionProc(kTCPanelSource); });

    toSendPexaTimecodeMenu = new QComboBox(this);
    toSendPexaTimecodeMenu->setObjectName(QStringLiteral("toSendPexaTimecodeMenu"));
    toSendPexaTimecodeMenu->setFocusPolicy(Qt::NoFocus);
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
    connect(toRunStopButton, &QPushButton::clicked, this, [this](bool on) { startStopHit(on); });

    toGoToField = new PexaTCTextField(this);
    toGoToField->setObjectName(QStringLiteral("toGoToField"));
    toGoToField->setFixedWidth(92);
    // Only a click opens it: Tab never walks into the info bar.
    toGoToField->setFocusPolicy(Qt::ClickFocus);
    toGoToField->setToolTip(QStringLiteral("Type a time, field by field (Return goes there)"));
    toGoToField->setCommit([this](TCVal time) { goTo(time); });

    toTCSourceButton = TransportButton("toTCSourceButton", QString(), this);
    toTCSourceButton->setFixedHeight(24);
    toTCSourceButton->setStyleSheet(QStringLiteral("font-size: 8pt; padding: 0px 4px;"));
    toTCSourceButton->hide();
    connect(toTCSourceButton, &QPushButton::clicked, this, [this] { tcSourceButtonHit(); });

    row->addWidget(toGoToField);
    row->addWidget(toRewindButton);
    row->addWidget(toPlayPauseButton);
    row->addWidget(toForwardButton);
    row->addWidget(toRunStopButton);
    row->addWidget(toModeMenu);
    row->addWidget(toSendPexaTimecodeMenu);
    row->addWidget(toTCSourceButton);

    input_.playChanged.store(true);
    update();
}

PexaTimeCodePanel::~PexaTimeCodePanel() = default;

std::uint64_t PexaTimeCodePanel::now() const {
    return hooks_.clock ? hooks_.clock() : SbPGlue::GetMilliS();
}

void PexaTimeCodePanel::setMenuItems(QAction* playPause, QAction* start, QAction* stop) {
    toPlayPauseMenuItem = playPause;
    toStartMenuItem = start;
    toStopMenuItem = stop;
    input_.playChanged.store(true);
}

void PexaTimeCodePanel::goTo(TCVal time) {
    if (hooks_.goTo)
        hooks_.goTo(time);
    else
        input_.goToTime(time, false, kPlayThreadGoToTime);
}

void PexaTimeCodePanel::actionProc(int tag) {
    switch (tag) {
    case kTCPanelSource:
        input_.setTimeCodeSource(toModeMenu->currentIndex(), false);
        if (hooks_.savePreferencesAndState) hooks_.savePreferencesAndState();
        break;
    case kTCPanelSyncInterface:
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
    return (tag & 1) ? -step : step;
}

TCVal PexaTimeCodePanel::steppedTime(TCVal time, double step) {
    if (!(time.tcDouble >= 0 && time.tcDouble < kSecondsPerDay) || !std::isfinite(step)) return time;
    double s = time.tcDouble + step;
    // The day has 86400 seconds: past midnight is the start of the next day.
    if (s >= kSecondsPerDay) s -= kSecondsPerDay;
    if (s < 0 || s >= kSecondsPerDay) s = 0;
    return TCValWithDouble(s);
}

void PexaTimeCodePanel::mainMenuAction(int tag) {
    const double step = stepForTag(tag);
    if (step == 0) return;
    std::lock_guard lock(input_.timecodeSemaphore);
    const TCVal time = steppedTime(TCValWithDouble(input_.actual_time), step);
    input_.goToTime(time, false, kPlayThreadGoToTime);
}

void PexaTimeCodePanel::update() {
    // A MIDI controller can drive the transport from the first tick on (the
    // first one the input's MIDI neighbour is there for).
    if (firstUpdate_) {
        if (MidiTimecodeInputService* midi = input_.services().midi) {
            firstUpdate_ = false;
            if (!midi->hasMidiInput()) midi->setUpMIDIInput();
        }
    }
    const bool engaged = input_.engaged();
    if (input_.playChanged.exchange(false)) {
        const bool playing = input_.isPlaying();
        const QString title = playing ? QStringLiteral("Pause") : QStringLiteral("Play");
        if (toPlayPauseMenuItem) toPlayPauseMenuItem->setText(title);
        playPauseImage_ = playing ? QStringLiteral("Pause_Up_32.png") : QStringLiteral("Play_Up_32.png");
        playPauseAlternateImage_ = playing ? QStringLiteral("Pause_Down_32.png") : QStringLiteral("Play_Down_32.png");
        toPlayPauseButton->setText(playing ? QStringLiteral("\u275A\u275A") : QStringLiteral("\u25B6"));
        toPlayPauseButton->setToolTip(title);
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
        toRunStopButton->setDown(runStopHighlightTimer != 0 && FlashOn(d));
    }
    if (hooks_.shownTime && !toGoToField->hasFocus()) toGoToField->setTime(hooks_.shownTime());
}

PexaTimeCodePanel::RateText PexaTimeCodePanel::rateText(double measured, float nominal, bool dropFrame,
                                                        double loggedSpan) {
    RateText out;
    if (measured == 0) {
        out.text = QStringLiteral("active");
        return out;
    }
    const double n = dropFrame ? 29.97002997 : nominal;
    const double q = n > 0 ? std::max(measured, n) / std::min(measured, n) : 1;
    out.text = QStringLiteral("(") + QLocale().toString(measured + 0.001, 'f', 2) + QStringLiteral(")");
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
    bool noted = source != lastSource_ || playing != lastPlaying_ || engaged != lastEngaged_;
    lastSource_ = source;
    lastPlaying_ = playing;
    lastEngaged_ = engaged;

    bool stable = false;
    RateText rate;
    if (source != kTimeCodeSourceGenerator) {
        if (input_.MTC.load())
            stable = input_.MTC_alive.load() && input_.midiStabilityCount.load() == 0;
        else if (input_.LTC.load())
            stable = input_.timecodeValid();
        if (stable != uiThreadTCSourceStable_) noted = true;
        uiThreadTCSourceStable_ = stable;
        if (stable) {
            double span;
            {
                std::lock_guard lock(input_.timecodeSemaphore);
                span = input_.log_timecode_last - input_.log_timecode_start;
            }
            rate = rateText(input_.trueFPS(), input_.fps(), input_.dropFrame(), span);
            if (rate.text != lastRateText_) noted = true;
            lastRateText_ = rate.text;
        }
        input_.MTC_alive.store(false);
    }

    bool flashing = false;
    if (const std::uint64_t started = input_.externalTimecodeCannotJumpTimer.load()) {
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
        input_.externalTimecodeCannotJumpTimer.store(0);
        toTCSourceButton->hide();
        return;
    }
    toTCSourceButton->setText(title);
    toTCSourceButton->show();
    if (stable && rate.red)
        titleColor_ = QColor(Qt::red);
    else if (!stable && (playing || engaged))
        titleColor_ = QColor(Qt::yellow);
    else
        titleColor_ = QColor();
    toTCSourceButton->setStyleSheet(QStringLiteral("font-size: 8pt; padding: 0px 4px;") +
                                    (titleColor_.isValid() ? QStringLiteral(" color: %1;").arg(titleColor_.name())
                                                           : QString()));
}

void PexaTimeCodePanel::tcSourceButtonHit() {
    if (hooks_.showFrameRatePreferences) hooks_.showFrameRatePreferences();
}
