/*
 * Hosts a GeometryEditor in a widget: it draws the editor over its whole rectangle, answers the
 * editor's lookups from the fixture panel and turns mouse events into editor calls. A press starts
 * tracking once the plan is enabled, and drags and the release reach the editor only while
 * tracking lasts. Each paint first points the breakout cell at the layer's current server, because
 * the editor takes the layer's picture from that cell.
 */
#include "editors/geometry/GeometryArea.h"

#include "fixtures/FixtureCell.h"
#include "views/fixtures/FixtureController.h"

#include <QMouseEvent>
#include <QPainter>

GeometryArea::GeometryArea(QWidget* page, const QRect& frame, FixtureController* panel)
    : QWidget(page), panel_(panel), editor_(std::make_unique<GeometryEditor>(this)) {
    setObjectName(QStringLiteral("GeometryArea"));
    setGeometry(frame);
    // Moves must arrive with no button held, or the open hand over the plan would not appear.
    setMouseTracking(true);
    // The page stacks its groups in one column, so a group reaches into the
    // area: with the feature on the plan lies over it, with it off the area
    // stays out of the rows' way altogether.
    if (GeometryEditor::featureOn()) {
        raise();
        show();
    } else {
        hide();
    }
}

GeometryArea::~GeometryArea() = default;

FixtureCell* GeometryArea::getFixtureCell() { return panel_ ? panel_->getFixtureCell() : nullptr; }

FixturePanelMember* GeometryArea::findValueEditorByName(const QString& title) {
    return panel_ ? panel_->findValueEditorByName(title) : nullptr;
}

void GeometryArea::paintEvent(QPaintEvent*) {
    if (FixtureCell* layer = getFixtureCell()) {
        const platform::PlObject server = layer->pexaObject();
        PexaObject* live = server.isNil() ? nullptr : server.as<PexaObject>().get();
        // A null server counts as a change too, so the cell is handed null when the layer loses
        // its server.
        if (live != cell_.pexaObject()) {
            cell_.setView(this);
            cell_.setFrame(QRectF(rect()));
            cell_.setImageNumber(layer->layerNumOneBased());
            cell_.setPexaObject(live);
        }
        // The cell follows the layer's picture while the page shows.
        if (live) cell_.update();
    }
    QPainter painter(this);
    editor_->drawInRect(painter, QRectF(rect()), this);
}

void GeometryArea::mousePressEvent(QMouseEvent* event) {
    if (!GeometryEditor::enabled()) {
        event->ignore();
        return;
    }
    tracking_ = true;
    editor_->mouseDown(event, event->position());
    update();
}

void GeometryArea::mouseMoveEvent(QMouseEvent* event) {
    if (tracking_) {
        editor_->mouseDragged(event, event->position());
        update();
        return;
    }
    // False while the button or an explanation is drawn, so the hand appears only over a plan that
    // can be dragged.
    if (editor_->derivedValuesValid())
        setCursor(Qt::OpenHandCursor);
    else
        unsetCursor();
    event->ignore();
}

void GeometryArea::mouseReleaseEvent(QMouseEvent* event) {
    if (!tracking_) {
        event->ignore();
        return;
    }
    tracking_ = false;
    editor_->mouseUp(event, event->position());
    update();
}

QWidget* GeometryAreaFactory::makeGeometryArea(QWidget* page, const QRect& frame, FixtureController* panel) {
    return new GeometryArea(page, frame, panel);
}
