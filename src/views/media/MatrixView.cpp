/*
 * Lays out, paints and takes the mouse for a grid of cells that celldata_ owns. A cell inserted
 * has no frame yet: fitCellsToGrid works out the frames and the row count, and sizeToCells then
 * sizes the widget from those results, so the two run in that order after the cells change. Hit
 * tests, redraws, tool tips and painting all go by the frames. The selection is a plain pointer
 * into celldata_ plus its index, and the two change together. A press selects, a long enough move
 * starts a drag through the delegate, and a release without a drag runs the action.
 */
#include "views/media/MatrixView.h"

#include "fixtures/PxCueDragData.h"
#include "foundation/VNSStringUtilCategory.h"
#include "foundation/colors/VNSColorCategory.h"
#include "ui/draw/Drawing.h"
#include "ui/draw/PaintedText.h"
#include "ui/image/CGImageUtil.h"
#include "ui/theme/FontSubstitution.h"
#include "ui/theme/PexaHelmarColorCategory.h"

#include <QApplication>
#include <QDrag>
#include <QHelpEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>
#include <QWheelEvent>

#include <array>
#include <cmath>

using platform::PlDictionary;
using platform::PlObject;

namespace {

// One runner shared by all views. While it is empty, startDrag makes a real QDrag.
std::function<void(QMimeData*)>& DragRunner() {
    static std::function<void(QMimeData*)> runner;
    return runner;
}

int& BadgesMade() {
    static int made = 0;
    return made;
}

// Its 14 letters are measured in the cell font to estimate how many letters of a title fit in a
// cell.
const QString kTypical = QStringLiteral("000.WE208A.mov");

QFont CellFont() { return ui::SystemFont(12); }

} // namespace

MatrixView::MatrixView(QWidget* parent) : QWidget(parent) {
    // Qt then skips erasing the background before a paint, which leaves covering the old pixels to
    // the fill in paintEvent.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Move events then come only while a button is held, which mouseMoveEvent counts on when it
    // treats a move as part of a drag.
    setMouseTracking(false);
}

MatrixView::~MatrixView() = default;

void MatrixView::setColour(const QColor& colour) {
    bgColour_ = colour;
    update();
}

void MatrixView::setIsCopyable(bool flag) {
    isCopyable_ = flag;
    // Only switching on touches the drop setting; switching off leaves it as it was.
    if (flag) setAcceptDrops(true);
}

// The title falls back to the dictionary's ToolTip and then to a fixed text. The cell cannot be
// hit until fitCellsToGrid has given it a frame.
void MatrixView::insertCell(const QString& title, const PlDictionary& data) {
    auto cell = std::make_unique<MatrixElement>();
    if (!title.isEmpty())
        cell->title = title;
    else if (data.stringForKey("ToolTip").length())
        cell->title = QString::fromStdString(data.stringForKey("ToolTip").str());
    else
        cell->title = QStringLiteral("<No Title>");
    cell->dict = data;
    const platform::PlData thumb = data.dataForKey("thumb");
    if (thumb.length()) {
        cell->imagePath = QString::fromStdString(data.stringForKey("thumbPath").str());
        const QString ext = cell->imagePath.section('.', -1).toLower();
        // The decoder is picked by the path's extension with case ignored, so "a.JPG" is read as
        // JPG. With another extension, or bytes that fail to decode, the image stays null and the
        // cell is drawn as a plain box with its title inside.
        const char* format = ext == "png" ? "PNG" : ext == "jpg" ? "JPG" : nullptr;
        QImage image;
        if (format && image.loadFromData(thumb.bytes(), static_cast<int>(thumb.length()), format))
            cell->image = image;
    }
    celldata_.push_back(std::move(cell));
}

void MatrixView::removeAllCells() {
    celldata_.clear();
    // The pointer refers to an element just destroyed, so it has to go together with the list.
    selectedCell_ = nullptr;
    indexOfSelectedCell_ = -1;
    update();
}

// Climbs the whole parent chain because a QScrollArea holds its widget inside a viewport, so the
// area is not the direct parent.
QScrollArea* MatrixView::scrollView() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w)) return area;
    return nullptr;
}

