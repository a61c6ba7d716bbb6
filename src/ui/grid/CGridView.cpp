#include "ui/grid/CGridView.h"

#include "fixtures/PxCueDragData.h"
#include "ui/draw/PaintedText.h"
#include "ui/geometry/YUpGeometry.h"
#include "ui/windows/DkThemePexaWindow.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QDateTime>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// The last performed drop: its time and the drag it ended.
double sLastDropTime = -1;
int64_t sLastDropSequence = -1;
int64_t sNextDragSequence = 1;

std::function<double()>& GridClock() {
    static std::function<double()> clock;
    return clock;
}

double NowSeconds() {
    if (GridClock()) return GridClock()();
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

QStringList SplitLines(const QString& s) {
    return s.split('\n');
}

} // namespace

// ---- Cells ---------------------------------------------------------------------------------------

CGridCell::CGridCell() = default;

CGridCell::CGridCell(int32_t state, const QStringList& labels) : state_(state) {
    QStringList copy = labels;
    setLabels(copy);
}

CGridCell* CGridCell::gridCellWithState(int32_t state, const QString& string) {
    return new CGridCell(state, SplitLines(string));
}

QStringList& CGridCell::labels() {
    if (!labels_) labels_ = QStringList{QString(), QString(), QString()};
    return *labels_;
}

void CGridCell::setLabels(QStringList& labels) {
    while (labels.size() > 4) labels.removeLast();
    labels_ = labels;
}

void CGridCell::setLabelsWithString(const QString& string) {
    QStringList lines = SplitLines(string);
    setLabels(lines);
}

void CGridCell::setLabelAtLine(int32_t line, const QString& string) {
    QStringList& l = labels();
    if (line < 0 || line >= l.size()) return;
    l[line] = string;
}

QImage CGridCell::bulletImage(QRectF* rect) const {
    if (rect) *rect = bulletRect_;
    return bulletImage_;
}

void CGridCell::setBulletImage(const QImage& image, const QRectF& rect) {
    bulletImage_ = image;
    bulletRect_ = rect;
}

// ---- Geometry ------------------------------------------------------------------------------------

CGridView::CGridView(QWidget* parent) : QWidget(parent) {
    // A control in a pseudo tree like any other.
    setProperty("pseudoControl", true);
    setMouseTracking(true);
}

QString CGridView::cueDataMimeType() {
    return QString("application/x-") + kPxOConsoleCueDataType;
}

void CGridView::setClockForTesting(std::function<double()> clock) {
    GridClock() = std::move(clock);
}

int32_t CGridView::numberOfRows() {
    return dataSource_ ? std::max(0, dataSource_->numberOfRowsInGridView(*this)) : 0;
}
int32_t CGridView::numberOfColumns() {
    return dataSource_ ? std::max(0, dataSource_->numberOfColumnsInGridView(*this)) : 0;
}
std::vector<CGridCell*> CGridView::cells() {
    return dataSource_ ? dataSource_->cellsForGridView(*this) : std::vector<CGridCell*>();
}
CGridCell* CGridView::cellAtRawIndex(int32_t index) {
    return dataSource_ ? dataSource_->gridViewCellAtRawIndex(*this, index) : nullptr;
}

CGridCell* CGridView::cellAtColumnRow(int32_t column, int32_t row) {
    if (column < 0 || column >= numberOfColumns() || row < 0 || row >= numberOfRows()) return nullptr;
    return dataSource_->gridViewCellAtColumnRow(*this, column, row);
}

void CGridView::frameMetrics(int* w, int* rw, int* h, int* rh, int* cols, int* rows) const {
    auto* self = const_cast<CGridView*>(this);
    *cols = std::max(1, self->numberOfColumns());
    *rows = std::max(1, self->numberOfRows());
    const int wt = width();
    const int ht = height();
    *w = wt / *cols;
    *rw = wt % *cols;
    *h = ht / *rows;
    *rh = ht % *rows;
}

