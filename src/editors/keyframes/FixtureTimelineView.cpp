// The label column: its view, the group rows, and the block's side of it
// (placing the view, building the editor rows once, refreshing them,
// stacking them, and clicks in the margin).

#include "editors/keyframes/FixtureTimelineView.h"

#include "editors/keyframes/FixtureTimeline.h"
#include "fixtures/CueValueController.h"
#include "fixtures/CueValueGroup.h"
#include "fixtures/DSelection.h"
#include "fixtures/FixtureCell.h"
#include "foundation/colors/VNSColorCategory.h"
#include "ui/draw/Drawing.h"
#include "ui/theme/DkTheme.h"
#include "ui/theme/DkThemePexa.h"
#include "ui/theme/FontSubstitution.h"
#include "views/fixtures/FixtureView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cmath>

using platform::PlString;

namespace {

constexpr QRectF kDefaultDisclosureRect(2, 5, 13, 13);
constexpr int kRowX = 20;

QColor TextColour() { return ui::ToQColor(VNSColorCategory::defaultTextColor()); }

} // namespace

// ---- FixtureTimelineView ----

FixtureTimelineView::FixtureTimelineView(const QRectF& frame, QWidget* parent) : PseudoView(parent) {
    setGeometry(frame.toRect());
    setObjectName(QStringLiteral("fixtureTimelineView"));
}

void FixtureTimelineView::setExpanded(bool expanded) {
    isExpanded_ = expanded;
    update();
}

void FixtureTimelineView::setAlternatingRowColor(const QColor& colour) {
    alternatingRowColor_ = colour;
    update();
}

bool FixtureTimelineView::isChildFixture() const { return fixtureCell_ && fixtureCell_->isChild(); }

QRectF FixtureTimelineView::expansionRect() const {
    if (isChildFixture() && isExpanded_) return QRectF(0, 0, kRowX, height());
    return QRectF(0, 0, width(), FixtureTimeline::kCellHeight);
}

QString FixtureTimelineView::drawnName(bool* turned) const {
    if (turned) *turned = false;
    if (!fixtureCell_) return {};
    if (!isChildFixture()) return QString::fromStdString(fixtureCell_->fixtureName().str());
    QString name = QString::fromStdString(fixtureCell_->shortName().str());
    const QString prefix = QStringLiteral("Layer ");
    if (name.startsWith(prefix) && name.size() > prefix.size()) return name.mid(prefix.size());
    if (turned) *turned = isExpanded_;
    return name;
}

void FixtureTimelineView::updateVisibleRect(const QRectF& visibleInContainer) {
    if (!isChildFixture() || !isExpanded_) return;
    const QRectF visible = visibleInContainer.intersected(QRectF(geometry())).translated(-x(), -y());
    if (visible != prevVisibleRect_) update(expansionRect().toRect());
    prevVisibleRect_ = visible;
}

void FixtureTimelineView::drawLabel(QPainter& p, const QRectF& dirty) {
    QRectF r = prevVisibleRect_;
    if (r.height() < FixtureTimeline::kCellHeight) r = QRectF(rect());
    if (r.height() == 0) return;
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(dirty.intersected(expansionRect()), alternatingRowColor_);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setFont(ui::SystemFont(11));
    p.setPen(TextColour());
    bool turned = false;
    const QString name = drawnName(&turned);
    const double ascent = p.fontMetrics().ascent();
    if (isChildFixture()) {
        const double y = r.top() + 3;
        if (isExpanded_) {
            DkTheme::drawUnderline(p, expansionRect(), dirty);
            QColor outline = ui::ToQColor(DkThemePexa::instance()->rowOutlineColor());
            const QRectF e = expansionRect();
            p.fillRect(QRectF(e.right() - 0.3, 0, 0.3, height()), outline);
        } else {
            DkTheme::drawUnderline(p, QRectF(rect()), dirty);
        }
        p.setPen(TextColour());
        if (turned) {
            // Down the left strip, reading from the top.
            p.translate(2, y);
            p.rotate(90);
            p.drawText(QPointF(0, -4), name);
        } else {
            p.drawText(QPointF(2, y + ascent), name);
        }
    } else {
        DkTheme::drawUnderline(p, QRectF(rect()), dirty);
        p.setPen(TextColour());
        p.drawText(QPointF(20, expansionRect().top() + 3 + ascent), name);
    }
    p.restore();
}

void FixtureTimelineView::drawRect(QPainter& p, const QRect& dirty) {
    drawLabel(p, QRectF(dirty));
    PseudoView::drawRect(p, dirty);
}

// ---- FixtureTimelineGroupRow ----

FixtureTimelineGroupRow::FixtureTimelineGroupRow(DParamInfo* node, const QRectF& frame, QWidget* parent)
    : PseudoView(parent), node_(node) {
    setGeometry(frame.toRect());
    expanded_ = node && node->expanded;
}

void FixtureTimelineGroupRow::setExpanded(bool expanded) {
    expanded_ = expanded;
    update();
}

