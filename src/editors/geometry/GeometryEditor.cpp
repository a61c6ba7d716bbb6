/*
 * Draws a layer's rectangle on its output surface, scaled to fit a widget's area, and turns a
 * pointer position in that drawing back into new position values. drawInRect links the panel's
 * parameters until that succeeds, copies their raw values and hands over to OvBackground_OnDraw,
 * which converts them and leaves layerRect_ and virtualScale_ behind. moveLayerToPoint needs these
 * two to turn a distance on screen into parameter steps, so a drag has no effect until a drawing
 * has set derivedValuesValid_. Whether the plan is shown is shared by all editors through
 * sEnabled, while links and geometry belong to each editor.
 */
#include "editors/geometry/GeometryEditor.h"

#include "app/playback/PxUndoManager.h"
#include "fixtures/CueValueController.h"
#include "fixtures/FixtureCell.h"
#include "foundation/colors/VNSColorCategory.h"
#include "platform/foundation/PlUserDefaults.h"
#include "servers/PexaFormula.h"
#include "servers/status/PexaImage.h"
#include "servers/status/PexaObject.h"
#include "servers/status/PxO_Control_Status.h"
#include "ui/cells/CellControls.h"
#include "ui/draw/Drawing.h"
#include "ui/image/CGImageUtil.h"
#include "ui/theme/FontSubstitution.h"
#include "ui/theme/PexaHelmarColorCategory.h"
#include "views/cells/PexaRemoteCell.h"
#include "views/fixtures/FixturePanelMember.h"

#include <QCursor>
#include <QFontMetricsF>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Read once per run; -1 until read.
int sBetaFeatureGeometry = -1;
bool sEnabled = false;
std::function<void(PexaObject*)> sPositionScaleRequester;

bool betaFeatureOn() {
    if (sBetaFeatureGeometry < 0)
        sBetaFeatureGeometry = platform::PlUserDefaults::standardUserDefaults()->boolForKey("sBetaFeatureGeometry") ? 1 : 0;
    return sBetaFeatureGeometry == 1;
}

// The integer part of a number the server's sizes and scales went into; they
// come from the network, so it is held within int and NaN counts as 0.
int Whole(double v) {
    // The negated comparison also catches NaN, for which a plain "v <= minimum" would be false and
    // let an undefined cast through.
    if (!(v > -2147483648.0)) return std::isnan(v) ? 0 : std::numeric_limits<int>::min();
    if (v >= 2147483647.0) return std::numeric_limits<int>::max();
    return static_cast<int>(v);
}

// An unlinked control reads as 0, which for Mix Select means the global surface rather than a mix.
int currentValue(const GeometryCtrl& c) {
    return c.ctrl ? Whole(c.ctrl->currentVal()) : 0;
}

// The pointer is returned without a reference of its own, so use it within the call and do not
// store it.
PexaObject* serverOf(FixtureCell* fixture) {
    if (!fixture) return nullptr;
    const platform::PlObject o = fixture->pexaObject();
    return o.isNil() ? nullptr : o.as<PexaObject>().get();
}

// The surface picture's size in surface pixels; empty while none arrived.
QSizeF surfaceSize(PexaImage* image) {
    if (!image) return {};
    const platform::PlSize original = image->originalSize();
    // The original size wins over the size of the delivered picture, so the plan stays in surface
    // pixels even if the picture arrives reduced.
    if (original.width > 0 && original.height > 0) return {original.width, original.height};
    const PxCGImageRef picture = image->cg_image();
    if (picture && picture->width() > 0 && picture->height() > 0)
        return {static_cast<double>(picture->width()), static_cast<double>(picture->height())};
    return {};
}

} // namespace

GeometryEditor::GeometryEditor(GeometryEditorDelegate* delegate) : delegate_(delegate) {}

// The button's click handler captures this editor, so the button must not outlive it. If the
// parent widget deleted the button first, the QPointer is null and the delete does nothing.
GeometryEditor::~GeometryEditor() { delete enabledButton_.data(); }

bool GeometryEditor::enabled() { return sEnabled; }

bool GeometryEditor::featureOn() { return betaFeatureOn(); }

void GeometryEditor::resetShared() {
    sBetaFeatureGeometry = -1;
    sEnabled = false;
}

