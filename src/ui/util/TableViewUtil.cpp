#include "ui/util/TableViewUtil.h"

#include "platform/appkit/PlFileChooser.h"
#include "platform/foundation/PlFileIO.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>

namespace {

int RowCount(const QTableView& t) {
    return t.model() ? t.model()->rowCount(t.rootIndex()) : 0;
}

int ColumnCount(const QTableView& t) {
    return t.model() ? t.model()->columnCount(t.rootIndex()) : 0;
}

QString CellText(const QTableView& t, int row, int column) {
    return t.model()->data(t.model()->index(row, column, t.rootIndex()), Qt::DisplayRole).toString();
}

// Logical column at each display position.
std::vector<int> ColumnsInDisplayOrder(const QTableView& t) {
    std::vector<int> order;
    for (int v = 0; v < ColumnCount(t); ++v) order.push_back(t.horizontalHeader()->logicalIndex(v));
    return order;
}

} // namespace

std::pair<int, int> visibleRows(const QTableView& table) {
    const int rows = RowCount(table);
    if (rows == 0) return {0, 0};
    const int first = table.rowAt(0);
    if (first < 0) return {0, 0};
    int last = table.rowAt(table.viewport()->height() - 1);
    if (last < 0) last = rows - 1;
    return {first, last - first + 1};
}

int visibleRow(const QTableView& table) {
    const auto [first, count] = visibleRows(table);
    if (count == 0) return -1;
    const auto inside = [first = first, count = count](int r) { return r >= first && r < first + count; };
    // An open cell editor holds the focus inside the viewport.
    const QWidget* focus = QApplication::focusWidget();
    const bool editing = focus && table.viewport()->isAncestorOf(focus);
    if (editing && inside(table.currentIndex().row())) return table.currentIndex().row();
    if (table.currentIndex().isValid() && inside(table.currentIndex().row())) return table.currentIndex().row();
    if (table.selectionModel()) {
        const QModelIndexList rows = table.selectionModel()->selectedRows();
        if (!rows.isEmpty() && inside(rows.front().row())) return rows.front().row();
    }
    return first + count / 2;
}

void scrollRowToVisibleTwoThirds(QTableView& table, int row) {
    const int rows = RowCount(table);
    if (rows == 0 || row < 0 || row >= rows) return;
    const auto [first, count] = visibleRows(table);
    const unsigned d = static_cast<unsigned>(row - first); // a row above the first counts as far away
    if (d < static_cast<unsigned>(count) && d < static_cast<unsigned>(2 * count / 3)) {
        if (first == 0) {
            if (row <= 1) table.scrollTo(table.model()->index(0, 0, table.rootIndex()));
            return;
        }
        if (d > 2) return;
    }
    QScrollBar* bar = table.verticalScrollBar();
    const QHeaderView* header = table.verticalHeader();
    const int visibleH = table.viewport()->height();
    const int y = std::max(0, header->sectionPosition(row) - visibleH / 4);
    const int lastBottom = header->sectionPosition(rows - 1) + header->sectionSize(rows - 1);
    if (visibleH + y > lastBottom) {
        table.scrollTo(table.model()->index(rows - 1, 0, table.rootIndex()));
    } else if (table.verticalScrollMode() == QAbstractItemView::ScrollPerPixel) {
        bar->setValue(y);
    } else {
        // Scrolled by whole rows: the row at that height comes to the top.
        const int top = header->logicalIndexAt(y - header->offset());
        bar->setValue(std::max(0, header->visualIndex(top < 0 ? row : top)));
    }
}

void search(QTableView& table, const QString& text) {
    auto* source = dynamic_cast<TableSearchProtocol*>(table.model());
    if (!source) return;
    const std::vector<int> columns = ColumnsInDisplayOrder(table);
    int start = -1;
    if (source->sbrlSearchRow) {
        start = *source->sbrlSearchRow;
        source->sbrlSearchRow.reset();
        table.viewport()->update();
    } else if (table.selectionModel() && !table.selectionModel()->selectedRows().isEmpty()) {
        start = table.selectionModel()->selectedRows().front().row();
    }
    if (text.isEmpty()) {
        source->sbrlSearchString.reset();
        return;
    }
    source->sbrlSearchString = text;
    const int rows = RowCount(table);
    const int cols = static_cast<int>(columns.size());
    if (rows == 0) return;
    int row = (start >= 0 && start < rows) ? start : 0;
    int column = source->sbrlSearchColumn ? *source->sbrlSearchColumn + 1 : 1;
    if (column >= cols) {
        column = 0;
        row = (row + 1) % rows;
    }
    source->beginSearch();
    for (int pass = 0; pass <= rows; ++pass) {
        for (; column < cols; ++column) {
            const int logical = columns[static_cast<std::size_t>(column)];
            const QString cell = CellText(table, row, logical);
            if (cell.isEmpty() || !cell.contains(text, Qt::CaseInsensitive)) continue;
            if (!source->customMatchString(cell, text, logical, row)) continue;
            table.scrollTo(table.model()->index(std::min(row + 5, rows - 1), logical, table.rootIndex()));
            table.scrollTo(table.model()->index(row, logical, table.rootIndex()));
            source->setPlaceholderRow(row);
            source->sbrlSearchRow = row;
            source->sbrlSearchColumn = column;
            source->endSearch();
            table.viewport()->update();
            return;
        }
        column = 0;
        row = (row + 1) % rows;
    }
    source->endSearch();
}

QString exportTable(const QTableView& table) {
    QString out;
    const std::vector<int> columns = ColumnsInDisplayOrder(table);
    for (int row = 0; row < RowCount(table); ++row) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const QVariant value = table.model()->data(table.model()->index(row, columns[c], table.rootIndex()));
            if (value.isValid()) out += value.toString();
            out += (c + 1 < columns.size()) ? QChar('\t') : QChar('\n');
        }
    }
    return out;
}

bool exportToFile(const QTableView& table, const std::string& folderInHome) {
    platform::PlFileChooserRequest request;
    request.title = "Export";
    request.directory = QDir::home().filePath(QString::fromStdString(folderInHome)).toStdString();
    request.extension = "txt";
    request.save = true;
    const std::optional<std::string> path = platform::PlFileChooser::shared().choose(request);
    if (!path) return false;
    const QByteArray bytes = exportTable(table).toUtf8();
    if (!platform::PlWriteFileAtomically(platform::PlFileChooser::withExtension(*path, "txt"), bytes.constData(),
                                          static_cast<std::size_t>(bytes.size()))) {
        QApplication::beep();
        return false;
    }
    return true;
}
