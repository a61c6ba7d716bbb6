#include "ui/windows/ToolBarItem.h"

#include "ui/kit/UiTestKit.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

struct SizeCase {
    int sizeMode;
    float minWidth;
    QSize size;
    QSizeF image;
    QPointF origin;
};

TEST(ToolBarItem, KeepsTheToolbarsStandardSize) {
    const std::vector<SizeCase> cases = {
        {ToolBarItem::kSmallSizeMode, 0, {24, 24}, {24, 24}, {0, 0}},
        {ToolBarItem::kSmallSizeMode, 40, {40, 24}, {24, 24}, {8, 0}},
        {0, 0, {32, 32}, {32, 32}, {0, 0}},
        {0, 40, {40, 32}, {32, 32}, {4, 0}},
    };
    for (const SizeCase& c : cases) {
        ToolBarItem item(QRect(100, 100, 50, 50));
        item.setMinWidth(c.minWidth);
        item.setTheBar(c.sizeMode);
        item.checkToolBarSize();
        EXPECT_EQ(item.size(), c.size) << c.sizeMode << " " << c.minWidth;
        EXPECT_EQ(item.imgSize(), c.image);
        EXPECT_EQ(item.imgOrigin(), c.origin);
    }
    ToolBarItem loose(QRect(0, 0, 50, 50));
    loose.checkToolBarSize(); // no toolbar: the frame stays
    EXPECT_EQ(loose.size(), QSize(50, 50));
}

TEST(ToolBarItem, TheActionFiresOnMouseDownAndAnInactiveItemIgnoresPresses) {
    ToolBarItem item;
    int fired = 0;
    item.setAction([&fired](ToolBarItem*) { ++fired; });
    item.show();
    QTest::mousePress(&item, Qt::LeftButton);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(item.state(), 1);
    QTest::mouseRelease(&item, Qt::LeftButton, {}, QPoint(200, 200)); // outside: not cancelled
    EXPECT_EQ(item.state(), 0);
    EXPECT_EQ(fired, 1);
    item.setActive(false);
    QTest::mousePress(&item, Qt::LeftButton);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(item.state(), 0);
}

TEST(ToolBarItem, ArchivingKeepsTypeMinWidthAndImages) {
    ToolBarItem item;
    item.setType(3);
    item.setMinWidth(40);
    item.setImage(uitest::BlankImage(8, 8, Qt::red));
    item.setPressedImage(uitest::BlankImage(8, 8, Qt::blue));
    QVariantMap coder;
    item.encode(coder);
    ToolBarItem back;
    back.setActive(false);
    ToolBarItem::decode(back, coder);
    EXPECT_EQ(back.type(), 3);
    EXPECT_EQ(back.minWidth(), 40);
    EXPECT_EQ(back.image().pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(back.pressedImage().pixelColor(1, 1), QColor(Qt::blue));
    EXPECT_TRUE(back.active());
    EXPECT_EQ(back.state(), 0);
}

TEST(GoButton, PulsePhasesWrapAndTheGlowSwingsUpToFourteenPercent) {
    GoButtonView go;
    EXPECT_EQ(go.type(), 1);
    go.setAnimationRate(1.0f);
    for (int i = 1; i <= 6; ++i) {
        go.update();
        EXPECT_FLOAT_EQ(go.angle(), float(i));
    }
    go.update();
    EXPECT_FLOAT_EQ(go.angle(), static_cast<float>(7.0 - 6.28318));
    go.setAnimationRate(0);
    go.update();
    EXPECT_EQ(go.angle(), 0);
    go.setAnimationRate(1.0f);
    go.update();
    EXPECT_NEAR(go.pulseFraction(), 0.1289, 1e-4);
}

} // namespace
