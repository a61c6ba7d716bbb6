#pragma once
// The geometry editor on a layer panel's "Geometry" page: a view over the
// page's fixed area that draws the editor, hands it presses, drags and
// releases while the plan is shown (before that, presses go on to the
// page), and keeps the layer cell whose picture the plan shows, polled
// from the layer's server on each drawing. The factory is what the program
// installs for the panels. Main thread only.

#include "editors/geometry/GeometryEditor.h"
#include "views/cells/PexaRemoteCell.h"
#include "views/fixtures/FixtureGeometryArea.h"

#include <QWidget>

#include <memory>

class GeometryArea : public QWidget, public GeometryEditorDelegate, public FixtureGeometryView {
public:
    GeometryArea(QWidget* page, const QRect& frame, FixtureController* panel);
    ~GeometryArea() override;

    GeometryEditor& editor() { return *editor_; }

    // ---- GeometryEditorDelegate ----
    FixtureCell* getFixtureCell() override;
    FixturePanelMember* findValueEditorByName(const QString& title) override;
    PexaRemoteCell* breakoutCell() override { return &cell_; }

    // ---- FixtureGeometryView ----
    bool drawnValuesMoved() const override { return editor_->valuesMoved(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    FixtureController* panel_;
    PexaLayerBreakoutCell cell_;
    std::unique_ptr<GeometryEditor> editor_;
    bool tracking_ = false;
};

class GeometryAreaFactory final : public FixtureGeometryAreaFactory {
public:
    QWidget* makeGeometryArea(QWidget* page, const QRect& frame, FixtureController* panel) override;
};
