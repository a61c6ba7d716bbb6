#pragma once
// The plan of a layer on its server's output surface, drawn on the
// "Geometry" page of a layer's parameter panel: the surface (or the mix the
// layer is placed in) as a black rectangle, the layer as a rectangle at its
// position and size filled with its live picture. A press or drag in the
// plan moves the layer's centre onto the pointer by sending new "X
// Position" and "Y Position" values through the panel's rows, one undoable
// edit each. The plan is a hidden feature: only with the user default
// "sBetaFeatureGeometry" on, and only after the operator pressed "Show 2D
// Surface". The editor is not a view: its host draws it into a fixed area
// and forwards presses, drags and releases there. Main thread only.

#include "ui/cells/CellControls.h"

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>

class CueValueController;
class FixtureCell;
class FixturePanelMember;
class PexaObject;
class PexaRemoteCell;
class QMouseEvent;
class QPainter;
class QWidget;

// The link to one layer parameter.
struct GeometryCtrl {
    // The current value as an integer; -1 right after linking.
    int valDmx = 0;
    // The value in geometry units.
    double valDouble = 0;
    // The parameter's value model (not owned); null while unlinked.
    CueValueController* ctrl = nullptr;
};

struct OvVectorEditor {
    GeometryCtrl mX, mY, mZ;
};

// What the editor asks of the panel it lives in.
class GeometryEditorDelegate {
public:
    virtual ~GeometryEditorDelegate() = default;
    virtual FixtureCell* getFixtureCell() = 0;
    // The row with the title, or null.
    virtual FixturePanelMember* findValueEditorByName(const QString& title) = 0;
    // The header's cell, whose layer picture the plan shows.
    virtual PexaRemoteCell* breakoutCell() = 0;
};

class GeometryEditor {
public:
    explicit GeometryEditor(GeometryEditorDelegate* delegate);
    ~GeometryEditor();
    GeometryEditor(const GeometryEditor&) = delete;
    GeometryEditor& operator=(const GeometryEditor&) = delete;

    // Draws the plan or the "Show 2D Surface" button into the area of the
    // control view (y down).
    void drawInRect(QPainter& painter, const QRectF& area, QWidget* controlView);
    void mouseDown(QMouseEvent* event, QPointF startPt);
    void mouseDragged(QMouseEvent* event, QPointF endPt);
    void mouseUp(QMouseEvent* event, QPointF endPt);

    // The beta default is on (read once per run).
    static bool featureOn();
    // The 2D surface view is on (for every editor, for the rest of the run).
    static bool enabled();
    void enableClicked();
    bool derivedValuesValid() const { return derivedValuesValid_; }
    // Whether the plan would be drawn from other values than last time:
    // before it is linked, or once a linked value moved while it is shown.
    bool valuesMoved() const;
    bool isValid() const { return isValid_; }

    // The conversions of the layer's raw 16-bit values.
    static double scaleForValue(int v);
    static double globalScaleForValue(int v);
    static double positionForValue(int v, double halfRange);

    // What the last drawing derived (control-view coordinates).
    QRectF layerRect() const { return layerRect_; }
    QRectF mixFrame() const { return mixFrame_; }
    QRectF scaledVirtualSurfaceRect() const { return scaledVirtualSurfaceRect_; }
    double virtualScale() const { return virtualScale_; }
    float xPanFactorBg() const { return xPanFactorBg_; }
    float yPanFactorBg() const { return yPanFactorBg_; }
    // The explanation the last drawing showed instead of the plan (empty: none).
    const QString& explanation() const { return explanation_; }
    ui::DkHUDButton* enabledButton() const { return enabledButton_.data(); }

    // Reads the beta default again and switches the 2D view off (tests).
    static void resetShared();
    // How a server is asked for its "position_scale" preference; the
    // program's status controller unless replaced.
    static void setPositionScaleRequester(std::function<void(PexaObject*)> requester);

    void setupGeometryEditors();
    void moveLayerToPoint(QPointF p);

private:
    void setupControl(GeometryCtrl& control, const char* name);
    void setPositionScaling(PexaObject* server);
    void OvVisualObject_OnChangeGlobalScale();
    void OvVisualObject_OnChangeScale();
    void OvBackground_OnDraw(QPainter& painter, const QRectF& area);
    void drawExplanation(QPainter& painter, const QString& text, const QRectF& area);
    void takeValues();

    GeometryEditorDelegate* delegate_;
    QPointer<QWidget> controlView_;
    QPointer<ui::DkHUDButton> enabledButton_;
    QPointF mouseDownPt_, mouseDragPt_;
    bool isValid_ = false;
    OvVectorEditor mTranslation;
    GeometryCtrl mAspect;
    GeometryCtrl mGlobalScale;
    GeometryCtrl mMixSelect;
    OvVectorEditor mScale;
    PexaRemoteCell* breakoutCell_ = nullptr;
    int layerWidth_ = 0, layerHeight_ = 0;
    int mWidth_ = 0, mHeight_ = 0;
    float xPanFactorBg_ = 0, yPanFactorBg_ = 0;
    bool positionScaleAsked_ = false;
    bool positionScaleKnown_ = false;
    float positionScale_ = 0;
    bool derivedValuesValid_ = false;
    QRectF layerRect_, mixFrame_, scaledVirtualSurfaceRect_;
    double virtualScale_ = 1;
    QString explanation_;
};
