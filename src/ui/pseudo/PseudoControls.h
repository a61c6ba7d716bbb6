#pragma once
// Which widgets of a pseudo tree count as controls, and which of them edit
// in place (and so stay on screen until editing ends).

class QWidget;

// Widgets of our own that behave as controls in a pseudo tree (skinned cell
// controls, the grid view, anything that sets the property "pseudoControl").
bool IsPseudoControlWidget(const QWidget* widget);
// Click-to-edit fields, editable line edits, combo boxes, and widgets with
// the property "pseudoEditingControl".
bool IsEditingControl(const QWidget* widget);

#include <QString>

class QColor;
class QPoint;

// A hovered view that has a tool tip of its own for a point (root coordinates).
class PseudoToolTipAtPoint {
public:
    virtual ~PseudoToolTipAtPoint() = default;
    virtual QString toolTipAtPoint(const QPoint& point) = 0;
};

// A view that can stop acting as the target of the knob and the wheel
// (the value editor's row does it for its fields).
class CancelEncoderTargetProtocol {
public:
    virtual ~CancelEncoderTargetProtocol() = default;
    virtual void cancelEncoderTarget() = 0;
};
