#pragma once
// The layout check run over every window the tests picture: a text wider
// than its control or cut by its parent, two visible sibling controls that
// overlap, text whose contrast with its background is below 4.5:1 (3:1 for
// large text), and a control that lies outside its window. Text that our
// cells and pseudo views paint is seen too: the check renders the window
// once with a recorder listening (see ui/draw/PaintedText.h) and holds each
// painted text to its room, to what is shown of its widget, to its
// background and to the other texts and the controls drawn over it. Each
// finding names the window, the control and the measure, so that a report
// reads as a list of what to mend.

#include "ui/draw/PaintedText.h"

#include <QColor>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace uitest {

struct LayoutFinding {
    std::string window;   // the window's object name or title
    std::string control;  // the control's class, name and text
    std::string measure;  // what was measured against what
};

// Checks the window as it stands, rendering it once to see what is painted.
std::vector<LayoutFinding> CheckLayout(QWidget& window);
// Checks the window with the painted texts a capture took while it was
// drawn. A pseudo view's root paints only what changed since its last
// paint, so a second rendering right after a picture may leave most of it
// out: the picture's own painting is the one to check.
std::vector<LayoutFinding> CheckLayout(QWidget& window, const std::vector<ui::PaintedText>& painted);

// Listens to the drawing code while it lives (one at a time).
class PaintedTextCapture {
public:
    PaintedTextCapture();
    ~PaintedTextCapture();
    PaintedTextCapture(const PaintedTextCapture&) = delete;
    PaintedTextCapture& operator=(const PaintedTextCapture&) = delete;
    std::vector<ui::PaintedText> take();

private:
    class Collector;
    std::unique_ptr<Collector> collector_;
};

// Contrast ratio of two colours as the web's accessibility rules compute it
// (1 for equal colours, 21 for black on white).
double ContrastRatio(const QColor& a, const QColor& b);

// One line per finding, "window | control | measure".
std::string LayoutReport(const std::vector<LayoutFinding>& findings);

} // namespace uitest