QRectF MatrixView::visibleRect() const {
    const QRect r = visibleRegion().boundingRect();
    if (QScrollArea* area = scrollView()) {
        // The viewport's corner in this widget's coordinates: scrolled down by 100, it is (0,
        // 100).
        const QPoint offset = mapFrom(area->viewport(), QPoint(0, 0));
        return QRectF(offset, area->viewport()->size());
    }
    // Outside a scroll area the visible region counts, or the whole widget while nothing of it
    // shows.
    return r.isEmpty() ? QRectF(rect()) : QRectF(r);
}

// Fills rows from left to right. Columns share the visible width but never get narrower than the
// minimum, and the height stays at the minimum. With 640 visible, a scroll bar of 16 and 4
// columns, (640 - 36) / 4 gives 151; if the minimum is 120, the cells start at x 10, 161, 312 and
// 463.
void MatrixView::fitCellsToGrid() {
    actualCellSize_ = minCellSize_;
    const int scroller = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int visibleWidth = static_cast<int>(visibleRect().width());
    const int columns = std::max(1, columns_);
    const int columnWidth = (visibleWidth - (scroller + 20)) / columns;
    double cellWidth = minCellSize_.width();
    if (columnWidth > minCellSize_.width()) cellWidth = columnWidth;
    actualCellSize_.setWidth(cellWidth);
    const double cellHeight = minCellSize_.height();
    double y = 10;
    // In a widget too short for a cell and its margin, a single full row moves up to 5.
    if (height() < cellHeight + 10) y = count() == columns_ ? 5 : 10;
    double x = 10;
    int column = 0;
    int started = 0;
    for (const auto& cell : celldata_) {
        // Counted at the first cell of a row, so 5 cells in 4 columns make 2 rows and an empty
        // grid makes 0. This replaces whatever setGridRows stored.
        if (column == 0) ++started;
        cell->frame = QRectF(x, y, cellWidth, cellHeight);
        if (++column >= columns) {
            column = 0;
            x = 10;
            y += cellHeight;
        } else {
            x += cellWidth;
        }
    }
    rows_ = started;
    update();
}

// Uses the cell width and row count left by fitCellsToGrid, taking a count of 0 as 1. The 20 is
// the margin of 10 on both sides. The result is never smaller than the viewport: 4 columns of 151
// need 624, but a viewport of 640 makes it 640.
void MatrixView::sizeToCells() {
    QScrollArea* area = scrollView();
    if (!area) return;
    const int columns = columns_ ? columns_ : 1;
    const int rows = rows_ ? rows_ : 1;
    double width = actualCellSize_.width() > 0 ? actualCellSize_.width() : minCellSize_.width();
    width = width * columns + 20;
    double height = minCellSize_.height() * rows + 20;
    const QSize visible = area->viewport()->size();
    width = std::max(width, static_cast<double>(visible.width()));
    height = std::max(height, static_cast<double>(visible.height()));
    resize(static_cast<int>(width), static_cast<int>(height));
}

MatrixElement* MatrixView::cellAtIndex(int index) const {
    if (index < 0 || index >= count()) return nullptr;
    return celldata_[static_cast<std::size_t>(index)].get();
}

// A point outside the visible part hits nothing, even where a scrolled-off cell lies. QRectF
// counts its edges as inside, so on an edge shared by two cells the lower index wins.
MatrixElement* MatrixView::cellForPoint(QPointF point, int* index) const {
    if (index) *index = -1;
    if (!visibleRect().contains(point)) return nullptr;
    for (int i = 0; i < count(); ++i) {
        if (celldata_[static_cast<std::size_t>(i)]->frame.contains(point)) {
            if (index) *index = i;
            return celldata_[static_cast<std::size_t>(i)].get();
        }
    }
    return nullptr;
}

int MatrixView::indexOfCell(const MatrixElement* cell) const {
    if (!cell) return -1;
    for (int i = 0; i < count(); ++i)
        if (celldata_[static_cast<std::size_t>(i)].get() == cell) return i;
    return -1;
}

