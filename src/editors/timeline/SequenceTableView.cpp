#include "editors/timeline/SequenceTableView.h"

#include "ui/draw/Drawing.h"
#include "ui/theme/DkTheme.h"
#include "ui/theme/PexaHelmarColorCategory.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QStyle>
#include <QStyledItemDelegate>

using platform::PlNumber;
using platform::PlObject;
using platform::PlString;

namespace {
// The model's fills mark the current and the selected row; the cells draw
// them and leave out the selection highlight, which would cover them.
class SequenceCellDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->state &= ~QStyle::State_Selected;
    }
};

QColor CurrentRowColour() {
    DkTheme* theme = DkTheme::defaultTheme();
    return theme ? ui::ToQColor(theme->highlightSolidFill()) : QColor(90, 110, 160);
}
} // namespace

SequenceTableModel::SequenceTableModel(SequenceListController& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list) {}

QColor SequenceTableModel::markedRowFill(int row) const {
    if (row == list_.currentRow()) return CurrentRowColour();
    if (row == list_.selectedRow()) return QColor(79, 79, 79);
    return {};
}

int SequenceTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : list_.numberOfSequences();
}

int SequenceTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kSeqColumnCount; }

QVariant SequenceTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int row = index.row();
    const int column = index.column();
    const bool box = column <= kSeqColumnChase;
    switch (role) {
    case Qt::CheckStateRole: {
        if (!box || !list_.hasCell(column, row)) return {};
        return list_.objectValue(column, row).boolValue() ? Qt::Checked : Qt::Unchecked;
    }
    case Qt::DisplayRole:
    case Qt::EditRole: {
        if (box) return {};
        const PlObject value = list_.objectValue(column, row);
        return value.isString() ? QString::fromStdString(PlString::cast(value).str()) : QVariant();
    }
    case Qt::ToolTipRole: {
        const PlString tip = list_.toolTip(column, row);
        return tip.isNil() ? QVariant() : QString::fromStdString(tip.str());
    }
    case Qt::BackgroundRole: {
        const QColor fill = markedRowFill(row);
        return fill.isValid() ? QVariant(fill) : QVariant();
    }
    case Qt::ForegroundRole: {
        // The marked rows' text stays readable on their own fill, whatever
        // the window's palette.
        const QColor fill = markedRowFill(row);
        if (!fill.isValid()) return {};
        return fill.lightnessF() > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
    }
    default: return {};
    }
}

bool SequenceTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid()) return false;
    const int column = index.column();
    if (role == Qt::CheckStateRole && column <= kSeqColumnChase) {
        const bool on = value.toInt() == Qt::Checked;
        list_.setObjectValue(PlNumber::numberWithInt(on ? 1 : 0), column, index.row());
    } else if (role == Qt::EditRole && column >= kSeqColumnName) {
        list_.setObjectValue(PlString(value.toString().toStdString()), column, index.row());
    } else {
        return false;
    }
    reload();
    return true;
}

Qt::ItemFlags SequenceTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() <= kSeqColumnChase) {
        if (list_.hasCell(index.column(), index.row())) f |= Qt::ItemIsUserCheckable;
    } else {
        f |= Qt::ItemIsEditable;
    }
    return f;
}

QVariant SequenceTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const titles[kSeqColumnCount] = {"", "A", "C", "Name", "Begins", "Ends"};
    return section >= 0 && section < kSeqColumnCount ? QString(titles[section]) : QVariant();
}

void SequenceTableModel::reload() {
    beginResetModel();
    endResetModel();
}

SequenceTableView::SequenceTableView(SequenceListController& list, QWidget* parent)
    : DTableView(parent), list_(list), model_(list, this), dimHighlight_(79, 79, 79) {
    setModel(&model_);
    // The rows draw their own boxes and the current and selected rows'
    // fills, which the themed table's text-only cells would leave out.
    setItemDelegate(new SequenceCellDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setShowGrid(true);
    verticalHeader()->hide();
    QHeaderView* header = horizontalHeader();
    for (int c : {kSeqColumnCurrent, kSeqColumnActive, kSeqColumnChase}) {
        header->setSectionResizeMode(c, QHeaderView::Fixed);
        header->resizeSection(c, 14 + 8);
    }
    header->setSectionResizeMode(kSeqColumnName, QHeaderView::Stretch);
    header->setMinimumSectionSize(14);
    for (int c : {kSeqColumnBegins, kSeqColumnEnds}) {
        header->setSectionResizeMode(c, QHeaderView::Fixed);
        header->resizeSection(c, 82);
    }
    list_.setReloadHandler([this] {
        model_.reload();
        if (list_.selectedRow() >= 0) selectRow(list_.selectedRow());
        // The current sequence's row stays in sight.
        if (list_.currentRow() >= 0) scrollTo(model_.index(list_.currentRow(), kSeqColumnName));
    });
    QObject::connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                     [this](const QModelIndex& current, const QModelIndex&) {
                         if (current.isValid() && current.row() != list_.selectedRow()) list_.selectRow(current.row());
                     });
    QObject::connect(this, &QAbstractItemView::pressed, this, [this](const QModelIndex& index) {
        if (index.isValid()) list_.shouldSelectRow(index.row(), index.column());
    });
}

SequenceTableView::~SequenceTableView() { list_.setReloadHandler({}); }

void SequenceTableView::showList(QWidget* view) {
    if (parentWidget() != view) setParent(view);
    show();
}

void SequenceTableView::menuForEvent(QContextMenuEvent* event) {
    const SequenceMenuState& state = list_.menuState();
    QMenu menu(this);
    menu.setEnabled(state.submenuEnabled);
    for (const SequenceMenuState::Item& item : state.items) {
        QAction* action = menu.addAction(QString::fromStdString(item.title));
        action->setData(item.tag);
        action->setEnabled(item.enabled && state.submenuEnabled);
    }
    if (QAction* chosen = menu.exec(event->globalPos())) list_.menuAction(chosen->data().toInt());
}