QRectF CGridView::cellFrameAtColumnRow(int32_t c, int32_t r) const {
    int w, rw, h, rh, cols, rows;
    frameMetrics(&w, &rw, &h, &rh, &cols, &rows);
    const int x = w * c + std::max(0, rw - (cols - c));
    const int cw = c >= cols - rw ? w + 1 : w;
    const int y = h * (rows - 1 - r) + std::max(0, rh - r);
    const int ch = (r >= 1 && r <= rh) ? h + 1 : h;
    return QRectF(x, y, cw, ch);
}

QRectF CGridView::cellFrameForCell(CGridCell* cell) {
    int32_t c, r;
    return getColumnRowOfCell(&c, &r, cell) ? cellFrameAtColumnRow(c, r) : QRectF();
}

bool CGridView::getColumnRowOfCell(int32_t* column, int32_t* row, CGridCell* cell) {
    const int32_t rows = numberOfRows();
    const int32_t cols = numberOfColumns();
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c)
            if (cell && cellAtColumnRow(c, r) == cell) {
                *column = c;
                *row = r;
                return true;
            }
    *column = -1;
    *row = -1;
    return false;
}

bool CGridView::getColumnRowForPoint(int32_t* column, int32_t* row, const QPointF& p) {
    int w, rw, h, rh, cols, rows;
    frameMetrics(&w, &rw, &h, &rh, &cols, &rows);
    if (w <= 0 || h <= 0) {
        *column = *row = 0;
        return false;
    }
    int32_t c = int32_t(p.x() / w);
    int32_t r = int32_t(rows - p.y() / h);
    const auto inHalfOpen = [](const QRectF& f, const QPointF& q) {
        return q.x() >= f.x() && q.x() < f.x() + f.width() && q.y() >= f.y() && q.y() < f.y() + f.height();
    };
    const auto clampOut = [&] {
        *column = std::clamp(c, 0, cols - 1);
        *row = std::clamp(r, 0, rows - 1);
    };
    QRectF f = cellFrameAtColumnRow(c, r);
    if (inHalfOpen(f, p)) {
        clampOut();
        return true;
    }
    // One step toward the point in each direction, then a closed test.
    if (p.x() < f.x())
        --c;
    else if (p.x() >= f.x() + f.width())
        ++c;
    if (p.y() >= f.y() + f.height())
        --r; // above the cell (rows count from the top)
    else if (p.y() < f.y())
        ++r;
    c = std::min(c, cols - 1);
    r = std::min(r, rows - 1);
    f = cellFrameAtColumnRow(c, r);
    const bool found =
        p.x() >= f.x() && p.x() <= f.x() + f.width() && p.y() >= f.y() && p.y() <= f.y() + f.height();
    clampOut();
    return found;
}

CGridCell* CGridView::cellForPoint(const QPointF& point) {
    int32_t c, r;
    if (!getColumnRowForPoint(&c, &r, point)) return nullptr;
    return cellAtColumnRow(c, r);
}

QPointF CGridView::yUpPoint(const QPointF& p) const {
    return ui::FlipPoint(p, height());
}
QRectF CGridView::widgetRect(const QRectF& r) const {
    return ui::FlipRect(r, height());
}

int32_t CGridView::stateForColumnRow(int32_t c, int32_t r) {
    CGridCell* cell = cellAtColumnRow(c, r);
    return cell ? cell->state() : 0;
}
void CGridView::setStateAtColumnRow(int32_t state, int32_t c, int32_t r) {
    if (CGridCell* cell = cellAtColumnRow(c, r)) cell->setState(state);
}
void CGridView::setLabelsWithStringAtColumnRow(const QString& s, int32_t c, int32_t r) {
    if (CGridCell* cell = cellAtColumnRow(c, r)) cell->setLabelsWithString(s);
}
QStringList CGridView::labelsForColumnRow(int32_t c, int32_t r) {
    CGridCell* cell = cellAtColumnRow(c, r);
    return cell ? cell->labels() : QStringList();
}

// ---- Selection -------------------------------------------------------------------------------------

void CGridView::selectCellAtColumnRow(int32_t c, int32_t r) {
    CGridCell* cell = cellAtColumnRow(c, r);
    if (!cell) return;
    cell->setState(2);
    lastClickedCol_ = c;
    lastClickedRow_ = r;
}

