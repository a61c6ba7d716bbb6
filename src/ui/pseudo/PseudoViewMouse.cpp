// The mouse in a pseudo tree: the root hit-tests the hidden tree, lends a
// clicked control a place on screen for one click, keeps a control being
// edited on screen until editing ends, and follows the control under the
// mouse for hover, cursor and the info bar's tool tip.

#include "foundation/VLog.h"
#include "ui/pseudo/PseudoControls.h"
#include "ui/pseudo/PseudoView.h"
#include "ui/text/VNumericTextField.h"
#include "ui/util/CursorUtil.h"
#include "ui/windows/WindowServices.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolTip>

#include <exception>

namespace {

// One hand-on of a movement at a time (a control's own handling may move
// the mouse again).
bool sMouseMovedGuard = false;

// Kinds of movement handed to handleMovement, which accepts moved, entered and flags-changed and
// returns at once on the rest. Of the accepted ones, kMouseMoved alone may be passed on to the
// hover control, because it alone comes with a QMouseEvent.
enum : int { kMouseMoved = 5, kMouseEntered = 8, kMouseExited = 9, kFlagsChanged = 12 };

// A label is passive to the mouse: the hit test answers with its container, and a click on it
// counts as a click on no control. A read-only line edit is a label too, unless IsEditingControl
// claims it.
bool IsLabel(const QWidget* w) {
    if (qobject_cast<const QLabel*>(w)) return true;
    auto* edit = qobject_cast<const QLineEdit*>(w);
    return edit && edit->isReadOnly() && !IsEditingControl(w);
}

bool IsPseudo(const QWidget* w) {
    return dynamic_cast<const PseudoView*>(w) != nullptr;
}

// Copies the event with its local position taken relative to `by`, the target's origin in root
// coordinates. With an event at (130, 45) and a control at (120, 40), the control sees (10, 5).
// The scene and global positions stay as they were.
QMouseEvent Moved(const QMouseEvent& e, const QPoint& by, QEvent::Type type) {
    return QMouseEvent(type, e.position() - QPointF(by), e.scenePosition(), e.globalPosition(), e.button(),
                       e.buttons(), e.modifiers(), e.pointingDevice());
}

// Whether the view or any ancestor up to the window is hidden.
bool HiddenOrHasHiddenAncestor(const QWidget* w) {
    // isVisibleTo() asks whether the widget would show if its window did. That matters for the
    // hidden tree, whose window is never shown: plain isVisible() would call every widget in it
    // hidden. Null counts as hidden.
    return !w || w->isHidden() || !w->isVisibleTo(w->window());
}

} // namespace

// ---- Hit testing -----------------------------------------------------------------------------

QWidget* PseudoView::pseudoHitTest(const QPoint& point, PseudoView** deepestPseudoView) {
    // Applies to a root alone: a point outside its visible part hits the root itself, and the
    // caller's deepest view is left unset.
    if (isPseudoRootView() && !static_cast<PseudoRootView*>(this)->visibleRect().contains(point)) return this;
    PseudoRootView* root = onscreenRoot(nullptr);
    QRect origFrame;
    QWidget* editing = root ? root->privateGetEditingSubview(&origFrame) : nullptr;
    return privatePseudoHitTest(point, deepestPseudoView, editing, origFrame);
}

// Searches one level, with the point in the receiver's own coordinates. The first visible subview
// of the reversed list that contains the point decides the result, and siblings after it are not
// tried.
QWidget* PseudoView::privatePseudoHitTest(const QPoint& point, PseudoView** deepest, QWidget* editing,
                                          const QRect& origFrame) {
    for (QWidget* s : reversedPseudoSubviews_) {
        if (s->isHidden()) continue;
        // A control being edited is a child of the root for the moment, so its geometry is in root
        // coordinates. Its saved home frame is the one that compares with a point in this
        // container.
        const QRect f = s == editing ? origFrame : s->geometry();
        if (!f.contains(point)) continue;
        // A control lent to the screen is passed over here; the edited one still counts, at its
        // home frame.
        if (!livesInOffscreenWindow(s) && s != editing) continue;
        if (IsLabel(s)) return this;
        if (auto* pv = dynamic_cast<PseudoView*>(s)) {
            // Each level down overwrites this, so the innermost container under the point remains.
            // It stays as the caller set it, usually null, when the point lies in no container
            // below the receiver.
            if (deepest) *deepest = pv;
            // The point moves into the child's coordinates: (50, 70) over a container at (20, 30)
            // becomes (30, 40).
            return pv->pseudoHitTest(point - f.topLeft(), deepest);
        }
        return s;
    }
    return this;
}

