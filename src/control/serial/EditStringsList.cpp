#include "control/serial/EditStringsList.h"

#include "control/serial/ValueEditorSerialCommand.h"
#include "ui/draw/Drawing.h"
#include "ui/theme/DkThemePexa.h"
#include "ui/windows/DTableView.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <set>

using platform::PlString;

namespace {

EditStringsList* sInstance = nullptr;

} // namespace

int EditStringsListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !dataSource ? 0 : static_cast<int>(dataSource->showData().count());
}

int EditStringsListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 1;
}

QVariant EditStringsListModel::data(const QModelIndex& index, int role) const {
    if ((role != Qt::DisplayRole && role != Qt::EditRole) || !index.isValid() || !dataSource) return {};
    const PlString item = dataSource->showDataAtIndex(static_cast<std::size_t>(index.row()));
    return item.isNil() ? QString() : QString::fromStdString(item.str());
}

bool EditStringsListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || !dataSource) return false;
    const bool changed =
        dataSource->insertItemInComboBox(PlString(value.toString().toStdString()), static_cast<std::size_t>(index.row()), 1);
    if (changed) Q_EMIT dataChanged(index, index);
    return changed;
}

Qt::ItemFlags EditStringsListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable : Qt::NoItemFlags;
}

void EditStringsListModel::reload() {
    beginResetModel();
    endResetModel();
}

EditStringsList::EditStringsList() : QWidget(nullptr, Qt::Tool) {
    setWindowTitle(QStringLiteral("Edit List"));
    DkThemePexa* theme = DkThemePexa::instance();
    QPalette p = palette();
    p.setColor(QPalette::Window, ui::ToQColor(theme->bgColour()));
    p.setColor(QPalette::WindowText, ui::ToQColor(theme->textColor()));
    p.setColor(QPalette::Base, ui::ToQColor(theme->textFieldColour()));
    p.setColor(QPalette::Text, ui::ToQColor(theme->textColor()));
    p.setColor(QPalette::Button, ui::ToQColor(theme->normalSolidFill()));
    p.setColor(QPalette::ButtonText, ui::ToQColor(theme->textColor()));
    setPalette(p);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    toTableView_ = new DTableView(this);
    toTableView_->setModel(&model_);
    toTableView_->horizontalHeader()->hide();
    toTableView_->horizontalHeader()->setStretchLastSection(true);
    toTableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(toTableView_, 1);
    auto* row = new QHBoxLayout;
    toInsertButton_ = new QPushButton(QStringLiteral("Insert"), this);
    auto* remove = new QPushButton(QStringLiteral("Delete"), this);
    row->addWidget(toInsertButton_);
    row->addWidget(remove);
    row->addStretch(1);
    layout->addLayout(row);
    connect(toInsertButton_, &QPushButton::clicked, this, [this] { insertRow(); });
    connect(remove, &QPushButton::clicked, this, [this] { deleteRows(); });
    resize(360, 300);
}

EditStringsList* EditStringsList::instance() {
    if (!sInstance) sInstance = new EditStringsList; // kept for the run, as the window is
    return sInstance;
}

void EditStringsList::setDataSource(ValueEditorSerialCommand* editor) {
    model_.dataSource = editor;
    model_.reload();
    show();
    raise();
}

void EditStringsList::forgetDataSource(ValueEditorSerialCommand* editor) {
    if (sInstance && sInstance->model_.dataSource == editor) {
        sInstance->model_.dataSource = nullptr;
        sInstance->model_.reload();
    }
}

void EditStringsList::reloadDataIfNeeded(const PlString& title) {
    if (!sInstance || !sInstance->isVisible() || !sInstance->model_.dataSource) return;
    const PlString shown = sInstance->model_.dataSource->valueEditor()
                               ? sInstance->model_.dataSource->valueEditor()->fullTitleString()
                               : PlString();
    if (!shown.isNil() && shown.isEqualToString(title)) sInstance->model_.reload();
}

void EditStringsList::insertRow() {
    ValueEditorSerialCommand* editor = model_.dataSource;
    if (!editor) return;
    const QModelIndexList selected = toTableView_->selectionModel()->selectedRows();
    const std::size_t r = selected.isEmpty() ? 0 : static_cast<std::size_t>(selected.front().row());
    PlString item = editor->showDataAtIndex(r);
    if (item.isNil()) item = PlString("0");
    editor->insertItemInComboBox(item, r, 2);
    model_.reload();
}

void EditStringsList::deleteRows() {
    ValueEditorSerialCommand* editor = model_.dataSource;
    if (!editor) return;
    std::set<std::size_t> rows;
    for (const QModelIndex& i : toTableView_->selectionModel()->selectedRows()) rows.insert(static_cast<std::size_t>(i.row()));
    editor->removeItemsAtIndexes(rows);
    model_.reload();
}
