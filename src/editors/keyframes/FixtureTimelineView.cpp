// The label column: its view and the block's side of it (placing the view,
// building the editor rows and value groups once, refreshing them, stacking
// them, and clicks in the margin).

#include "editors/keyframes/FixtureTimelineView.h"

#include "ui/draw/PaintedText.h"

#include "editors/keyframes/FixtureTimeline.h"
#include "editors/values/ValueGroup.h"
#include "fixtures/CueValueController.h"
#include "fixtures/CueValueGroup.h"
#include "fixtures/DSelection.h"
#include "fixtures/FixtureCell.h"
#include "foundation/colors/VNSColorCategory.h"
#include "platform/foundation/PlLog.h"
#include "ui/cells/CellControls.h"
#include "ui/draw/Drawing.h"
#include "ui/theme/DkTheme.h"
#include "ui/theme/DkThemePexa.h"
#include "ui/theme/FontSubstitution.h"
#include "ui/util/ViewUtil.h"
#include "views/fixtures/FixtureView.h"

#include <QPaintEvent>
#include <QPointer>
#include <QPainter>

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
            // Down the left strip, reading from the top, within the visible
            // part of the block.
            const double room = std::max(0.0, r.bottom() - y);
            const QString shown = p.fontMetrics().elidedText(name, Qt::ElideRight, static_cast<int>(room));
            p.translate(2, y);
            p.rotate(90);
            p.drawText(QPointF(0, -4), shown);
            ui::NotePaintedTextAt(p, QPointF(0, -4), shown, QRectF(0, -kRowX + 2, room, kRowX), alternatingRowColor_);
        } else {
            const QRectF room(2, y, width() - 4, FixtureTimeline::kCellHeight - 3);
            const QString shown = p.fontMetrics().elidedText(name, Qt::ElideRight, static_cast<int>(room.width()));
            p.drawText(QPointF(2, y + ascent), shown);
            ui::NotePaintedTextAt(p, QPointF(2, y + ascent), shown, room, alternatingRowColor_);
        }
    } else {
        DkTheme::drawUnderline(p, QRectF(rect()), dirty);
        p.setPen(TextColour());
        // Right of the disclosure button.
        const QRectF room(20, expansionRect().top() + 3, width() - 22, FixtureTimeline::kCellHeight - 3);
        const QString shown = p.fontMetrics().elidedText(name, Qt::ElideRight, static_cast<int>(room.width()));
        const QPointF at(room.left(), room.top() + ascent);
        p.drawText(at, shown);
        ui::NotePaintedTextAt(p, at, shown, room, alternatingRowColor_);
    }
    p.restore();
}

void FixtureTimelineView::drawRect(QPainter& p, const QRect& dirty) {
    drawLabel(p, QRectF(dirty));
    PseudoView::drawRect(p, dirty);
}

// ---- The block's label column ----

QWidget* FixtureTimeline::labelView() { return toFixtureTimelineView_.data(); }

editors::ValueGroup* FixtureTimeline::groupRowAt(int index) const {
    // The rows live in the label view and went with it.
    if (!toFixtureTimelineView_ || index < 0 || static_cast<std::size_t>(index) >= flatParamViews_.size()) return nullptr;
    if (!flatParams_[static_cast<std::size_t>(index)]->isGroup()) return nullptr;
    return static_cast<editors::ValueGroup*>(flatParamViews_[static_cast<std::size_t>(index)]);
}

