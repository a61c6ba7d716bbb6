// Value tabs: the page's scrolling view, its one- or two-column layout, the
// combined status shown in the tab label, the page menu and the
// command-click that selects a parameter for update.

#include "editors/values/ValueTab.h"

#include "app/playback/PxUndoManager.h"
#include "app/window/PanelLayout.h"
#include "editors/values/ValueEditor.h"
#include "editors/values/ValueGroup.h"
#include "fixtures/CueValueController.h"
#include "fixtures/FixtureCell.h"
#include "ui/draw/Drawing.h"
#include "ui/theme/PexaHelmarColorCategory.h"
#include "views/fixtures/FixtureTabView.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace editors {

namespace {

// One layout record is shared by all value tabs. Replacing it through setLayout moves nothing by
// itself; a page takes up the new numbers the next time sizesChanged runs.
ValueTabLayout sTabLayout{gValueEditorViewWidth, gFixControlMargin, gValueTabItemHeight};

const QColor kPassthroughAllTitle(170, 120, 60);
const QColor kPassthroughAnyTitle(140, 105, 70);

// Rows with these titles start the second column whatever the heights are. The last test looks at
// the ending, so a title with words before "Effect 3" matches too.
bool IsBreakTitle(const QString& t) {
    return t == "Shutter 1a" || t == "Key 1x" || t.endsWith("Effect 3");
}

} // namespace

ValueTabLayout ValueTab::layout() {
    return sTabLayout;
}

void ValueTab::setLayout(const ValueTabLayout& l) {
    sTabLayout = l;
}

// The page starts without a parent because setWidget below makes it the child of the scroll area,
// which from then on owns and deletes it. The given parent receives the scroll area instead.
ValueTab::ValueTab(const QRect& frame, QWidget* parent) : PseudoRootView(nullptr) {
    scrollView_ = new QScrollArea(parent);
    scrollView_->setGeometry(frame);
    scrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView_->setFrameShape(QFrame::NoFrame);
    // The page sets its own height in sizesChanged; a resizable widget would have its size
    // overridden by the scroll area.
    scrollView_->setWidgetResizable(false);
    scrollView_->viewport()->setAutoFillBackground(false);
    setGeometry(QRect(QPoint(0, 0), frame.size()));
    // Every paint fills what it covers with the box colour first, so the
    // widget system need not paint the background under it on each tick.
    setAttribute(Qt::WA_OpaquePaintEvent);
    scrollView_->setWidget(this);
}

ValueTab::~ValueTab() = default;

// The order of the calls is the order of the layout. Adding places nothing, so sizesChanged has to
// follow; the stale mark makes the next update combine the status again even if no member reports
// a change.
void ValueTab::addMember(ValueProtocol* member) {
    if (!member) return;
    members.push_back(member);
    statusStale_ = true;
    if (QWidget* v = ViewOf(member)) {
        // In Qt setParent hides the widget, even when it was showing, so a member that already
        // sits on this page is not reparented.
        if (v->parentWidget() != this) v->setParent(this);
        addSubview(v);
    }
}

void ValueTab::setGroupTitle(const QString& title) {
    groupTitle_ = title;
    FixtureCell* f = delegate_ ? delegate_->getFixtureCell() : nullptr;
    // A layer's "Geometry" page hosts the geometry editor, which the panel
    // places on it.
    needsGeometryEditor_ = title == "Geometry" && f && f->isLayer();
    updateLabel();
}

FixtureTabView* ValueTab::tabView() const {
    return delegate_ ? delegate_->tabView() : nullptr;
}

// The tab item holds the scroll area and not this page, so the lookup goes by scrollView_. The
// result is -1 without a tab view.
int ValueTab::tabItemIndex() const {
    FixtureTabView* view = tabView();
    return view ? view->indexOfTabViewItemWithView(scrollView_) : -1;
}