void PseudoView::hoverView(QWidget*, const QPoint&, QInputEvent*) {}

void PseudoView::editPseudoView(QWidget* control) {
    if (!control) return;
    QPoint offset;
    PseudoRootView* root = onscreenRoot(&offset);
    if (!root) return;
    // A control in the hidden tree has a frame relative to its parent, so the receiver's offset in
    // the root is added; this holds for a direct subview of the receiver. A control already on
    // screen has root coordinates as it is.
    const QRect r =
        livesInOffscreenWindow(control) ? control->geometry().translated(offset) : control->geometry();
    // Without a mouse event, setEditingSubView starts editing by a call or by keyboard focus
    // instead of a press.
    root->setEditingSubView(control, r, nullptr);
}

// Ends the edit under way if the edited control came from this container, so the control is back
// home before the layout changes.
void PseudoView::willChangeOffscreenLayout() {
    if (PseudoRootView* root = onscreenRoot(nullptr)) root->offscreenViewWillChangeLayout(this);
}

// ---- Clicks -------------------------------------------------------------------------------------

bool PseudoRootView::recursiveMouseDown(QMouseEvent* event, const QPoint& point, PseudoView* parent,
                                        const QPoint& offset) {
    // Unlike the hit test, this keeps the point in root coordinates and moves the frames instead:
    // `offset` is the parent's origin in the root. A control at (5, 5) in a container at (20, 30)
    // gets the frame origin (25, 35). The answer is true once a control has taken the press.
    for (QWidget* s : parent->reversedPseudoSubviews_) {
        if (s->isHidden() || !livesInOffscreenWindow(s)) continue;
        const QRect f = s->geometry().translated(offset);
        if (!f.contains(point)) continue;
        // The container's answer is final, even when false: a sibling beneath it gets no click
        // through its empty space.
        if (auto* pv = dynamic_cast<PseudoView*>(s)) return recursiveMouseDown(event, point, pv, f.topLeft());
        if (IsLabel(s)) return false;
        if (IsEditingControl(s)) {
            setEditingSubView(s, f, event);
            return true;
        }
        // Any other control is lent a place on screen until the button goes
        // up; the release puts it back where it was.
        lent_ = s;
        // The pseudo container is kept, not the widget parent, since returnLentControl files the
        // control back through addSubview.
        lentHome_ = parent;
        // Saved before the move, while the geometry is still relative to the old parent.
        lentHomeFrame_ = s->geometry();
        // setParent hides a widget, hence the show() after the new frame is set.
        s->setParent(this);
        s->setGeometry(f);
        s->show();
        // Set before the press is sent, so a move or release that arrives while the control
        // handles it already finds its target.
        pressTarget_ = s;
        pressTargetOffset_ = f.topLeft();
        QMouseEvent press = Moved(*event, f.topLeft(), event->type());
        QCoreApplication::sendEvent(s, &press);
        return true;
    }
    return false;
}

void PseudoRootView::returnLentControl() {
    QWidget* s = lent_;
    // Cleared first, so a nested call finds nothing lent. lent_ is a QPointer, so a control
    // destroyed during the click ends the work here.
    lent_ = nullptr;
    if (!s) return;
    if (pressTarget_ == s) pressTarget_ = nullptr;
    s->setGeometry(lentHomeFrame_);
    if (auto* home = dynamic_cast<PseudoView*>(lentHome_.data()))
        home->addSubview(s);
    else
        s->setParent(lentHome_);
    lentHome_ = nullptr;
}

void PseudoRootView::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (pressTarget_) {
        // A second button while one is held goes where the first went.
        QMouseEvent forwarded = Moved(*event, pressTargetOffset_, event->type());
        QCoreApplication::sendEvent(pressTarget_, &forwarded);
        return;
    }
    // A press that a control took stops here. Otherwise the deepest container hears of it through
    // hoverView, and the root's own handling follows.
    if (recursiveMouseDown(event, p, this, QPoint(0, 0))) return;
    PseudoView* deepest = nullptr;
    pseudoHitTest(p, &deepest);
    if (deepest) {
        QPoint offset;
        // Gives the container's origin in the root, so that p - offset is the point in the
        // container's coordinates.
        deepest->onscreenRoot(&offset);
        deepest->hoverView(hoverView_, p - offset, event);
    }
    rootMouseDown(event);
}

