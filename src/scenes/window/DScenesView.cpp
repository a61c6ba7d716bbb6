/*
 * Shows the list of scenes as a table and turns mouse, keyboard and drag input into calls on the
 * scene controller and the list operations. A press asks editor_ which rows should be selected and
 * applies the answer through selectRowAlone or deselectAll, while edits, drops and deletions go to
 * ops_. selectedRow_ is the row treated as selected, and Qt's selection model is brought in line
 * with it by hand. Drawing is layered: the delegate paints cells inside the frame from
 * adjustCellFrame, drawRow adds separator and link strips and outlines, and paintEvent lays
 * prompts and the deselect strip on top. baseRowHeight_ sizes rows, strips and hit areas alike, so
 * it has to be set before the first reload.
 */
#include "scenes/window/DScenesView.h"

#include "fixtures/PxCueDragData.h"
#include "foundation/colors/VNSColorCategory.h"
#include "ui/cells/TriggerCell.h"
#include "ui/draw/Drawing.h"
#include "ui/image/ImageUtilCategory.h"
#include "ui/theme/PexaHelmarColorCategory.h"
#include "ui/windows/WindowServices.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <limits>

using platform::PlData;

namespace {

// StartRowDrag writes under this type and PayloadOf reads under it, so both ends of a drag have to
// use the same constant.
const QString kDragMime = QString("application/x-") + kPxOConsoleCueDataType;

// A missing or foreign drag gives a default PlData, which dragEnterEvent sorts out with isNil.
PlData PayloadOf(const QMimeData* mime) {
    if (!mime || !mime->hasFormat(kDragMime)) return PlData();
    const QByteArray bytes = mime->data(kDragMime);
    return PlData::dataWithBytes(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QColor TextColor() {
    return ui::ToQColor(VNSColorCategory::defaultTextColor());
}

} // namespace

// ---- Timecode entry ----

DScenesTimecodeEditor::DScenesTimecodeEditor(QWidget* parent) : QLineEdit(parent) {
    // Eleven characters are exactly "00:00:00:00", the only length the overtyping below works on.
    setMaxLength(11);
}

// Digits overwrite in place instead of being inserted, so the colons never move. With the cursor
// at 1 in "00:00:00:00", typing 5 gives "05:00:00:00" and puts the cursor at 3, past the colon.
void DScenesTimecodeEditor::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    if (typed.size() == 1 && typed[0].isDigit()) {
        QString t = text();
        // Text of another length, for example after a Backspace, is replaced by the zero time, so
        // the indexing below stays inside eleven characters.
        if (t.size() != 11) t = "00:00:00:00";
        int at = cursorPosition();
        // Past the last digit, typing starts again at the first one.
        if (at >= 11) at = 0;
        if (t[at] == ':') ++at;
        t[at] = typed[0];
        ++at;
        if (at < 11 && t[at] == ':') ++at;
        // setText moves the cursor to the end, so the position has to be set after it.
        setText(t);
        setCursorPosition(at);
        return;
    }
    if (typed == ":" || typed == "." || typed == " ") {
        // Jumps to the next field.
        const int next = std::min(11, (cursorPosition() / 3 + 1) * 3);
        // Fields start every three characters: from 4 the cursor goes to (1 + 1) * 3 = 6, and from
        // 10 the result 12 is cut to 11, the end of the text.
        setCursorPosition(next);
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// ---- In-place fields ----

DScenesInPlaceField::DScenesInPlaceField(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    setStyleSheet(QStringLiteral("background: black; color: white;"));
    // The field stays out of sight between edits; begin shows it and end hides it again.
    hide();
}

// Opens the field over a row and remembers that row, so the commit callback can still name it if
// the selection changes during the edit.
void DScenesInPlaceField::begin(const QRect& where, const QString& text, int row) {
    row_ = row;
    // Set before the field is shown and focused, because Commit and finish do nothing while it is
    // false.
    editing_ = true;
    setGeometry(where);
    setText(text);
    selectAll();
    show();
    raise();
    setFocus(Qt::MouseFocusReason);
}

// Closes the field without committing; callers that want the text kept commit it first. A call on
// a field that is already closed does nothing, so finished is not reported twice.
void DScenesInPlaceField::end() {
    if (!isVisible() && !editing_) return;
    // Cleared before hide, because hiding a focused field sends it a focus-out, and focusOutEvent
    // would then run finish and commit a text that Escape was meant to drop.
    editing_ = false;
    hide();
    if (finished) finished();
}

// The Return path: if the callback refuses the text, the field stays open so the user can correct
// it. With no callback set, the text counts as accepted.
void DScenesInPlaceField::Commit() {
    if (!editing_) return;
    if (commit && !commit(text())) return;
    end();
}

// The path for lost focus and scrolling: the callback's answer is ignored and the field closes
// either way, since it cannot stay open without focus or over a row that has moved.
void DScenesInPlaceField::finish() {
    if (!editing_) return;
    if (commit) commit(text());
    end();
}

void DScenesInPlaceField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Commit();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // Escape goes straight to end, so the typed text never reaches the commit callback.
        end();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void DScenesInPlaceField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Leaving the field keeps what was typed, as a Return does; a text the
    // field refuses is dropped with it.
    finish();
}

// ---- Cells ----

DScenesCellDelegate::DScenesCellDelegate(DScenesView& view) : QStyledItemDelegate(&view), view_(view) {}

// Paints one cell. Content is laid out in cell, the frame without the separator and link strips,
// while clipping uses the full option.rect.
void DScenesCellDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int row = index.row();
    const QRect cell = view_.adjustCellFrame(option.rect, row);
    const bool selected = row == view_.selectedRow();
    p->save();
    p->setClipRect(option.rect);
    switch (index.column()) {
    case DScenesTableDataSource::kPreview: {
        const QImage image = index.data(DScenesTableDataSource::kPreviewImageRole).value<QImage>();
        if (!image.isNull()) {
            QRect area = cell;
            // The left 20 pixels are kept for the countdown or the link arrow. In a cell of 60 by
            // 18 that leaves 40 by 18, so a picture of 160 by 90 is scaled to 32 by 18 and starts
            // 4 pixels into that area.
            if (area.width() > 20) area.setLeft(area.left() + 20);
            QSize fitted = image.size().scaled(area.size(), Qt::KeepAspectRatio);
            const QRect target(area.left() + (area.width() - fitted.width()) / 2,
                               area.top() + (area.height() - fitted.height()) / 2, fitted.width(), fitted.height());
            p->drawImage(target, image);
        }
        // The camera button is drawn on the selected row only, which matches mousePressEvent and
        // hoverInfoAt: they react to it on that row only. It is half transparent until ShowHover
        // lights it.
        if (selected) {
            const int side = view_.baseRowHeight();
            const QRect button(cell.left() + 18, cell.top() + (cell.height() - side) / 2, side, side);
            p->setOpacity(view_.previewButtonLit() ? 1.0 : 0.5);
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(230, 230, 230));
            p->drawRoundedRect(button.adjusted(2, 5, -2, -3), 2, 2);
            p->setBrush(QColor(60, 60, 60));
            p->drawEllipse(button.center() + QPoint(0, 1), side / 6, side / 6);
            p->setOpacity(1.0);
        }
        p->setPen(QColor(255, 255, 255, 200));
        // The countdown wins over the link arrow when the selected row is also the link
        // destination, as both use the same spot.
        if (selected && view_.autoFollowTimeLeft() > 0) {
            p->drawText(cell.adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                        DScenesView::countdownText(view_.autoFollowTimeLeft()));
        } else if (row == view_.linkDestinationRow()) {
            p->drawText(cell.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QString(QChar(0x21B3)));
        }
        break;
    }
    case DScenesTableDataSource::kTrigger: {
        // A fresh cell is set up for each paint and keeps nothing between calls; the lit state of
        // its button is set for the class by ShowHover through setHighlightingButton.
        ui::TriggerCell trigger;
        trigger.doInit();
        trigger.setTitle(index.data(Qt::DisplayRole).toString());
        trigger.setHighlighted(selected);
        trigger.drawWithFrame(*p, cell, ui::CellView::of(ui::CellViewKind::Table, view_.viewport()->rect()));
        break;
    }
    default: {
        const QString text = index.data(Qt::DisplayRole).toString();
        const QVariant color = index.data(Qt::ForegroundRole);
        const QRect textRect = cell.adjusted(3, 0, -3, 0);
        const QVariant hit = index.data(DScenesTableDataSource::kSearchHitRole);
        // The hit comes as a point whose x is the first matching character and whose y is the
        // number of characters. For "Opening" and (2, 3) the width of "Op" gives the offset and
        // the width of "eni" gives the size of the fill.
        if (hit.isValid()) {
            const QPoint h = hit.toPoint();
            const QFontMetrics metrics(option.font);
            const int x0 = metrics.horizontalAdvance(text.left(h.x()));
            const int w = metrics.horizontalAdvance(text.mid(h.x(), h.y()));
            p->fillRect(QRect(textRect.left() + x0, textRect.top(), w, textRect.height()), QColor(0, 0, 0x77));
        }
        // A colour supplied by the model goes before the usual colour for selected and unselected
        // rows.
        p->setPen(color.isValid() ? color.value<QColor>()
                                  : ui::ToQColor(ui::DkHUDItemDelegate::textColorForRow(selected)));
        p->setFont(option.font);
        p->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(option.font).elidedText(text, Qt::ElideRight, textRect.width()));
        break;
    }
    }
    p->restore();
}