bool CGridView::selectedCellColumnRow(int32_t* c, int32_t* r) const {
    if (lastClickedRow_ == -1) return false;
    *c = lastClickedCol_;
    *r = lastClickedRow_;
    return true;
}

CGridCell* CGridView::selectedCell() {
    int32_t c, r;
    return selectedCellColumnRow(&c, &r) ? cellAtColumnRow(c, r) : nullptr;
}

void CGridView::deselectAllCells() {
    for (CGridCell* cell : cells())
        if (cell) cell->setState(0);
    lastClickedCol_ = lastClickedRow_ = -1;
    update();
}

// ---- Colours -----------------------------------------------------------------------------------------

QColor CGridView::backgroundColor() {
    if (!backgroundColor_) backgroundColor_ = QColor(Qt::black);
    return *backgroundColor_;
}
QColor CGridView::foregroundColor() {
    if (!foregroundColor_) foregroundColor_ = QColor(Qt::white);
    return *foregroundColor_;
}
QColor CGridView::dimForegroundColor() {
    if (!dimForegroundColor_) dimForegroundColor_ = QColor(Qt::gray);
    return *dimForegroundColor_;
}
QColor CGridView::gridColor() {
    return gridColor_ ? *gridColor_ : dimForegroundColor();
}

// ---- Drawing -----------------------------------------------------------------------------------------

float CGridView::calculateFontSizeForString(const QString& string, const QRectF& bounds) {
    QFont font("Lucida Grande");
    font.setPointSizeF(30);
    const QSizeF size = QFontMetricsF(font).size(Qt::TextSingleLine, string);
    const float a = float(size.width()) * 1.1f / float(bounds.width());
    const float b = float(size.height()) * 0.8f / float(bounds.height());
    const float m = std::max(a, b);
    return m > 0 ? 30.0f / m : 30.0f;
}

void CGridView::drawCell(QPainter& p, CGridCell& cell, const QRectF& f, const QColor& color, int32_t n,
                         bool dim, const QColor& fill) {
    // f is the frame on the widget (y-down); line 0 is the top line, and
    // lines 2 and 3 stand 2 points higher.
    const QStringList& lines = cell.labels();
    const int count = int(lines.size());
    if (count == 0 || f.height() <= 0 || f.width() <= 0) return;
    const double h = f.height() / count;
    QFont font;
    font.setPointSizeF(
        std::max(1.0f, calculateFontSizeForString(QString(n, 'X'), QRectF(f.x(), f.y(), f.width(), h))));
    p.setFont(font);
    const QFontMetricsF fm(font);
    const double cx = f.x() + f.width() / 2;
    const double baseY = f.y() + h / 2;
    // Where the last label line that says something stands: a hint keeps a
    // whole line's height under it.
    std::optional<double> lastLabelY;
    for (int i = 0; i < count; ++i) {
        const QSizeF s = fm.size(Qt::TextSingleLine, lines[i]);
        double y = baseY - s.height() / 2 + h * i;
        if (i >= 2) y -= 2;
        if (!lines[i].isEmpty()) lastLabelY = y + s.height() / 2;
        const QRectF r(cx - s.width() / 2, y, s.width(), s.height());
        p.setPen(dim && i == 0 ? QColor(Qt::gray) : color);
        p.drawText(r, Qt::AlignCenter, lines[i]);
        ui::NotePaintedText(p, r, Qt::AlignCenter, lines[i], QRectF(f.x(), f.y() + h * i, f.width(), h), fill);
    }
    if (!cell.toolTip().isEmpty()) {
        // The hint takes the cell's last lines, under the label, its last
        // line on the cell's bottom line, all 4 points higher.
        const QStringList tips = cell.toolTip().split('\r');
        const int t = int(tips.size());
        p.setPen(QColor(Qt::gray));
        for (int j = 0; j < t; ++j) {
            const QSizeF s = fm.size(Qt::TextSingleLine, tips[j]);
            double centre = baseY + h * (count - t + j) - 4;
            if (lastLabelY) centre = std::max(centre, *lastLabelY + h * (j + 1));
            const QRectF r(cx - s.width() / 2, centre - s.height() / 2, s.width(), s.height());
            p.drawText(r, Qt::AlignCenter, tips[j]);
            ui::NotePaintedText(p, r, Qt::AlignCenter, tips[j], QRectF(f.x(), r.y(), f.width(), h), fill);
        }
    }
}