void FixtureTimeline::updateVisible(const QRectF& visible) {
    // Asked of every block on every tick, most of them not shown: the
    // fixture's own memory is touched only for one that is.
    if (!isShown_ || isBackup()) return;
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
            auto* button = new ui::DkHUDButton(QString(), view);
            button->setGeometry(kDefaultDisclosureRect.toRect());
            button->cell().setBezelStyle(ui::DkHUDButtonCell::kBezelDisclosure);
            button->cell().setPushOnPushOffButton();
            button->cell().setTag(141);
            button->cell().setState(isExpanded_ ? 1 : 0);
            button->setObjectName(QStringLiteral("disclosure"));
            editors::ValueEditor::setTag(button, 141);
            button->setHidden(!isShown_);
            // The cell flips its own state on the click.
            button->onClicked = [this, button] { actionProc(button); };
            view->addSubview(button);
            disclosure_ = button;
        }
        if (view->parentWidget()) view->show();
    }
    if (isExpanded_ && hasFlatParams_) updateVisibleParams(visible);
}

void FixtureTimeline::actionProc(QObject* sender) {
    if (editors::ValueEditor::tagOf(sender) != 141 || !disclosure_ || sender != disclosure_.data()) return;
    setExpanded(disclosure_->cell().state() != 0);
}

void FixtureTimeline::buildEditorRows() {
    FixtureTimelineView* label = toFixtureTimelineView_.data();
    const int width = timeLineMarginWidth() - kRowX;
    buildingRows_ = true;
    for (DParamInfo* node : flatParams_) {
        const QRectF frame(node->depth == 1 ? kRowX : 0, 0, width, kCellHeight);
        QWidget* row;
        if (node->isGroup()) {
            auto* group = new editors::ValueGroup(frame);
            group->setFixtureController(this);
            group->setCueValueGroup(static_cast<CueValueGroup*>(node));
            group->setAlternatingRowColor(alternatingRowColor_);
            row = group;
        } else {
            auto* editor = new editors::ValueEditor(frame);
            auto* parameter = static_cast<CueValueController*>(node);
            editor->connectToValue(parameter->profileDict, fixtureCell_, this);
            if (editor->rawTitle() == QStringLiteral("Library")) libFileForLayer_ = editor;
            row = editor;
        }
        row->setHidden(true);
        flatParamViews_.push_back(row);
        drawnChangeCounts_.push_back(node->changeCount() - 1);
    }
    ++rowsBuilt_;
    // The root's children go into the label view, a group's into its row. A
    // hidden node has no row on the timeline: its row is kept in the label
    // view, out of every stack, so that the column keeps to the keyframe
    // rows' strips.
    members_.clear();
    for (std::size_t i = 0; i < flatParams_.size(); ++i) {
        QWidget* row = flatParamViews_[i];
        if (flatParents_[i] >= 0 && !flatParams_[i]->hidden && !flatParams_[static_cast<std::size_t>(flatParents_[i])]->hidden)
            continue;
        if (label) label->addSubview(row);
        row->setHidden(true);
        if (flatParents_[i] < 0 && !flatParams_[i]->hidden) members_.push_back(row);
    }
    int widest = 0;
    for (std::size_t g = 0; g < flatParams_.size(); ++g) {
        editors::ValueGroup* group = groupRowAt(static_cast<int>(g));
        if (!group) continue;
        for (std::size_t i = g + 1; i < flatParams_.size(); ++i) {
            if (flatParents_[i] != static_cast<int>(g) || flatParams_[i]->hidden || flatParams_[g]->hidden) continue;
            QWidget* child = flatParamViews_[i];
            group->addMember(dynamic_cast<editors::ValueProtocol*>(child));
            child->setHidden(!group->isExpanded());
            // A wider row widens every row around it, up to the label view.
            int edge = child->x() + child->width();
            for (PseudoView* v = group; v; v = v->pseudoSuperview()) {
                if (v->width() >= edge) break;
                v->resize(edge, v->height());
                edge = v->x() + v->width();
                widest = std::max(widest, edge);
            }
        }
        group->setExpanded(flatParams_[g]->expanded != 0);
    }
    buildingRows_ = false;
    logRows();
    // A row wider than the margin widens it for every block.
    if (widest > timeLineMarginWidth()) {
        raiseTimeLineMarginWidth(widest);
        containerSizeChanged();
    }
    sizesChanged();
}

