#include "ui/windows/OverlayView.h"


#include "foundation/colors/VNSColorCategory.h"
#include "ui/draw/Drawing.h"
#include "ui/pseudo/PseudoView.h"
#include "ui/geometry/YUpGeometry.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

QSet<QString>& Suppressions() {
    static QSet<QString> suppressed;
    return suppressed;
}

const QColor kDarkMenuFill(0, 0, 0, 204);
const QColor kDarkMenuStroke(255, 255, 255, 204);

const platform::PlColorRef& DarkButtonColor() {
    static const platform::PlColorRef colour = VNSColorCategory::colorWithContrastWhite(48 / 255.0, 1.0);
    return colour;
}

const char* kKeyEquivalent = "overlayKeyEquivalent";
const QString kDontShow = QStringLiteral("Don't show this again");

} // namespace

std::vector<OverlayButtonSlot> LayoutOverlayButtonRow(int panelWidth, const std::vector<int>& fittedWidths,
                                                      int* newPanelWidth) {
    std::vector<OverlayButtonSlot> slots;
    if (newPanelWidth) *newPanelWidth = panelWidth;
    const int n = static_cast<int>(fittedWidths.size());
    if (n == 0) return slots;
    const int w = *std::max_element(fittedWidths.begin(), fittedWidths.end());
    const int needed = w * n + 24 + (n - 1) * 20;
    int gap = 0;
    if (needed > panelWidth) {
        if (newPanelWidth) *newPanelWidth = needed;
    } else if (needed < panelWidth) {
        gap = (panelWidth - needed) / (n + 1);
    }
    int x = 12;
    for (int i = 0; i < n; ++i) {
        x += gap;
        slots.push_back({x, w});
        x += w + 20;
    }
    return slots;
}

int OverlayKeyEquivalent(const QWidget* button) {
    return button ? button->property(kKeyEquivalent).toInt() : 0;
}

namespace {

// A control of a pseudo tree lies in a hidden window: the panel goes on the
// window of the tree's root, at the control's place in the root.
PseudoRootView* OnScreenRootOf(QWidget* g, QRect* frameInRoot) {
    return PseudoView::livesInOffscreenWindow(g) ? PseudoRootOfControl(g, frameInRoot) : nullptr;
}

} // namespace

OverlayView::OverlayView(QWidget* parentWindow) : QWidget(parentWindow, Qt::Tool | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
}

OverlayView* OverlayView::addOverlayViewWithTitle(const QString& message, QWidget* relativeToView) {
    if (message.isNull() || !relativeToView) return nullptr;
    if (Suppressions().contains(message)) return nullptr;
    PseudoRootView* root = OnScreenRootOf(relativeToView, nullptr);
    QWidget* target = root ? root->window() : relativeToView->window();
    auto* view = new OverlayView(target);

    auto* label = new QLabel(view);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(false);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, ui::ToQColor(VNSColorCategory::defaultTextColor()));
    label->setPalette(pal);
    label->setText(message);
    QSize fitted = label->sizeHint();
    if (message.size() > 80 && fitted.width() < 500) fitted.setWidth(500);
    const int panelW = fitted.width() + 24;
    const int panelH = fitted.height() + 72;
    view->resize(panelW, panelH);
    // y-up: the label at (12, 56), 16 points below the panel's top.
    label->setGeometry(ui::FlipRect(12, 56, fitted.width(), fitted.height(), panelH).toRect());

    view->placeAt(relativeToView);
    view->show();
    view->raise();
    return view;
}

void OverlayView::placeAt(QWidget* g) {
    QRect frameInRoot;
    PseudoRootView* root = OnScreenRootOf(g, &frameInRoot);
    QWidget* window = root ? root->window() : g->window();
    const QPoint topLeft = root ? root->mapToGlobal(frameInRoot.topLeft()) : g->mapToGlobal(QPoint(0, 0));
    const QRect w = window->geometry();
    const int visibleH = (root || g->visibleRegion().isEmpty()) ? g->height() : g->visibleRegion().boundingRect().height();
    int top = 0;
    if (g->height() > w.height() - 50 && g->width() > w.width() - 10)
        top = topLeft.y() + 25 - (g->height() - visibleH); // 25 points below the view's top
    else
        top = topLeft.y() + visibleH; // hanging from the view's lower edge
    // The spike at the panel's left edge points at the middle of the view.
    const int x = topLeft.x() + static_cast<int>(std::trunc(g->width() * 0.5));
    move(x, top);
}