QWidget* DScenesCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                           const QModelIndex& index) const {
    // The data source is told before the editor exists that a name is about to be edited in this
    // row.
    if (index.column() == DScenesTableDataSource::kName) view_.dataSource().beginEditingSceneNameAtRow(index.row());
    QLineEdit* editor = index.column() == DScenesTableDataSource::kTimecode ? new DScenesTimecodeEditor(parent)
                                                                             : new QLineEdit(parent);
    editor->setFrame(false);
    // The delegate filters the editor's keys so that eventFilter sees Up and Down before the line
    // edit does. The cast is needed because createEditor is const and installing a filter takes a
    // non-const object.
    editor->installEventFilter(const_cast<DScenesCellDelegate*>(this));
    return editor;
}

// Fills the editor; the static cast holds because createEditor makes nothing but QLineEdit objects
// or ones derived from it.
void DScenesCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* line = static_cast<QLineEdit*>(editor);
    QString text = index.data(Qt::EditRole).toString();
    if (index.column() == DScenesTableDataSource::kTimecode) {
        // A timecode starts from a full eleven characters with the cursor at the first digit, so
        // typing overwrites from the left. Other columns select the whole text instead, and the
        // first key replaces it.
        if (text.size() != 11) text = "00:00:00:00";
        line->setText(text);
        line->setCursorPosition(0);
        return;
    }
    line->setText(text);
    line->selectAll();
}

void DScenesCellDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                               const QModelIndex& index) const {
    editor->setGeometry(view_.adjustCellFrame(option.rect, index.row()));
}

