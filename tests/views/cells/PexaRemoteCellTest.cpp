// The server and layer cells against a server model fed status records as
// the status protocol would: parts per kind of server, what makes a cell
// rebuild or redraw, tool tips, and the mitred bevels.

#include "views/cells/PexaRemoteCell.h"

#include "servers/status/PexaObject.h"
#include "servers/status/PxOStatWire.h"
#include "ui/draw/Drawing.h"
#include "ui/kit/UiTestKit.h"
#include "ui/theme/DkThemePexa.h"

#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A running server with `layers` layers; layer i at the level with its
// playhead at `posn`.
void Feed(PexaObject& server, int layers, int profile, uint8_t level = 255, uint32_t posn = 0) {
    pxostat::GeneralStatus s;
    s.bytes[28] = 4; // version 4
    s.bytes[25] = static_cast<uint8_t>(layers);
    s.bytes[4] = static_cast<uint8_t>(profile);
    s.bytes[2] = 1;
    for (int i = 0; i < layers && i < pxostat::kFlexLayerStats; ++i) {
        const size_t at = 40 + static_cast<size_t>(i) * 24;
        s.bytes[at] = level;
        s.bytes[at + 8 + 3] = 100; // length
        s.bytes[at + 12] = static_cast<uint8_t>(posn >> 24);
        s.bytes[at + 13] = static_cast<uint8_t>(posn >> 16);
        s.bytes[at + 14] = static_cast<uint8_t>(posn >> 8);
        s.bytes[at + 15] = static_cast<uint8_t>(posn);
    }
    server.setGeneralStatus(s);
    server.setGeneralStatusArrived(1);
    server.setIsRunning(true);
    server.setAddress(0x7F000001);
}

// A shown view the cell lives in, and a picture to draw it into.
struct Host {
    QWidget view;
    Host() {
        view.resize(400, 200);
        view.show();
    }
    template <class Cell>
    void Draw(Cell& cell, const QRectF& frame) {
        QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        cell.drawWithFrame(p, frame, &view);
        last = image;
    }
    QImage last;
};

template <class Cell>
void Place(Cell& cell, Host& host, PexaObject* server, int width, int number) {
    cell.setView(&host.view);
    cell.setCellWidth(width);
    cell.setImageNumber(number);
    cell.setPexaObject(server);
    cell.setFrame(QRectF(0, 0, width, static_cast<int>((width - 2) / 1.7777778f)));
}

} // namespace

TEST(PexaRemoteCell, ADualServerShowsTwoPicturesSideBySideAndAnIndependentOneOne) {
    Host host;
    const platform::PlRef<PexaObject> serverRef = platform::PlMake<PexaObject>();
    PexaObject& server = *serverRef;
    Feed(server, 2, 16);
    PexaBreakoutCell cell;
    Place(cell, host, &server, 200, 0);
    cell.isDual = true;
    host.Draw(cell, QRectF(0, 0, 200, 55));
    ASSERT_EQ(cell.partCount(), 2);
    EXPECT_EQ(cell.cellRectAtindex(0)->rect, QRectF(0, 0, 98, 55));
    EXPECT_EQ(cell.cellRectAtindex(1)->rect, QRectF(100, 0, 98, 55));

    // The server turns out to drive its outputs independently: the cell
    // rebuilds with one full-width picture and an empty second part.
    Feed(server, 2, 7);
    ASSERT_TRUE(server.isDualIndependent());
    cell.update();
    EXPECT_TRUE(cell.cachedSize().isEmpty());
    host.Draw(cell, QRectF(0, 0, 200, 55));
    EXPECT_EQ(cell.cellRectAtindex(0)->rect.width(), 198);
    EXPECT_EQ(cell.cellRectAtindex(1)->rect.width(), 0);
}

TEST(PexaRemoteCell, AServerCellsToolTipAddsTheServerLinesOnlyBesideThePictures) {
    Host host;
    const platform::PlRef<PexaObject> serverRef = platform::PlMake<PexaObject>();
    PexaObject& server = *serverRef;
    Feed(server, 2, 16);
    PexaBreakoutCell cell;
    Place(cell, host, &server, 200, 0);
    cell.isDual = true;
    cell.state = 1;
    cell.setFrame(QRectF(0, 0, 200, 55));
    host.Draw(cell, QRectF(0, 0, 200, 55));
    EXPECT_EQ(cell.toolTipForPoint({10, 10}), cell.labelText);
    const QString gap = cell.toolTipForPoint({99, 10});
    EXPECT_TRUE(gap.startsWith(cell.labelText));
    EXPECT_TRUE(gap.contains("\n- Layers: 2")) << gap.toStdString();
    EXPECT_EQ(cell.clickedPart({300, 10}), -1);
    EXPECT_EQ(cell.clickedPart({150, 40}), 1);
}

