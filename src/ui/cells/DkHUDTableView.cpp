/*
 * Gives table and outline views their dark look by painting the rows before Qt draws the cells.
 * Each paintEvent fills the plain background or the stripes, then the selected rows, and only then
 * calls the base class, whose delegate adds nothing but text. prepareView makes this possible by
 * clearing the palette colours with which Qt would paint over the rows. The theme key in look_
 * picks the header, corner and background colours, while selection, stripes and cell text come
 * from DkThemePexa. The key has to be set before prepareView and themeHeaderCells run, because
 * both read it.
 */
#include "ui/cells/DkHUDTableView.h"

#include "ui/draw/Drawing.h"
#include "ui/theme/DkThemeManager.h"
#include "ui/theme/DkThemePexa.h"

#include <QChildEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace ui {

namespace {

// Looked up at each use and not stored, so a changed key shows at the next paint.
DkTheme* ThemeFor(const std::string& key) {
    return DkThemeManager::sharedManager().themeForKey(key);
}

// A text field that cannot be edited: a label, or a read-only line edit.
bool IsStaticText(QWidget* w) {
    // qobject_cast answers null for a null widget, so null ends up as false.
    if (qobject_cast<QLabel*>(w)) return true;
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->isReadOnly();
    return false;
}

} // namespace

DkHUDTableHeaderView::DkHUDTableHeaderView(Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent) {
    // A header built by hand doesn't react to clicks until told to, unlike the one a table view
    // makes for itself.
    setSectionsClickable(true);
    setHighlightSections(false);
}

// Draws the whole section without the base class, so there is no style frame and no sort arrow.
// The sorted column is shown by its different fill alone.
void DkHUDTableHeaderView::paintSection(QPainter* p, const QRect& rect, int logicalIndex) const {
    if (!rect.isValid()) return;
    DkTheme* theme = ThemeFor(themeKey_);
    const bool selected = sortIndicatorSection() == logicalIndex && isSortIndicatorShown();
    const DkTheme::Gradient fill = selected ? theme->tableHeaderCellSelectedFill() : theme->tableHeaderCellNormalFill();
    p->save();
    if (fill) fill->drawInRect(*p, QRectF(rect), 90);
    // QRect::right() is the last column inside the rectangle, not the one after it: a section at 0
    // that is 100 wide gets its line at x = 99. The bottom line works the same way, so
    // neighbouring sections don't paint over each other's borders.
    FrameRect(*p, QRectF(rect.right(), rect.top(), 1, rect.height()), theme->tableHeaderCellBorderColor(), 1);
    FrameRect(*p, QRectF(rect.left(), rect.bottom(), rect.width(), 1), theme->tableHeaderCellBorderColor(), 1);
    const QString text = model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString() : QString();
    if (!text.isEmpty()) {
        p->setPen(ToQColor(theme->textColor()));
        p->setFont(font());
        p->drawText(QRectF(rect).adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    }
    p->restore();
}

DkHUDTableCornerView::DkHUDTableCornerView(std::string themeKey, QWidget* parent)
    : QWidget(parent), themeKey_(std::move(themeKey)) {}

// Uses the fill of an unsorted header section, so the corner looks like a continuation of the
// header.
void DkHUDTableCornerView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    DkTheme* theme = ThemeFor(themeKey_);
    if (const DkTheme::Gradient g = theme->tableHeaderCellNormalFill()) g->drawInRect(p, QRectF(rect()), 90);
}

platform::PlColorRef DkHUDItemDelegate::textColorForRow(bool selected) {
    DkThemePexa* theme = DkThemePexa::instance();
    return selected ? theme->cellSelectedTextColor() : theme->textColor();
}

// Draws only the display text. The base class is not called, so icons, check boxes and focus
// frames don't appear, and the background is whatever the view has painted already.
void DkHUDItemDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty()) return;
    const bool selected = option.state & QStyle::State_Selected;
    p->save();
    p->setPen(ToQColor(textColorForRow(selected)));
    p->setFont(option.font);
    // The text is shortened to the width left by the 3 pixel margins: a cell 100 wide gives it 94.
    p->drawText(QRectF(option.rect).adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft,
                option.fontMetrics.elidedText(text, Qt::ElideRight, option.rect.width() - 6));
    p->restore();
}