// Up and Down in an open editor store the text and reopen the editor in the same column of the
// neighbouring row, so a column can be filled in without leaving the keyboard.
bool DScenesCellDelegate::eventFilter(QObject* object, QEvent* event) {
    auto* editor = qobject_cast<QLineEdit*>(object);
    if (editor && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            const QModelIndex current = view_.currentIndex();
            const int row = current.row() + (key == Qt::Key_Down ? 1 : -1);
            // On the first row Up, and on the last row Down, is swallowed, and the editor stays
            // open with its text.
            if (row < 0 || row >= view_.dataSource().rowCount()) return true;
            // The text is committed while the editor still exists, then the editor is closed.
            // NoHint keeps the view from opening a next editor of its own choice.
            Q_EMIT commitData(editor);
            Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
            // The controller selects the row first; the current index is set after that, as edit
            // opens on an index and the next Up or Down reads its start from currentIndex.
            view_.editor().selectRow(row, 0, false, true);
            const QModelIndex next = view_.dataSource().index(row, current.column());
            view_.setCurrentIndex(next);
            view_.edit(next);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

// ---- The table ----

DScenesView::DScenesView(DScenesViewController& editor, DScenesListOperations& ops, QWidget* parent)
    : DTableView(parent), editor_(editor), ops_(ops), dataSource_(editor), delegate_(*this) {
    // Model and delegate are members of the view. Neither setter takes ownership, so Qt does not
    // delete them.
    setModel(&dataSource_);
    setItemDelegate(&delegate_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // With no triggers set, an editor opens only where the code calls edit itself: on a double
    // click, on Return and when moving between rows in the delegate's filter.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAcceptDrops(true);
    setDragEnabled(false); // rows are dragged by the view itself
    setDropIndicatorShown(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setColumnWidth(DScenesTableDataSource::kPreview, 60);
    setColumnWidth(DScenesTableDataSource::kName, 200);
    setColumnWidth(DScenesTableDataSource::kDuration, 40);
    setColumnWidth(DScenesTableDataSource::kTimecode, TimecodeColumnWidth(false));
    setColumnWidth(DScenesTableDataSource::kTrigger, 110);
    setColumnWidth(DScenesTableDataSource::kAutoFollow, 50);
    // A font 20 pixels high gives rows of 24, and one of 12 gives the minimum of 18. The value is
    // needed by ApplyRowHeights, so it has to be known before reloadData below.
    baseRowHeight_ = std::max(18, fontMetrics().height() + 4);
    flashTimer_.setSingleShot(true);
    // Ending a flash is a call with row -1, which also repaints the frames around the selected
    // scenes.
    QObject::connect(&flashTimer_, &QTimer::timeout, this, [this] { setFlashRow(-1, 0); });
    setTableDelegate(this);
    // The in-place fields sit over their rows: scrolling the rows away
    // ends the edit, keeping what was typed.
    QObject::connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // The fields are created on the first click that needs them, so either pointer can still
        // be null here.
        for (DScenesInPlaceField* field : {separatorField_, loopField_})
            if (field && field->isVisible()) field->finish();
    });
    awakeFromNib();
    reloadData();
}

DScenesView::~DScenesView() = default;

// A plain time measuring 90 pixels makes the column 100 wide, while one of 60 leaves it at 82.
int DScenesView::TimecodeColumnWidth(bool anchored) const {
    // 82 (164 with a sun anchor) where the time fits; a wider font widens
    // the column rather than cutting the frames off.
    const int text = fontMetrics().horizontalAdvance(anchored ? QStringLiteral("sunrise+ 00:00:00:00")
                                                              : QStringLiteral("00:00:00:00"));
    return std::max(anchored ? 164 : 82, text + 10);
}

// Rebuilds the rows from the data source and then brings heights, selection and column width back
// in line. The column width is handed over before the reload and the heights are applied after it,
// when the new row count is known.
void DScenesView::reloadData() {
    dataSource_.durationColumnWidth = columnWidth(DScenesTableDataSource::kDuration);
    dataSource_.reload();
    ApplyRowHeights();
    // A selected row past the new end is dropped, not moved to a neighbour. A row still in range
    // keeps its number, whichever scene now stands there.
    if (selectedRow_ >= dataSource_.rowCount()) selectedRow_ = -1;
    if (selectedRow_ >= 0)
        selectionModel()->select(dataSource_.index(static_cast<int>(selectedRow_), 0),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (dataSource_.timecodeColumnWide()) setColumnWidth(DScenesTableDataSource::kTimecode, TimecodeColumnWidth(true));
    viewport()->update();
    RowsChanged();
}

// Works in two passes, because the extra room depends on the sum of the natural heights. With a
// base height of 18, rows adding up to 360 and a viewport of 380, 360 + 22 is more than 380, so
// special becomes 22; with a viewport of 400 it is 0.
void DScenesView::ApplyRowHeights() {
    const int rows = dataSource_.rowCount();
    int total = 0;
    for (int r = 0; r < rows; ++r) total += dataSource_.heightOfRow(r, baseRowHeight_, columnWidth(0), 0);
    // The last row grows so that it can scroll clear of the deselect strip.
    const int special = total + baseRowHeight_ + 4 > viewport()->height() ? baseRowHeight_ + 4 : 0;
    for (int r = 0; r < rows; ++r)
        verticalHeader()->resizeSection(r, dataSource_.heightOfRow(r, baseRowHeight_, columnWidth(0), special));
}

void DScenesView::setSceneSelectedRows(const std::set<std::int64_t>& rows) {
    // An unchanged set causes no repaint, so callers may send the same rows again at little cost.
    if (rows == sceneSelectedRows_) return;
    sceneSelectedRows_ = rows;
    viewport()->update();
}

// The row is stored even if the table does not have it yet. The next reloadData then either
// selects it or, if it is still out of range, drops it to -1.
void DScenesView::selectRowAlone(std::int64_t row) {
    selectedRow_ = row;
    if (row >= 0 && row < dataSource_.rowCount()) {
        // The name column becomes current, so a Return after selecting a row applies to the name.
        const QModelIndex at = dataSource_.index(static_cast<int>(row), DScenesTableDataSource::kName);
        selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    viewport()->update();
    RowsChanged();
}

void DScenesView::deselectAll() {
    selectedRow_ = -1;
    // clearSelection leaves the current index where it was; only the highlighted rows go.
    selectionModel()->clearSelection();
    viewport()->update();
    RowsChanged();
}

// While several scenes are selected, a flash frames every one of them, so redrawing the flashing
// row alone would leave frames missing or left behind.
void DScenesView::MarkSceneSelectedRows() {
    for (std::int64_t r : sceneSelectedRows_)
        if (r < dataSource_.rowCount()) markRowForRedraw(static_cast<int>(r));
}

// Starts a flash, or ends it with a negative row. The selected rows are marked before and after
// the change, so frames of the old state are erased and those of the new one appear.
void DScenesView::setFlashRow(std::int64_t row, double seconds) {
    MarkSceneSelectedRows();
    // A row the table does not show yet may come with the next reload.
    DTableView::setFlashRow(row >= 0 && row <= std::numeric_limits<int>::max() ? static_cast<int>(row) : kNoRow);
    MarkSceneSelectedRows();
    // 0.2 seconds become 200 milliseconds. With zero or less the timer is stopped and the flash
    // stays until the next call.
    if (row >= 0 && seconds > 0)
        flashTimer_.start(static_cast<int>(seconds * 1000));
    else
        flashTimer_.stop();
}

// Puts the row in the middle of the viewport, and leaves the view alone for a row the table does
// not have.
void DScenesView::scrollRowToVisibleTwoThirds(std::int64_t row) {
    if (row < 0 || row >= dataSource_.rowCount()) return;
    scrollTo(dataSource_.index(static_cast<int>(row), 0), QAbstractItemView::PositionAtCenter);
}

// An empty table also answers 0, so callers that must tell the two apart need visibleRowCount,
// which is 0 in that case.
std::int64_t DScenesView::firstVisibleRow() const {
    const int row = rowAt(0);
    return row < 0 ? 0 : row;
}

// Counts rows that are only partly in view as well. When the rows end above the lower edge, rowAt
// gives -1 and the last row is used: with 10 rows and row 4 at the top, 9 - 4 + 1 = 6.
std::int64_t DScenesView::visibleRowCount() const {
    const int first = rowAt(0);
    const int last = rowAt(viewport()->height() - 1);
    if (first < 0) return 0;
    return (last < 0 ? dataSource_.rowCount() - 1 : last) - first + 1;
}

void DScenesView::setAutoFollowTimeLeft(int seconds) {
    autoFollowTimeLeft_ = seconds;
    autoFollowRow_ = selectedRow_;
    viewport()->update();
}

void DScenesView::setTimelineSelectedRows(const std::set<std::int64_t>& rows) {
    if (rows == timelineSelectedRows_) return;
    timelineSelectedRows_ = rows;
    viewport()->update();
}

void DScenesView::setIsChoosingLinkDestination(bool choosing) {
    isChoosingLinkDestination_ = choosing;
    viewport()->update();
}

void DScenesView::setLinkDestinationRow(std::int64_t row) {
    linkDestinationRow_ = row;
    viewport()->update();
}

// A row without a scene counts as having no separator, and rowHasLink treats it alike. drawRow
// relies on this, as DrawSeparator and DrawLink use the scene without testing it.
bool DScenesView::rowHasSeparator(int row) const {
    DScene* scene = editor_.sceneAtRow(row);
    return scene && !scene->separator().isNil();
}

bool DScenesView::rowHasLink(int row) const {
    DScene* scene = editor_.sceneAtRow(row);
    return scene && scene->linkUniqueID() != kNoSceneID;
}

// Cuts the separator strip off the top and the link strip off the bottom of a row's rectangle.
// With a base height of 18, a row from 0 with height 54 and both strips leaves a cell from 18 with
// height 18. Painting, editors and button tests share this result, so they stay aligned.
QRect DScenesView::adjustCellFrame(const QRect& rect, int row) const {
    QRect cell = rect;
    if (rowHasSeparator(row)) cell.setTop(cell.top() + baseRowHeight_);
    if (rowHasLink(row)) cell.setHeight(cell.height() - baseRowHeight_);
    // The last row's extra room stays below its cells.
    if (row == dataSource_.rowCount() - 1) {
        // Asking for the height with no special room gives the natural one, and the difference is
        // taken off. A last row of 76 whose natural height is 54 loses 22.
        const int natural = dataSource_.heightOfRow(row, baseRowHeight_, columnWidth(0), 0);
        if (rect.height() > natural) cell.setHeight(cell.height() - (rect.height() - natural));
    }
    return cell;
}

// Lies in viewport coordinates, so it stays put while the rows scroll beneath it. QRect's bottom
// is the last pixel inside, hence the + 1: in a viewport 400 high with h at 22 the strip covers
// 378 to 399.
QRect DScenesView::deselectRect() const {
    const QRect visible = viewport()->rect();
    const int h = baseRowHeight_ + 4;
    return QRect(visible.left(), visible.bottom() - h + 1, visible.width(), h);
}

// Tests the horizontal position only, from 21 to 39 pixels right of the cell's edge, so callers
// have to make sure of row and column first.
bool DScenesView::isMouseOverUpdateButton(const QRect& cell, const QPoint& point) {
    return point.x() > cell.left() + 20 && point.x() < cell.left() + 40;
}

// Gives the preview picture at half opacity. A scene with no picture, or one that cannot be
// decoded, gets its name drawn instead, and an empty name or "--" becomes "scene".
QImage DScenesView::imageForDragging(const DScene& scene) {
    const platform::PlData& jpeg = scene.imageData();
    QImage picture;
    if (jpeg.length() > 0) picture.loadFromData(jpeg.bytes(), static_cast<int>(jpeg.length()));
    if (picture.isNull()) {
        const std::string& name = scene.name().str();
        return ui::ImageUtilCategory::imageWithString(
            QString::fromStdString(name.empty() || name == "--" ? std::string("scene") : name), nullptr);
    }
    QImage faded(picture.size(), QImage::Format_ARGB32_Premultiplied);
    faded.fill(Qt::transparent);
    QPainter p(&faded);
    p.setOpacity(0.5);
    p.drawImage(0, 0, picture);
    return faded;
}

// 45 gives "45" and 150 gives "2m". Hours start at 3660, not 3600, so 3659 still reads "60m" and
// 3660 reads "1h".
QString DScenesView::countdownText(int t) {
    if (t < 60) return QString::number(t);
    if (t < 3660) return QString::number(t / 60) + "m";
    return QString::number(t / 3600) + "h";
}

// Handles the whole press without passing it to the base class. The order matters: the floating
// strip comes before the rows it covers, choosing a link comes before selecting, and the in-place
// fields come before a new selection.
void DScenesView::mousePressEvent(QMouseEvent* event) {
    editor_.resetLastRecalledRow();
    startPt_ = event->position().toPoint();
    // The state of the previous press is cleared for every mouse button, so a right press cannot
    // carry on an earlier drag or camera click.
    mouseDragged_ = false;
    pressedRow_ = -1;
    cameraPressRow_ = -1;
    // Taking the focus makes a focused in-place field commit and close through its focusOutEvent
    // before the press is looked at.
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton) return;
    if (deselectRect().contains(startPt_)) {
        if (isChoosingLinkDestination_) {
            ops_.finishChoosingLinkDestination(kSceneNotFound);
            setIsChoosingLinkDestination(false);
        } else {
            editor_.deselectRow();
        }
        return;
    }
    const int row = rowAt(startPt_.y());
    if (isChoosingLinkDestination_) {
        // A click below the last row ends the choice with kSceneNotFound, just as a click on the
        // deselect strip does.
        ops_.finishChoosingLinkDestination(row < 0 ? kSceneNotFound : row);
        setIsChoosingLinkDestination(false);
        return;
    }
    if (row < 0) return;
    // Kept so that the click that selects a row does not also press one of its buttons; those need
    // the row to have been selected beforehand.
    const std::int64_t before = selectedRow_;
    // The strips open for editing only on a row that was already selected, with no more than one
    // scene selected. If either check uses up the press, pressedRow_ stays -1 and no drag can
    // follow.
    if (row == selectedRow_ && sceneSelectedRows_.size() <= 1 &&
        (CheckEditingLoopCount(row, startPt_) || CheckEditingSeparator(row, startPt_)))
        return;
    DScenesViewController::ClickModifiers mods;
    mods.leftMouseDown = true;
    // On macOS Qt reports the Command key as ControlModifier, so the same test serves each
    // platform.
    mods.command = event->modifiers() & Qt::ControlModifier;
    mods.shift = event->modifiers() & Qt::ShiftModifier;
    isLeftMouseDownSelecting_ = true;
    const std::set<std::int64_t> answer = editor_.tableViewSelectionIndexesForProposedSelection({row}, mods);
    isLeftMouseDownSelecting_ = false;
    // The answer can hold several rows, but the table itself selects only one: the set is ordered,
    // so begin is the lowest. The full set is kept apart in sceneSelectedRows_.
    if (answer.empty())
        deselectAll();
    else
        selectRowAlone(*answer.begin());
    // This allows mouseMoveEvent to start a drag; it is set only now, so presses handled above
    // never lead to one.
    pressedRow_ = row;
    // A click on the trigger button of the selected row opens the trigger
    // menu, and on its camera button takes a new preview.
    const int column = columnAt(startPt_.x());
    if (before == row && selectedRow_ == row && column == DScenesTableDataSource::kTrigger &&
        isOverTriggerButton(row, startPt_)) {
        // Cleared before the menu opens, so mouse moves after it has closed do not start a drag of
        // this row.
        pressedRow_ = -1;
        if (triggerMenuRequested) triggerMenuRequested(viewport()->mapToGlobal(startPt_), row);
        return;
    }
    // The camera takes its picture when the click ends without a drag: a
    // press that goes on into a drag drags the row only.
    if (before == row && selectedRow_ == row && column == DScenesTableDataSource::kPreview) {
        const QRect cell = visualRect(dataSource_.index(row, 0));
        if (isMouseOverUpdateButton(cell, startPt_)) cameraPressRow_ = row;
    }
}

// Returns the hint for a point and whether it is a warning. The buttons of the selected row come
// first, and timecode problems are reported for the rest of any row. An empty text means there is
// nothing to say.
std::pair<QString, bool> DScenesView::hoverInfoAt(const QPoint& point) const {
    const int row = rowAt(point.y());
    const int column = columnAt(point.x());
    if (row < 0 || column < 0) return {};
    if (row == selectedRow_) {
        const QRect cell = visualRect(dataSource_.index(row, column));
        if (column == DScenesTableDataSource::kTrigger) {
            ui::TriggerCell trigger;
            trigger.doInit();
            if (trigger.buttonRectForBounds(QRectF(adjustCellFrame(cell, row))).contains(QPointF(point)))
                return {"Shortcuts for editing triggers.  First, send the trigger from your MIDI device...\n"
                        "You can then select that 'Latest Received MIDI' trigger from this menu!",
                        false};
        }
        if (column == DScenesTableDataSource::kPreview && isMouseOverUpdateButton(cell, point))
            return {"Add/Update preview thumbnail using feedback of first selected server.\n"
                    "If needed, also update scene so preview matches data.",
                    false};
    }
    const DSceneMapEntry* entry = editor_.engine().sceneMapEntryAtRow(row);
    if (entry && DSceneTimeIsValid(entry->tcVal)) {
        // When a timecode is both out of order and duplicated, only the order is reported.
        if (entry->outOfOrder) return {"Timecode out of order.  Expect jumps.", true};
        if (entry->duplicateOrdinal != 0)
            return {"Other scenes with the same timecode exist.  May yield unpredictable results.", true};
    }
    return {};
}

namespace {

// The arrow with a small menu beside it: a right click here offers a menu.
const QCursor& ContextualMenuCursor() {
    // Drawn once, on the first call. Being local it is not built at program start, which matters
    // because a QPixmap needs the application object to exist.
    static const QCursor cursor = [] {
        QPixmap pixmap(24, 24);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath arrow;
        arrow.moveTo(1, 1);
        arrow.lineTo(1, 15);
        arrow.lineTo(4.5, 11.5);
        arrow.lineTo(7, 17);
        arrow.lineTo(9, 16);
        arrow.lineTo(6.5, 10.5);
        arrow.lineTo(11, 10.5);
        arrow.closeSubpath();
        p.fillPath(arrow, Qt::black);
        p.setPen(QPen(Qt::white, 1));
        p.drawPath(arrow);
        const QRectF menu(12.5, 9.5, 10, 12);
        p.fillRect(menu, Qt::white);
        p.setPen(QPen(Qt::black, 1));
        p.drawRect(menu);
        for (int y : {13, 16, 19}) p.drawLine(QPointF(14.5, y), QPointF(20.5, y));
        // The hot spot is the tip of the arrow, where its outline starts.
        return QCursor(pixmap, 1, 1);
    }();
    return cursor;
}

} // namespace

// Brings cursor, lit buttons and hint in line with the pointer. Each part acts only on a change,
// so moving within one cell does not repaint it.
void DScenesView::ShowHover(const QPoint& point) {
    // While the show is switched or the program quits the rows may name
    // scenes that are going: nothing is looked up or drawn then.
    if (!DkIsSafeToDraw()) return;
    // The buttons under the pointer light up: the deselect strip, and on the
    // selected row the camera and the trigger menu.
    const bool overDeselect = deselectRect().contains(point);
    bool overPreview = false, overTrigger = false;
    const int row = rowAt(point.y());
    const int column = columnAt(point.x());
    // Over a scene the arrow says a menu is there; elsewhere it is the arrow
    // again (other cursors, a drop's, are left alone).
    const Qt::CursorShape shape = viewport()->cursor().shape();
    if (row >= 0 && column >= 0 && !overDeselect) {
        if (shape == Qt::ArrowCursor) viewport()->setCursor(ContextualMenuCursor());
    } else if (shape == Qt::BitmapCursor) {
        // A cursor made from a pixmap reports the shape BitmapCursor, which is how the menu cursor
        // is recognised and taken back.
        viewport()->unsetCursor();
    }
    if (!overDeselect && row >= 0 && row == selectedRow_) {
        // The column is -1 to the right of the last one; it is raised to 0 to get a valid index,
        // and the tests below still use the real column.
        const QRect cell = visualRect(dataSource_.index(row, std::max(0, column)));
        if (column == DScenesTableDataSource::kPreview) overPreview = isMouseOverUpdateButton(cell, point);
        if (column == DScenesTableDataSource::kTrigger) overTrigger = isOverTriggerButton(row, point);
    }
    auto redrawCell = [this](int column) {
        if (selectedRow_ >= 0 && selectedRow_ < dataSource_.rowCount())
            viewport()->update(visualRect(dataSource_.index(static_cast<int>(selectedRow_), column)));
    };
    if (overDeselect != deselectLit_) {
        deselectLit_ = overDeselect;
        viewport()->update(deselectRect());
    }
    if (overPreview != previewLit_) {
        previewLit_ = overPreview;
        redrawCell(DScenesTableDataSource::kPreview);
    }
    if (overTrigger != triggerLit_) {
        triggerLit_ = overTrigger;
        // The state belongs to the class, not to one cell, because each paint creates its own
        // TriggerCell. It has to be set before the repaint.
        ui::TriggerCell::setHighlightingButton(overTrigger);
        redrawCell(DScenesTableDataSource::kTrigger);
    }
    const auto [text, warning] = hoverInfoAt(point);
    // An empty hint is passed on once, to clear the one being shown, and then no more until a new
    // text appears.
    if (text.isEmpty() && !hoverShown_) return;
    hoverShown_ = !text.isEmpty();
    if (hoverInfo) hoverInfo(text, warning);
}

void DScenesView::mouseMoveEvent(QMouseEvent* event) {
    // The rows' own move handling would select; only the hover is the table's.
    if (event->buttons() == Qt::NoButton) mouseHoverMoved(event->position().toPoint());
    // A drag needs the left button down and a row recorded by mousePressEvent, and it starts once
    // per press.
    if (!(event->buttons() & Qt::LeftButton) || pressedRow_ < 0 || mouseDragged_) return;
    // With a start distance of 10, moving 6 across and 5 down is enough, because the two are
    // added.
    if ((event->position().toPoint() - startPt_).manhattanLength() < QApplication::startDragDistance()) return;
    StartRowDrag();
}

// Completes a camera click. The press state is taken over and cleared first, so that every early
// return leaves it clean for the next press.
void DScenesView::mouseReleaseEvent(QMouseEvent* event) {
    pressedRow_ = -1;
    const std::int64_t camera = cameraPressRow_;
    cameraPressRow_ = -1;
    if (camera < 0 || mouseDragged_ || event->button() != Qt::LeftButton || camera != selectedRow_) return;
    const QPoint at = event->position().toPoint();
    // The release has to fall on the same row and column as the press, so moving off the button
    // before letting go cancels the click.
    if (rowAt(at.y()) != camera || columnAt(at.x()) != DScenesTableDataSource::kPreview) return;
    if (isMouseOverUpdateButton(visualRect(dataSource_.index(static_cast<int>(camera), 0)), at))
        ops_.updatePreview(editor_.sceneAtRow(camera));
}

void DScenesView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex at = indexAt(event->position().toPoint());
    if (!at.isValid() || !dataSource_.shouldEditTableColumn(at.column(), at.row())) return;
    // The trigger button opens its menu, it does not edit the text.
    if (at.column() == DScenesTableDataSource::kTrigger && at.row() == selectedRow_ &&
        isOverTriggerButton(at.row(), event->position().toPoint()))
        return;
    // The delegate's eventFilter reads the current index to find the neighbouring row, so it has
    // to name the cell being edited.
    setCurrentIndex(at);
    edit(at);
}

// Drags the selected row; the pressed row is used when the press left nothing selected.
void DScenesView::StartRowDrag() {
    const std::int64_t row = selectedRow_ >= 0 ? selectedRow_ : pressedRow_;
    const PlData payload = ops_.writeRow(row);
    // Without a payload no drag starts, and since mouseDragged_ stays false the next move tries
    // again.
    if (payload.isNil()) return;
    // Set before exec, which runs until the drop: a release afterwards must not count as a camera
    // click.
    mouseDragged_ = true;
    auto* mime = new QMimeData;
    // This QByteArray constructor copies the bytes, so the mime data does not depend on payload
    // living on.
    mime->setData(kDragMime, QByteArray(reinterpret_cast<const char*>(payload.bytes()),
                                        static_cast<qsizetype>(payload.length())));
    auto* drag = new QDrag(this);
    // The drag takes ownership of the mime data, and Qt deletes the drag object when it is
    // finished, so nothing is freed here.
    drag->setMimeData(mime);
    if (const DScene* scene = editor_.sceneAtRow(row)) {
        // Its left edge at the pointer, its middle on the pointer's height.
        const QImage image = imageForDragging(*scene);
        if (!image.isNull()) {
            drag->setPixmap(QPixmap::fromImage(image));
            drag->setHotSpot(QPoint(0, image.height() / 2));
        }
    }
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

// Splits each row into a quarter above, the middle and a quarter below; the flag tells a drop on
// the row from one between rows. For row 2 from 100 with height 40, y 105 gives row 2 between, 120
// gives row 2 on it, and 135 gives row 3 between. Below the rows the target is the end of the
// list.
std::pair<int, bool> DScenesView::DropTarget(const QPoint& point) const {
    const int row = rowAt(point.y());
    if (row < 0) return {dataSource_.rowCount(), false};
    const QRect rect = visualRect(dataSource_.index(row, 0));
    const int quarter = std::max(2, rect.height() / 4);
    if (point.y() < rect.top() + quarter) return {row, false};
    if (point.y() > rect.bottom() - quarter) return {row + 1, false};
    return {row, true};
}

void DScenesView::dragEnterEvent(QDragEnterEvent* event) {
    // While this is set paintEvent leaves out the deselect strip, so the rows under it can be seen
    // as drop targets.
    draggingActive_ = true;
    if (PayloadOf(event->mimeData()).isNil()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void DScenesView::dragMoveEvent(QDragMoveEvent* event) {
    const auto [row, onRow] = DropTarget(event->position().toPoint());
    (void)row;
    // Only whether the drop is on a row matters at this stage; the row itself is used at the drop.
    if (ops_.validateDrop(PayloadOf(event->mimeData()), onRow)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void DScenesView::dragLeaveEvent(QDragLeaveEvent*) {
    draggingActive_ = false;
    viewport()->update();
}

void DScenesView::dropEvent(QDropEvent* event) {
    draggingActive_ = false;
    const auto [row, onRow] = DropTarget(event->position().toPoint());
    const PlData payload = PayloadOf(event->mimeData());
    // The payload is checked again at the drop, and acceptDrop is not called for one that was
    // refused. If either says no, the source is told the drop was ignored.
    if (ops_.validateDrop(payload, onRow) && ops_.acceptDrop(payload, row, onRow)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
    viewport()->update();
}

// Keeps Qt from changing the selection by itself. Calls such as setCurrentIndex therefore move
// only the current index, and rows are selected solely by the explicit selection model calls in
// this class.
QItemSelectionModel::SelectionFlags DScenesView::selectionCommand(const QModelIndex&, const QEvent*) const {
    return QItemSelectionModel::NoUpdate;
}

// Compares the whole combination, so Ctrl+Shift+C is not taken for a copy.
std::optional<PxEditCommand> DScenesView::clipboardCommandForKey(const QKeyEvent* event) {
    // The menu's own keys only: the platform's other cut keys (Shift-Delete)
    // are the table's delete keys.
    const QKeyCombination key = event->keyCombination();
    if (key == QKeyCombination(Qt::ControlModifier, Qt::Key_X)) return PxEditCommand::Cut;
    if (key == QKeyCombination(Qt::ControlModifier, Qt::Key_C)) return PxEditCommand::Copy;
    if (key == QKeyCombination(Qt::ControlModifier, Qt::Key_V)) return PxEditCommand::Paste;
    return std::nullopt;
}

bool DScenesView::event(QEvent* event) {
    // The clipboard keys stay the table's even where a menu item has them.
    if (event->type() == QEvent::ShortcutOverride && clipboardCommandForKey(static_cast<QKeyEvent*>(event))) {
        // Accepting the override makes Qt send the key to this widget as an ordinary press instead
        // of firing the menu shortcut.
        event->accept();
        return true;
    }
    return DTableView::event(event);
}

// The windowKey callback has the first say, and only what it leaves is handled here.
void DScenesView::keyPressEvent(QKeyEvent* event) {
    if (windowKey && windowKey(event)) return;
    // Refused by the scene clipboard: the keys copy no cell's text either.
    if (clipboardCommandForKey(event)) {
        event->accept();
        return;
    }
    // Any key but Page Up and Page Down ends the choice of a link destination, and the key then
    // still has its usual effect. The two exceptions let the user page through a long list while
    // choosing.
    if (isChoosingLinkDestination_ && event->key() != Qt::Key_PageUp && event->key() != Qt::Key_PageDown) {
        ops_.resetChoosingLinkDestination();
        setIsChoosingLinkDestination(false);
    }
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        // With nothing selected the row is -1, so Down goes to row 0 while Up gives -2 and is
        // ignored. The key is used up at the ends of the list as well, so the base class does not
        // move the current index.
        const std::int64_t row = selectedRow_ + (event->key() == Qt::Key_Down ? 1 : -1);
        if (row >= 0 && row < dataSource_.rowCount()) editor_.selectRow(row, 0.2, false, true);
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid() &&
        dataSource_.shouldEditTableColumn(currentIndex().column(), currentIndex().row())) {
        edit(currentIndex());
        return;
    }
    DTableView::keyPressEvent(event);
}

// Does nothing without a key event at hand or without the focus. The event passed on lives on the
// stack, so the pointer is good only for the duration of the call.
void DScenesView::deleteKeyPressed(DTableView*, int) {
    const QKeyEvent* event = currentKeyEvent();
    if (!event || !isFirstResponder()) return;
    DScenesKeyEvent key;
    key.keyCode = event->key() == Qt::Key_Delete ? DScenesKeyEvent::kForwardDeleteKeyCode
                                                 : DScenesKeyEvent::kDeleteKeyCode;
    key.command = event->modifiers() & Qt::ControlModifier;
    key.option = event->modifiers() & Qt::AltModifier;
    key.shift = event->modifiers() & Qt::ShiftModifier;
    ops_.deleteScenes(&key);
}

// Uses the same cell frame and button geometry as the painting does, so the clickable area follows
// what is drawn.
bool DScenesView::isOverTriggerButton(int row, const QPoint& point) const {
    const QRect cell = visualRect(dataSource_.index(row, DScenesTableDataSource::kTrigger));
    ui::TriggerCell trigger;
    trigger.doInit();
    return trigger.buttonRectForBounds(QRectF(adjustCellFrame(cell, row))).contains(QPointF(point));
}

// Leaves 60 pixels free on either side: in a viewport 500 wide the field starts at 60 and is 380
// wide.
QRect DScenesView::separatorEditRect(int row) const {
    const QRect visible = viewport()->rect();
    return QRect(visible.left() + 60, rowViewportPosition(row), visible.width() - 120, baseRowHeight_);
}

// Passes a dummy rectangle of the row's height at 0, so the result is an offset within the row. A
// linked row of 36 with a base height of 18 has a cell bottom of 17, which puts the field 18 below
// the row's top, on the link strip.
QRect DScenesView::loopEditRect(int row) const {
    const int top = rowViewportPosition(row) + adjustCellFrame(QRect(0, 0, 1, rowHeight(row)), row).bottom() + 1;
    return QRect(viewport()->width() - 100, top, 100, baseRowHeight_);
}

// Returns true when the press has been used up, either by opening the field or by closing one that
// was open.
bool DScenesView::CheckEditingSeparator(int row, const QPoint& point) {
    DScene* scene = editor_.sceneAtRow(row);
    if (scene && !scene->separator().isNil() && separatorEditRect(row).contains(point)) {
        if (!separatorField_) {
            // Created once as a child of the viewport, which owns it, and then reused for other
            // rows. The callbacks therefore ask the field for its row instead of capturing one.
            separatorField_ = new DScenesInPlaceField(viewport());
            separatorField_->setAlignment(Qt::AlignCenter);
            separatorField_->commit = [this](const QString& text) {
                ops_.editSeparator(separatorField_->row(), text.toStdString());
                return true;
            };
            separatorField_->finished = [this] {
                setFocus(Qt::OtherFocusReason);
                RowsChanged();
            };
        }
        separatorField_->begin(separatorEditRect(row), QString::fromStdString(scene->separator().str()), row);
        return true;
    }
    if (separatorField_ && separatorField_->isVisible()) {
        // A press elsewhere while the field is still open closes it without committing.
        separatorField_->end();
        return true;
    }
    return false;
}

// Works as CheckEditingSeparator does, but for the loop count of a linked row, and its commit can
// refuse the text, in which case Return leaves the field open.
bool DScenesView::CheckEditingLoopCount(int row, const QPoint& point) {
    DScene* scene = editor_.sceneAtRow(row);
    if (scene && scene->linkUniqueID() != kNoSceneID) {
        // In a viewport 500 wide the number takes 400 to 499 and the label test below covers 350
        // to 399.
        const QRect area = loopEditRect(row);
        if (area.contains(point)) {
            if (!loopField_) {
                loopField_ = new DScenesInPlaceField(viewport());
                loopField_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
                loopField_->commit = [this](const QString& text) {
                    return ops_.editLoopCount(loopField_->row(), text.trimmed().toStdString());
                };
                loopField_->finished = [this] { setFocus(Qt::OtherFocusReason); };
            }
            loopField_->begin(area, QString::number(scene->loopCount()), row);
            return true;
        }
        // Over the "loops: " label: taken, nothing to do.
        if (area.translated(-50, 0).adjusted(0, 0, -50, 0).contains(point)) return true;
    }
    if (loopField_ && loopField_->isVisible()) {
        loopField_->end();
        return true;
    }
    return false;
}

// The row is -1 below the last scene, and the callback is still called, so it has to handle a menu
// without a row.
void DScenesView::menuForEvent(QContextMenuEvent* event) {
    const int row = rowAt(event->pos().y());
    if (contextMenuRequested) contextMenuRequested(event->globalPos(), row);
}

// Expects a row that has a separator, which drawRow checks, because the scene is used untested.
// The text is centred across the viewport and not tied to any column.
void DScenesView::DrawSeparator(QPainter& p, int row, const QRect& rowRect) {
    DScene* scene = editor_.sceneAtRow(row);
    const QRect strip(viewport()->rect().left(), rowRect.top(), viewport()->width(), baseRowHeight_);
    p.fillRect(strip, ui::ToQColor(PexaHelmarColorCategory::boxFillColor()));
    const QString text = QString::fromStdString(scene->separator().str());
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(text);
    const int textLeft = strip.center().x() - textWidth / 2;
    p.setPen(TextColor());
    p.drawText(strip, Qt::AlignCenter, text);
    p.setPen(Qt::white);
    const int insets[] = {12, 30, 48};
    for (int i = 0; i < 3; ++i) {
        const int y = rowRect.top() + 3 * (i + 1);
        const int left = strip.left() + insets[i], right = strip.right() - insets[i];
        if (left < textLeft - 3) p.drawLine(left, y, textLeft - 3, y);
        if (textLeft + textWidth + 3 < right) p.drawLine(textLeft + textWidth + 3, y, right, y);
    }
}

// Draws the strip below the cells of a linked row. Like DrawSeparator it needs drawRow's check
// first.
void DScenesView::DrawLink(QPainter& p, int row, const QRect& rowRect) {
    DScene* scene = editor_.sceneAtRow(row);
    const QRect nameCell = visualRect(dataSource_.index(row, DScenesTableDataSource::kName));
    const int left = std::max(0, nameCell.left() - 30);
    const QRect strip(left, rowRect.bottom() - baseRowHeight_ + 1, viewport()->width() - left, baseRowHeight_);
    const QFontMetrics metrics(font());
    p.setPen(QColor(255, 255, 255, 178));
    const QString label = "link to: ";
    p.drawText(strip, Qt::AlignLeft | Qt::AlignVCenter, label);
    // The target is looked up by its key on every paint, so a renamed scene shows its new name and
    // one that cannot be found shows as broken.
    DScene* linked = editor_.sceneForKey(DScene::keyFromUniqueID(scene->linkUniqueID()));
    // The right 150 pixels are kept clear of the name for the loop count and its label.
    const QRect nameRect = strip.adjusted(metrics.horizontalAdvance(label), 0, -150, 0);
    if (linked) {
        p.setPen(TextColor());
        p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(linked->name().str()));
    } else {
        p.setPen(Qt::red);
        p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, "<Broken link>");
    }
    // The same 100 pixels at the right edge as in loopEditRect, so the edit field opens right over
    // the number.
    const QRect loops(viewport()->width() - 100, strip.top(), 100, strip.height());
    p.setPen(TextColor());
    // A count of 0 is shown as an infinity sign, although the edit field shows it as 0.
    p.drawText(loops.adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
               scene->loopCount() == 0 ? QString(QChar(0x221E)) : QString::number(scene->loopCount()));
    p.setPen(QColor(255, 255, 255, 178));
    p.drawText(QRect(loops.left() - 60, strip.top(), 60, strip.height()), Qt::AlignRight | Qt::AlignVCenter,
               "loops: ");
}

// The outlines are drawn after the strips and so lie over them.
void DScenesView::drawRow(QPainter& p, int r, const QRect& rowRect) {
    if (rowHasSeparator(r)) DrawSeparator(p, r, rowRect);
    if (rowHasLink(r)) DrawLink(p, r, rowRect);
    if (timelineSelectedRows_.count(r)) {
        p.setPen(QPen(ui::ToQColor(PexaHelmarColorCategory::timelineSelectionOverlayColor()), 2.5));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rowRect).adjusted(1, 1, -1, -1));
    }
    // A single selected scene gets no frame here; frames appear from two scenes on. The inset of
    // 1.5 keeps them just inside the timeline outline.
    if (sceneSelectedRows_.size() > 1 && sceneSelectedRows_.count(r)) {
        p.setPen(QPen(QColor(255, 255, 255, 178), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rowRect).adjusted(1.5, 1.5, -1.5, -1.5));
    }
}

// If the flashing row belongs to a selection of several scenes, all of them are framed together;
// otherwise the base class draws its own flash. Rows past the end of the table are left out, as
// the set may be ahead of the last reload.
void DScenesView::customDrawFlashRow(const QRect& dirty) {
    if (sceneSelectedRows_.size() <= 1 || !sceneSelectedRows_.count(flashRow())) {
        DTableView::customDrawFlashRow(dirty);
        return;
    }
    const int rows = dataSource_.rowCount();
    QPainter p(viewport());
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 2));
    for (std::int64_t s : sceneSelectedRows_)
        if (s < rows)
            p.drawRect(QRectF(0, rowViewportPosition(static_cast<int>(s)), viewport()->width(),
                              rowHeight(static_cast<int>(s)))
                           .adjusted(1, 1, -1, -1));
}

// The base class paints first, so everything below lies over the rows.
void DScenesView::paintEvent(QPaintEvent* event) {
    DTableView::paintEvent(event);
    QPainter p(viewport());
    const int rows = dataSource_.rowCount();
    const int width = viewport()->width();
    // Choosing a link destination.
    if (isChoosingLinkDestination_) {
        const QString prompt = "Select scene to link to...";
        const QFontMetrics metrics(font());
        QRect box(0, 0, metrics.horizontalAdvance(prompt) + 40, metrics.height() + 40);
        box.moveCenter(viewport()->rect().center());
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 128));
        p.drawRoundedRect(box, 8, 8);
        p.setPen(Qt::green);
        p.drawText(box, Qt::AlignCenter, prompt);
        p.setBrush(Qt::NoBrush);
        p.drawRect(viewport()->rect().adjusted(0, 0, -1, -1));
        // The scene that is being linked.
        const DScene* linking = nullptr;
        for (const auto& s : editor_.scenes().sortedScenes())
            if (s->uniqueID() == ops_.linkingSceneID()) linking = s.get();
        // The scene's sort index serves as its row number; one beyond the rows in the table is not
        // marked.
        if (linking && linking->sortIndex() < rows) {
            const int r = static_cast<int>(linking->sortIndex());
            p.fillRect(QRectF(0, rowViewportPosition(r), width, rowHeight(r)), QColor(0, 255, 0, 51));
        }
    }
    // The scene blind mode holds.
    if (DScenesViewController::blindSceneKey().length() > 0) {
        const std::int64_t r = editor_.rowOfScene(DScenesViewController::blindSceneKey());
        // The scene may have no row, or one the table has not loaded yet, so both ends are checked
        // before an index is made.
        if (r >= 0 && r < rows) {
            const QRect cell = visualRect(dataSource_.index(static_cast<int>(r), DScenesTableDataSource::kPreview));
            if (viewport()->rect().intersects(cell)) {
                const QFontMetrics metrics(font());
                QRect box(0, 0, metrics.horizontalAdvance("blind") + 8, metrics.height() + 2);
                box.moveCenter(cell.center());
                p.fillRect(box, QColor(0, 0, 0, 128));
                p.setPen(Qt::yellow);
                p.drawText(box, Qt::AlignCenter, "blind");
            }
        }
    }
    // The floating deselect strip.
    if (!draggingActive_) {
        const QRect strip = deselectRect();
        const QColor fill = ui::ToQColor(PexaHelmarColorCategory::boxFillColor());
        // Fades the strip in over the rows behind it: opacity rises from 0.2 to 0.7 in the first
        // tenth, about 2 pixels of a strip 22 high, and reaches the full fill colour at 0.8.
        QLinearGradient gradient(strip.topLeft(), strip.bottomLeft());
        QColor c = fill;
        c.setAlphaF(0.2f);
        gradient.setColorAt(0, c);
        c.setAlphaF(0.7f);
        gradient.setColorAt(0.1, c);
        gradient.setColorAt(0.8, fill);
        gradient.setColorAt(1, fill);
        p.fillRect(strip, gradient);
        // deselectLit_ changes only when a hover is reported, so the real pointer position is
        // asked as well. underMouse keeps the strip dim when the pointer is over another widget
        // that covers it.
        const bool over = deselectLit_ || (strip.contains(viewport()->mapFromGlobal(QCursor::pos())) && underMouse());
        p.setPen(over ? QColor(Qt::white) : ui::ToQColor(PexaHelmarColorCategory::dimTextColor()));
        p.drawText(strip, Qt::AlignCenter, "<deselect>");
    }
}
