#include "ui/text/VEditableTextDelegate.h"

#include "ui/text/VEditableTextField.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>

namespace ui {
namespace {

constexpr int kMaxKeyViewWalk = 101;

// Routes the keys of a table's cell editor to the table's rules.
class TableEditorBridge : public VEditableTextFieldDelegate {
public:
    explicit TableEditorBridge(QTableView* table) : table_(table) {}
    bool doCommandBySelector(QWidget*, VEditableTextField* editor, const QString& command) override {
        return VEditableTextDelegate::controlTextViewDoCommandBySelector(table_, editor, command);
    }
    bool isValidObject(QWidget*) override { return true; }

private:
    QTableView* table_;
};

bool ColumnUsable(const QTableView* table, int row, int column) {
    if (table->isColumnHidden(column)) return false;
    const QModelIndex index = table->model()->index(row, column);
    return index.isValid() && (index.flags() & Qt::ItemIsEditable);
}

} // namespace

QPointer<QAbstractItemView>& VEditableTextDelegate::flagged() {
    static QPointer<QAbstractItemView> table;
    return table;
}

int32_t VEditableTextDelegate::cmdTypeForSelector(const QString& c) {
    if (c == QLatin1String("insertLineBreak:") || c == QLatin1String("insertNewline:") ||
        c == QLatin1String("insertNewlineIgnoringFieldEditor:") || c == QLatin1String("insertParagraphSeparator:")) {
        return kEditCommandReturn;
    }
    if (c == QLatin1String("insertBacktab:") || c == QLatin1String("selectPreviousKeyView:")) return kEditCommandBacktab;
    if (c == QLatin1String("insertTab:") || c == QLatin1String("selectNextKeyView:") ||
        c == QLatin1String("insertTabIgnoringFieldEditor:")) {
        return kEditCommandTab;
    }
    if (c == QLatin1String("cancelOperation:")) return kEditCommandEscape;
    return kEditCommandOther;
}

bool VEditableTextDelegate::suppressSortWhileNavigating(const QAbstractItemView* table) {
    return table && flagged() == table;
}

bool VEditableTextDelegate::periodicUpdateSuppressSort(const QAbstractItemView* table) {
    if (table && flagged() == table) {
        const VEditableTableDelegate* d = VEditableTableDelegate::of(table);
        if (!d || !d->editor()) flagged() = nullptr;
    }
    return suppressSortWhileNavigating(table);
}

void VEditableTextDelegate::keypressEndedEditing(QWidget* control) {
    flagged() = nullptr;
    if (auto* table = dynamic_cast<QTableView*>(control)) {
        if (VEditableTableDelegate* d = VEditableTableDelegate::of(table)) d->endEditing(false);
        table->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (auto* field = dynamic_cast<VEditableTextField*>(control)) field->abortEditing();
}

bool VEditableTextDelegate::controlIsValidObject(QWidget* control) {
    auto* field = dynamic_cast<VEditableTextField*>(control);
    if (field && field->hasFieldEditor()) {
        field->validateEditing();
        // A validation that closed the editor has dealt with the entry itself
        // (a typed relative change is already applied): sending the action
        // as well would apply it a second time. Return ends editing the same way.
        if (field->hasFieldEditor()) field->sendAction();
        field->abortEditing();
    }
    return true;
}

void VEditableTextDelegate::editableFieldSelectorDelegate(VEditableTextField* field,
                                                          std::function<void(VEditableTextField&)> action,
                                                          VEditableTextFieldDelegate* delegate) {
    if (!field) return;
    field->setDelegate(delegate);
    field->setAction(std::move(action));
    const QRectF b(field->rect());
    if (field->height() >= 24) {
        field->setEditingAlignmentRect(QRectF(b.x() + 2, b.y() + 4, b.width() - 4, b.height() - 4));
    } else {
        field->setEditingAlignmentRect(QRectF(b.x() + 2, b.y() + 2, b.width() - 4, b.height() - 2));
    }
}

bool VEditableTextDelegate::controlTextViewDoCommandBySelector(QWidget* control, VEditableTextField* editor,
                                                               const QString& command) {
    const int32_t c = cmdTypeForSelector(command);
    flagged() = nullptr;

    if (auto* table = dynamic_cast<QTableView*>(control)) {
        VEditableTableDelegate* d = VEditableTableDelegate::of(table);
        if (!d || !table->model()) return false;
        const int r = d->editedIndex().row();
        const int k = d->editedIndex().column();
        const int rows = table->model()->rowCount();
        const int columns = table->model()->columnCount();
        const auto moveTo = [&](int row, int column, bool selectRow) {
            flagged() = table;
            d->validateEditing();
            if (selectRow) {
                table->selectionModel()->select(table->model()->index(row, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            }
            d->editCell(table->model()->index(row, column));
        };
        if (command == QLatin1String("moveDown:")) {
            if (r + 1 < rows && k < columns) moveTo(r + 1, k, true);
            return true;
        }
        if (command == QLatin1String("moveUp:")) {
            if (r > 0 && r - 1 < rows && k < columns) moveTo(r - 1, k, true);
            return true;
        }
        if (c == kEditCommandReturn) return false;
        if (c == kEditCommandTab) {
            for (int col = k + 1; col < columns; ++col) {
                if (ColumnUsable(table, r, col)) {
                    moveTo(r, col, false);
                    return true;
                }
            }
            if (r + 1 < rows) {
                for (int col = 0; col < columns; ++col) {
                    if (ColumnUsable(table, r + 1, col)) {
                        moveTo(r + 1, col, false);
                        return true;
                    }
                }
            }
            return true;
        }
        if (c == kEditCommandBacktab) {
            for (int col = k - 1; col >= 0; --col) {
                if (ColumnUsable(table, r, col)) {
                    moveTo(r, col, false);
                    return true;
                }
            }
            if (r >= 1) {
                for (int col = columns - 1; col >= 0; --col) {
                    if (ColumnUsable(table, r - 1, col)) {
                        moveTo(r - 1, col, false);
                        return true;
                    }
                }
            }
            return true;
        }
    }

    if (c == kEditCommandOther) return false;
    if (c == kEditCommandEscape) {
        keypressEndedEditing(control);
        return true;
    }

    auto* field = dynamic_cast<VEditableTextField*>(control);
    bool skipCommit = false;
    if (field && field->formatter() && editor) {
        QVariant value;
        QString error;
        VNumberFormatter* f = field->formatter();
        const bool read = f->getObjectValue(&value, editor->text(), &error);
        if (!error.isEmpty()) {
            // The number as typed, also as hours and minutes or with digit
            // grouping: such a text is no zero.
            // Read so, it is in the formatter's own units (a percentage
            // already divided); only a text it cannot read at all is taken
            // as the plain number shown.
            const std::optional<double> typed = ValueIgnoringLimits(*f, editor->text().trimmed());
            const double v = typed.value_or(editor->text().trimmed().toDouble());
            const double low = f->minimum.value_or(-1e300);
            const double high = f->maximum.value_or(1e300);
            if (v <= low) {
                field->setText(f->stringFromNumber(low));
            } else if (v >= high) {
                const bool percent =
                    !typed && f->multiplier && *f->multiplier == 100 && v / 100 > low && v / 100 < high;
                field->setText(f->stringFromNumber(percent ? v / 100 : high));
            }
        }
        if (!read && error.isEmpty()) skipCommit = true;
    }
    if (field) {
        if (!skipCommit) {
            field->validateEditing();
            if (field->hasFieldEditor()) {
                const bool move = c == kEditCommandTab || c == kEditCommandBacktab;
                if (!(move && !field->editHasUndo())) field->sendAction();
                keypressEndedEditing(field);
            }
        }
        if (c == kEditCommandTab || c == kEditCommandBacktab) {
            QWidget* view = field;
            for (int i = 0; i < kMaxKeyViewWalk; ++i) {
                view = c == kEditCommandTab ? view->nextInFocusChain() : view->previousInFocusChain();
                if (!view || view == field) break;
                auto* next = dynamic_cast<VEditableTextField*>(view);
                if (next && next->isVisible() && next->visibleRegion().boundingRect().width() > 0) {
                    keypressEndedEditing(field);
                    next->beginEditing();
                    break;
                }
            }
        }
    }
    return true;
}

VEditableTableDelegate::VEditableTableDelegate(QTableView* table) : QStyledItemDelegate(table), table_(table) {}

VEditableTableDelegate* VEditableTableDelegate::of(const QAbstractItemView* table) {
    return table ? dynamic_cast<VEditableTableDelegate*>(table->itemDelegate()) : nullptr;
}

QWidget* VEditableTableDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                              const QModelIndex& index) const {
    auto* field = new VEditableTextField(parent);
    auto* bridge = new TableEditorBridge(table_);
    QObject::connect(field, &QObject::destroyed, [bridge] { delete bridge; });
    field->setDelegate(bridge);
    field->setDrawsBorder(true);
    field->setDrawsBackground(true);
    field->setBackgroundColor(QColor(40, 40, 40));
    auto* self = const_cast<VEditableTableDelegate*>(this);
    field->setAction([self](VEditableTextField&) { self->endEditing(true); });
    editor_ = field;
    edited_ = index;
    return field;
}

void VEditableTableDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    QStyledItemDelegate::setEditorData(editor, index);
    if (auto* field = dynamic_cast<VEditableTextField*>(editor)) field->beginEditing();
}

void VEditableTableDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
    if (editor == editor_) {
        editor_ = nullptr;
        edited_ = QPersistentModelIndex();
    }
    QStyledItemDelegate::destroyEditor(editor, index);
}

bool VEditableTableDelegate::eventFilter(QObject* object, QEvent* event) {
    // The field applies the shared key rules itself.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) return false;
    // Leaving a cell editor commits it.
    if (event->type() == QEvent::FocusOut && object == editor_) {
        return QStyledItemDelegate::eventFilter(object, event);
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

void VEditableTableDelegate::validateEditing() {
    if (editor_) Q_EMIT const_cast<VEditableTableDelegate*>(this)->commitData(editor_);
}

void VEditableTableDelegate::endEditing(bool commit) {
    VEditableTextField* field = editor_;
    if (!field) return;
    if (commit) Q_EMIT commitData(field);
    editor_ = nullptr;
    edited_ = QPersistentModelIndex();
    Q_EMIT closeEditor(field, commit ? QAbstractItemDelegate::SubmitModelCache : QAbstractItemDelegate::RevertModelCache);
}

void VEditableTableDelegate::editCell(const QModelIndex& index) {
    endEditing(false);
    table_->setCurrentIndex(index);
    table_->edit(index);
}

} // namespace ui