void FixtureTimelineGroupRow::setAlternatingRowColor(const QColor& colour) {
    background_ = colour;
    update();
}

void FixtureTimelineGroupRow::drawRect(QPainter& p, const QRect&) {
    p.save();
    p.fillRect(rect(), background_);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(TextColour());
    QPolygonF triangle;
    if (expanded_)
        triangle << QPointF(4, 9) << QPointF(14, 9) << QPointF(9, 16);
    else
        triangle << QPointF(6, 7) << QPointF(13, 12.5) << QPointF(6, 18);
    p.drawPolygon(triangle);
    p.setPen(TextColour());
    p.setFont(ui::SystemFont(11));
    if (node_) p.drawText(QPointF(20, 17), QString::fromStdString(node_->titleString().str()));
    p.restore();
}

// ---- The block's label column ----

QWidget* FixtureTimeline::labelView() { return toFixtureTimelineView_.data(); }

void FixtureTimeline::updateVisible(const QRectF& visible) {
    if (isBackup() || !isShown_) return;
    const QRectF frame(0, cellTop_, timeLineMarginWidth(), currHeight_);
    if (!frame.intersects(visible)) return;
    if (toFixtureTimelineView_) {
        if (QRectF(toFixtureTimelineView_->geometry()) != frame) toFixtureTimelineView_->setGeometry(frame.toRect());
    } else {
        if (!container_) container_ = FixtureView::instance();
        auto* view = new FixtureTimelineView(frame);
        view->setExpanded(isExpanded_);
        view->setAlternatingRowColor(alternatingRowColor_);
        view->setFixtureCell(fixtureCell_);
        toFixtureTimelineView_ = view;
        if (auto* pseudo = dynamic_cast<PseudoView*>(container_.data()))
            pseudo->addSubview(view);
        else if (container_)
            view->setParent(container_);
        if (fixtureCell_ && fixtureCell_->isParent()) {
            auto* button = new QPushButton;
            button->setGeometry(kDefaultDisclosureRect.toRect());
            button->setCheckable(true);
            button->setFlat(true);
            button->setObjectName(QStringLiteral("disclosure"));
            button->setProperty("tag", 141);
            button->setChecked(isExpanded_);
            button->setHidden(!isShown_);
            QObject::connect(button, &QPushButton::toggled, view, [this](bool on) { setExpanded(on); });
            view->addSubview(button);
            disclosure_ = button;
        }
        if (view->parentWidget()) view->show();
    }
    if (isExpanded_ && hasFlatParams_) updateVisibleParams(visible);
}

void FixtureTimeline::buildEditorRows() {
    FixtureTimelineView* label = toFixtureTimelineView_.data();
    const int width = timeLineMarginWidth() - kRowX;
    int widest = 0;
    for (DParamInfo* node : flatParams_) {
        const QRectF frame(kRowX, 0, width, kCellHeight);
        QWidget* row;
        if (node->isGroup()) {
            auto* group = new FixtureTimelineGroupRow(node, frame);
            group->setAlternatingRowColor(alternatingRowColor_);
            row = group;
        } else {
            auto* editor = new editors::ValueEditor(frame);
            auto* parameter = static_cast<CueValueController*>(node);
            editor->connectToValue(parameter->profileDict, fixtureCell_, this);
            if (editor->rawTitle() == QStringLiteral("Library")) libFileForLayer_ = editor;
            row = editor;
        }
        if (label) label->addSubview(row);
        row->setHidden(true);
        widest = std::max(widest, row->x() + row->width());
        flatParamViews_.push_back(row);
        drawnChangeCounts_.push_back(node->changeCount - 1);
    }
    members_.clear();
    if (paramInfo_)
        for (int i = 0; i < paramInfo_->numChildren(); ++i) {
            const int index = flatIndexOf(paramInfo_->child(i));
            if (index >= 0) members_.push_back(flatParamViews_[static_cast<std::size_t>(index)]);
        }
    // A row wider than the margin widens it for every block.
    if (widest > timeLineMarginWidth()) {
        raiseTimeLineMarginWidth(widest);
        containerSizeChanged();
    }
    sizesChanged();
}

void FixtureTimeline::updateVisibleParams(const QRectF& visible) {
    forgetRowsIfGone();
    if (flatParams_.empty() || !toFixtureTimelineView_) return;
    if (flatParamViews_.empty()) buildEditorRows();
    const DSelection selection = environment().browserSelection ? environment().browserSelection() : DSelection();
    for (std::size_t i = 0; i < flatParams_.size(); ++i) {
        DParamInfo* node = flatParams_[i];
        QWidget* row = flatParamViews_[i];
        if (rowOffsets_[i] < 0) {
            if (!row->isHidden()) row->hide();
            continue;
        }
        if (!node->isGroup()) {
            static_cast<editors::ValueEditor*>(row)->update(selection);
        } else if (drawnChangeCounts_[i] != node->changeCount) {
            row->update();
            drawnChangeCounts_[i] = node->changeCount;
        }
        if (node->updateTimelineUI() && !node->isGroup()) static_cast<editors::ValueEditor*>(row)->update(selection);
    }
    if (toFixtureTimelineView_) toFixtureTimelineView_->updateVisibleRect(visible);
}