void GeometryEditor::setPositionScaleRequester(std::function<void(PexaObject*)> requester) {
    sPositionScaleRequester = std::move(requester);
}

void GeometryEditor::enableClicked() {
    sEnabled = true;
    // This hides only the editor's own button; other editors hide theirs in drawInRect the next
    // time they draw.
    if (enabledButton_) enabledButton_->hide();
    if (controlView_) controlView_->update();
}

// Exponential around the middle: 32767 gives exactly 1, 65535 gives e^4.6 or about 99.5, and 0
// gives about 0.01. Equal steps of the raw value therefore multiply the size by equal factors.
double GeometryEditor::scaleForValue(int v) {
    return std::exp(static_cast<double>(static_cast<float>(v - 32767) * 4.6f / 32768.f));
}

// Same curve with a wider reach: 32767 gives 1, 65535 about 992 and 0 about 0.001.
double GeometryEditor::globalScaleForValue(int v) {
    return std::exp(static_cast<double>(static_cast<float>(v - 32767) * 6.9f / 32768.f));
}

double GeometryEditor::positionForValue(int v, double F) {
    // The range 0 to 65535 has no whole number at its middle, so 32767 is pinned to exactly 0 to
    // let a layer sit dead centre.
    if (v == 32767) return 0;
    return OvxNormalizeInt16ToRange(v, -F, F);
}

// A missing row leaves the control as it was and the editor valid, since a layer need not have all
// of these parameters. A row without a value model makes the whole setup invalid.
void GeometryEditor::setupControl(GeometryCtrl& c, const char* name) {
    FixturePanelMember* row = delegate_ ? delegate_->findValueEditorByName(QString::fromLatin1(name)) : nullptr;
    if (!row) return;
    CueValueController* model = row->cueValueController();
    if (!model) {
        isValid_ = false;
        return;
    }
    // The -1 matches no raw value from 0 to 65535, so valuesMoved reports a fresh link as moved
    // until takeValues has run.
    c = GeometryCtrl{-1, 0, model};
}

void GeometryEditor::setupGeometryEditors() {
    if (!betaFeatureOn()) {
        isValid_ = false;
        return;
    }
    // Set before the links because setupControl and the cell check below only ever clear it. If it
    // ends up false, drawInRect links again at its next call.
    isValid_ = true;
    setupControl(mTranslation.mX, "X Position");
    setupControl(mTranslation.mY, "Y Position");
    setupControl(mTranslation.mZ, "Z Position");
    setupControl(mAspect, "Aspect");
    setupControl(mGlobalScale, "Scale");
    setupControl(mMixSelect, "Mix Select");
    setupControl(mScale.mX, "X Scale");
    setupControl(mScale.mY, "Y Scale");
    setupControl(mScale.mZ, "Z Scale");
    breakoutCell_ = delegate_ ? delegate_->breakoutCell() : nullptr;
    if (!dynamic_cast<PexaLayerBreakoutCell*>(breakoutCell_)) isValid_ = false;
}

// Finds the position range in surface pixels. A scale once found is kept for the editor's life,
// and the server is asked at most once, however often the plan is drawn in the meantime.
void GeometryEditor::setPositionScaling(PexaObject* server) {
    if (!positionScaleKnown_ && server) {
        // The first dictionary that holds a value wins, so prefsDict goes before polledPrefs.
        for (const platform::PlDictionary& prefs : {server->prefsDict(), server->polledPrefs()}) {
            if (prefs.isNil()) continue;
            const platform::PlObject value = prefs.dictionaryForKey("position_scale").objectForKey("_value");
            if (value.isNil()) continue;
            positionScale_ = value.floatValue();
            positionScaleKnown_ = true;
            break;
        }
        if (!positionScaleKnown_ && !positionScaleAsked_) {
            // The answer comes with a later status; the plan uses 1 meanwhile.
            positionScaleAsked_ = true;
            if (sPositionScaleRequester)
                sPositionScaleRequester(server);
            else if (PxO_Control_Status* status = PxO_Control_Status::current())
                status->getPrefValue(platform::PlString("position_scale"), server);
        }
    }
    float s = positionScaleKnown_ ? positionScale_ : 0;
    // NaN and infinity fail every comparison, so the guard asks for the
    // usable values rather than against the small ones.
    if (!(s >= 0.1f) || !std::isfinite(s)) s = 1;
    // These are half ranges: at scale 1 X runs from -2000 to 2000 and Y from -1500 to 1500, and at
    // scale 2 both double. A stored 0.05 fails the guard above and counts as 1. moveLayerToPoint
    // divides by both, so they must not be 0.
    xPanFactorBg_ = 2000 * s;
    yPanFactorBg_ = 1500 * s;
}