TEST(PexaRemoteCell, ALayerCellRedrawsOnlyWhenItsRecordChanges) {
    Host host;
    const platform::PlRef<PexaObject> serverRef = platform::PlMake<PexaObject>();
    PexaObject& server = *serverRef;
    Feed(server, 2, 16, 255, 10);
    PexaLayerBreakoutCell cell;
    Place(cell, host, &server, 200, 1);
    EXPECT_TRUE(cell.labelText.endsWith(" - Layer 1"));
    EXPECT_TRUE(cell.update()); // running and two layers: laid out again
    host.Draw(cell, cell.frame());
    EXPECT_FALSE(cell.update());
    EXPECT_TRUE(cell.active);
    EXPECT_TRUE(cell.isDirty()); // it just became active
    host.Draw(cell, cell.frame());
    EXPECT_FALSE(cell.isDirty());

    cell.update(); // the same record again
    EXPECT_FALSE(cell.isDirty());
    Feed(server, 2, 16, 255, 11); // only the playhead moves
    cell.update();
    EXPECT_TRUE(cell.isDirty());
    EXPECT_EQ(cell.layerRec()->playHead, 11u);
}

TEST(PexaRemoteCell, ALayerCellOutsideTheServersLayersNeverPolls) {
    for (int number : {0, 3}) {
        SCOPED_TRACE(number);
        Host host;
        const platform::PlRef<PexaObject> serverRef = platform::PlMake<PexaObject>();
        PexaObject& server = *serverRef;
        Feed(server, 2, 16, 255, 10);
        PexaLayerBreakoutCell cell;
        Place(cell, host, &server, 200, number);
        cell.update();
        host.Draw(cell, cell.frame());
        cell.update();
        EXPECT_EQ(cell.layerRec()->playHead, 0u);
        EXPECT_FALSE(cell.active);
    }
}

TEST(PexaRemoteCell, ALayerAtZeroOpacityIsInactiveAndDrawnDark) {
    Host host;
    const platform::PlRef<PexaObject> serverRef = platform::PlMake<PexaObject>();
    PexaObject& server = *serverRef;
    Feed(server, 1, 16, 0, 10);
    PexaLayerBreakoutCell cell;
    Place(cell, host, &server, 200, 1);
    cell.update();
    host.Draw(cell, cell.frame());
    cell.update();
    host.Draw(cell, cell.frame());
    EXPECT_FALSE(cell.active);
    uitest::SaveScreenshot(host.last, "layer_breakout_cell_idle");
    // The opacity column's whole area is dark (the strip's height with it);
    // neither the strip nor the times line is drawn.
    const QRectF t = cell.frame();
    const QColor dark = ui::ToQColor(DkThemePexa::instance()->drkCol());
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(host.last, 50, int(t.bottom()) + 2), dark));
    for (int y = int(t.bottom()) + 5; y < int(t.bottom()) + 20; ++y)
        ASSERT_EQ(uitest::PixelAt(host.last, 50, y).alpha(), 0) << y;
}

TEST(PexaRemoteCell, MitredBandsCoverEveryEdgeAndNothingAtWidthZero) {
    QImage image = uitest::BlankImage(40, 40);
    {
        QPainter p(&image);
        MitreRect(p, QRectF(0, 0, 40, 40), 15, 4, Qt::red);
    }
    for (QPoint at : {QPoint(20, 1), QPoint(1, 20), QPoint(38, 20), QPoint(20, 38)})
        EXPECT_EQ(uitest::PixelAt(image, at.x(), at.y()), QColor(Qt::red)) << at.x() << "," << at.y();
    EXPECT_EQ(uitest::PixelAt(image, 20, 20).alpha(), 0);
    QImage none = uitest::BlankImage(40, 40);
    {
        QPainter p(&none);
        MitreRect(p, QRectF(0, 0, 40, 40), 15, 0, Qt::red);
    }
    EXPECT_TRUE(uitest::OpaqueBounds(none).isEmpty());
    EXPECT_EQ(NSRectAtPoint(QRectF(1, 2, 3, 4), {10, 20}), QRectF(11, 22, 3, 4));
}
