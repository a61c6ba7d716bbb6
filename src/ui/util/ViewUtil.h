#pragma once
// View and control helpers: whether the mouse is inside a view, the
// background colour inherited from the views above, a diagnostic dump of a
// view tree (frames, hidden views, overlapping siblings), nil-safe string
// values and a text colour handed on to a control. Main thread only.

#include <QColor>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <functional>

class QWidget;
class QObject;

// How deep recursiveDumpViews goes (subviews listed: the depth − 1).
extern unsigned gNSViewDumpDepth;

// "x,y wxh maxXY mx,my" (the maximum x and y with one decimal).
QString StrFromRect(const QRectF& rect);

bool isMouseInside(const QWidget& view);
// Whether the view is shown and the display server has mapped and exposed
// its window. isVisible turns true at show, before the server has even heard
// of the window, so a click sent to the view's place on the strength of it
// can land on the window underneath.
bool IsOnScreen(const QWidget& view);
// Moves on with every event that can move a widget on the screen or change
// whether it is there: any widget's move, resize, show, hide or new parent,
// a window's exposure or state. A place read from the screen stands while
// this does, so a tick that logs places asks the widgets again only after it
// moved. The first call starts the count (main thread only).
std::uint64_t ScreenGeometryGeneration();
// Runs `then` once, on a later turn of the event loop, when the view's window
// is first on screen (at once when it is already); never once `context` is
// gone.
void RunWhenOnScreen(const QWidget& view, QObject* context, std::function<void()> then);
// The first background colour set on a view above (the palette's window
// colour of a view that fills its background); else the header fill.
QColor getSuperviewColor(const QWidget& view);
// The same, falling back to the normal solid fill, and applied to the view.
QColor useSuperviewColor(QWidget& view);

QString doDump(const QWidget* view, unsigned subLimit, const QString& indent);
void recursiveDumpViews(const QWidget& view);
void DumpView(const QObject* object);
void DumpObj(const QObject* object);
inline void DumpObject(const QObject* object) { DumpObj(object); }

// Sets a line edit's or label's text, empty for a null string.
void safeSetStringValue(QWidget& control, const QString& value);
// Hands the colour to a control that takes one (a "attributedColor"
// property); nothing for others.
void setAttributedColor(QWidget& control, const QColor& colour);