QLabel* OverlayView::label() const {
    QLabel* last = nullptr;
    for (QObject* child : children())
        if (auto* l = dynamic_cast<QLabel*>(child)) last = l;
    return last;
}

QString OverlayView::messageText() const {
    QLabel* l = label();
    return l ? l->text() : QString();
}

std::vector<ui::DkHUDButton*> OverlayView::buttons() const {
    std::vector<ui::DkHUDButton*> list;
    for (QObject* child : children())
        if (auto* b = dynamic_cast<ui::DkHUDButton*>(child)) list.push_back(b);
    std::stable_sort(list.begin(), list.end(), [](ui::DkHUDButton* a, ui::DkHUDButton* b) {
        return a->property("rowIndex").toInt() < b->property("rowIndex").toInt();
    });
    return list;
}

ui::DkHUDButton* OverlayView::addButtonWithTitle(const QString& title, int tag, std::function<void()> action) {
    std::vector<ui::DkHUDButton*> row = buttons();
    auto* button = new ui::DkHUDButton(title, this);
    ui::DkHUDButtonCell& cell = button->cell();
    // Images tinted in the text colour on the darker textured bezel.
    cell.setBGButtonType(ui::DkHUDButtonCell::kTintDark);
    cell.setBezelStyle(ui::DkHUDButtonCell::kBezelTexturedRounded);
    cell.setBordered(true);
    cell.setButtonType(ui::DkHUDButtonCell::kMomentaryPushInButton);
    cell.setImagePosition(0);
    cell.setAlignment(2);
    cell.setTag(tag);
    cell.setBackgroundColor(DarkButtonColor());
    button->setProperty("tag", tag);
    if (title == QLatin1String("Cancel") || title == QLatin1String("Later")) button->setProperty(kKeyEquivalent, int(Qt::Key_Escape));
    button->setFocusPolicy(Qt::NoFocus);
    if (action) button->onClicked = std::move(action);
    QSize size = button->sizeHint();
    size = size.expandedTo(QSize(40, 40));
    button->resize(size);
    if (title == kDontShow)
        row.insert(row.begin(), button);
    else
        row.push_back(button);
    std::vector<int> widths;
    for (int i = 0; i < static_cast<int>(row.size()); ++i) {
        row[static_cast<std::size_t>(i)]->setProperty("rowIndex", i);
        widths.push_back(row[static_cast<std::size_t>(i)]->width());
    }
    int panelW = width();
    const std::vector<OverlayButtonSlot> slots = LayoutOverlayButtonRow(width(), widths, &panelW);
    if (panelW != width()) resize(panelW, height());
    for (std::size_t i = 0; i < row.size(); ++i) {
        const int h = row[i]->height();
        row[i]->setGeometry(ui::FlipRect(slots[i].x, 8, slots[i].width, h, height()).toRect());
    }
    button->show();
    update();
    return button;
}

ui::DkHUDButton* OverlayView::addOkButton() {
    return addButtonWithTitle(QStringLiteral("OK"), 0, [this] { dismiss(); });
}

void OverlayView::setShowsSuppressionButton(bool flag) {
    if (!flag) return;
    const QString text = messageText();
    if (text.isEmpty()) return;
    if (Suppressions().contains(text)) {
        dismiss();
        return;
    }
    addButtonWithTitle(kDontShow, 0, [this] { dontShowThisAgain(); });
}

void OverlayView::dontShowThisAgain() {
    const QString text = messageText();
    if (text.isEmpty()) return;
    Suppressions().insert(text);
    dismiss();
}