void FixtureTimeline::logRows() const {
    // Where the rows of the block sit in the container, each time they are
    // made or listed again: a script that drives the timeline by pointer
    // reads it here.
    std::string titles;
    for (DParamInfo* node : visibleParams_) {
        if (!titles.empty()) titles += ", ";
        titles += node->titleString().str();
        if (node->isGroup() && !node->expanded) titles += " (closed)";
    }
    platform::PlLog(platform::PlLogLevel::Debug,
                    platform::PlFormat("keyframe rows of '%s' at %d: %s",
                                       fixtureCell_ ? fixtureCell_->fixtureName().UTF8String() : "",
                                       static_cast<int>(cellTop_), titles.c_str()));
}

void FixtureTimeline::updateVisibleParams(const QRectF& visible) {
    forgetRowsIfGone();
    if (flatParams_.empty() || !toFixtureTimelineView_) return;
    if (flatParamViews_.empty()) buildEditorRows();
    // Only a row whose strip is in view is brought up to date: one in a
    // closed group or scrolled out of sight shows nothing, and its update
    // catches up on whatever moved meanwhile once it comes into view. A
    // playing show moves every value on every frame, and a block has dozens
    // of rows of which a few are on screen.
    const RowsInViewKey key{visible, cellTop_, shownRowsGeneration_, rowsBuilt_};
    if (!rowsInViewKey_ || !(*rowsInViewKey_ == key) || flatParamViews_.size() != flatParams_.size()) {
        rowsInViewKey_ = key;
        rowsInView_.clear();
        hiddenRows_.clear();
        const auto inView = [&](std::size_t i) {
            const int offset = rowOffsets_[i];
            if (offset < 0) return false;
            const double top = cellTop_ + offset;
            return top < visible.bottom() && top + kCellHeight > visible.top();
        };
        for (std::size_t i = 0; i < flatParams_.size() && i < flatParamViews_.size(); ++i) {
            if (flatParams_[i]->hidden)
                hiddenRows_.push_back(i);
            else if (inView(i))
                rowsInView_.emplace_back(i, dynamic_cast<editors::ValueProtocol*>(flatParamViews_[i]));
        }
    }
    for (std::size_t i : hiddenRows_)
        if (QWidget* row = flatParamViews_[i]; !row->isHidden()) row->hide();
    if (!rowsInView_.empty()) {
        const DSelection selection =
            environment().browserSelection ? environment().browserSelection() : DSelection();
        for (const auto& [i, member] : rowsInView_) {
            DParamInfo* node = flatParams_[i];
            if (!member) continue;
            if (!node->isGroup()) {
                member->update(selection);
            } else if (drawnChangeCounts_[i] != node->changeCount() || node->updateTimelineUI()) {
                member->update(selection);
                drawnChangeCounts_[i] = node->changeCount();
            }
        }
    }
    if (toFixtureTimelineView_) toFixtureTimelineView_->updateVisibleRect(visible);
    logMediaPickerButton();
}

void FixtureTimeline::logMediaPickerButton() {
    // Where the library row's media picker and keyframe buttons are on the
    // screen, each time they move there: a script that drives the timeline
    // by pointer reads it here.
    editors::ValueEditor* row = libFileForLayer_;
    // Nothing moved, showed or hid on the screen since it was last read:
    // the button stands where it was.
    const std::uint64_t geometry = ScreenGeometryGeneration();
    if (geometry == pickerButtonGeometry_ && row == pickerButtonRow_) return;
    pickerButtonGeometry_ = geometry;
    pickerButtonRow_ = row;
    QWidget* button = row ? static_cast<QWidget*>(row->toMediaPicker) : nullptr;
    QPoint offset;
    PseudoRootView* root = button && button->isVisibleTo(toFixtureTimelineView_.data()) ? row->onscreenRoot(&offset) : nullptr;
    if (root && !IsOnScreen(*root)) root = nullptr;
    auto onScreen = [&](QWidget* w) {
        return root && w ? root->mapToGlobal(offset + w->geometry().center()) : QPoint(-1, -1);
    };
    const QPoint at = onScreen(button);
    if (at == loggedPickerButton_) return;
    loggedPickerButton_ = at;
    if (!root) return;
    const QPoint previous = onScreen(row->toPrevKeyframe), create = onScreen(row->toCreateKeyframe),
                 next = onScreen(row->toNextKeyframe);
    platform::PlLog(platform::PlLogLevel::Debug,
                    platform::PlFormat("media picker button of '%s' on screen at %d,%d; previous keyframe at %d,%d, "
                                       "create keyframe at %d,%d, next keyframe at %d,%d",
                                       fixtureCell_ ? fixtureCell_->fixtureName().UTF8String() : "", at.x(), at.y(),
                                       previous.x(), previous.y(), create.x(), create.y(), next.x(), next.y()));
}

