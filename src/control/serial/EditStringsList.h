#pragma once

// The window in which a serial command parameter's list is edited: a table
// of the commands (each cell editable), an insert button that duplicates the
// selected command above itself (or adds "0" to an empty list) and a delete
// button; the list is the one of the editor that opened the window last.
// One window for the run, shown as a panel; main thread only.

#include "platform/foundation/Foundation.h"

#include <QAbstractTableModel>
#include <QWidget>

class QPushButton;
class QTableView;
class ValueEditorSerialCommand;

class EditStringsListModel final : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void reload();
    ValueEditorSerialCommand* dataSource = nullptr;
};

class EditStringsList final : public QWidget {
public:
    // The window, made on first use.
    static EditStringsList* instance();
    // Reloads the table when the window shows the list of that title.
    static void reloadDataIfNeeded(const platform::PlString& title);
    // An editor that goes lets go of the window.
    static void forgetDataSource(ValueEditorSerialCommand* editor);

    // Shows the editor's list and the window.
    void setDataSource(ValueEditorSerialCommand* editor);
    ValueEditorSerialCommand* dataSource() const { return model_.dataSource; }
    void insertRow();
    void deleteRows();

    QTableView* tableView() const { return toTableView_; }
    QPushButton* insertButton() const { return toInsertButton_; }

private:
    EditStringsList();
    QTableView* toTableView_ = nullptr;
    QPushButton* toInsertButton_ = nullptr;
    EditStringsListModel model_;
};