void GeometryEditor::OvVisualObject_OnChangeGlobalScale() {
    mGlobalScale.valDouble = globalScaleForValue(mGlobalScale.valDmx);
}

void GeometryEditor::OvVisualObject_OnChangeScale() {
    mScale.mX.valDouble = scaleForValue(mScale.mX.valDmx);
    mScale.mY.valDouble = scaleForValue(mScale.mY.valDmx);
}

void GeometryEditor::takeValues() {
    // Keep this list the same as the one in valuesMoved. A linked control checked there but not
    // copied here would keep its -1 and report a move for ever.
    for (GeometryCtrl* c : {&mTranslation.mX, &mTranslation.mY, &mTranslation.mZ, &mAspect, &mGlobalScale, &mMixSelect,
                            &mScale.mX, &mScale.mY, &mScale.mZ})
        c->valDmx = currentValue(*c);
}

bool GeometryEditor::valuesMoved() const {
    // Unlinked counts as moved, so that a host that redraws on this answer gives drawInRect
    // another chance to link.
    if (!isValid_) return true;
    // Only the button is on show, and it does not depend on any value.
    if (!sEnabled) return false;
    for (const GeometryCtrl* c : {&mTranslation.mX, &mTranslation.mY, &mTranslation.mZ, &mAspect, &mGlobalScale,
                                  &mMixSelect, &mScale.mX, &mScale.mY, &mScale.mZ})
        if (c->ctrl && c->valDmx != currentValue(*c)) return true;
    return false;
}

void GeometryEditor::drawExplanation(QPainter& painter, const QString& text, const QRectF& area) {
    explanation_ = text;
    painter.save();
    painter.setFont(ui::FontNamed("Lucida Grande", 11));
    painter.setPen(ui::ToQColor(VNSColorCategory::defaultTextColor()));
    painter.drawText(area, Qt::AlignCenter, text);
    painter.restore();
}

void GeometryEditor::drawInRect(QPainter& painter, const QRectF& A, QWidget* controlView) {
    controlView_ = controlView;
    if (!isValid_) setupGeometryEditors();
    // Cleared before the early returns, so that a drawing that ends without a plan also stops
    // drags from using the previous plan's geometry.
    derivedValuesValid_ = false;
    explanation_.clear();
    FixtureCell* fixture = delegate_ ? delegate_->getFixtureCell() : nullptr;
    if (!betaFeatureOn() || !fixture || fixture->isDeprecatedPExaV3() || !isValid_) return;
    ui::FrameRect(painter, A, PexaHelmarColorCategory::darkerStrokeColor());
    if (!sEnabled) {
        // The button is created once and centred as 200 by 25 in the area. It is a child of the
        // control view, and the QPointer notices if that view deletes it.
        if (!enabledButton_ && controlView) {
            enabledButton_ = new ui::DkHUDButton(QStringLiteral("Show 2D Surface"), controlView);
            enabledButton_->setGeometry(
                QRectF(A.center().x() - 100, A.center().y() - 12.5, 200, 25).toRect());
            enabledButton_->onClicked = [this] { enableClicked(); };
            enabledButton_->show();
        }
        return;
    }
    // The plan may have been enabled from another editor, whose click did not reach this button.
    if (enabledButton_ && !enabledButton_->isHidden()) enabledButton_->hide();
    // Must come before the plan is drawn, which reads the valDmx copies and not the models.
    // Drawing and valuesMoved thus refer to the same snapshot.
    takeValues();
    OvBackground_OnDraw(painter, A);
}