void MatrixView::redrawCell(const MatrixElement* cell) {
    // The margin of 8 takes in the badge, which sticks out of the frame by 2 to the left and 6 at
    // the top. drawRectPexaMedia tests cells against the same margin, so the two have to change
    // together.
    if (cell) update(cell->frame.toAlignedRect().adjusted(-8, -8, 8, 8));
}

void MatrixView::updateSelectedCell() { redrawCell(selectedCell_); }

// Selects the cell, or clears the selection when it is null or not in this view. The old cell is
// redrawn too, or its highlight would stay on screen. The result says whether the pointer passed
// in differs from the previous selection.
bool MatrixView::selectNewCell(MatrixElement* cell) {
    MatrixElement* previous = selectedCell_;
    if (previous && previous != cell) redrawCell(previous);
    selectedCell_ = cell;
    const int index = indexOfCell(cell);
    if (index >= 0) {
        indexOfSelectedCell_ = index;
        redrawCell(cell);
    } else {
        selectedCell_ = nullptr;
        indexOfSelectedCell_ = -1;
    }
    return cell != previous;
}

// Asking for the index already selected returns early, without scrolling to it. An index out of
// range clears the selection.
bool MatrixView::selectMatrixItemAtIndex(int index) {
    if (index == indexOfSelectedCell_) return false;
    if (MatrixElement* cell = cellAtIndex(index)) {
        const bool changed = selectNewCell(cell);
        if (changed)
            if (QScrollArea* area = scrollView())
                area->ensureVisible(static_cast<int>(cell->frame.center().x()), static_cast<int>(cell->frame.center().y()),
                                    static_cast<int>(cell->frame.width() / 2), static_cast<int>(cell->frame.height() / 2));
        return changed;
    }
    return selectNewCell(nullptr);
}

// A null title clears the selection, while an empty one is still looked up. Among equal titles the
// first cell is taken.
void MatrixView::selectItemWithTitle(const QString& title) {
    if (!title.isNull())
        for (int i = 0; i < count(); ++i)
            if (celldata_[static_cast<std::size_t>(i)]->title == title) {
                selectMatrixItemAtIndex(i);
                return;
            }
    selectNewCell(nullptr);
}

// ---------------------------------------------------------------------------
// Wheel and drags

bool MatrixView::scrollWheel(double dx, double dy) {
    if (dx == 0 && dy == 0) return true;
    // Vertical and exactly diagonal movement is refused, and wheelEvent then ignores the event so
    // that a parent can scroll.
    if (std::fabs(dx) <= std::fabs(dy)) return false;
    // Movement adds up over calls until it passes 40 either way. Taking 40 off instead of
    // resetting keeps the remainder: three moves of 15 make 45, which turns one pane and leaves 5.
    // A call turns at most one pane, however large its movement.
    x_scroll_ += dx;
    if (x_scroll_ > 40) {
        if (selectPreviousPane) selectPreviousPane();
        x_scroll_ -= 40;
    } else if (x_scroll_ < -40) {
        if (selectNextPane) selectNextPane();
        x_scroll_ += 40;
    }
    return true;
}

void MatrixView::wheelEvent(QWheelEvent* event) {
    // Points of movement: a notch of a wheel counts as 15.
    const QPointF delta = !event->pixelDelta().isNull() ? QPointF(event->pixelDelta())
                                                        : QPointF(event->angleDelta()) / 8.0;
    if (scrollWheel(delta.x(), delta.y()))
        event->accept();
    else
        event->ignore();
}

void MatrixView::setDragRunnerForTesting(std::function<void(QMimeData*)> runner) { DragRunner() = std::move(runner); }