// Paints the rows and then, for striped tables, the empty area below them. The rows must come from
// top to bottom, because the last one decides where the empty area starts. Selection goes before
// striping, and stripes need at least two colours, the first for even rows and the second for odd
// ones.
void DkHUDTableLook::highlightSelectionInClipRect(QPainter& p, const QRect& clip, const std::vector<Row>& rows,
                                                  bool alternating, int rowHeight,
                                                  const std::vector<platform::PlColorRef>& colors,
                                                  const platform::PlColorRef& emptyColor) {
    const platform::PlColorRef highlight = DkThemePexa::instance()->cellHighlightColor();
    qreal lastBottom = 0;
    bool visited = false;
    for (const Row& r : rows) {
        if (r.selected)
            p.fillRect(r.rect, ToQColor(highlight));
        else if (alternating && colors.size() >= 2)
            p.fillRect(r.rect, ToQColor(colors[r.row % 2 == 0 ? 0 : 1]));
        lastBottom = r.rect.y() + r.rect.height();
        visited = true;
    }
    // Without stripes the empty area has already been filled by drawBackgroundInClipRect.
    if (!alternating) return;
    // Starts at the last row's bottom or at the clip's top, whichever is lower on the screen. With
    // the last row ending at 60, a clip from 0 to 100 and rows 20 high, bands of 22 are filled at
    // 60 and 82, and the loop ends at 104.
    qreal y = std::trunc(std::max(visited ? std::trunc(lastBottom) : 0.0, static_cast<qreal>(clip.y())));
    const qreal h = std::trunc(rowHeight + 2.0);
    // A step of zero or less would keep the loop below from ever ending.
    if (h <= 0) return;
    const qreal bottom = clip.y() + clip.height();
    while (bottom > y) {
        p.fillRect(QRectF(clip.x(), y, clip.width(), h), ToQColor(emptyColor));
        y += h;
    }
}

// A header that is themed already only gets the new key, and not even that for AfterLoading. A
// plain or absent one is replaced through install, because the table and the outline set their
// headers by different calls.
void DkHUDTableLook::themeHeader(QAbstractItemView&, QHeaderView* header, const std::string& themeKey,
                                 HeaderVariant variant, const std::function<void(QHeaderView*)>& install) {
    if (auto* hud = dynamic_cast<DkHUDTableHeaderView*>(header)) {
        if (variant != HeaderVariant::AfterLoading) hud->setThemeKey(themeKey);
        return;
    }
    // Only the plain header is replaced; a header of another class keeps its own look.
    if (header && typeid(*header) != typeid(QHeaderView)) return;
    auto* themed = new DkHUDTableHeaderView(Qt::Horizontal);
    themed->setThemeKey(themeKey);
    // These settings must be read before install, since the view deletes its old header when it
    // takes the new one. Anything not copied here, such as the widths of single sections, starts
    // from the defaults.
    if (header) {
        themed->setFont(header->font());
        themed->setStretchLastSection(header->stretchLastSection());
        themed->setDefaultSectionSize(header->defaultSectionSize());
    }
    install(themed);
}

// Runs in the constructor and again whenever initWithCoder brings a new key, so it sets everything
// afresh and doesn't build on earlier values.
void DkHUDTableLook::prepareView(QAbstractItemView& view, const std::string& themeKey) {
    DkTheme* theme = ThemeFor(themeKey);
    // The rows are painted by the view itself; the platform style paints
    // neither backgrounds nor a selection of its own.
    QPalette pal = view.palette();
    pal.setColor(QPalette::Base, ToQColor(theme->tableBackgroundColor()));
    pal.setColor(QPalette::AlternateBase, Qt::transparent);
    pal.setColor(QPalette::Highlight, Qt::transparent);
    pal.setColor(QPalette::Text, ToQColor(theme->textColor()));
    pal.setColor(QPalette::HighlightedText, ToQColor(DkThemePexa::instance()->cellSelectedTextColor()));
    view.setPalette(pal);
    // Striping is done by the view's own painting, so Qt's version stays off whatever
    // look_.alternatingRows says.
    view.setAlternatingRowColors(false);
    view.viewport()->setAutoFillBackground(false);
    // Tells Qt that each paint covers all its pixels, so nothing is erased beforehand. The
    // painting must therefore fill the entire clip, or old contents would show through.
    view.viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    view.setFrameShape(QFrame::NoFrame);
    view.setFocusPolicy(Qt::StrongFocus);
    // The view becomes the delegate's parent because setItemDelegate doesn't take ownership.
    view.setItemDelegate(new DkHUDItemDelegate(&view));
}