void GeometryEditor::OvBackground_OnDraw(QPainter& painter, const QRectF& A) {
    FixtureCell* fixture = delegate_->getFixtureCell();
    PexaObject* server = serverOf(fixture);
    if (!server || !server->isRunning()) {
        drawExplanation(painter, QStringLiteral("Pexa state unavailable"), A);
        return;
    }
    PexaLayerProgress rec;
    server->layerProgressInfo(&rec, fixture->layerNumOneBased() - 1);
    if (rec.opacity == 0) {
        drawExplanation(painter, QStringLiteral("Layer has 0 opacity"), A);
        return;
    }
    // A positive Mix Select asks for that mix's picture, anything else for the global surface. The
    // picture is used only for its size, the frame of reference for the whole plan.
    const int m = mMixSelect.valDmx;
    PxReqV4 request;
    request.type = m > 0 ? 0x2000 : 0x4000;
    request.num = static_cast<uint16_t>(m > 0 ? m : 0);
    const platform::PlObject picture = server->imageWithRequest(request);
    const QSizeF S = surfaceSize(picture.isNil() ? nullptr : picture.as<PexaImage>().get());
    if (S.isEmpty()) {
        drawExplanation(painter, m > 0 ? QStringLiteral("Fetching Mix info") : QStringLiteral("Fetching global surface info"),
                        A);
        return;
    }

    OvVisualObject_OnChangeGlobalScale();
    OvVisualObject_OnChangeScale();
    // Must run before the two positions are converted, because it sets their half ranges.
    setPositionScaling(server);
    mTranslation.mX.valDouble = positionForValue(mTranslation.mX.valDmx, xPanFactorBg_);
    mTranslation.mY.valDouble = positionForValue(mTranslation.mY.valDmx, yPanFactorBg_);
    const double tx = mTranslation.mX.valDouble, ty = mTranslation.mY.valDouble;
    layerWidth_ = rec.width;
    layerHeight_ = rec.height;
    const bool sizeKnown = layerWidth_ != 0 && layerHeight_ != 0;
    // The layer's own size is unknown while either side is 0; a 256 square then stands in and is
    // filled white below.
    mWidth_ = sizeKnown ? layerWidth_ : 256;
    mHeight_ = sizeKnown ? layerHeight_ : 256;
    const float g = static_cast<float>(mGlobalScale.valDouble);
    const double sx = mScale.mX.valDouble, sy = mScale.mY.valDouble;
    const double w = mWidth_ * sx * g, h = mHeight_ * sy * g;

    QSizeF V = S;
    const double cx = (S.width() - w) / 2, cy = (S.height() - h) / 2;
    const QRectF placed(sx * g * (cx + tx), g * sy * (cy - ty), w, h);
    // A layer reaching past the surface gets a margin of a quarter of the larger size on each
    // side. With a 1920 by 1080 surface and a layer of that size moved 100 to the right, a is 480
    // and b is 270, so V becomes 2880 by 1620.
    if (!QRectF(QPointF(0, 0), S).contains(placed)) {
        const int a = Whole(0.25 * std::max(w, S.width()));
        const int b = Whole(0.25 * std::max(h, S.height()));
        V = QSizeF(S.width() + 2 * a, S.height() + 2 * b);
    }
    const QRectF I = A.adjusted(1, 1, -1, -1);
    scaledVirtualSurfaceRect_ = ui::getCenteredRectFloat(V, I);
    // Surface pixels per view pixel. If the 2880 wide V above lands in a rectangle 288 wide, this
    // is 10: the surface is drawn 192 wide and the layer's offset of 100 becomes 10.
    virtualScale_ = scaledVirtualSurfaceRect_.width() > 0 ? V.width() / scaledVirtualSurfaceRect_.width() : 1;
    const QPointF centre = scaledVirtualSurfaceRect_.center();
    const QSizeF mix = S / virtualScale_;
    mixFrame_ = QRectF(centre.x() - mix.width() / 2, centre.y() - mix.height() / 2, mix.width(), mix.height());
    const QSizeF layer(w / virtualScale_, h / virtualScale_);
    // The view runs y down, so a position up the surface moves the layer up the page.
    layerRect_ = QRectF(centre.x() - layer.width() / 2 + tx / virtualScale_,
                        centre.y() - layer.height() / 2 - ty / virtualScale_, layer.width(), layer.height());

    painter.fillRect(scaledVirtualSurfaceRect_, ui::ToQColor(PexaHelmarColorCategory::darkerStrokeColor()));
    painter.fillRect(mixFrame_, Qt::black);
    // The picture's pixels stay ours while it is drawn.
    thumbref held;
    if (auto* cell = dynamic_cast<PexaLayerBreakoutCell*>(breakoutCell_)) held = cell->thumbnail();
    const QImage thumb = imageOfPicture(held.image);
    if (!sizeKnown || (rec.flags & 0x80) || thumb.width() == 0 || thumb.height() == 0) {
        // Clipped to the inside of the border, as the picture is below, because a layer can reach
        // past the area.
        painter.fillRect(layerRect_.intersected(I), Qt::white);
    } else {
        painter.save();
        painter.setClipRect(I);
        // A faint layer is still drawn at 0.4 so that it can be seen and grabbed; an opacity of
        // exactly 0 has already returned above.
        painter.setOpacity(std::max(static_cast<double>(rec.opacity), 0.4));
        painter.drawImage(layerRect_, thumb);
        painter.restore();
    }
    const platform::PlColorRef frame = VNSColorCategory::darkBlueIndependentColor();
    ui::FrameRect(painter, mixFrame_, frame);
    if (server->isDual_V3())
        ui::FrameRect(painter, QRectF(mixFrame_.x(), mixFrame_.y(), mixFrame_.width() / 2, mixFrame_.height()), frame);
    // Set last, once every value moveLayerToPoint relies on belongs to this drawing.
    derivedValuesValid_ = true;
}