void ValueTab::updateLabel() {
    FixtureTabView* view = tabView();
    const int index = tabItemIndex();
    // Leaving before labelMade_ is set makes update try again on later calls, until the page has
    // its place in a tab view. An index of 0 or more also proves that view is not null.
    if (index < 0) return;
    labelMade_ = true;
    const QImage picture = ValueEditor::updateClearButton(nullptr, valueStatus_);
    // cacheKey tells whether two images share the same data, not whether their pixels are equal.
    // That makes the test cheap enough to run at each status change.
    if (picture.cacheKey() != tabImage_.cacheKey()) {
        tabImage_ = picture;
        view->update();
    }
    // The underscores keep the room of the picture, which the tab item
    // draws at the label's right end in their place.
    attrLabel_ = groupTitle_ + QStringLiteral("____");
    view->setLabel(index, attrLabel_);
    // Full pass-through wins over partial. With neither, the colour is the invalid QColor, which
    // differs from both tints, so leaving pass-through also repaints the label strip.
    const QColor colour = valueStatus_.passthroughArtnetAll   ? kPassthroughAllTitle
                          : valueStatus_.passthroughArtnetAny ? kPassthroughAnyTitle
                                                              : QColor();
    if (colour != labelColor_) {
        labelColor_ = colour;
        view->update(0, 0, view->width(), FixtureTabView::kTabStripHeight);
    }
}

float ValueTab::height() const {
    // isHidden alone is also true for a widget that was never shown. The second attribute limits
    // the test to an explicit hide, so a page still being built reports its real height.
    if (scrollView_->isHidden() && scrollView_->testAttribute(Qt::WA_WState_ExplicitShowHide)) return 0;
    float h = 33;
    // The sum is that of a single column, with one point of gap per member, hidden ones included.
    // Members of 20 and 30 give 33 + 21 + 31 = 85.
    for (ValueProtocol* m : members) h += m->height() + 1;
    return h;
}

void ValueTab::sizesChanged() {
    // The request is noted before the parent test, so that a layout asked for too early is made up
    // for by the next resize or show event.
    resizeDeferred_ = true;
    if (!scrollView_->parentWidget()) return;
    resizeDeferred_ = false;
    // Resizing the page or placing members below can lead back here; the flag stops that
    // recursion.
    if (inLayout_) return;
    inLayout_ = true;
    // The page fills the tab view's content area below the labels.
    if (FixtureTabView* view = tabView(); view && scrollView_->parentWidget() == view) {
        const QRect content = view->contentRect();
        if (content.height() != scrollView_->height()) scrollView_->setGeometry(content);
    }
    const int V = scrollView_->height();

    std::vector<ValueProtocol*> laid;
    for (ValueProtocol* m : members) laid.push_back(m);
    int T = 0;
    QString breakTitle;
    for (ValueProtocol* m : laid) {
        // T is the height of all members stacked with their gaps, cut to whole points at each
        // step. If several titles are break titles, the last one found counts.
        T = static_cast<int>(T + m->height() + 1);
        if (IsBreakTitle(m->rawTitle())) breakTitle = m->rawTitle();
    }
    const int H = sTabLayout.itemHeight;
    int L;
    // L is the height at which the first column ends. With H = 400, T = 300 stays in one column; T
    // = 900 does too if V is 1000, since everything is visible at once; with V = 700, L becomes
    // 900 / 2 + 25 = 475.
    if (T <= H - 25)
        L = T;
    else if (T > 2 * H && V > T)
        L = V;
    else
        L = T / 2 + 25;

    float y = 0;
    int x = 0;
    bool firstColumn = true;
    float firstBottom = 0;
    for (std::size_t i = 0; i < laid.size(); ++i) {
        ValueProtocol* m = laid[i];
        const float h = m->height();
        if (i == 0) {
            // The first member keeps the x it already has and sets the left edge for the column,
            // so repeated layouts do not drift.
            if (QWidget* v = ViewOf(m)) x = v->x();
        } else if (firstColumn) {
            // A break title overrides the height rule completely. Without one, the column breaks
            // before the member that would pass L, and only if the first column starts at the left
            // edge (x up to 6).
            const bool breakHere = !breakTitle.isEmpty() ? m->rawTitle() == breakTitle : (y + h > L && x <= 6);
            if (breakHere) {
                firstColumn = false;
                firstBottom = y;
                x += sTabLayout.valueEditorViewWidth + sTabLayout.fixControlMargin;
                y = 0;
            }
        }
        m->setVerticalPosition(y, static_cast<float>(x));
        y += h + 1;
    }
    if (firstColumn) firstBottom = y;
    // The page is at least as high as the visible area, so its ground fills the view, and
    // otherwise as high as the longer column.
    const int wanted = static_cast<int>(std::max({static_cast<float>(V), firstBottom, y}));
    if (wanted != QWidget::height()) resize(width(), wanted);
    inLayout_ = false;
}

void ValueTab::resizeEvent(QResizeEvent* event) {
    PseudoRootView::resizeEvent(event);
    if (resizeDeferred_) sizesChanged();
}