// --- table --------------------------------------------------------------

DkHUDTableView::DkHUDTableView(QWidget* parent) : QTableView(parent) {
    DkHUDTableLook::prepareView(*this, look_.themeKey);
    setShowGrid(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    verticalHeader()->hide();
    // Children of the table land in the viewport, so that is where eventFilter has to listen for
    // them.
    viewport()->installEventFilter(this);
    themeHeaderCells(DkHUDTableLook::HeaderVariant::InCode);
}

// No key means the gradient theme. The constructor has already put in a themed header, so the last
// call normally just hands it the new key.
void DkHUDTableView::initWithCoder(const std::string* key) {
    look_.themeKey = key ? *key : std::string("gradientTheme");
    DkHUDTableLook::prepareView(*this, look_.themeKey);
    themeHeaderCells(DkHUDTableLook::HeaderVariant::FromArchive);
}

void DkHUDTableView::awakeFromNib() {
    // The corner takes a copy of the key as it is now, so this belongs after initWithCoder. The
    // scroll area becomes the widget's owner.
    setCornerWidget(new DkHUDTableCornerView(look_.themeKey));
    themeHeaderCells(DkHUDTableLook::HeaderVariant::AfterLoading);
}

void DkHUDTableView::themeHeaderCells(DkHUDTableLook::HeaderVariant variant) {
    DkHUDTableLook::themeHeader(*this, horizontalHeader(), look_.themeKey, variant,
                                [this](QHeaderView* h) { setHorizontalHeader(h); });
}

void DkHUDTableView::setUsesAlternatingRowBackgroundColors(bool on) {
    look_.alternatingRows = on;
    viewport()->update();
}

void DkHUDTableView::setDropRow(int64_t row, uint64_t operation) {
    look_.dropRow = row;
    look_.dropOperation = operation;
    viewport()->update();
}

// Without a corner widget the answer is null. One of another class is replaced by a themed one on
// the spot, so asking can change the view.
QWidget* DkHUDTableView::cornerView() {
    QWidget* corner = cornerWidget();
    if (corner && !dynamic_cast<DkHUDTableCornerView*>(corner)) {
        corner = new DkHUDTableCornerView(look_.themeKey);
        setCornerWidget(corner);
    }
    return corner;
}

// The point is in viewport coordinates. A label sitting directly in the viewport counts as the
// table itself, while one nested in another widget is returned as it is. Outside the viewport the
// answer is null.
QWidget* DkHUDTableView::hitTest(const QPoint& point) {
    QWidget* child = viewport()->childAt(point);
    if (!child) return viewport()->rect().contains(point) ? this : nullptr;
    if (child->parentWidget() == viewport() && IsStaticText(child)) return this;
    return child;
}

bool DkHUDTableView::eventFilter(QObject* watched, QEvent* event) {
    // ChildPolished comes once the child is fully constructed. At ChildAdded its class might not
    // be settled yet, and the casts in IsStaticText could miss it.
    if (watched == viewport() && event->type() == QEvent::ChildPolished) {
        // A label placed in the table lets its clicks through to the rows.
        auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child());
        if (child && IsStaticText(child)) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // The event is passed on in every case, as the base class does its own work in this filter.
    return QTableView::eventFilter(watched, event);
}

// Lists the visible rows that meet the clip, from top to bottom. Each rectangle spans the
// viewport, so a highlight runs on past the last column.
std::vector<DkHUDTableLook::Row> DkHUDTableView::rowsInClipRect(const QRect& clip) const {
    std::vector<DkHUDTableLook::Row> rows;
    if (!model() || model()->rowCount(rootIndex()) == 0) return rows;
    int first = rowAt(clip.top());
    // rowAt gives -1 where there is no row. Above the first row the list starts at 0, and below
    // the last one it stays empty.
    if (first < 0) first = clip.top() < 0 ? 0 : -1;
    if (first < 0) return rows;
    int last = rowAt(clip.bottom());
    // The clip reaches below the last row, so everything down to the end of the model is taken.
    if (last < 0) last = model()->rowCount(rootIndex()) - 1;
    const QItemSelectionModel* selection = selectionModel();
    for (int r = first; r <= last; ++r) {
        if (isRowHidden(r)) continue;
        const QRect rect(0, rowViewportPosition(r), viewport()->width(), rowHeight(r));
        // The row's number in the model goes along for the stripes, so a hidden row still counts:
        // with row 1 hidden, rows 0 and 2 stand next to each other in the same colour.
        rows.push_back({rect, selection && selection->isRowSelected(r, rootIndex()), r});
    }
    return rows;
}

// Read from the theme once, at the first call, and kept for the rest of the program.
const std::vector<platform::PlColorRef>& DkHUDTableView::sColors() {
    static const std::vector<platform::PlColorRef> colors = DkThemePexa::instance()->cellAlternatingRowColors();
    return colors;
}

const platform::PlColorRef& DkHUDTableView::sEmptyTableColor() {
    static const platform::PlColorRef color = DkThemePexa::instance()->emptyTableColor();
    return color;
}

void DkHUDTableView::drawBackgroundInClipRect(QPainter& p, const QRect& clip) {
    // Striped tables are covered completely by their rows and the bands below, so a plain fill
    // would only be painted over.
    if (look_.alternatingRows) return;
    p.fillRect(clip, ToQColor(ThemeFor(look_.themeKey)->tableBackgroundColor()));
}

// The colour behind a single row, chosen in the same order as the painting: selection, then
// stripe, then plain background. The two must be kept in step.
QColor DkHUDTableView::rowBackground(int row) const {
    const QItemSelectionModel* selection = selectionModel();
    if (selection && selection->isRowSelected(row, rootIndex()))
        return ToQColor(DkThemePexa::instance()->cellHighlightColor());
    if (look_.alternatingRows && sColors().size() >= 2) return ToQColor(sColors()[row % 2 == 0 ? 0 : 1]);
    return ToQColor(ThemeFor(look_.themeKey)->tableBackgroundColor());
}

void DkHUDTableView::highlightSelectionInClipRect(QPainter& p, const QRect& clip) {
    // The vertical header is hidden, but its default section size still sets the height of the
    // empty bands.
    DkHUDTableLook::highlightSelectionInClipRect(p, clip, rowsInClipRect(clip), look_.alternatingRows,
                                                 verticalHeader()->defaultSectionSize(), sColors(), sEmptyTableColor());
}

void DkHUDTableView::paintEvent(QPaintEvent* event) {
    {
        // The inner block ends this painter before the base class opens its own, since a widget
        // can have only one active painter at a time.
        QPainter p(viewport());
        drawBackgroundInClipRect(p, event->rect());
        highlightSelectionInClipRect(p, event->rect());
    }
    QTableView::paintEvent(event);
}

// --- outline ------------------------------------------------------------

DkHUDOutlineView::DkHUDOutlineView(QWidget* parent) : QTreeView(parent) {
    DkHUDTableLook::prepareView(*this, look_.themeKey);
    // Lets Qt measure one row and use its height for all, which is quicker in long trees but
    // requires rows of equal height.
    setUniformRowHeights(true);
    themeHeaderCells(DkHUDTableLook::HeaderVariant::InCode);
}

void DkHUDOutlineView::initWithCoder(const std::string* key) {
    look_.themeKey = key ? *key : std::string("gradientTheme");
    DkHUDTableLook::prepareView(*this, look_.themeKey);
    themeHeaderCells(DkHUDTableLook::HeaderVariant::FromArchive);
}

// Like the table's version, it needs the final key. A themed header keeps the key it has, and only
// a plain one is replaced.
void DkHUDOutlineView::awakeFromNib() {
    setCornerWidget(new DkHUDTableCornerView(look_.themeKey));
    themeHeaderCells(DkHUDTableLook::HeaderVariant::AfterLoading);
}

void DkHUDOutlineView::themeHeaderCells(DkHUDTableLook::HeaderVariant variant) {
    DkHUDTableLook::themeHeader(*this, header(), look_.themeKey, variant,
                                [this](QHeaderView* h) { setHeader(h); });
}

void DkHUDOutlineView::setUsesAlternatingRowBackgroundColors(bool on) {
    look_.alternatingRows = on;
    viewport()->update();
}

void DkHUDOutlineView::setDropRow(int64_t row, uint64_t operation) {
    look_.dropRow = row;
    look_.dropOperation = operation;
    viewport()->update();
}

// A tree has no running row numbers, so this walks from item to item with indexBelow. A clip that
// starts below the last item gives an empty list.
std::vector<DkHUDTableLook::Row> DkHUDOutlineView::rowsInClipRect(const QRect& clip) const {
    std::vector<DkHUDTableLook::Row> rows;
    QModelIndex index = indexAt(QPoint(0, std::max(0, clip.top())));
    if (!index.isValid()) return rows;
    // The visual row number from the top, for the alternating colours.
    int row = 0;
    // Counts the items shown above the first one. Collapsed children are not counted, so the
    // stripes alternate evenly at any depth. The walk gets longer the further down the view is
    // scrolled.
    for (QModelIndex above = indexAbove(index); above.isValid(); above = indexAbove(above)) ++row;
    const QItemSelectionModel* selection = selectionModel();
    for (; index.isValid(); index = indexBelow(index), ++row) {
        const QRect r = visualRect(index);
        // QRect::bottom() still lies inside the clip, so a row that starts exactly there is
        // included.
        if (r.top() > clip.bottom()) break;
        const QModelIndex first = index.siblingAtColumn(0);
        // An item's row number counts only within its parent, so the selection has to be asked
        // with both.
        rows.push_back({QRect(0, r.top(), viewport()->width(), r.height()),
                        selection && selection->isRowSelected(first.row(), first.parent()), row});
    }
    return rows;
}

const std::vector<platform::PlColorRef>& DkHUDOutlineView::sColors() {
    static const std::vector<platform::PlColorRef> colors = DkThemePexa::instance()->cellAlternatingRowColors();
    return colors;
}

const platform::PlColorRef& DkHUDOutlineView::sEmptyTableColor() {
    static const platform::PlColorRef color = DkThemePexa::instance()->emptyTableColor();
    return color;
}

void DkHUDOutlineView::drawBackgroundInClipRect(QPainter& p, const QRect& clip) {
    if (look_.alternatingRows) return;
    p.fillRect(clip, ToQColor(ThemeFor(look_.themeKey)->tableBackgroundColor()));
}

void DkHUDOutlineView::highlightSelectionInClipRect(QPainter& p, const QRect& clip) {
    const std::vector<DkHUDTableLook::Row> rows = rowsInClipRect(clip);
    // With no row in the clip the height is estimated from the font: a font 16 high gives 20, and
    // so bands of 22. All bands share one colour, so the estimate changes only how many fills are
    // made.
    const int rowHeight = rows.empty() ? fontMetrics().height() + 4 : rows.front().rect.height();
    DkHUDTableLook::highlightSelectionInClipRect(p, clip, rows, look_.alternatingRows, rowHeight, sColors(),
                                                 sEmptyTableColor());
}

// Background, rows and cells follow in the same order as in the table, with the first painter
// again closed before the base class paints.
void DkHUDOutlineView::paintEvent(QPaintEvent* event) {
    {
        QPainter p(viewport());
        drawBackgroundInClipRect(p, event->rect());
        highlightSelectionInClipRect(p, event->rect());
    }
    QTreeView::paintEvent(event);
}

} // namespace ui