// Works out how far the pointer is from the drawn layer's centre and adds that distance to the
// current position values, within their range.
void GeometryEditor::moveLayerToPoint(QPointF p) {
    if (!derivedValuesValid_ || !delegate_) return;
    if (controlView_) controlView_->setCursor(Qt::ClosedHandCursor);
    FixturePanelMember* xRow = delegate_->findValueEditorByName(QStringLiteral("X Position"));
    FixturePanelMember* yRow = delegate_->findValueEditorByName(QStringLiteral("Y Position"));
    // Without a usable X row nothing is sent, not even Y, while a missing Y row still lets X move.
    if (!xRow || xRow->kind() != FixturePanelMember::Kind::Row) return;
    // With 10 surface pixels per view pixel, a pointer 10 to the right of the centre gives dx 100.
    // At a half range of 2000 that is 100 × 65535 / 4000, so ix is 1638 after truncation. Y is
    // negated because the view runs down and the surface up.
    const int dx = Whole((p.x() - layerRect_.center().x()) * virtualScale_);
    const int dy = Whole(-(p.y() - layerRect_.center().y()) * virtualScale_);
    const int ix = Whole(static_cast<float>(dx) * 65535.f / (2.f * xPanFactorBg_));
    const int iy = Whole(static_cast<float>(dy) * 65535.f / (2.f * yPanFactorBg_));
    if (ix == 0 && iy == 0) return;
    auto send = [](FixturePanelMember* row, const GeometryCtrl& c, int step, const char* name) {
        // The sum is made in double so that a large step cannot overflow int; Whole and the clamp
        // then bring it into the 16-bit range.
        const int value = std::clamp(Whole(static_cast<double>(currentValue(c)) + step), 0, 65535);
        // Prepare and apply must enclose the new value. Each call to send is its own edit, so a
        // move on both axes takes two undo steps.
        PxUndoManager::safePrepareForApplyEdits();
        row->setNewValue(QString::number(value), true, 6);
        PxUndoManager::safeApplyEdits(platform::PlString(std::string("Manual Change '") + name + "'"));
    };
    send(xRow, mTranslation.mX, ix, "X Position");
    if (yRow && yRow->kind() == FixturePanelMember::Kind::Row) send(yRow, mTranslation.mY, iy, "Y Position");
}

void GeometryEditor::mouseDown(QMouseEvent*, QPointF startPt) {
    mouseDownPt_ = startPt;
    mouseDragPt_ = QPointF(0, 0);
    // sEnabled alone does not allow a move: moveLayerToPoint still returns if the last drawing
    // ended in an explanation.
    if (!betaFeatureOn() || sEnabled) moveLayerToPoint(startPt);
}

void GeometryEditor::mouseDragged(QMouseEvent*, QPointF endPt) {
    mouseDragPt_ = endPt;
    if (!betaFeatureOn() || sEnabled) moveLayerToPoint(endPt);
}

void GeometryEditor::mouseUp(QMouseEvent*, QPointF) {
    if (controlView_) controlView_->setCursor(Qt::OpenHandCursor);
}