void PseudoRootView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The event keeps its type on the way, so the control receives a double click and not a second
    // plain press.
    mousePressEvent(event);
}

void PseudoRootView::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (pressTarget_) {
        // The control's handler may destroy it; the QPointer then reads null, and the release goes
        // on to the root's own handling.
        QPointer<QWidget> target = pressTarget_;
        QMouseEvent forwarded = Moved(*event, pressTargetOffset_, event->type());
        // The target is kept until the last button is up. With left and right held, releasing left
        // still leaves right in buttons(), so the release of right goes to the same control.
        if (event->buttons() == Qt::NoButton) pressTarget_ = nullptr;
        QCoreApplication::sendEvent(target, &forwarded);
        // A lent control goes home after it has handled the release. An edited control is not
        // lent_ and stays on screen.
        if (event->buttons() == Qt::NoButton && target == lent_) returnLentControl();
        if (target) return;
    }
    PseudoView* deepest = nullptr;
    pseudoHitTest(p, &deepest);
    if (deepest) {
        QPoint offset;
        deepest->onscreenRoot(&offset);
        deepest->hoverView(hoverView_, p - offset, event);
    }
    rootMouseUp(event);
}

void PseudoRootView::mouseMoveEvent(QMouseEvent* event) {
    // While a button is held, movement belongs to the pressed control wherever the pointer is, and
    // hover does not change.
    if (pressTarget_ && event->buttons() != Qt::NoButton) {
        QMouseEvent forwarded = Moved(*event, pressTargetOffset_, event->type());
        QCoreApplication::sendEvent(pressTarget_, &forwarded);
        return;
    }
    mouseMoved(event);
}

// ---- Editing on screen ------------------------------------------------------------------------

QWidget* PseudoRootView::privateGetEditingSubview(QRect* origFrame) const {
    if (origFrame) *origFrame = editingSubviewOrigFrame_;
    return editingSubview_;
}

// Moves `view` on screen for editing, or ends editing when it is null. The new control is placed
// and given its event first, then the previous one goes home, and the members describing the edit
// are filled in last. While the event is delivered, editingSubview_ is therefore null.
void PseudoRootView::setEditingSubView(QWidget* view, const QRect& onscreenFrame, QMouseEvent* event) {
    const auto deliver = [this](QWidget* v, QMouseEvent* e, const QPoint& origin) {
        if (e) {
            // The control becomes the press target, so the drag and release that follow the press
            // reach it too.
            pressTarget_ = v;
            pressTargetOffset_ = origin;
            QMouseEvent again = Moved(*e, origin, e->type());
            QCoreApplication::sendEvent(v, &again);
        } else if (auto* field = dynamic_cast<ui::VEditableTextField*>(v)) {
            field->beginEditing();
        } else {
            v->setFocus(Qt::OtherFocusReason);
        }
    };
    QRect homeFrame;
    QWidget* homeSuperview = nullptr;
    if (view) {
        if (view == editingSubview_) {
            // A further click on the control already being edited is just delivered to it, with no
            // move.
            if (!livesInOffscreenWindow(view)) deliver(view, event, view->geometry().topLeft());
            return;
        }
        if (!livesInOffscreenWindow(view)) return;
        // For a direct subview of the root this may be the OffscreenRootView, which the way home
        // below tells apart from an ordinary container.
        homeSuperview = view->parentWidget();
        homeFrame = view->geometry();
    }
    QPointer<QWidget> previous;
    QRect previousFrame;
    QPointer<QWidget> previousHome;
    QString previousToolTip;
    if (editingSubview_ && editingSubview_->parentWidget() == this) {
        previous = editingSubview_;
        previousFrame = editingSubviewOrigFrame_;
        previousHome = editingSubviewOrigSuperview_;
        previousToolTip = editingSubviewToolTip_;
    }
    editingSubview_ = nullptr;
    editingSubviewOrigFrame_ = QRect();
    editingSubviewOrigSuperview_ = nullptr;
    editingSubviewToolTip_.clear();
    if (view) {
        // The tip is taken off the control while it is on screen; infoBarTextFor answers with the
        // saved copy, and the control gets it back on its way home.
        editingSubviewToolTip_ = view->toolTip();
        view->setToolTip(QString());
        view->setParent(this);
        view->setGeometry(onscreenFrame);
        view->show();
        // Lets the root see movement over the control, which now receives the mouse itself.
        view->installEventFilter(this);
        deliver(view, event, onscreenFrame.topLeft());
    }
    if (previous) {
        previous->removeEventFilter(this);
        if (pressTarget_ == previous) pressTarget_ = nullptr;
        if (previous->hasFocus()) previous->clearFocus();
        // The saved frame is relative to the old parent, so it is valid again once the control is
        // filed back there.
        previous->setGeometry(previousFrame);
        QWidget* home = previousHome;
        // A control that hung directly under this root's hidden view is filed again by the root's
        // own addSubview.
        if (auto* orv = dynamic_cast<OffscreenRootView*>(home); orv && orv->onScreenPseudoRootView() == this)
            addSubview(previous);
        else if (auto* pv = dynamic_cast<PseudoView*>(home))
            pv->addSubview(previous);
        else
            previous->setParent(home);
        previous->setToolTip(previousToolTip);
    }
    if (view) {
        editingSubview_ = view;
        editingSubviewOrigFrame_ = homeFrame;
        editingSubviewOrigSuperview_ = homeSuperview;
    }
}

