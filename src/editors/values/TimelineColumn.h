#pragma once
// Timeline rows: a row beside the keyframe timeline is a strip of columns
// (title, clear button, main control, numeric controls, keyframe buttons).
// A column keeps its controls together: it ends at the right edge of its
// controls, its free space (pad) lies on its left, and moving or justifying
// it moves the controls with it.

#include <QWidget>

#include <vector>

namespace editors {

class TimelineColumn {
public:
    static TimelineColumn columnWithWidth(int width);
    static TimelineColumn columnWithSingleControl(QWidget* control);

    // Adds a control (null is ignored) and recomputes the column.
    void addControl(QWidget* control);
    void setXPosition(int x);
    void setLeftJustify(bool left);
    void setWidth(int width) { width_ = width; }
    void setControls(std::vector<QWidget*> controls) { controls_ = std::move(controls); }
    void cleanup() { controls_.clear(); }

    int width() const { return width_; }
    int xPosition() const { return xPosition_; }
    bool leftJustify() const { return leftJustify_; }
    int padWidth() const { return padWidth_; }
    const std::vector<QWidget*>& controls() const { return controls_; }

private:
    std::vector<QWidget*> controls_;
    int width_ = 0;
    int xPosition_ = 0;
    bool leftJustify_ = false;
    int padWidth_ = 0;
};

} // namespace editors
