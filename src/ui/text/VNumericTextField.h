#pragma once
// The numeric entry field of the editors (a value, a fade time, a
// timecode): a click-to-edit field that can also be scrubbed. Pressing and
// dragging left or right changes the value continuously (option slow, shift
// fast), and the pointer goes back where the drag began; a click without a
// drag opens the text editor. The knob and shift- or control-scrolling step
// it, and the window's info bar shows its hint.

#include "ui/text/VEditableTextField.h"

#include <QImage>
#include <QPointF>

#include <cstdint>
#include <functional>

namespace platform {
class UndoManager;
}

namespace ui {

class VNumericTextField;

// What the program gives every numeric field: the application's undo
// manager (a drag is one undo group), the timeline's pixels per second
// (timecode fields scrub a frame per pixel when it is at least 1), the
// hot-key manager's editing mode (relative and fan cursors) and whether
// "VNumericTextFieldWarpOff" is set.
struct VNumericTextFieldServices {
    std::function<platform::UndoManager*()> undoManager;
    std::function<double()> pixPerSecond;
    std::function<int()> editingFadeMode;
    std::function<bool()> warpOff;
};

// Implemented by the value editor: it applies changes itself.
class VNumericTextFieldDelegate : public VEditableTextFieldDelegate {
public:
    virtual void numericFieldApplyDelta(VNumericTextField& field, float delta, float origValue, int32_t pbmode) = 0;
    virtual QString customInfobarToolTip(VNumericTextField&, QColor*) { return QString(); }
    virtual void updateTextColorForField(VNumericTextField&) {}
};

inline constexpr int32_t kNumericModeDragStart = 0x4000;

// Unbalanced undo grouping found at a drag's end, repaired at the next.
extern int32_t gUndoManagerInconsistentLevel;

class VNumericTextField : public VEditableTextField {
public:
    static void InstallServices(VNumericTextFieldServices services);
    static const VNumericTextFieldServices& services();

    static const QString& scrubHint();

    explicit VNumericTextField(QWidget* parent = nullptr);

    double minVal = 0;
    double maxVal = 1e12;
    double homeVal = 0;
    double dragSpeedNormal = 1;
    double dragSpeedFast = 10;
    double dragSpeedSlow = 0.1;
    bool hasSymbolLabel = false;

    bool isTiming() const { return isTiming_; }
    bool isNormalTiming() const { return isNormalTiming_; }
    bool isCrossfadeTiming() const { return isCrossfadeTiming_; }
    bool dragged() const { return dragged_; }
    bool isEncoderTarget() const { return isEncoderTarget_; }
    double encoderRemainder() const { return encoderRemainder_; }

    void setupDefaultDragSpeeds();
    // The value as the field's text reads.
    double doubleValue() const { return valueOfText(text()); }
    double valueOfText(const QString& text) const;
    bool changeNumericValue(double value);
    void applyDelta(double delta, double value, int32_t pbmode);

    bool validateString(const QString& text);
    void validateEditing() override;
    void sendAction() override;

    void beginDragAndUndoGrouping();
    void endDragAndUndoGrouping();
    bool shouldContinueTrackingMouse();
    void cancelEncoderTarget();
    // source 1: the scroll wheel with shift or control; 2: the USB knob.
    void handleEncoderEvent(double deltaX, double deltaY, double deltaZ, int source, bool control);

    QString infobarToolTip(QColor* color);
    void setInfobarToolTip(const QString& text);
    void updateToolTip();

    void setBackgroundImage(const QImage& image, const std::optional<QColor>& backgroundColor);
    void setAlternateBackgroundImage(const QImage& image) { alternateBackgroundImage_ = image; }
    QImage alternateBackgroundImage() const { return alternateBackgroundImage_; }

    QString description() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

public:
    // The scrub cursor, tinted while relative or fan editing is on.
    void setScrubCursor();

private:
    bool isTimecodeField() const;
    int currentDragSpeed() const;

    bool isTiming_ = false;
    bool isNormalTiming_ = false;
    bool isCrossfadeTiming_ = false;
    QString infobarToolTip_;
    QPointF origStartPt_, currStartPt_, endPt_;
    bool pressed_ = false;
    bool dragged_ = false;
    double preDragValue_ = 0;
    int dragSpeed_ = 0;
    bool dragSpeedChanged_ = false;
    double speedChangeDelta_ = 0;
    double prevDelta_ = 0;
    bool firstStep_ = false;
    QImage backgroundImage_;
    QImage alternateBackgroundImage_;
    QRect originalRect_;
    double encoderRemainder_ = 0;
    bool isEncoderTarget_ = false;
    bool actionSentByValidation_ = false;
};

// The timecode HHMMSSFF moved by a number of frames at a whole frame count
// per second; the result stays within the day.
int64_t TimecodeAddFrames(int64_t hhmmssff, int64_t frames, int framesPerSecond);

// The knob or wheel step before the remainder is carried (see
// handleEncoderEvent), for a field of the given kind.
double NumericEncoderStep(double c, int source, bool control, bool timing, double maxVal);

} // namespace ui