void PseudoRootView::updateEditingSubView() {
    if (!editingSubview_) {
        // The edited control was destroyed, which cleared its QPointer; what was remembered about
        // it goes too.
        if (editingSubviewOrigSuperview_) {
            editingSubviewOrigSuperview_ = nullptr;
            editingSubviewToolTip_.clear();
        }
        return;
    }
    // No control is moved between the trees while the hidden window is being displayed.
    if (sDisplayingOffscreenWindow) return;
    QWidget* home = editingSubviewOrigSuperview_;
    // Editing ends when the control is hidden, or when its home was destroyed or is hidden at some
    // level.
    if (editingSubview_->isHidden() || !home || HiddenOrHasHiddenAncestor(home))
        setEditingSubView(nullptr, QRect(), nullptr);
}

void PseudoRootView::offscreenViewWillChangeLayout(QWidget* view) {
    if (!editingSubview_) return;
    // A null view ends whatever edit is under way.
    if (!view || view == editingSubviewOrigSuperview_) setEditingSubView(nullptr, QRect(), nullptr);
}

// ---- Hover, cursor and tool tips --------------------------------------------------------------

void PseudoRootView::setHoverView(QWidget* view) {
    QPointer<QWidget> old = hoverView_;
    if (old == view) return;
    if (old) {
        if (auto* numeric = dynamic_cast<ui::VNumericTextField*>(old.data()))
            numeric->shouldContinueTrackingMouse();
        // Tested again because the call before may have destroyed the control. Then one receiver
        // is told to cancel: the parent if it can be, else the numeric field, else the control
        // itself.
        if (old && livesInOffscreenWindow(old)) {
            auto* holder = dynamic_cast<CancelEncoderTargetProtocol*>(old->parentWidget());
            if (holder)
                holder->cancelEncoderTarget();
            else if (auto* numeric = dynamic_cast<ui::VNumericTextField*>(old.data()))
                numeric->cancelEncoderTarget();
            else if (auto* own = dynamic_cast<CancelEncoderTargetProtocol*>(old.data()))
                own->cancelEncoderTarget();
            // The hidden window gets no pointer events from the system, so leave and enter are
            // made by hand. Containers get neither.
            if (old && !IsPseudo(old)) {
                QEvent leave(QEvent::Leave);
                QCoreApplication::sendEvent(old, &leave);
                if (old) old->update();
            }
        }
    }
    hoverView_ = view;
    if (view && !IsPseudo(view) && livesInOffscreenWindow(view) && view->width() > 0) {
        // The centre stands in for the pointer position, which this method is not given.
        const QPointF centre = QRectF(view->rect()).center();
        QEnterEvent enter(centre, centre, QPointF(view->mapToGlobal(centre.toPoint())));
        QCoreApplication::sendEvent(view, &enter);
    }
}

QString PseudoRootView::infoBarTextFor(QWidget* h, const QPoint& point, QColor* color,
                                       bool fieldEditor) const {
    // The order matters: a view with its own text per point comes first, then a numeric field,
    // even one being edited, then the saved tip of the edited control. Only the numeric field is
    // handed the colour; otherwise it stays as the caller made it.
    if (auto* own = dynamic_cast<PseudoToolTipAtPoint*>(h)) return own->toolTipAtPoint(point);
    if (auto* numeric = dynamic_cast<ui::VNumericTextField*>(h)) return numeric->infobarToolTip(color);
    if (h && (h == editingSubview_ || fieldEditor)) return editingSubviewToolTip_;
    if (h == this && !rootInfoBarToolTip_.isEmpty()) return rootInfoBarToolTip_;
    return h ? h->toolTip() : QString();
}