void CGridView::drawCellAtColumnRow(QPainter& p, int32_t c, int32_t r) {
    CGridCell* cell = cellAtColumnRow(c, r);
    if (!cell) return;
    const QRectF f = widgetRect(cellFrameAtColumnRow(c, r));
    const int32_t s = cell->state();
    if (cell->hidden()) {
        p.fillRect(f, backgroundColor());
        return;
    }
    QColor fill;
    switch (s) {
    case 0:
        fill = cell->backgroundColor().value_or(backgroundColor());
        break;
    case 1:
        fill = dimForegroundColor();
        break;
    case 2:
        fill = borderHighlight ? cell->backgroundColor().value_or(backgroundColor()) : foregroundColor();
        break;
    default:
        fill = backgroundColor();
        break;
    }
    p.fillRect(f, fill);
    const QColor green(0, 255, 0);
    switch (cell->dragTargetType()) {
    case 3: {
        QColor light = green;
        light.setAlphaF(0.1);
        p.fillRect(f, light);
        p.setPen(QPen(green, 1));
        p.drawRect(f.adjusted(0.5, 0.5, -0.5, -0.5));
        break;
    }
    case 2:
        p.fillRect(QRectF(f.right() - 2, f.y(), 2, f.height()), green);
        break;
    case 1:
        p.fillRect(QRectF(f.x(), f.y(), 2, f.height()), green);
        break;
    default:
        p.setPen(QPen(gridColor(), 1));
        p.drawRect(f.adjusted(0.5, 0.5, -0.5, -0.5));
        if (cell->yellowFocusRing()) {
            p.save();
            QColor yellow(255, 255, 0);
            yellow.setAlphaF(0.5);
            p.setPen(QPen(yellow, 1));
            p.setRenderHint(QPainter::Antialiasing);
            p.drawRoundedRect(f.adjusted(1, 1, -1.5, -1), 3, 3);
            p.restore();
        }
        break;
    }
    QRectF bulletRect;
    const QImage bullet = cell->bulletImage(&bulletRect);
    if (!bullet.isNull()) {
        // y-up: right edge − (bullet x + width) + 2, top − height − 1.
        const QRectF yUp = cellFrameAtColumnRow(c, r);
        const QRectF at(yUp.right() - (bulletRect.x() + bulletRect.width()) + 2,
                        yUp.y() + yUp.height() - bulletRect.height() - 1, bulletRect.width(),
                        bulletRect.height());
        p.drawImage(widgetRect(at), bullet, bulletRect);
    }
    QColor text;
    if (!cell->enabled())
        text = Qt::gray;
    else if (cell->textColor())
        text = *cell->textColor();
    else
        text = (s == 0 || borderHighlight) ? foregroundColor() : backgroundColor();
    drawCell(p, *cell, f, text, maxCharsPerLine, dimFirstTextLine, fill);
}

void CGridView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.fillRect(event->rect(), backgroundColor());
    const int32_t rows = numberOfRows();
    const int32_t cols = numberOfColumns();
    std::vector<QRectF> highlighted;
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c) {
            drawCellAtColumnRow(p, c, r);
            if (borderHighlight)
                if (CGridCell* cell = cellAtColumnRow(c, r); cell && cell->state() == 2)
                    highlighted.push_back(widgetRect(cellFrameAtColumnRow(c, r)));
        }
    p.setPen(QPen(foregroundColor(), 2));
    for (const QRectF& f : highlighted) p.drawRect(f.adjusted(1, 1, -1, -1));
}

// ---- Mouse -------------------------------------------------------------------------------------------

void CGridView::mousePressEvent(QMouseEvent* event) {
    const QPointF p = yUpPoint(event->position());
    startPt_ = p;
    trackingMouse_ = true;
    draggedMouse_ = false;
    if (window() && !window()->isActiveWindow()) window()->activateWindow();
    setFocus(Qt::MouseFocusReason);
    int32_t c, r;
    if (!getColumnRowForPoint(&c, &r, p)) return;
    CGridCell* cell = cellAtColumnRow(c, r);
    if (!cell || !cell->enabled()) return;
    if (cell->state() == 0)
        cell->setState(2);
    else if (cell->state() == 2 && secondClickDeselects)
        cell->setState(0);
    lastClickedCol_ = c;
    lastClickedRow_ = r;
    update();
    if (action) action(*this);
}