void FixtureTimeline::sizesChanged() {
    forgetRowsIfGone();
    if (buildingRows_) return;
    // The members stack from the top; a group places its own rows and is as
    // high as its open contents.
    float y = 0;
    for (QWidget* row : members_) {
        row->setHidden(!isExpanded_);
        if (!isExpanded_) continue;
        auto* member = dynamic_cast<editors::ValueProtocol*>(row);
        member->setVerticalPosition(y, static_cast<float>(row->x()));
        y += member->height();
    }
    if (toFixtureTimelineView_) {
        const QRect g = toFixtureTimelineView_->geometry();
        const float h = isShown_ && !isBackup() ? currHeight_ : 0;
        toFixtureTimelineView_->setGeometry(0, g.y(), g.width(), static_cast<int>(h));
        labelColumnNeedsDisplay(g);
    }
}

void FixtureTimeline::labelColumnNeedsDisplay(const QRect& before) const {
    // The column lives in the container's hidden tree, which tells the
    // screen only what it repaints of the part it shows: a column that
    // opens or closes (its rows shown or hidden, its name turned or set
    // upright) is drawn again whole, or the old name stays on screen
    // beside the new strip.
    FixtureTimelineView* label = toFixtureTimelineView_.data();
    auto* root = dynamic_cast<PseudoRootView*>(container_.data());
    if (!label || !root) return;
    const QRect now = label->geometry();
    const QRect both = before.isEmpty() ? now : before.united(now);
    if (!both.isEmpty()) root->setNeedsDisplayInRect(both);
}

QWidget* FixtureTimeline::valueAtPoint(QPointF pt) {
    forgetRowsIfGone();
    FixtureTimelineView* label = toFixtureTimelineView_.data();
    if (!label || !QRectF(label->rect()).contains(pt)) return nullptr;
    // Down the shown views under the point: the deepest one, and the
    // deepest row (or group) on the way.
    QWidget* hit = label;
    QWidget* deepestRow = nullptr;
    QPointF at = pt;
    for (bool descended = true; descended;) {
        descended = false;
        const QObjectList& children = hit->children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            auto* child = qobject_cast<QWidget*>(*it);
            if (!child || child->isHidden() || !QRectF(child->geometry()).contains(at)) continue;
            at -= QPointF(child->pos());
            hit = child;
            if (dynamic_cast<editors::ValueProtocol*>(child)) deepestRow = child;
            descended = true;
            break;
        }
    }
    if (hit == label) return label;
    return deepestRow;
}

QRect FixtureTimeline::getFrameForFloatingWindow(QWidget* /*window*/) {
    QWidget* container = container_.data();
    if (!container) return {};
    // The container scrolls inside its parent: a corner scrolled out of
    // sight would put the window off the screen, so the corner of the part
    // in view is taken.
    QPoint corner = container->pos();
    QWidget* parent = container->parentWidget();
    if (!parent) return QRect(container->mapToGlobal(QPoint(0, 0)), QSize(800, 400));
    corner = QPoint(std::max(corner.x(), 0), std::max(corner.y(), 0));
    return QRect(parent->mapToGlobal(corner), QSize(800, 400));
}