void PseudoRootView::mouseMoved(QMouseEvent* event) {
    handleMovement(event->position().toPoint(), kMouseMoved, event, true);
}

void PseudoRootView::handleMovement(const QPoint& p, int type, QInputEvent* event, bool forwardToHover) {
    if (!DkIsSafeToDraw()) return;
    if (type != kMouseMoved && type != kMouseEntered && type != kFlagsChanged) return;
    // childAt finds only children on screen; controls of the hidden tree are found by the hit test
    // below.
    QWidget* r = childAt(p);
    PseudoView* deepest = nullptr;
    QWidget* h = pseudoHitTest(p, &deepest);
    bool fieldEditor = false;
    if (r && r != this) {
        for (QWidget* v = r; v && v != this; v = v->parentWidget())
            if (dynamic_cast<PseudoRootView*>(v)) {
                // A nested root follows the mouse for itself, so this one drops its hover view.
                setHoverView(nullptr);
                return;
            }
        // The on-screen child under the mouse: a lent or edited control (a
        // child of it, such as a combo box's editor, stands for it).
        QWidget* top = r;
        while (top->parentWidget() && top->parentWidget() != this) top = top->parentWidget();
        h = top;
        fieldEditor = top == editingSubview_.data();
    }
    if (h != hoverView_) {
        // Cursor and info bar are renewed only when the hover view changes, not on each movement.
        setHoverView(h);
        auto* numeric = dynamic_cast<ui::VNumericTextField*>(h);
        if (numeric && numeric->isEnabled()) {
            // The field's own scrub cursor, tinted while relative or fan
            // editing is on, as over a field on screen.
            numeric->setScrubCursor();
            setCursor(numeric->cursor());
        } else {
            unsetCursor();
        }
        if (ToolTipWindowProtocol* window = ToolTipWindowOf(this)) {
            QColor colour;
            const QString text = infoBarTextFor(h, p, &colour, fieldEditor);
            window->setToolTipInfo(text, colour);
        }
    } else if (h == this) {
        // The mouse is still over the root's own background, so there is nobody new to tell.
        return;
    }
    if (sMouseMovedGuard) return;
    sMouseMovedGuard = true;
    try {
        // Read again from the member, since the leave and enter events sent above may have changed
        // or destroyed the hover view.
        QWidget* target = hoverView_;
        // The test for kMouseMoved also makes the cast to QMouseEvent below valid. A control on
        // screen is left out because it gets its movement from the widget system.
        if (forwardToHover && target && target != this && type == kMouseMoved &&
            livesInOffscreenWindow(target)) {
            QRect frame;
            PseudoRootOfControl(target, &frame);
            auto* mouse = static_cast<QMouseEvent*>(event);
            QMouseEvent moved = Moved(*mouse, frame.topLeft(), QEvent::MouseMove);
            QCoreApplication::sendEvent(target, &moved);
        }
        if (deepest) {
            QPoint offset;
            deepest->onscreenRoot(&offset);
            // Containers hear of entering and modifier keys as well as movement, so `event` need
            // not be a mouse event.
            deepest->hoverView(hoverView_, p - offset, event);
        }
    } catch (const std::exception& e) {
        // Caught here so that the guard is released below; left set, it would stop the handing on
        // of movement in every root.
        VLog::LogFmt(0x80, "ERROR: %s, event %d", e.what(), type);
    }
    sMouseMovedGuard = false;
}

void PseudoRootView::enterEvent(QEnterEvent* event) {
    // The mouse went into a nested root: the outer roots lose their hover view.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* outer = dynamic_cast<PseudoRootView*>(w)) outer->setHoverView(nullptr);
    if (!mouseInside_) {
        mouseInside_ = true;
        mouseInsideChanged();
    }
    // Not handed on as movement: setHoverView has already sent the control an enter event.
    handleMovement(event->position().toPoint(), kMouseEntered, event, false);
    QWidget::enterEvent(event);
}

void PseudoRootView::leaveEvent(QEvent* event) {
    // The widget system reports a leave also when the pointer moves onto a
    // control lent to the screen: the pointer has left only when it is
    // outside the visible part or the application is no longer active.
    const QPoint p = mapFromGlobal(QCursor::pos());
    if (!visibleRect().contains(p) || QApplication::applicationState() != Qt::ApplicationActive) mouseExited();
    QWidget::leaveEvent(event);
}