void CGridView::mouseReleaseEvent(QMouseEvent*) {
    trackingMouse_ = false;
    if (clickMode == 0) {
        if (CGridCell* cell = selectedCell(); cell && cell->enabled()) cell->setState(0);
        update();
    }
}

void CGridView::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() == Qt::NoButton) {
        setCursor(Qt::PointingHandCursor);
        return;
    }
    if (!isDraggable_) return;
    const QPointF p = yUpPoint(event->position());
    endPt_ = p;
    if (!trackingMouse_) {
        startPt_ = p;
        trackingMouse_ = true;
        draggedMouse_ = false;
        return;
    }
    if (draggedMouse_) return;
    if (std::abs(p.x() - startPt_.x()) + std::abs(p.y() - startPt_.y()) >= 4) {
        draggedMouse_ = true;
        startDrag(cellForPoint(startPt_));
    }
}

void CGridView::enterEvent(QEnterEvent*) {
    setCursor(Qt::PointingHandCursor);
}
void CGridView::leaveEvent(QEvent*) {
    unsetCursor();
}

void CGridView::contextMenuEvent(QContextMenuEvent* event) {
    if (!pasteboardDelegate_) return;
    if (QMenu* menu = pasteboardDelegate_->gridViewMenuForEvent(*this, event->pos()))
        menu->popup(event->globalPos());
}

// ---- Dragging out --------------------------------------------------------------------------------------

void CGridView::startDrag(CGridCell* cell) {
    if (!cell || !pasteboardDelegate_) return;
    const std::vector<CGridCell*> all = cells();
    const auto it = std::find(all.begin(), all.end(), cell);
    if (it == all.end()) return;
    const std::vector<int64_t> indexes{int64_t(it - all.begin())};
    auto* mime = new QMimeData;
    if (!pasteboardDelegate_->gridViewWriteItemsWithIndexes(*this, indexes, *mime)) {
        delete mime;
        return;
    }
    QPointF at;
    const QImage image = dragImageForIndexes(indexes, &at);
    QDrag drag(this);
    drag.setMimeData(mime);
    if (!image.isNull()) drag.setPixmap(QPixmap::fromImage(image));
    DkThemePexaWindow::runDrag(drag, Qt::MoveAction | Qt::LinkAction);
}

