#pragma once
// The window-side test kit. Every test binary that links it gets, before its
// first test, one offscreen QApplication with the interface's fonts, and the
// scripted operator services (alerts, file panels, modifier keys) in place of
// the real ones, so nothing waits for a person. Pictures go to
// <build>/screenshots/<name>.png for people to look at; tests check a few
// facts of them, never whole images.

#include "platform/appkit/PlAlert.h"
#include "platform/appkit/PlFileChooser.h"
#include "platform/appkit/PlKeyModifiers.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QRegion>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace uitest {

// The scripted services the kit installed (the same objects for the whole run).
platform::PlScriptedAlertService& Alerts();
platform::PlScriptedFileChooser& FileChooser();

// Sets the modifier keys the program sees as held down (platform bits, see
// PlKeyModifiers.h) until the scope ends.
class ScopedModifiers {
public:
    explicit ScopedModifiers(uint32_t bits);
    ~ScopedModifiers();
    ScopedModifiers(const ScopedModifiers&) = delete;
    ScopedModifiers& operator=(const ScopedModifiers&) = delete;

private:
    uint32_t previous_;
};

// Shows a top-level widget and answers once the display server has mapped
// and exposed it. Offscreen that is at once; a real X server on a loaded
// machine can expose a window late, and a paint before the expose reaches
// nothing. The wait follows the server's own events; the long limit only
// keeps a server that never answers from hanging the run.
bool ShowExposed(QWidget& widget);

// The folder screenshots go to (made when missing).
std::string ScreenshotFolder();
// Writes the picture as <folder>/<name>.png and answers the path; fails the
// running test when it cannot be written.
std::string SaveScreenshot(const QImage& image, const std::string& name);
// Grabs a widget (laid out and polished at its current size) and saves it,
// with the layout check's findings beside it; while the check is strict a
// finding fails the running test.
QImage GrabAndSave(QWidget& widget, const std::string& name);
// Whether the layout check's findings fail tests: PX_LAYOUT_STRICT set and
// not "0" (the test environment sets it unless told otherwise).
bool LayoutStrict();

// A transparent ARGB picture of the given size, for drawing routines.
QImage BlankImage(int width, int height, QColor fill = Qt::transparent);

// The colour of one pixel with alpha un-premultiplied.
QColor PixelAt(const QImage& image, int x, int y);
// Whether two colours agree within a tolerance on every channel (0..255).
bool ColorsNear(const QColor& a, const QColor& b, int tolerance = 2);
// The smallest rectangle holding every pixel with alpha above the threshold.
QRect OpaqueBounds(const QImage& image, int alphaThreshold = 0);
// The first pixel where two pictures differ ("x,y: colour for colour"),
// empty when they are equal.
std::string FirstDifference(const QImage& a, const QImage& b);

// Faces readings are drawn in: the rows' own (plain, italic, large bold,
// letter-spaced, sized in points) and three others, two of which kern pairs
// of a reading's characters ("x-" in DejaVu Serif, "x." and "s:" in Nimbus
// Sans).
struct Face {
    const char* what;
    QFont font;
};
std::vector<Face> ReadingFaces();

// Visits every combination of indexes below `counts` (one index per thing a
// drawing depends on), each one step away from the one before in a single
// index: a drawing kept from the combination before that overlooks any one
// of them is then caught. Stops when `visit` answers false.
void WalkChangingOneAtATime(const std::vector<int>& counts, const std::function<bool(const std::vector<int>&)>& visit);

// The paint events some widgets receive, with the regions they cover, from
// its making until it goes. Flush() paints whatever the widgets' window has
// marked for repainting, at once and without waiting for the display's
// pace, so that a test sees exactly what an update would have painted.
class PaintLog : public QObject {
public:
    explicit PaintLog(std::initializer_list<QWidget*> widgets);
    ~PaintLog() override;
    void Flush();
    void Clear() { regions_.clear(); }
    // Each widget's painted region since the last Clear (empty: none).
    QRegion Painted(const QWidget* widget) const;
    int Paints(const QWidget* widget) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<QWidget*> widgets_;
    std::vector<std::pair<const QWidget*, QRegion>> regions_;
};

} // namespace uitest