void PseudoRootView::mouseExited() {
    unsetCursor();
    if (mouseInside_) {
        mouseInside_ = false;
        mouseInsideChanged();
    }
    auto* numeric = dynamic_cast<ui::VNumericTextField*>(hoverView_.data());
    // A numeric field may ask to keep the mouse after it has left, for which the hover view and
    // the info bar text stay. The cursor and the inside flag have been reset by then.
    if (numeric && numeric->shouldContinueTrackingMouse()) return;
    setHoverView(nullptr);
    if (ToolTipWindowProtocol* window = ToolTipWindowOf(this)) window->setToolTipInfo(QString(), QColor());
}

void PseudoRootView::flagsChanged(QKeyEvent* event) {
    // A hover view that is an on-screen child hands an unused key back to
    // its parents, which would bring the same key here again without end.
    static bool forwarding = false;
    if (forwarding) return;
    // A key event has no position, so the pointer is asked. Hover is brought up to date first, and
    // the key then goes to the control under the pointer now.
    const QPoint p = mapFromGlobal(QCursor::pos());
    handleMovement(p, kFlagsChanged, event, false);
    if (QWidget* h = hoverView_; h && h != this) {
        forwarding = true;
        QCoreApplication::sendEvent(h, event);
        forwarding = false;
    }
}

void PseudoRootView::keyPressEvent(QKeyEvent* event) {
    // Modifier keys can change what the hover control shows or does, so they go to it rather than
    // to the focus chain. Other keys take the ordinary way.
    if (event->key() == Qt::Key_Shift || event->key() == Qt::Key_Control || event->key() == Qt::Key_Alt ||
        event->key() == Qt::Key_Meta) {
        flagsChanged(event);
        return;
    }
    QWidget::keyPressEvent(event);
}

void PseudoRootView::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Shift || event->key() == Qt::Key_Control || event->key() == Qt::Key_Alt ||
        event->key() == Qt::Key_Meta) {
        flagsChanged(event);
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void PseudoRootView::adjustTrackingArea() {
    trackingAreaMade_ = true;
    // Being inside the rectangle is not enough: underMouse() is false when, say, another window
    // covers the root there.
    const bool inside = isVisible() && rect().contains(mapFromGlobal(QCursor::pos())) && underMouse();
    if (inside != mouseInside_) {
        mouseInside_ = inside;
        mouseInsideChanged();
    }
}

void PseudoRootView::toolTipChanged(const QString& text, const QColor& color, QWidget* view) {
    // Text from a control the mouse has already left is dropped, so it can't replace that of the
    // current one.
    if (view != hoverView_ || QApplication::applicationState() != Qt::ApplicationActive) return;
    if (ToolTipWindowProtocol* window = ToolTipWindowOf(this)) window->setToolTipInfo(text, color);
}

bool PseudoRootView::eventFilter(QObject* watched, QEvent* event) {
    // Movement over a control on screen keeps reaching the root, so hover
    // and the info bar follow it as over the hidden tree.
    if (event->type() == QEvent::MouseMove && watched == editingSubview_.data()) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // With a button down the movement is a drag that belongs to the control, and hover stays
        // put.
        if (mouse->buttons() == Qt::NoButton) {
            // The edited control is a direct child of the root, so its origin plus the local
            // position gives root coordinates: (120, 40) and (10, 5) make (130, 45).
            const QPoint p = editingSubview_->geometry().topLeft() + mouse->position().toPoint();
            handleMovement(p, kMouseMoved, mouse, false);
        }
    }
    // The event is only watched; the control still receives it.
    return false;
}

bool PseudoRootView::event(QEvent* event) {
    // The cached answer holds for one window, and hiding or a new parent may mean another, so it
    // is asked afresh next time.
    if (event->type() == QEvent::Hide || event->type() == QEvent::ParentChange) inThemedWindow_ = -1;
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QPoint p = help->pos();
        // The widget system knows only the root here, so the control whose tip is wanted is looked
        // up in the hidden tree.
        QWidget* h = pseudoHitTest(p, nullptr);
        QString text;
        QRect area = rect();
        if (auto* own = dynamic_cast<PseudoToolTipAtPoint*>(h)) {
            text = own->toolTipAtPoint(p);
        } else if (h && h != this) {
            text = h->toolTip();
            // Narrows the area to the control's frame in the root, so the tip goes away when the
            // pointer leaves that control and not only the whole root.
            PseudoRootOfControl(h, &area);
        } else {
            text = toolTip();
        }
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this, area);
        return true;
    }
    return PseudoView::event(event);
}