void MatrixView::startDrag(MatrixElement* cell) {
    if (!cell) return;
    const int index = indexOfCell(cell);
    auto* data = new QMimeData;
    // The data belongs to this method until a QDrag takes it over in setMimeData, so each earlier
    // way out deletes it.
    if (!delegate_ || !delegate_->matrixViewWriteItemsWithIndexes(this, {index}, data)) {
        delete data;
        return;
    }
    if (DragRunner()) {
        // The runner may use the data only during the call, as it is deleted right after.
        DragRunner()(data);
        delete data;
        return;
    }
    const QRectF visible = visibleRect();
    // The drag picture is as large as the visible area, with just the dragged cell in it, half
    // transparent and at its place on screen. With the view scrolled to y 100, a cell at y 130 is
    // drawn at 30.
    QImage image(visible.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setOpacity(0.5);
        const QRectF part = cell->frame.intersected(visible);
        p.drawPixmap(part.topLeft() - visible.topLeft(), grab(part.toAlignedRect()));
    }
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(QPixmap::fromImage(image));
    // Puts the picture's bottom left corner at the pointer.
    drag->setHotSpot(QPoint(0, static_cast<int>(visible.height())));
    drag->exec(Qt::MoveAction | Qt::LinkAction, Qt::MoveAction);
}

// Turns a pointer position over a cell into an insertion index. The right-hand quarter means after
// the cell: for cell 3 at x 100 and 80 wide, anything beyond 160 gives 4. The result can equal
// count(), which stands for after the last cell.
int MatrixView::indexFromDragTarget(MatrixElement* cell, QPointF location) const {
    const int index = indexOfCell(cell);
    if (index < 0) return kNotFound;
    if (location.x() > cell->frame.x() + 0.75 * cell->frame.width()) return std::min(index + 1, count());
    return index;
}

// The old mark goes first, so moving the target leaves no second mark behind. Passing kNotFound
// just clears it.
void MatrixView::setDragTarget(int index) {
    const int previous = dragTargetIndex();
    if (previous != index) setIndexIsDragTarget(previous, false);
    setIndexIsDragTarget(index, true);
}

// No cell has the index count(), so that position is marked on the last cell with kind 2. With 3
// cells and a nonzero drop operation, index 3 marks cell 2, and dragTargetIndex reads it back as 2
// + 1. With drop operation 0 the mark is kind 3, on the cell itself. In an empty view nothing is
// marked.
void MatrixView::setIndexIsDragTarget(int index, bool isTarget) {
    if (index == kNotFound) return;
    MatrixElement* cell = cellAtIndex(index == count() ? index - 1 : index);
    if (!cell) return;
    int kind = 0;
    if (isTarget) kind = dropOperation_ == 0 ? 3 : (index == count() ? 2 : 1);
    if (cell->dragTargetType != kind) {
        cell->dragTargetType = kind;
        redrawCell(cell);
    }
}

int MatrixView::dragTargetIndex() const {
    for (int i = 0; i < count(); ++i) {
        const int kind = celldata_[static_cast<std::size_t>(i)]->dragTargetType;
        if (kind == 3 || kind == 1) return i;
        if (kind == 2) return i + 1;
    }
    return kNotFound;
}

// ---------------------------------------------------------------------------
// Mouse

void MatrixView::mousePressEvent(QMouseEvent* event) {
    startPt_ = event->position();
    trackingMouse_ = true;
    draggedMouse_ = false;
    MatrixElement* cell = cellForPoint(startPt_);
    // Called before the selection changes, so the receiver still finds the old cell in
    // selectedCell(). A press between cells counts as a change too if something was selected.
    if (cell != selectedCell_ && smartLiveUpdateOrBrowsing) smartLiveUpdateOrBrowsing(this);
    selectNewCell(cell);
}

void MatrixView::mouseMoveEvent(QMouseEvent* event) {
    if (!isCopyable_) return;
    endPt_ = event->position();
    if (trackingMouse_) {
        // The distance is the sum of both axes, so 2 across and 2 down is enough. The flag is set
        // before startDrag, which can block until the drop; it keeps one press from starting a
        // second drag and stops the release from running the action.
        if (!draggedMouse_ &&
            std::fabs(endPt_.x() - startPt_.x()) + std::fabs(endPt_.y() - startPt_.y()) >= 4) {
            draggedMouse_ = true;
            // The cell under the press is dragged, not the one the pointer has reached since.
            startDrag(cellForPoint(startPt_));
        }
    } else {
        // With no press on record, the distance is measured from this point on.
        startPt_ = endPt_;
        trackingMouse_ = true;
    }
}

