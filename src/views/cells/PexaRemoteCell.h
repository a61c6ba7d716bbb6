#pragma once
// The server and layer cells: a cached picture cell that shows what a server
// puts out. PexaRemoteCell holds the server model, the label and the sizes;
// PexaBreakoutCell shows a server's or an output master's output picture
// (two side by side for a server that drives two outputs), and
// PexaLayerBreakoutCell a layer's picture with its progress strip, opacity
// column and times line. The owner gives a cell its frame, width, thumbnail
// height and aspect and the output or layer number, hands it the server and
// calls update before each drawing: the cells poll the server and redraw
// only what changed. Main thread only.

#include "servers/status/PexaObject.h"
#include "ui/cells/PexaImageCell.h"
#include "views/cells/PexaCellDrawing.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

class DkThemePexa;

class PexaRemoteCell : public ui::PexaImageCell {
public:
    PexaRemoteCell();
    ~PexaRemoteCell() override;

    // The integer part of height × aspect, twice, plus 60.
    static int widthForThumbHeight(int height, float aspect) { return ::widthForThumbHeight(height, aspect); }

    // Takes the server, names the cell after it and rebuilds at the next drawing.
    virtual void setPexaObject(PexaObject* server);
    PexaObject* pexaObject() const { return pexaObject_.get(); }
    // The position in the part list of the first part under the point of
    // the view; -1 for none.
    int clickedPart(const QPointF& pointInView, bool viewIsFlipped = true) const override;
    QRectF cellRectForPart(int) const override { return QRectF(); }
    // The part (the whole cell for a part of no width) as a picture at the alpha.
    QImage imageForDragging(float alpha, const QRectF& part) const;
    QSizeF size() const override { return QSizeF(); }
    // Whether the cell must be laid out again.
    virtual bool update() { return false; }
    virtual QString toolTipForPoint(const QPointF&) const { return QString(); }
    QString appendLayerInfo(const PexaLayerProgress& rec, const QString& text) const {
        return ::appendLayerInfo(rec, text);
    }
    QString appendServerInfo(const QString& text) const;

    void setCellWidth(int width) { cellWidth = width; }
    void setThumbHeight(int height) { thumbHeight = height; }
    void setThumbAspect(float aspect) { thumbAspect = aspect; }
    void setImageNumber(int number) { imageNumber = number; }
    void setUniverse(int u) { universe = u; }

    const DkThemePexa* attributes = nullptr;
    QString labelText;
    int largeTextSize = 0, generalTextSize = 0, smallestTextSize = 0;
    bool includeAddress = false;
    bool monitor = false;
    bool selected = false;
    bool isDual = false;
    bool isDualIndependent = false;
    int universe = 0;
    int thumbHeight = 0;
    int thumbWidth = 0;
    float thumbAspect = 0;
    int cellWidth = 0;
    int imageNumber = 0;
    int numLayers = 0;
    int state = 0;

protected:
    const DkThemePexa& theme();
    // A part's rectangle (cell coordinates from the bottom) as the hooks'
    // painter sees it.
    QRectF partInPainter(const QRectF& rect) const;
    // The breakout cells' sizing: a thumbnail as wide as the cell less 2,
    // at the aspect; answers the frame's size.
    QSizeF sizeToCellWidth();
    // The structure: the background, and the first part dark.
    void drawBackgroundAndFirstPart(QPainter& painter);
    // Whether the cell's view shows the cell at all.
    bool visibleInView() const;
    void drawPicture(QPainter& painter, const thumbref& thumb, const QRectF& rectInPainter) const;

    platform::PlRef<PexaObject> pexaObject_;
};

class PexaBreakoutCell final : public PexaRemoteCell {
public:
    PexaBreakoutCell();
    QSizeF size() const override;
    bool update() override;
    QString toolTipForPoint(const QPointF& point) const override;
    void drawWithFrame(QPainter& painter, const QRectF& frame, QWidget* view);
    const thumbref& thumbnail(int index) const { return DMX_MasterThumbnails[index & 1]; }

    thumbref DMX_MasterThumbnails[2];

protected:
    void buildRectList() override;
    void drawStructure(QPainter& painter) override;
    void drawDirtyParts(QPainter& painter) override;
};

class PexaLayerBreakoutCell final : public PexaRemoteCell {
public:
    PexaLayerBreakoutCell();
    QSizeF size() const override;
    bool update() override;
    QString toolTipForPoint(const QPointF& point) const override;
    void setPexaObject(PexaObject* server) override;
    void drawWithFrame(QPainter& painter, const QRectF& frame, QWidget* view);
    const PexaLayerProgress* layerRec() const { return &layerRec_; }
    thumbref thumbnail() const { return thumbNail; }
    void setMouseHover(bool hover, uint32_t preScrubInPoint) {
        mouseHover = hover;
        this->preScrubInPoint = preScrubInPoint;
    }

    thumbref thumbNail;
    bool active = false;
    bool mouseHover = false;
    bool drawnMouseHover = false;
    uint32_t preScrubInPoint = 0;

protected:
    void buildRectList() override;
    void drawStructure(QPainter& painter) override;
    void drawDirtyParts(QPainter& painter) override;

private:
    PexaLayerProgress layerRec_{};
};

// Mitred bevel edges as filled paths (bits: 1 the edge at y + height, 2 at
// x, 4 at x + width, 8 at y), and the bevel kinds built from them.
void MitreRect(QPainter& painter, const QRectF& rect, int edges, float width, const QColor& colour);
void drawBezelForRect(QPainter& painter, const QRectF& rect, const QColor& c1, const QColor& c2, const QColor& c3,
                      float width, int type, bool invert);
QRectF NSRectAtPoint(const QRectF& rect, const QPointF& point);
