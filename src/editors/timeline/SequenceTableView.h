#pragma once

// The sequence list's table: one row per sequence with the current-sequence
// radio, the Active and Chase boxes (none for an alias), the name and the
// begin and end timecodes. The current sequence's row is lit brightly, a
// selected other row darker. The model asks the list for everything and
// hands every edit back to it.

#include "editors/timeline/SequenceListController.h"
#include "ui/windows/DTableView.h"

#include <QAbstractTableModel>
#include <QColor>

class SequenceTableModel final : public QAbstractTableModel {
public:
    explicit SequenceTableModel(SequenceListController& list, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The list's rows changed.
    void reload();

private:
    // The current and the selected row's fill (invalid for other rows).
    QColor markedRowFill(int row) const;

    SequenceListController& list_;
};

class SequenceTableView final : public DTableView {
public:
    explicit SequenceTableView(SequenceListController& list, QWidget* parent = nullptr);
    ~SequenceTableView() override;

    SequenceTableModel& sequenceModel() { return model_; }
    QColor dimHighlightRowColor() const { return dimHighlight_; }
    // The main controller hides the list in scene mode.
    void hideList() { hide(); }
    void showList(QWidget* view);

protected:
    // The list builds the menu from its state.
    void menuForEvent(QContextMenuEvent* event) override;

private:
    SequenceListController& list_;
    SequenceTableModel model_;
    QColor dimHighlight_;
};