void OverlayView::dismiss() {
    if (QWidget* parent = parentWidget()) cancelOverlayView(parent);
}

void OverlayView::setTitle(const QString& text) {
    for (QObject* child : children())
        if (auto* l = dynamic_cast<QLabel*>(child)) {
            QPalette pal = l->palette();
            pal.setColor(QPalette::WindowText, Qt::white);
            l->setPalette(pal);
            l->setText(text);
        }
    update();
}

void OverlayView::centerInWindow() {
    centerInWindow_ = true;
    QWidget* parent = parentWidget();
    if (!parent) return;
    const QRect p = parent->geometry();
    int x = static_cast<int>((p.width() - width()) * 0.5 + p.x());
    if (width() >= p.width()) x = p.x();
    const int y = static_cast<int>((p.height() - height()) * 0.5 + p.y());
    move(x, y);
    update();
}

void OverlayView::resetSuppressionsForTesting() {
    Suppressions().clear();
}

bool OverlayView::isSuppressed(const QString& message) {
    return Suppressions().contains(message);
}

void OverlayView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(ui::YUpTransform(height()));
    const QRectF b(0, 0, width(), height());
    const QRectF r(b.x() + 3, b.y() + 6, b.width() - 6, b.height() - 22);
    QPainterPath path;
    if (centerInWindow_) {
        path.addRoundedRect(r, 6, 6);
    } else {
        // The numbers are y-up; Qt's arc angles count for y-down, so they are
        // negated to run counter-clockwise as the arcs were designed.
        const qreal k = 6;
        path.moveTo(r.right() - k, r.bottom());
        path.lineTo(r.left() + k, r.bottom());
        path.lineTo(r.left(), b.bottom() - 4); // the spike's tip
        path.lineTo(r.left(), r.top() + k);
        path.arcTo(QRectF(r.left(), r.top(), 2 * k, 2 * k), -180, -90);
        path.lineTo(r.right() - k, r.top());
        path.arcTo(QRectF(r.right() - 2 * k, r.top(), 2 * k, 2 * k), -270, -90);
        path.lineTo(r.right(), r.bottom() - k);
        path.arcTo(QRectF(r.right() - 2 * k, r.bottom() - 2 * k, 2 * k, 2 * k), 0, -90);
        path.closeSubpath();
    }
    p.setPen(QPen(kDarkMenuFill, 6));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(QPen(kDarkMenuStroke, 4));
    p.drawPath(path);
    p.setClipPath(path);
    p.fillPath(path, kDarkMenuFill);
}

// ---- Window operations ------------------------------------------------------------

namespace {
std::vector<OverlayView*> PanelsOf(QWidget* window) {
    std::vector<OverlayView*> list;
    if (!window) return list;
    for (QObject* child : window->children())
        if (auto* v = dynamic_cast<OverlayView*>(child); v && !v->property("removed").toBool()) list.push_back(v);
    return list;
}

bool RemovePanels(QWidget* window) {
    bool removed = false;
    for (OverlayView* v : PanelsOf(window)) {
        v->setProperty("removed", true);
        v->hide();
        v->deleteLater();
        removed = true;
    }
    return removed;
}
} // namespace

bool cancelOverlayView(QWidget* window) {
    if (!window) return false;
    bool removed = RemovePanels(window);
    for (QObject* child : window->children()) {
        auto* w = dynamic_cast<QWidget*>(child);
        if (w && w->isWindow() && !dynamic_cast<OverlayView*>(w)) removed = RemovePanels(w) || removed;
    }
    return removed;
}

bool hasOverlayView(QWidget* window) {
    return !PanelsOf(window).empty();
}

bool forwardEscKeyToOverlayView(QWidget* window, int key) {
    for (OverlayView* v : PanelsOf(window))
        for (ui::DkHUDButton* b : v->buttons())
            if (OverlayKeyEquivalent(b) == key) {
                if (b->onClicked) b->onClicked();
                return true;
            }
    return false;
}
