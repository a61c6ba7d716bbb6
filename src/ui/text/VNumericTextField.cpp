/*
 * Lets a number be changed by dragging across the field, by turning a wheel or encoder, or by
 * clicking and typing. Drags and encoder steps end in applyDelta, which moves a timecode by
 * frames, hands the change to a numeric delegate, or sets the sum through changeNumericValue.
 * Typed text goes through validateEditing and validateString, which may set a value or apply a
 * relative change. A drag keeps one undo group open from its first step past the dead zone until
 * endDragAndUndoGrouping, which the release, hiding and loss of visibility all call.
 */
#include "ui/text/VNumericTextField.h"

#include "fixtures/TCVal.h"
#include "platform/appkit/PlKeyModifiers.h"
#include "platform/undo/UndoManager.h"
#include "ui/draw/Drawing.h"
#include "ui/pseudo/PseudoView.h"
#include "ui/text/VTimecodeFormatter.h"
#include "ui/text/ValueEditorFormatter.h"
#include "ui/theme/DkTheme.h"

#include <QApplication>
#include "ui/util/CursorUtil.h"
#include "ui/windows/DrawThrottle.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <QWheelEvent>

#include <cmath>
#include <cstdio>

namespace ui {

// Shared by all fields: counts the drags that ended when no undo group was open any more.
int32_t gUndoManagerInconsistentLevel = 0;
namespace {

// Pixels the pointer must travel sideways before a press becomes a drag rather than a click.
constexpr double kDeadZone = 8;

// The callbacks start out empty, so each use in this code tests one before calling it.
VNumericTextFieldServices& Services() {
    static VNumericTextFieldServices s;
    return s;
}

// Cuts a fractional rate down to whole frames and never gives less than 1, because the timecode
// sums divide by it.
int WholeFrameCount() {
    const int f = static_cast<int>(gFPS.frameCount);
    return f > 0 ? f : 1;
}

} // namespace

void VNumericTextField::InstallServices(VNumericTextFieldServices services) {
    Services() = std::move(services);
}

const VNumericTextFieldServices& VNumericTextField::services() {
    return Services();
}

const QString& VNumericTextField::scrubHint() {
    static const QString hint = QStringLiteral(
        "HOLD & drag left/right to adjust.  Alt-drag (slow), Shift-drag (fast), 'f'-drag (fan), 'v'-drag (relative)");
    return hint;
}

// v is a packed time, HHMMSSFF in decimal digits, while d is a plain count of frames at f frames
// per second. The parts of d are added place by place with a carry, because adding to the packed
// number directly would run past the frame and minute limits. At 25 frames, 1000 (ten seconds)
// minus 1 gives -1 frames, which becomes 24 with a carry of -1, so the result is 924. A time that
// falls below zero becomes 0.
int64_t TimecodeAddFrames(int64_t v, int64_t d, int f) {
    if (f <= 0) f = 1;
    // Division and remainder round toward zero, so all the parts of d share its sign and one carry
    // per place is enough.
    int64_t frames = v % 100 + d % f;
    int64_t carry = 0;
    if (frames >= f) {
        frames -= f;
        carry = 1;
    } else if (frames < 0) {
        frames += f;
        carry = -1;
    }
    int64_t seconds = (v / 100) % 100 + (d / f) % 60 + carry;
    carry = 0;
    if (seconds >= 60) {
        seconds -= 60;
        carry = 1;
    } else if (seconds < 0) {
        seconds += 60;
        carry = -1;
    }
    int64_t minutes = (v / 10000) % 100 + (d / (60 * static_cast<int64_t>(f))) % 60 + carry;
    carry = 0;
    if (minutes >= 60) {
        minutes -= 60;
        carry = 1;
    } else if (minutes < 0) {
        minutes += 60;
        carry = -1;
    }
    const int64_t hours = v / 1000000 + d / (3600 * static_cast<int64_t>(f)) + carry;
    if (hours < 0) return 0;
    // Past the last frame of the day the time stops there; it does not
    // jump back into the last hour.
    if (hours > 23) return 23595900 + (f - 1);
    return hours * 1000000 + minutes * 10000 + seconds * 100 + frames;
}

// Source 1 is the wheel, as wheelEvent passes it. In a small field a turn of 0.5 becomes 1 and one
// of -2 becomes -1, while 5 stays 5. In a wide field one notch gives 100; a wheel turn of 2 is
// first divided by 30 and then gives about 0.67, which the caller adds up until a whole step is
// reached.
double NumericEncoderStep(double c, int source, bool control, bool timing, double maxVal) {
    if (timing) {
        if (source == 1 && std::fabs(c) > 1 && std::fabs(c) <= 3) c /= 30;
        return c;
    }
    // A wide field turned very slowly (|c| of 0.1 or less, as a trackpad
    // gives) steps as a small one does, so that the value moves at all.
    if (maxVal > 255 && maxVal <= 65535 && std::fabs(c) > 0.1) {
        if (source == 1 && control) return c * 300;
        if (source == 1 && std::fabs(c) > 1 && std::fabs(c) <= 3) c /= 30;
        if (std::fabs(c) < 0.2) return c * 10;
        if (std::fabs(c) < 10) return c * 100;
        return c * 300;
    }
    if (source == 2) return c;
    if (control) return c * 300;
    if (std::fabs(c) > 0.01 && std::fabs(c) <= 3) return c > 0 ? 1 : -1;
    return c;
}

VNumericTextField::VNumericTextField(QWidget* parent) : VEditableTextField(parent) {
    setAlignment(Qt::AlignCenter);
    originalRect_ = geometry();
    setMouseTracking(true);
    updateToolTip();
    setScrubCursor();
}

// Asks the current formatter each time, so replacing the formatter changes the answer; without one
// it is false.
bool VNumericTextField::isTimecodeField() const {
    return dynamic_cast<VTimecodeFormatter*>(formatter()) != nullptr;
}

// Needs the formatter and the limits to be set first, and the constructor does not call it. A
// range of 255 or less keeps the speeds the field already has. A plain formatter whose maximum is
// exactly 8191 or 310 makes this a timing field, so changing such a limit elsewhere also changes
// the drag speeds, the encoder steps and the reading of typed text.
void VNumericTextField::setupDefaultDragSpeeds() {
    if (maxVal - minVal <= 255) return;
    if (formatter() && !isTimecodeField() && formatter()->maximum) {
        isNormalTiming_ = *formatter()->maximum == 8191;
        isCrossfadeTiming_ = *formatter()->maximum == 310;
        isTiming_ = isNormalTiming_ || isCrossfadeTiming_;
    }
    if (isTiming_) {
        // The formatter's limit replaces the field's own, so that clamping and formatting agree on
        // the largest value.
        maxVal = *formatter()->maximum;
        dragSpeedSlow = gFPS.frameCount > 0 ? 1 / gFPS.frameCount : 0.04;
        dragSpeedNormal = 0.1;
        dragSpeedFast = 10 * dragSpeedSlow;
    } else if (maxVal - minVal <= 65535) {
        dragSpeedSlow = 0.5;
        dragSpeedNormal = 50;
        dragSpeedFast = 128;
    } else if (isTimecodeField()) {
        dragSpeedSlow = 0.3;
        dragSpeedNormal = gFPS.frameCount;
        dragSpeedFast = 10 * gFPS.frameCount;
    }
}

double VNumericTextField::valueOfText(const QString& text) const {
    if (auto* tc = dynamic_cast<VTimecodeFormatter*>(formatter())) {
        // A copy does the reading, which leaves the field's own formatter untouched.
        VTimecodeFormatter reader = *tc;
        return reader.numberFromString(text);
    }
    if (VNumberFormatter* f = formatter()) {
        QVariant value;
        // The limits do not hold back reading the value that is shown.
        VNumberFormatter plain = *f;
        plain.minimum.reset();
        plain.maximum.reset();
        if (plain.getObjectValue(&value, text, nullptr) && value.isValid()) return value.toDouble();
        return 0;
    }
    return text.trimmed().toDouble();
}

bool VNumericTextField::changeNumericValue(double v) {
    // NaN would pass through the clamp below, so it is refused first, as are the infinities.
    if (!std::isfinite(v)) return false;
    // std::clamp is undefined when its upper bound is below its lower one; the inner max keeps the
    // bounds in order while maxVal is less than minVal.
    v = std::clamp(v, minVal, std::max(minVal, maxVal));
    QString shown;
    if (VNumberFormatter* f = formatter()) {
        const auto t = f->stringForObjectValue(isTimecodeField() ? QVariant(static_cast<qlonglong>(v)) : QVariant(v));
        // A value the formatter cannot show leaves the field's text alone and sends no action.
        if (!t || t->isEmpty()) return false;
        shown = *t;
    } else {
        shown = QString::number(static_cast<long long>(std::trunc(v)));
    }
    setText(shown);
    if (hasAction()) {
        // Tells this class's sendAction that the owner has been told. The base version is called
        // by name below, because the override would see the flag and send nothing.
        actionSentByValidation_ = true;
        VEditableTextField::sendAction();
    }
    return true;
}

// v is the value the change starts from and d the change itself: frames for a timecode, units
// otherwise. Only a numeric delegate receives pbmode, and it gets v and d apart, so it can apply
// the change to its own values instead of the field's sum.
void VNumericTextField::applyDelta(double d, double v, int32_t pbmode) {
    if (isTimecodeField()) {
        if (!std::isfinite(d) || !std::isfinite(v)) return;
        // Converting a double too large for the integer is undefined, so the change is bounded
        // before the cast.
        const int64_t frames = static_cast<int64_t>(std::clamp(std::trunc(d), -1e12, 1e12));
        changeNumericValue(static_cast<double>(TimecodeAddFrames(static_cast<int64_t>(v), frames, WholeFrameCount())));
        return;
    }
    if (auto* numeric = dynamic_cast<VNumericTextFieldDelegate*>(delegate())) {
        numeric->numericFieldApplyDelta(*this, static_cast<float>(d), static_cast<float>(v), pbmode);
        return;
    }
    changeNumericValue(std::clamp(v + d, minVal, std::max(minVal, maxVal)));
}

// Reads the text and answers whether a value or a change was applied. In the branches that apply
// something the edit is aborted first: abortEditing brings the old text back, so calling it after
// the new value was set would overwrite that value.
bool VNumericTextField::validateString(const QString& given) {
    VNumberFormatter* f = formatter();
    auto* vef = dynamic_cast<ValueEditorFormatter*>(f);
    if (vef) {
        // The formatter keeps the relative change of its last read, so it is cleared before this
        // text is read.
        vef->resetDelta();
        if (isTiming_) vef->addFlagEaseInEaseOut = false;
    }
    const QString text = given.trimmed();
    // Emptying the field means going to the home value, except in a timecode field, which keeps
    // its old time.
    if (text.isEmpty()) {
        abortEditing();
        if (isTimecodeField()) return false;
        return changeNumericValue(homeVal);
    }
    double value = 0;
    if (f) {
        QVariant read;
        QString error;
        if (!f->getObjectValue(&read, text, &error)) {
            // A time typed above the most a fade may last takes that most,
            // also when it is typed as hours or with digit grouping.
            if (isTiming_ && f->maximum) {
                const std::optional<double> typed = ValueIgnoringLimits(*f, text);
                // Noted before resetDelta clears it: a relative change is not turned into the
                // maximum. With a maximum of 310, a plain 400 becomes 310.
                const bool relative = vef && vef->isDelta;
                if (vef) vef->resetDelta();
                if (typed && !relative && *typed > *f->maximum) {
                    abortEditing();
                    return changeNumericValue(*f->maximum);
                }
            }
            abortEditing();
            return false;
        }
        // While the editor is open text() is what was typed, so the value before the edit comes
        // from the validated text.
        const double current = valueOfText(hasFieldEditor() ? validatedText() : this->text());
        if (vef && vef->isDelta) {
            // A bare change counts from the current value, so 40 with a delta of 5 gives 45. When
            // the text also named a number, that number is the base: 100 with a delta of 5 gives
            // 105.
            const double base = vef->isOnlyDelta || !read.isValid() ? current : read.toDouble();
            abortEditing();
            isEditing_ = false;
            // A typed change starts from what the fixtures hold now, not from
            // the origin an earlier drag or wheel step left them.
            if (auto* numeric = dynamic_cast<VNumericTextFieldDelegate*>(delegate())) {
                numeric->numericFieldApplyDelta(*this, vef->delta, static_cast<float>(base), kNumericModeDragStart);
                return true;
            }
            return changeNumericValue(base + vef->delta);
        }
        if (!read.isValid()) {
            abortEditing();
            return false;
        }
        value = read.toDouble();
    } else {
        QString typed = text;
        if (usesArithmetic()) typed = applyArithmetic(typed);
        value = typed.toDouble();
    }
    abortEditing();
    isEditing_ = false;
    return changeNumericValue(value);
}

void VNumericTextField::validateEditing() {
    if (!hasFieldEditor()) return;
    // A drag or an earlier edit may have left the flag set; without this reset the next sendAction
    // would be swallowed even if this validation changed nothing.
    actionSentByValidation_ = false;
    validateString(text());
}

void VNumericTextField::sendAction() {
    // A validation that set the value already told the owner.
    if (actionSentByValidation_) {
        actionSentByValidation_ = false;
        return;
    }
    VEditableTextField::sendAction();
}

// dragged_ marks both the running drag and its undo group, so repeated calls open one group only.
// It is set even without an undo manager, since the mouse handling depends on it.
void VNumericTextField::beginDragAndUndoGrouping() {
    if (dragged_) return;
    if (const auto& get = Services().undoManager) {
        if (platform::UndoManager* undo = get()) undo->beginUndoGrouping();
    }
    dragged_ = true;
}

// May be called at any time, as it does nothing unless a drag is running; the press, release and
// hide handlers rely on that.
void VNumericTextField::endDragAndUndoGrouping() {
    if (!dragged_) return;
    dragged_ = false;
    platform::UndoManager* undo = Services().undoManager ? Services().undoManager() : nullptr;
    if (!undo) return;
    if (undo->groupingLevel() == 0) {
        ++gUndoManagerInconsistentLevel;
        return;
    }
    undo->endUndoGrouping();
    // Each drag counted earlier as having no group to end closes one more group here, for as long
    // as groups remain open.
    while (gUndoManagerInconsistentLevel > 0 && undo->groupingLevel() > 0) {
        undo->endUndoGrouping();
        --gUndoManagerInconsistentLevel;
    }
}

// More than a question: when the application is inactive or the field is out of sight it also ends
// the drag, closes its undo group and drops the encoder frame. It is false when no drag has begun,
// so call it after beginDragAndUndoGrouping.
bool VNumericTextField::shouldContinueTrackingMouse() {
    const bool visible = window() && !visibleRegion().isEmpty() && visibleRegion().boundingRect().width() > 0;
    if (dragged_ && QApplication::activeWindow() && visible) return true;
    endDragAndUndoGrouping();
    cancelEncoderTarget();
    return false;
}

void VNumericTextField::cancelEncoderTarget() {
    if (!isEncoderTarget_) return;
    isEncoderTarget_ = false;
    update();
}

// Gives 0 for normal, 1 for fast and 2 for slow; Option wins when Shift is held as well.
int VNumericTextField::currentDragSpeed() const {
    const uint32_t mods = platform::CurrentKeyModifiers();
    if (mods & platform::kOptionKeyModifier) return 2;
    if (mods & platform::kShiftKeyModifier) return 1;
    return 0;
}

void VNumericTextField::setScrubCursor() {
    // Relative and fan editing show in the cursor of every field they act on
    // (timing fields take times, never a fan).
    const int mode = Services().editingFadeMode && !isTiming_ ? Services().editingFadeMode() : 0;
    if (mode >= 256 && mode <= 511)
        setCursor(VNSCursorCategory::relativeScrubCursor());
    else if (mode >= 512 && mode <= 767)
        setCursor(VNSCursorCategory::fanScrubCursor());
    else
        setCursor(VNSCursorCategory::scrubCursor());
}

void VNumericTextField::mousePressEvent(QMouseEvent* event) {
    if (!isEnabled()) return;
    if (isEditing_) {
        VEditableTextField::mousePressEvent(event);
        return;
    }
    if (event->button() == Qt::RightButton ||
        (event->button() == Qt::LeftButton && (platform::CurrentKeyModifiers() & platform::kControlKeyModifier))) {
        std::printf("VNumericTextField - right click\n");
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    origStartPt_ = currStartPt_ = endPt_ = event->position();
    // Closes a group still open from an earlier drag, so the new one gets an undo step of its own.
    endDragAndUndoGrouping();
    pressed_ = true;
    event->accept();
}

void VNumericTextField::mouseDoubleClickEvent(QMouseEvent* event) {
    if (isEditing_) {
        VEditableTextField::mouseDoubleClickEvent(event);
        return;
    }
    // The window system sends a second click that comes soon after the
    // first (the one that opened the last edit, say) as a double click in
    // place of its press: it is that press, and opens the editor on release.
    mousePressEvent(event);
}

// Each step is worked out from the value before the drag, not from the last step, so rounding does
// not build up and moving back undoes the change. With a normal speed of 50, a press at 100 and a
// move to 110 give (10 - 8) × 50 = 100.
void VNumericTextField::mouseMoveEvent(QMouseEvent* event) {
    if (!isEnabled()) return;
    if (isEditing_) {
        VEditableTextField::mouseMoveEvent(event);
        return;
    }
    if (!pressed_ || !(event->buttons() & Qt::LeftButton)) return;
    const QPointF at = event->position();
    endPt_ = at;
    update();
    if (!dragged_) {
        if (std::fabs(at.x() - origStartPt_.x()) <= kDeadZone) return;
        preDragValue_ = doubleValue();
        beginDragAndUndoGrouping();
        dragSpeed_ = currentDragSpeed();
        dragSpeedChanged_ = false;
        speedChangeDelta_ = 0;
        prevDelta_ = 0;
        firstStep_ = true;
    }
    if (!shouldContinueTrackingMouse()) return;
    setCursor(Qt::SizeHorCursor);
    const int speed = currentDragSpeed();
    // A change of speed keeps what was gained so far and measures on from here. If Shift is
    // noticed at 111 after a change of 100, and the fast speed is 128, a move to 114 gives 100 + 3
    // × 128 = 484. The value therefore does not jump when a key goes down.
    if (speed != dragSpeed_) {
        speedChangeDelta_ = prevDelta_;
        currStartPt_ = at;
        dragSpeedChanged_ = true;
        dragSpeed_ = speed;
    }
    const int32_t mode = firstStep_ ? kNumericModeDragStart : 0;
    // Back inside the dead zone the value from before the drag is restored. After a speed change
    // this no longer applies, because the distance then counts from a new start point.
    if (!dragSpeedChanged_ && std::fabs(at.x() - origStartPt_.x()) <= kDeadZone) {
        applyDelta(0, preDragValue_, kNumericModeDragStart);
        firstStep_ = false;
        return;
    }
    double h = std::fabs(currStartPt_.x() - at.x());
    if (!dragSpeedChanged_) h -= kDeadZone;
    double change;
    if (dragSpeed_ == 1) {
        change = h * dragSpeedFast;
    } else if (dragSpeed_ == 2) {
        change = h * dragSpeedSlow;
    } else {
        const double pps = Services().pixPerSecond ? Services().pixPerSecond() : 0;
        // With a scale of at least 1 pixel per second, a timecode moves one frame for each pixel.
        change = isTimecodeField() && pps >= 1 ? h : h * dragSpeedNormal;
    }
    if (at.x() < currStartPt_.x()) change = -change;
    change += speedChangeDelta_;
    applyDelta(change, preDragValue_, mode);
    firstStep_ = false;
    prevDelta_ = change;
}

void VNumericTextField::mouseReleaseEvent(QMouseEvent* event) {
    if (!isEnabled()) return;
    if (isEditing_) {
        endDragAndUndoGrouping();
        VEditableTextField::mouseReleaseEvent(event);
        return;
    }
    if (!pressed_) return;
    pressed_ = false;
    if (dragged_) {
        const bool warpOff = Services().warpOff && Services().warpOff();
        if (!warpOff) {
            // The pointer returns to where it was pressed, so the next drag has the same room to
            // move.
            QCursor::setPos(mapToGlobal(origStartPt_.toPoint()));
            setScrubCursor();
        } else {
            setCursor(Qt::ArrowCursor);
        }
        endDragAndUndoGrouping();
        return;
    }
    // A click without a drag opens the editor with the whole text selected.
    beginEditing();
    // Closes no group after a plain click, since dragged_ is false by then.
    endDragAndUndoGrouping();
}

void VNumericTextField::leaveEvent(QEvent* event) {
    cancelEncoderTarget();
    VEditableTextField::leaveEvent(event);
}

void VNumericTextField::hideEvent(QHideEvent* event) {
    // A hidden field may never see the mouse release, which would leave the undo group open.
    endDragAndUndoGrouping();
    VEditableTextField::hideEvent(event);
}

// Each step starts from the value shown now and is sent as the start of a drag. Source 2 counts in
// the opposite direction.
void VNumericTextField::handleEncoderEvent(double dx, double dy, double dz, int source, bool control) {
    setCursor(Qt::SizeHorCursor);
    double c = dx + dy + dz;
    if (source == 2) c = -c;
    if (c == 0 || !std::isfinite(c)) return;
    const double step = NumericEncoderStep(c, source, control, isTiming_, maxVal);
    double whole = 0;
    if (isTiming_) {
        // Timing fields take fractions of a unit, so nothing is held back for them.
        whole = step;
    } else {
        // Other fields move by whole units and keep the rest for the next turn: two steps of 0.67
        // give nothing at first, then 1 with about 0.33 left over. A turn the other way uses up
        // that rest first.
        const double total = step + encoderRemainder_;
        whole = std::trunc(total);
        encoderRemainder_ = total - whole;
        if (whole == 0) return;
    }
    applyDelta(whole, doubleValue(), kNumericModeDragStart);
    isEncoderTarget_ = true;
    update();
}

void VNumericTextField::wheelEvent(QWheelEvent* event) {
    const uint32_t mods = platform::CurrentKeyModifiers();
    const bool shift = mods & platform::kShiftKeyModifier;
    // The desktop's Ctrl arrives as the command bit (Super as the control
    // bit): either is the field's control.
    const bool control = mods & (platform::kControlKeyModifier | platform::kCmdKeyModifier);
    if (!shift && !control) {
        // A plain wheel turn does not change the value; it goes to the base class.
        VEditableTextField::wheelEvent(event);
        return;
    }
    // One wheel notch is 120 eighths of a degree: a line of the platform's.
    const QPointF d = QPointF(event->angleDelta()) / 120.0;
    // Both axes count, because some systems turn a wheel movement sideways while a modifier is
    // held.
    handleEncoderEvent(d.x(), d.y(), 0, 1, control);
    event->accept();
}

// Running it again adds nothing, as the hint is recognised at the end of the text. "Level" becomes
// "Level.  HOLD…", and a text that already ends with a point gets only a space.
void VNumericTextField::updateToolTip() {
    if (!isEnabled()) return;
    const QString& hint = scrubHint();
    if (infobarToolTip_.endsWith(hint)) return;
    if (infobarToolTip_.isEmpty()) {
        infobarToolTip_ = hint;
    } else if (infobarToolTip_.endsWith(QLatin1Char('.'))) {
        infobarToolTip_ = infobarToolTip_ + QLatin1Char(' ') + hint;
    } else {
        infobarToolTip_ = infobarToolTip_ + QStringLiteral(".  ") + hint;
    }
}

void VNumericTextField::setInfobarToolTip(const QString& text) {
    // Widgets may be touched only from their own thread, so a call from another one is ignored.
    if (QThread::currentThread() != thread()) return;
    infobarToolTip_ = text;
    updateToolTip();
    // The panel's info bar shows the new hint while the pointer is over the field.
    if (PseudoRootView* root = PseudoRootOfControl(this, nullptr)) {
        QColor colour;
        const QString shown = infobarToolTip(&colour);
        root->toolTipChanged(shown, colour, this);
    }
}

// A text from the delegate wins, and the delegate may set the colour with it. Otherwise the colour
// is made invalid, so the caller does not keep an old one.
QString VNumericTextField::infobarToolTip(QColor* color) {
    if (auto* numeric = dynamic_cast<VNumericTextFieldDelegate*>(delegate())) {
        const QString custom = numeric->customInfobarToolTip(*this, color);
        if (!custom.isEmpty()) return custom;
    }
    if (color) *color = QColor();
    return infobarToolTip_;
}

// Without a colour the background fill is turned off. A null image lets the drawn control show
// again, provided there is no fill.
void VNumericTextField::setBackgroundImage(const QImage& image, const std::optional<QColor>& backgroundColor) {
    backgroundImage_ = image;
    if (backgroundColor) setBackgroundColor(*backgroundColor);
    setDrawsBackground(backgroundColor.has_value());
}

QString VNumericTextField::description() const {
    return QStringLiteral("%1 original {{%2, %3}, {%4, %5}}")
        .arg(VEditableTextField::description())
        .arg(originalRect_.x())
        .arg(originalRect_.y())
        .arg(originalRect_.width())
        .arg(originalRect_.height());
}

void VNumericTextField::paintEvent(QPaintEvent* event) {
    QRectF band(0, editingAlignmentRect().y(), width(), editingAlignmentRect().height());
    {
        QPainter p(this);
        if (drawsBackground()) p.fillRect(event->rect(), backgroundColor());
        // The flag can outlive the editor; clearing it here keeps the outline from being drawn
        // around a closed one.
        if (isEditing_ && !hasFieldEditor()) isEditing_ = false;
        // An open editor's outline is drawn at once; the field itself waits
        // its turn in a display pass over budget.
        if (!isEditing_) waitIfNeeded();
        if (isEditing_) {
            drawBorder(p, true);
        } else if (!backgroundImage_.isNull()) {
            p.drawImage(QRectF(rect()), backgroundImage_);
        } else if (!drawsBackground()) {
            const int32_t options = editingAlignmentRect().width() < 16 ? 4 : (hasSymbolLabel ? 2 : 0);
            DkTheme::drawTimelineControl(p, QRectF(rect()), editingAlignmentRect(), options);
        }
        // Comes before the text is painted below, so a colour set by the delegate shows in this
        // same pass.
        if (auto* numeric = dynamic_cast<VNumericTextFieldDelegate*>(delegate())) numeric->updateTextColorForField(*this);
        if (!isEditing_ && (dragged_ || isEncoderTarget_)) {
            DkTheme* theme = DkThemeExtensions::theme();
            if (theme) {
                p.setPen(QPen(ToQColor(theme->darkStrokeColor()), 1));
                // The half-pixel inset puts the one-pixel line on pixel centres, inside the
                // field's edge.
                p.setBrush(Qt::NoBrush);
                p.drawRect(band.adjusted(0.5, 0.5, -0.5, -0.5));
            }
        }
    }
    // Goes straight to the label class, past VEditableTextField, because the frame or outline has
    // already been drawn above.
    DkHUDTextField::paintEvent(event);
}

} // namespace ui