void MatrixView::mouseReleaseEvent(QMouseEvent*) {
    updateSelectedCell();
    // Goes by the selection made at the press; where the button is released is not looked at.
    if (trackingMouse_ && selectedCell_ && action && !draggedMouse_) action(this);
    trackingMouse_ = false;
}

// Tool tips are looked up per cell here, since the widget's own tip would be one text for the
// whole grid. Passing the cell's frame lets Qt hide the tip once the pointer leaves that cell.
bool MatrixView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        MatrixElement* cell = cellForPoint(help->pos());
        if (!cell) {
            QToolTip::hideText();
            return true;
        }
        const platform::PlString tip = cell->dict.stringForKey("ToolTip");
        QToolTip::showText(help->globalPos(), tip.length() ? QString::fromStdString(tip.str()) : cell->title, this,
                           cell->frame.toAlignedRect());
        return true;
    }
    return QWidget::event(event);
}

// ---------------------------------------------------------------------------
// Drawing

int MatrixView::badgeImagesMade() { return BadgesMade(); }

// Draws a number's badge on first use and keeps it for the run, so the reference returned stays
// valid. Only the low byte counts: 256 shares the badge of 0.
const QImage& MatrixView::badgeForFileNumber(int number) {
    static std::array<QImage, 256> badges;
    QImage& badge = badges[static_cast<std::size_t>(number & 255)];
    if (badge.isNull()) {
        const QString text = QString::number(number & 255);
        const QFont font = ui::FontNamed("Arial-Black", 24, true);
        QPainterPath path;
        path.addText(0, 0, font, text);
        const QRectF bounds = path.boundingRect();
        // The pen is twice this wide and centred on the letters' outline, so 1.68 falls outside on
        // each side. The image grows by that much per side, plus 2 in width.
        const double stroke = 24 * 0.07;
        const int width = static_cast<int>(bounds.width() + 2 + stroke * 2);
        const int height = static_cast<int>(bounds.height() + stroke * 2);
        badge = QImage(std::max(width, 16), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
        badge.fill(Qt::transparent);
        QPainter p(&badge);
        p.setRenderHint(QPainter::Antialiasing);
        // Text is laid out from its baseline, so its bounds start at a negative y; this shifts the
        // letters and their outline into the image.
        p.translate(-bounds.x() + 1 + stroke, -bounds.y() + stroke);
        QColor emboss = ui::ToQColor(VNSColorCategory::colorWithContrastWhite(25.0 / 255.0, 0.8));
        p.setPen(QPen(emboss, stroke * 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        // Filled after the outline, so the white covers the half of the stroke that lies inside
        // the letters.
        p.fillPath(path, Qt::white);
        ++BadgesMade();
    }
    return badge;
}

// With file text "012", "012.Sunset.mov" becomes "Sunset.mov", while "012.a.mov" has only 9
// characters and stays whole. A file value that is not a string also leaves the title alone.
QString MatrixView::mediaTitle(const MatrixElement& cell) {
    QString title = cell.title;
    const PlObject file = cell.dict.dictionaryForKey("RawMediaLibItem").objectForKey("file");
    if (file.isString()) {
        const QString fileText = QString::fromStdString(file.asString().str());
        if (!fileText.isEmpty() && title.startsWith(fileText) && title.size() > 10) {
            title.remove(0, 3);
            if (title.startsWith('.')) title.remove(0, 1);
        }
    }
    return title;
}

// A style other than 0 or 1 gets the background and no cells.
void MatrixView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    if (bgColour_.isValid()) p.fillRect(event->rect(), bgColour_);
    if (matrixStyle_ == 1)
        drawRectTabStyle(p, event->rect());
    else if (matrixStyle_ == 0)
        drawRectPexaMedia(p, event->rect());
}

void MatrixView::drawRectTabStyle(QPainter& p, const QRect& dirty) {
    const QColor dim = ui::ToQColor(PexaHelmarColorCategory::dimTextColor());
    for (const auto& cell : celldata_) {
        if (!cell->frame.intersects(dirty)) continue;
        const bool selected = cell.get() == selectedCell_;
        p.setFont(selected ? ui::BoldSystemFont(15) : ui::SystemFont(15));
        p.setPen(selected ? QColor(Qt::white) : dim);
        const QString text = p.fontMetrics().elidedText(cell->title, Qt::ElideMiddle, static_cast<int>(cell->frame.width()));
        // Eliding works on a single line, so a title with a line break is drawn uncut.
        const QString shown = cell->title.contains('\n') ? cell->title : text;
        p.drawText(cell->frame, Qt::AlignHCenter | Qt::AlignVCenter, shown);
        ui::NotePaintedText(p, cell->frame, Qt::AlignHCenter | Qt::AlignVCenter, shown, cell->frame, bgColour_);
    }
}

void MatrixView::drawRectPexaMedia(QPainter& p, const QRect& dirty) {
    const QColor highlight = ui::ToQColor(VNSColorCategory::sabrelHighlight());
    const QColor grey(50, 50, 50);
    p.setFont(CellFont());
    // At least 1, as the title budget below divides by it.
    const double typicalWidth = std::max(1, p.fontMetrics().horizontalAdvance(kTypical));
    int budget = -1;
    p.setRenderHint(QPainter::Antialiasing);
    for (const auto& cell : celldata_) {
        const QRectF f = cell->frame;
        if (!f.adjusted(-8, -8, 8, 8).intersects(dirty)) continue;
        const bool selected = cell.get() == selectedCell_;
        QRectF titleRect(f.x(), f.y() + f.height() - 15, f.width(), 15);
        titleRect.adjust(3, 0, -3, 0);
        if (!cell->image.isNull() && cell->image.height() > 0) {
            const double textTop = f.y();
            const QRectF box(f.x(), f.y(), f.width(), f.height() - 12);
            QRectF pic = ui::cgImageGetCenteredRect(cell->image, QSizeF(), box);
            // A picture that ends above the title strip is moved down to rest on it: in a cell at
            // y 0 and 100 high, a bottom of 70 becomes 85.
            if (pic.bottom() < f.y() + f.height() - 15) pic.moveBottom(f.y() + f.height() - 15);
            const QRectF outline = pic.adjusted(2, 2, -2, -2);
            p.setBrush(Qt::NoBrush);
            if (selected) {
                p.setPen(QPen(highlight, 4));
                p.drawRoundedRect(outline, 2, 2);
            } else {
                p.setPen(QPen(grey, 1));
                p.drawRoundedRect(outline, 1, 1);
            }
            p.drawImage(pic.adjusted(3, 3, -3, -3), cell->image);
            const int file = static_cast<int>(
                cell->dict.dictionaryForKey("RawMediaLibItem").objectForKey("file").intValue() & 255);
            const QImage& badge = badgeForFileNumber(file);
            p.drawImage(QPointF(f.x() - 2, textTop - 6), badge);
        } else {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(selected ? highlight : grey, 1));
            p.drawRect(f.adjusted(0.5, 0.5, -0.5, -0.5));
            titleRect = f;
        }
        QString title = mediaTitle(*cell);
        // Worked out once per paint, from the first cell drawn, since cells share one width. If
        // the typical name measures 100 and the title has 145, 14 * 145 / 100 allows 20 letters.
        if (budget < 0) budget = static_cast<int>(kTypical.size() * titleRect.width() / typicalWidth);
        if (title.size() > budget)
            title = QString::fromStdString(
                VNSStringUtilCategory::trimToLength(platform::PlString(title.toStdString()), budget).str());
        // The count of letters goes by a typical name's: wide letters, or a
        // name the shortening cannot bring down far enough, would still be
        // cut at the cell's edge, so each line is narrowed to the cell too.
        QStringList lines = title.split('\n');
        for (QString& line : lines)
            if (p.fontMetrics().horizontalAdvance(line) > titleRect.width())
                line = p.fontMetrics().elidedText(line, Qt::ElideMiddle, static_cast<int>(titleRect.width()));
        title = lines.join('\n');
        p.setPen(Qt::white);
        p.drawText(titleRect, Qt::AlignHCenter | Qt::AlignVCenter, title);
        ui::NotePaintedText(p, titleRect, Qt::AlignHCenter | Qt::AlignVCenter, title, titleRect, bgColour_);
    }
}
