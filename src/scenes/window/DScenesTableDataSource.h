#pragma once

// The scene table's data source: what each column shows and takes, how
// tall each row is, which clicks edit, and the search highlight of names.
// Columns are told apart by their identifiers 0 to 5 (preview, name,
// duration, timecode, trigger, auto-follow). Main thread only.

#include "scenes/DScenesViewController.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QImage>

#include <functional>
#include <set>
#include <string>

class DScenesTableDataSource : public QAbstractTableModel {
public:
    enum Column { kPreview = 0, kName = 1, kDuration = 2, kTimecode = 3, kTrigger = 4, kAutoFollow = 5 };
    static constexpr int kColumnCount = 6;
    // The roles of the cells beyond the text: the preview picture (QImage),
    // whether the preview cell has a value at all, and the search hit
    // (start and length of the highlighted part of the name).
    enum Role { kPreviewImageRole = Qt::UserRole + 1, kHasPreviewRole, kSearchHitRole };

    explicit DScenesTableDataSource(DScenesViewController& editor, QObject* parent = nullptr);

    // The data source's own calls.
    int numberOfRowsInTableView() const;
    // The row height from the table's row height h and the preview column's
    // width; registers link and separator rows through the callbacks.
    int heightOfRow(int row, int h, int previewWidth, int specialHeightOfLastRow) const;
    struct CellValue {
        QString text;
        QColor color; // invalid: the cell's own colour
        bool hasPreview = false;
        QImage preview;
        int hitStart = -1;
        int hitLength = 0;
    };
    CellValue objectValue(int column, int row) const;
    void setObjectValue(int column, int row, const QString& text);
    bool shouldEditTableColumn(int column, int row) const;
    // A scene's name made tidy as it starts being edited.
    void beginEditingSceneNameAtRow(int row);
    // The timecode column widens for sun-anchored scenes and stays so.
    bool timecodeColumnWide() const { return timecodeColumnWide_; }
    bool midiEnabled = true;

    // The search highlighter the name column passes its text through
    // (start and length of the hit; -1 for none).
    std::function<std::pair<int, int>(const QString& text, int column, int row)> searchText;
    // Set by the table: whether the duration column is wide enough to show.
    int durationColumnWidth = 100;

    // QAbstractTableModel
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }

    void reload();

private:
    DScenesViewController& editor_;
    mutable bool timecodeColumnWide_ = false;
};