QImage CGridView::dragImageForIndexes(const std::vector<int64_t>& indexes, QPointF* dragPoint) {
    const QRect v = visibleRegion().boundingRect().isEmpty() ? rect() : visibleRegion().boundingRect();
    if (dragPoint) *dragPoint = v.topLeft();
    QImage image;
    const std::vector<CGridCell*> all = cells();
    for (int64_t i : indexes) {
        if (i < 0 || size_t(i) >= all.size()) continue;
        const QRect k = widgetRect(cellFrameForCell(all[size_t(i)])).toAlignedRect() & v;
        if (k.isEmpty()) continue;
        if (image.isNull()) {
            if (v.width() <= 0) return QImage();
            image = QImage(v.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
        }
        const QPixmap part = grab(k);
        QPainter p(&image);
        p.setOpacity(0.5);
        p.drawPixmap(k.topLeft() - v.topLeft(), part);
    }
    return image;
}

// ---- Dropping on the grid -----------------------------------------------------------------------------

void CGridView::setIsDraggable(bool flag) {
    isDraggable_ = flag;
    if (flag) registered_ = true;
}

void CGridView::setAcceptsDrop(bool flag) {
    acceptsDrop_ = flag;
    if (flag) {
        registered_ = true;
        setAcceptDrops(true);
    }
}

Qt::DropActions CGridView::draggingUpdated(const QMimeData& info, const QPointF& widgetPoint,
                                           int64_t sequence, bool fromThisProcess) {
    const double now = NowSeconds();
    if (sequence == sLastDropSequence && now >= sLastDropTime && now - sLastDropTime < 0.4) return {};
    // The cue-data drag refers to this program's fixtures: a drop from
    // another process is refused.
    CGridCell* cell = fromThisProcess ? cellForPoint(yUpPoint(widgetPoint)) : nullptr;
    if (!cell || !pasteboardDelegate_) {
        unsetCursor();
        setDragTarget(nullptr);
        if (int64_t current = dragTargetIndex(); current != kGridNotFound)
            setIndexIsDragTarget(current, false);
        return {};
    }
    dropOperation_ = 0;
    const int64_t index = indexFromDragTarget(cell);
    const Qt::DropActions answer =
        pasteboardDelegate_->gridViewValidateDrop(*this, info, index, dropOperation_);
    if (answer) {
        setDragTarget(cell);
    } else if (int64_t current = dragTargetIndex(); current != kGridNotFound) {
        setIndexIsDragTarget(current, false);
    }
    return answer;
}

void CGridView::draggingExited() {
    if (int64_t current = dragTargetIndex(); current != kGridNotFound) setIndexIsDragTarget(current, false);
}

bool CGridView::prepareForDragOperation(const QMimeData& info) {
    if (registered_ && info.hasFormat(cueDataMimeType())) return true;
    draggingExited();
    return false;
}

bool CGridView::performDragOperation(const QMimeData& info, int64_t sequence) {
    const int64_t index = dragTargetIndex();
    draggingExited();
    sLastDropTime = NowSeconds();
    sLastDropSequence = sequence;
    return pasteboardDelegate_ && pasteboardDelegate_->gridViewAcceptDrop(*this, info, index, dropOperation_);
}

int64_t CGridView::indexFromDragTarget(CGridCell* cell) {
    if (!cell) return kGridNotFound;
    const std::vector<CGridCell*> all = cells();
    const auto it = std::find(all.begin(), all.end(), cell);
    return it == all.end() ? kGridNotFound : int64_t(it - all.begin());
}

void CGridView::setDragTarget(CGridCell* cell) {
    const int64_t index = indexFromDragTarget(cell);
    const int64_t current = dragTargetIndex();
    if (index != current && current != kGridNotFound) setIndexIsDragTarget(current, false);
    setIndexIsDragTarget(index, true);
}

void CGridView::setIndexIsDragTarget(int64_t index, bool flag) {
    if (index == kGridNotFound) return;
    const std::vector<CGridCell*> all = cells();
    if (all.empty() || index < 0 || size_t(index) > all.size()) return;
    const int32_t type = !flag ? 0 : (dropOperation_ == 0 ? 3 : (size_t(index) == all.size() ? 2 : 1));
    CGridCell* cell = all[std::min(size_t(index), all.size() - 1)];
    if (!cell || cell->dragTargetType() == type) return;
    cell->setDragTargetType(type);
    update(widgetRect(cellFrameForCell(cell)).toAlignedRect());
}

int64_t CGridView::dragTargetIndex() {
    const std::vector<CGridCell*> all = cells();
    for (size_t i = 0; i < all.size(); ++i) {
        if (!all[i]) continue;
        const int32_t t = all[i]->dragTargetType();
        if (t == 1 || t == 3) return int64_t(i);
        if (t == 2) return int64_t(i) + 1;
    }
    return kGridNotFound;
}

void CGridView::dragEnterEvent(QDragEnterEvent* event) {
    dragSequence_ = sNextDragSequence++;
    dragMoveEvent(event);
}

void CGridView::dragMoveEvent(QDragMoveEvent* event) {
    const Qt::DropActions allowed =
        draggingUpdated(*event->mimeData(), event->position(), dragSequence_, event->source() != nullptr);
    if (allowed) {
        event->setDropAction(allowed & Qt::MoveAction ? Qt::MoveAction : Qt::LinkAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CGridView::dragLeaveEvent(QDragLeaveEvent*) {
    draggingExited();
}

void CGridView::dropEvent(QDropEvent* event) {
    if (!event->source() || !prepareForDragOperation(*event->mimeData())) {
        draggingExited();
        event->ignore();
        return;
    }
    if (performDragOperation(*event->mimeData(), dragSequence_))
        event->acceptProposedAction();
    else
        event->ignore();
}
