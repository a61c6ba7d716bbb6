#pragma once
// Table helpers every list of the program shares: the visible rows and a
// representative one, scrolling a row into the upper part of the view,
// incremental search through the cells (its position kept by the model),
// and export as tab-separated text. Main thread only.

#include <QString>

#include <optional>
#include <string>
#include <utility>

class QAbstractItemView;
class QTableView;

// A model that can be searched keeps the search position itself, so that a
// repeated search continues after the last match.
class TableSearchProtocol {
public:
    virtual ~TableSearchProtocol() = default;
    virtual void setPlaceholderRow(int) {}
    virtual void beginSearch() {}
    virtual void endSearch() {}
    // "sbrlSearchRow", "sbrlSearchColumn", "sbrlSearchString".
    std::optional<int> sbrlSearchRow;
    std::optional<int> sbrlSearchColumn;
    std::optional<QString> sbrlSearchString;
    virtual bool customMatchString(const QString& cell, const QString& search, int column, int row) {
        (void)cell, (void)search, (void)column, (void)row;
        return true;
    }
};

// (first row, count) of the rows inside the visible rectangle.
std::pair<int, int> visibleRows(const QTableView& table);
// The row being edited, the clicked (current) row or the selected row when
// visible, else the middle visible row; −1 when none is visible.
int visibleRow(const QTableView& table);
void scrollRowToVisibleTwoThirds(QTableView& table, int row);
// The search; the model must adopt TableSearchProtocol, else nothing happens.
void search(QTableView& table, const QString& text);
// Every row, the columns in display order, tab between, newline after each.
QString exportTable(const QTableView& table);
// Asks for a ".txt" file starting in the folder under the home folder and
// writes the export atomically in UTF-8; a failed write beeps. False when
// nothing was written.
bool exportToFile(const QTableView& table, const std::string& folderInHome);