void ValueTab::showEvent(QShowEvent* event) {
    PseudoRootView::showEvent(event);
    if (resizeDeferred_) sizesChanged();
}

// The walk goes from the widget hit up towards the page and stops at the first value member, so a
// row inside a group is found before the group. The bare ground gives the page itself.
ValueProtocol* ValueTab::valueAtPoint(const QPoint& point) {
    PseudoView* deepest = nullptr;
    QWidget* hit = pseudoHitTest(point, &deepest);
    if (hit == this || (!hit && deepest == this)) return this;
    for (QWidget* w = hit ? hit : deepest; w && w != this; w = w->parentWidget())
        if (auto* v = dynamic_cast<ValueProtocol*>(w)) return v;
    return deepest == this ? this : nullptr;
}

bool ValueTab::update(const DSelection& selection) {
    bool changed = false;
    // A page not selected shows nothing but its label's status marks.
    const bool outOfSight = scrollView_->isHidden() && scrollView_->testAttribute(Qt::WA_WState_ExplicitShowHide);
    // The loop does not stop at the first change, because each member has to refresh its own
    // state.
    for (ValueProtocol* m : members)
        if (outOfSight ? m->updateStatus(selection) : m->update(selection)) changed = true;
    // A member that told nothing kept its status (a value that moved
    // without one changes no mark).
    if (changed || statusStale_) {
        statusStale_ = false;
        // Starting from the old status carries over just the page's own bits; the member bits
        // start at zero, so a mark disappears once no member reports it.
        CombinedStatus combined(valueStatus_);
        for (ValueProtocol* m : members) combined.add(m->valueStatus());
        const DValueStatus status = combined.finish(memberDmxCount_, enablePassthroughArtnet);
        if (!(status == valueStatus_)) {
            valueStatus_ = status;
            updateLabel();
            changed = true;
        }
    }
    if (!labelMade_) updateLabel();
    return changed;
}

void ValueTab::setEditingFadeMode(EditingFadeMode mode) {
    for (ValueProtocol* m : members) m->setEditingFadeMode(mode);
}

void ValueTab::clear(uint32_t modifierFlags) {
    // Shift is tested first, so with Shift and Command both held only the values are cleared.
    if (modifierFlags & kEventShift)
        clearValueOnly();
    else if (modifierFlags & kEventCommand)
        sendFadeTime(0, 0);
    else
        for (ValueProtocol* m : members) m->clear(modifierFlags);
}

void ValueTab::clearValueOnly() {
    for (ValueProtocol* m : members) m->clearValueOnly();
}

void ValueTab::sendFadeTime(double time, double delay) {
    for (ValueProtocol* m : members) m->sendFadeTime(time, delay);
}

void ValueTab::findInDocumentation() {
    ValueEditor::lookUpInDocumentation(groupTitle_);
}

void ValueTab::valueCommand(int command) {
    if (command == kValueCommandPassthroughEnabled || command == kValueCommandPassthroughDisabled) {
        statusStale_ = true;
        enablePassthroughArtnet = command == kValueCommandPassthroughEnabled;
        memberDmxCount_ = 0;
        for (ValueProtocol* m : members) {
            m->valueCommand(command);
            auto* row = dynamic_cast<ValueEditor*>(m);
            // This count is what finish compares with the members that pass everything through.
            // Rows count if their controller has a DMX address, other members always: a group, a
            // row with an address and one without give 2.
            if (!row || (row->cueValueController() && row->cueValueController()->hasDmxAddress)) ++memberDmxCount_;
        }
    } else if (command >= kValueCommandPassthroughOn && command <= kValueCommandRefreshToolTip) {
        for (ValueProtocol* m : members) m->valueCommand(command);
    }
}

ValueProtocol* ValueTab::find(const QString& title) {
    return title == groupTitle_ ? this : nullptr;
}