void FixtureTimeline::sizesChanged() {
    forgetRowsIfGone();
    for (std::size_t i = 0; i < flatParamViews_.size(); ++i) {
        QWidget* row = flatParamViews_[i];
        const int offset = rowOffsets_[i];
        const bool shown = isExpanded_ && offset >= 0;
        row->setHidden(!shown);
        if (shown) row->move(row->x(), offset);
    }
    if (toFixtureTimelineView_) {
        const QRect g = toFixtureTimelineView_->geometry();
        const float h = isShown_ && !isBackup() ? currHeight_ : 0;
        toFixtureTimelineView_->setGeometry(0, g.y(), g.width(), static_cast<int>(h));
    }
}

QWidget* FixtureTimeline::valueAtPoint(QPointF pt) {
    forgetRowsIfGone();
    FixtureTimelineView* label = toFixtureTimelineView_.data();
    if (!label) return nullptr;
    for (QWidget* row : flatParamViews_)
        if (!row->isHidden() && QRectF(row->geometry()).contains(pt)) return row;
    return QRectF(label->rect()).contains(pt) ? label : nullptr;
}

std::vector<editors::ValueEditor*> FixtureTimeline::calculateKeyViewLoopForView() {
    forgetRowsIfGone();
    std::vector<editors::ValueEditor*> loop;
    for (DParamInfo* node : visibleParams_) {
        if (node->isGroup()) continue;
        const int index = flatIndexOf(node);
        if (index >= 0 && static_cast<std::size_t>(index) < flatParamViews_.size())
            loop.push_back(static_cast<editors::ValueEditor*>(flatParamViews_[static_cast<std::size_t>(index)]));
    }
    return loop;
}

int FixtureTimeline::hitTestForEvent(QMouseEvent* event, QPointF pt, const QRectF& r) {
    return hitTestForEvent(TimelineEvent::fromMouse(event), pt, r);
}

int FixtureTimeline::hitTestForEvent(const TimelineEvent& e, QPointF pt, const QRectF& r) {
    forgetRowsIfGone();
    const double y = pt.y() - r.y();
    const QRectF expansion = toFixtureTimelineView_ ? toFixtureTimelineView_->expansionRect()
                                                    : QRectF(0, 0, timeLineMarginWidth(), kCellHeight);
    if (expansion.contains(QPointF(pt.x(), y)) && e.type == TimelineEvent::kLeftMouseUp) {
        setExpanded(!isExpanded_);
        if (isExpanded_ && environment().updateSelectedFixture) environment().updateSelectedFixture(fixtureCell_);
        return -1;
    }
    if (!isExpanded_ || y < kCellHeight) return 0;
    // The rows sit on their keyframe rows' strips: the node under the
    // point is the visible row there.
    const TimelineParam p = paramAtPoint(QPointF(0, pt.y()));
    DParamInfo* node = getFlatParamAtIndex(p.row - 1);
    if (!node || node->numChildren() == 0 || e.type != TimelineEvent::kLeftMouseUp || pt.x() > 25) return 0;
    node->expanded = node->expanded ? 0 : 1;
    const int index = flatIndexOf(node);
    if (index >= 0 && static_cast<std::size_t>(index) < flatParamViews_.size())
        if (auto* group = dynamic_cast<FixtureTimelineGroupRow*>(flatParamViews_[static_cast<std::size_t>(index)]))
            group->setExpanded(node->expanded != 0);
    buildVisibleControlList();
    setCurrHeight();
    containerSizeChanged();
    expansionChanged_ = true;
    return -1;
}

void FixtureTimeline::forgetRowsIfGone() {
    // The rows live in the label view; a container that went first (the
    // window closing before the fixtures) took them with it.
    if (toFixtureTimelineView_) return;
    libFileForLayer_ = nullptr;
    flatParamViews_.clear();
    drawnChangeCounts_.clear();
    members_.clear();
}

void FixtureTimeline::cleanup() {
    forgetRowsIfGone();
    libFileForLayer_ = nullptr;
    for (QWidget* row : flatParamViews_)
        if (auto* pseudo = dynamic_cast<PseudoView*>(row)) pseudo->cleanup();
    flatParamViews_.clear();
    drawnChangeCounts_.clear();
    members_.clear();
    if (disclosure_) delete disclosure_.data();
    if (toFixtureTimelineView_) delete toFixtureTimelineView_.data();
    flatParams_.clear();
    rowOffsets_.clear();
    visibleParams_.clear();
    cache_.clear();
    if (!selectedCues_.isNil()) selectedCues_.removeAllObjects();
    fixtureCell_ = nullptr;
    paramInfo_ = nullptr;
    hasFlatParams_ = false;
}