void FixtureTimeline::showMediaLibraryWindow(editors::ValueEditor* row) {
    if (!row || !fixtureCell_ || !environment().showMediaLibraryWindow) return;
    platform::PlLog(platform::PlLogLevel::Debug,
                    platform::PlFormat("media picker asked by the '%s' row of '%s'", row->rawTitle().toUtf8().constData(),
                                       fixtureCell_->fixtureName().UTF8String()));
    environment().showMediaLibraryWindow(row->fixture() ? row->fixture() : fixtureCell_, row->rawTitle(),
                                         [this](QWidget* window) { return getFrameForFloatingWindow(window); });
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
    // The label view sits at the block's top in the margin.
    QWidget* v = valueAtPoint(QPointF(pt.x(), y));
    const auto it = v ? std::find(flatParamViews_.begin(), flatParamViews_.end(), v) : flatParamViews_.end();
    if (it == flatParamViews_.end()) return 0;
    const int index = static_cast<int>(it - flatParamViews_.begin());
    DParamInfo* node = flatParams_[static_cast<std::size_t>(index)];
    if (node->numChildren() == 0 || e.type != TimelineEvent::kLeftMouseUp || pt.x() > 25) return 0;
    node->expanded = node->expanded ? 0 : 1;
    if (editors::ValueGroup* group = groupRowAt(index)) {
        // The group tells the block itself; the list is rebuilt once.
        buildingRows_ = true;
        group->setExpanded(node->expanded != 0);
        buildingRows_ = false;
    }
    buildVisibleControlList();
    setCurrHeight();
    containerSizeChanged();
    expansionChanged_ = true;
    noteTimeAreaChange();
    logRows();
    return -1;
}

void FixtureTimeline::forgetRowsIfGone() {
    // The rows live in the label view; a container that went first (the
    // window closing before the fixtures) took them with it.
    if (toFixtureTimelineView_) return;
    libFileForLayer_ = nullptr;
    ++rowsBuilt_;
    flatParamViews_.clear();
    drawnChangeCounts_.clear();
    members_.clear();
}

void FixtureTimeline::cleanup() {
    forgetRowsIfGone();
    libFileForLayer_ = nullptr;
    // A row being edited on screen gives its field back first.
    if (auto* root = dynamic_cast<PseudoRootView*>(container_.data()); root && toFixtureTimelineView_)
        root->offscreenViewWillChangeLayout(nullptr);
    // The groups clean up their own rows; the rows of hidden nodes sit in
    // the label view outside every stack.
    for (QWidget* row : flatParamViews_) {
        const bool loose = row->parentWidget() == toFixtureTimelineView_.data();
        if (!loose) continue;
        if (auto* pseudo = dynamic_cast<PseudoView*>(row)) pseudo->cleanup();
    }
    // The rows are the block's own, and not all of them sit in the label
    // view deleted below: each goes here (a group takes its rows with it).
    std::vector<QPointer<QWidget>> rows(flatParamViews_.begin(), flatParamViews_.end());
    for (const QPointer<QWidget>& row : rows) delete row.data();
    flatParamViews_.clear();
    drawnChangeCounts_.clear();
    members_.clear();
    if (disclosure_) delete disclosure_.data();
    if (toFixtureTimelineView_) delete toFixtureTimelineView_.data();
    flatParams_.clear();
    rowOffsets_.clear();
    ++shownRowsGeneration_;
    ++rowsBuilt_;
    flatParents_.clear();
    visibleParams_.clear();
    cache_.clear();
    if (!selectedCues_.isNil()) selectedCues_.removeAllObjects();
    selectionEdited();
    fixtureCell_ = nullptr;
    paramInfo_ = nullptr;
    hasFlatParams_ = false;
}
