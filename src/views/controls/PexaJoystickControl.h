#pragma once
// An on-screen rate joystick for one or two integer values. Pressing and
// dragging away from the press point makes the values run, faster the
// further the drag (cubic response); on release the knob springs back and
// the values stay where they got to. A click steps (or, with canClick,
// jumps), a double click can pick minimum, default or maximum, the arrow
// keys step by 10 (by 1 with Alt) while the pointer is over the control,
// and two optional text fields show the scaled values and take typed ones.
// Every change the operator makes ends with the owner's action.
//
// The host that places the control sets its range, images, fields and
// action; nothing in the program places one yet, so it stays unused.

#include <QImage>
#include <QPointF>
#include <QWidget>

#include <functional>
#include <string>

class QLineEdit;
class QTimer;

class PexaJoystickControl : public QWidget {
public:
    explicit PexaJoystickControl(QWidget* parent = nullptr);
    ~PexaJoystickControl() override;

    // Outlets, set before awakeFromNib; their presence switches the axes on.
    QLineEdit* hText = nullptr;
    QLineEdit* vText = nullptr;
    void awakeFromNib();

    void setXValue(int value);
    void setYValue(int value);
    int xValue() const { return xValue_; }
    int yValue() const { return yValue_; }
    double exactX() const { return xvalue_; }
    double exactY() const { return yvalue_; }
    float floatValueForAxis(bool vertical) const;
    float floatX() const { return static_cast<float>(xValue_ * scale_); }
    float floatY() const { return static_cast<float>(yValue_ * scale_); }
    void setFloatValueX(float value);
    void setFloatValueY(float value);
    void setScale(float scale) { scale_ = scale; }
    float scale() const { return scale_; }
    void setResponseFactor(float factor) { incValue_ = factor; }
    void loadThumbImage(const std::string& name);
    void loadTrackImage(const std::string& name);
    void setThumbImage(const QImage& image);
    void setTrackImage(const QImage& image);
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }

    // Plain properties.
    std::function<void(PexaJoystickControl&)> action;
    int64_t tag = 0;
    std::string format = "%0.1f";
    int minValue = 0;
    int maxValue = 255;
    int defaultValue = 0;
    int mode = 0; // bit 0: horizontal axis on; bit 1: vertical axis on
    bool canClick = false;
    bool restrictRange = false;

    // A typed value from one of the fields (tag 1 horizontal, 2 vertical).
    void actionProc(QLineEdit& field, int fieldTag);
    // One 0.05 s step of the press's timer; the widget's timers call it, and
    // tests call it to stand in for time passing.
    void timerProc();

    bool tracking() const { return tracking_; }
    bool dragging() const { return dragging_; }
    float xDisplacement() const { return xdis_; }
    float yDisplacement() const { return ydis_; }
    // Timers still running (a press's own, or one still springing back).
    int runningTimers() const { return runningTimers_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Points in the control's own y-up coordinates.
    QPointF yUp(const QPointF& widgetPoint) const;
    void press(const QPointF& point, int clickCount);
    void drag(const QPointF& point);
    void release(int clickCount);
    void showValue(QLineEdit* field, double value);
    void perform();
    void startTimer();

    QImage thumb_;
    QImage track_;
    float xdis_ = 0;
    float ydis_ = 0;
    bool tracking_ = false;
    bool dragging_ = false;
    QPointF startPt_;
    double xvalue_ = 0;
    double yvalue_ = 0;
    double incValue_ = 0.1;
    int xValue_ = 0;
    int yValue_ = 0;
    bool enabled_ = true;
    float scale_ = 0.1f;
    int tickcount_ = 0;
    int lastClickCount_ = 1;
    int runningTimers_ = 0;
    // Ticks that timerProc stands for when no real timer runs (tests).
    bool manualTicks_ = false;

public:
    // Tests drive the timer by hand: presses start no real timer.
    void setManualTicks(bool manual) { manualTicks_ = manual; }
};