QMenu* ValueTab::menuForEvent(const QPoint& point) {
    ValueProtocol* under = valueAtPoint(point);
    if (auto* row = dynamic_cast<ValueEditor*>(under)) return row->menuForEvent(point - row->pos());
    if (auto* group = dynamic_cast<ValueGroup*>(under)) return group->menuForEvent();
    auto* menu = new QMenu("Value Tab Menu", this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto add = [this, menu](const QString& text, int tag) {
        QAction* a = menu->addAction(text);
        ValueEditor::setTag(a, tag);
        a->setData(tag);
        QObject::connect(a, &QAction::triggered, this, [this, a] { actionProc(a); });
        return a;
    };
    add(QString("Clear All in '%1' group").arg(groupTitle_), 107);
    add("Clear timing only", 108);
    add("Clear values only", 109);
    QString passText = PassthroughTitleFor(delegate_ ? delegate_->getFixtureCell() : nullptr);
    // The dash marks a mixed state, where some members pass through but not all; the item is
    // checked in both cases.
    if (!valueStatus_.passthroughArtnetAll && valueStatus_.passthroughArtnetAny) passText = "- " + passText;
    QAction* pass = add(passText, 126);
    pass->setCheckable(true);
    pass->setChecked(valueStatus_.passthroughArtnetAll || valueStatus_.passthroughArtnetAny);
    add("Capture Passthrough Value", 127)
        ->setVisible(valueStatus_.passthroughArtnetAny && valueStatus_.passthroughArtnetLive);
    return menu;
}

void ValueTab::contextMenuEvent(QContextMenuEvent* event) {
    if (QMenu* m = menuForEvent(event->pos())) m->popup(event->globalPos());
}

void ValueTab::actionProc(QObject* sender) { RunMembersMenuCommand(*this, ValueEditor::tagOf(sender)); }

void ValueTab::rootMouseDown(QMouseEvent* event) {
    startPt_ = event->position().toPoint();
    pressedOnTab_ = event->button() == Qt::LeftButton;
    mouseDragged_ = false;
}

void ValueTab::mouseMoveEvent(QMouseEvent* event) {
    if (!pressedOnTab_ || !(event->buttons() & Qt::LeftButton) || !delegate_) {
        PseudoRootView::mouseMoveEvent(event);
        return;
    }
    if (mouseDragged_) return;
    const QPoint p = event->position().toPoint();
    // The distance is the sum of both axes: a move of 2 and 1 is still a click, 2 and 2 starts the
    // drag.
    if (std::abs(p.x() - startPt_.x()) + std::abs(p.y() - startPt_.y()) < 4) return;
    mouseDragged_ = true;
    // The panel drags the values of the row or group under the press.
    if (auto* dragFrom = dynamic_cast<DragFromProtocol*>(delegate_)) dragFrom->dragFromView(this, startPt_, *event);
}

void ValueTab::rootMouseUp(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    // The distance is measured again here because mouseMoveEvent sets no drag flag without a
    // delegate. A press that travelled must not select a parameter.
    const bool dragged = mouseDragged_ || (std::abs(p.x() - startPt_.x()) + std::abs(p.y() - startPt_.y())) >= 4;
    pressedOnTab_ = false;
    mouseDragged_ = false;
    if ((CurrentEventModifierFlags() & kEventCommand) && !dragged) {
        PseudoView* deepest = nullptr;
        QWidget* hit = pseudoHitTest(p, &deepest);
        if (auto* row = dynamic_cast<ValueEditor*>(valueAtPoint(p)))
            if (row->processCommandClick(hit ? hit : deepest)) return;
    }
}

void ValueTab::drawRect(QPainter& p, const QRect& rect) {
    const std::vector<QRect>* rects = nullptr;
    int64_t count = 0;
    // One set-up for the ground and the controls: each set-up clips the
    // painter to the dirty region once more.
    const QRect dirty = setupClippingPath(&rects, &count);
    const QColor fill = ui::ToQColor(PexaHelmarColorCategory::boxFillColor());
    const std::optional<QRegion>& drawable = drawableShape();
    if (rects && count > 1 && drawable) {
        // The rectangles' bounds filled once through their region: under a
        // clip of many rectangles each fill costs the raster engine a walk of
        // the clip's spans, which one fill makes once. The same pixels, the
        // region being the rectangles'.
        p.save();
        p.setClipRegion(*drawable, Qt::IntersectClip);
        p.fillRect(dirty, fill);
        p.restore();
    } else if (rects && count > 0) {
        for (const QRect& r : *rects) p.fillRect(r, fill);
    } else {
        p.fillRect(rect, fill);
    }
    // The controls are drawn after the ground, under the clipping set up above, so
    // resetClippingPath has to come last.
    PseudoView::drawRect(p, dirty);
    resetClippingPath();
}

QString ValueTab::description() const {
    const QRect f = geometry();
    return QString("%1 ValueTab {{%2, %3}, {%4, %5}}").arg(groupTitle_).arg(f.x()).arg(f.y()).arg(f.width()).arg(f.height());
}

} // namespace editors
