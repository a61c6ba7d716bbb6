#pragma once
// A flipped grid of cells in a scroll area: media cells (a framed
// thumbnail, an embossed file-number badge, the shortened title) for one
// page of a media library, or a row of tab titles. One selected cell, an
// action on a click, paging by mostly-horizontal wheel movement, and cells
// dragged out through the delegate. Main thread only.

#include "platform/foundation/Foundation.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMimeData;
class MatrixView;

class MatrixElement {
public:
    QString title;
    QRectF frame;
    QImage image;
    QString imagePath;
    platform::PlDictionary dict;
    // 0 none, 1 insertion before, 2 insertion after (the last), 3 drop on it.
    int dragTargetType = 0;
};

class MatrixViewDelegate {
public:
    virtual ~MatrixViewDelegate() = default;
    // Puts the cells at the indexes on the drag's data; false cancels.
    virtual bool matrixViewWriteItemsWithIndexes(MatrixView* view, const std::vector<int>& indexes,
                                                 QMimeData* pasteboard) = 0;
};

class MatrixView : public QWidget {
public:
    explicit MatrixView(QWidget* parent = nullptr);
    ~MatrixView() override;

    // ---- Set-up ----
    void setMatrixStyle(int style) { matrixStyle_ = style; }
    int matrixStyle() const { return matrixStyle_; }
    void setMinCellSize(QSizeF size) { minCellSize_ = size; }
    QSizeF minCellSize() const { return minCellSize_; }
    QSizeF actualCellSize() const { return actualCellSize_; }
    void setCellImageSize(QSizeF size) { cellImageSize_ = size; }
    void setGridColumns(int columns) { columns_ = columns; }
    int columns() const { return columns_; }
    void setGridRows(int rows) { rows_ = rows; }
    int rows() const { return rows_; }
    void setColour(const QColor& colour);
    QColor colour() const { return bgColour_; }
    void setTag(long long tag) { tag_ = tag; }
    long long tag() const { return tag_; }
    void setDelegate(MatrixViewDelegate* delegate) { delegate_ = delegate; }
    MatrixViewDelegate* delegate() const { return delegate_; }
    void setIsCopyable(bool flag);
    bool isCopyable() const { return isCopyable_; }
    void setDropOperation(unsigned long long op) { dropOperation_ = op; }
    unsigned long long dropOperation() const { return dropOperation_; }

    // The target's answers: the action on a click, the paging and browsing
    // messages. An empty function is a target that does not respond.
    std::function<void(MatrixView*)> action;
    std::function<void()> selectPreviousPane;
    std::function<void()> selectNextPane;
    std::function<void(MatrixView*)> smartLiveUpdateOrBrowsing;

    // ---- Cells ----
    void insertCell(const QString& title, const platform::PlDictionary& data);
    void removeAllCells();
    void fitCellsToGrid();
    void sizeToCells();
    int count() const { return static_cast<int>(celldata_.size()); }
    MatrixElement* cellAtIndex(int index) const;
    MatrixElement* cellForPoint(QPointF point, int* index = nullptr) const;
    MatrixElement* selectedCell() const { return selectedCell_; }
    int indexOfSelectedCell() const { return indexOfSelectedCell_; }
    int indexOfCell(const MatrixElement* cell) const;
    void updateSelectedCell();
    bool selectNewCell(MatrixElement* cell);
    bool selectMatrixItemAtIndex(int index);
    void selectItemWithTitle(const QString& title);

    // ---- Wheel and drags ----
    // Horizontal and vertical wheel movement; false: not taken (ordinary
    // scrolling goes on).
    bool scrollWheel(double dx, double dy);
    double xScroll() const { return x_scroll_; }
    void startDrag(MatrixElement* cell);
    // What runs a drag once its data is made (tests look at the data).
    static void setDragRunnerForTesting(std::function<void(QMimeData*)> runner);
    // Drag-target bookkeeping for an owner that takes drops.
    static constexpr int kNotFound = -1;
    int indexFromDragTarget(MatrixElement* cell, QPointF location) const;
    void setDragTarget(int index);
    void setIndexIsDragTarget(int index, bool isTarget);
    int dragTargetIndex() const;

    // ---- Drawing ----
    // The title a media cell shows: a leading three-digit file text and its
    // dot dropped from names longer than 10 characters.
    static QString mediaTitle(const MatrixElement& cell);
    // Badges made so far (one per file number for the run).
    static int badgeImagesMade();
    static const QImage& badgeForFileNumber(int number);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    class QScrollArea* scrollView() const;
    QRectF visibleRect() const;
    void drawRectTabStyle(class QPainter& p, const QRect& dirty);
    void drawRectPexaMedia(class QPainter& p, const QRect& dirty);
    void redrawCell(const MatrixElement* cell);

    int matrixStyle_ = 0;
    QSizeF minCellSize_;
    QSizeF actualCellSize_;
    QSizeF cellImageSize_;
    int columns_ = 0;
    int rows_ = 2;
    QColor bgColour_;
    std::vector<std::unique_ptr<MatrixElement>> celldata_;
    MatrixElement* selectedCell_ = nullptr;
    int indexOfSelectedCell_ = -1;
    bool trackingMouse_ = false;
    bool draggedMouse_ = false;
    bool isCopyable_ = false;
    unsigned long long dropOperation_ = 0;
    QPointF startPt_, endPt_;
    MatrixViewDelegate* delegate_ = nullptr;
    long long tag_ = 0;
    double x_scroll_ = 0;
};
