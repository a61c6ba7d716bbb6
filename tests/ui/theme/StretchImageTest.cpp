#include "ui/theme/StretchImage.h"

#include "ui/kit/UiTestKit.h"
#include "ui/geometry/YUpGeometry.h"

#include <gtest/gtest.h>

namespace {

// A skin whose parts show by colour: left cap red, the columns the middle is
// stretched from green, right cap yellow, the rest blue.
platform::PlRef<StretchImage> ColouredSkin(int left, int right, int total, int height) {
    auto skin = StretchImage::initWithLeftWidth(left, right, total, height);
    QPainter* p = skin->lockFocusAndClear();
    p->fillRect(QRectF(0, 0, total, height), Qt::blue);
    p->fillRect(QRectF(0, 0, left, height), Qt::red);
    p->fillRect(QRectF(left + 1, 0, 2, height), Qt::green); // columns left + 1 and left + 2
    p->fillRect(QRectF(total - right, 0, right, height), Qt::yellow);
    skin->unlockFocusAndDraw(false);
    return skin;
}

QColor At(const QImage& image, int x, int y) {
    return uitest::PixelAt(image, x, y);
}

TEST(GLTextureCtx, SizesRiseToWholePixelsAndDrawingsStartClear) {
    EXPECT_EQ(GLTextureCtx::initWithWidth(20.3, 10)->width(), 21);
    EXPECT_EQ(GLTextureCtx::initWithWidth(20, 10)->width(), 20);
    EXPECT_EQ(GLTextureCtx::initWithWidth(20, 9.01)->height(), 10);

    auto ctx = GLTextureCtx::initWithWidth(10, 10);
    ctx->unlockFocusAndDraw(true); // never opened: nothing
    EXPECT_TRUE(ctx->cgImageRef().isNull());

    QPainter* p = ctx->lockFocusAndClear();
    ASSERT_NE(p, nullptr);
    p->fillRect(QRectF(0, 0, 10, 2), Qt::red); // y up: the bottom rows
    ctx->flipContext();
    p->fillRect(QRectF(0, 0, 10, 1), Qt::green); // flipped: the top row
    ctx->unlockFocusAndDraw(false);
    const QImage first = ctx->cgImageRef();
    EXPECT_EQ(At(first, 5, 9), QColor(Qt::red));
    EXPECT_EQ(At(first, 5, 8), QColor(Qt::red));
    EXPECT_EQ(At(first, 5, 0), QColor(Qt::green));
    EXPECT_EQ(At(first, 5, 5).alpha(), 0);
    EXPECT_EQ(ctx->nsImage(), first);

    // Opening again clears; the kept picture stays as it was.
    ctx->lockFocusAndClear();
    ctx->unlockFocusAndDraw(false);
    EXPECT_EQ(At(ctx->cgImageRef(), 5, 9).alpha(), 0);
    EXPECT_EQ(At(first, 5, 9), QColor(Qt::red));
    EXPECT_EQ(GLTextureCtx::initWithWidth(0, 10)->lockFocusAndClear(), nullptr);
    EXPECT_FALSE(StretchImage::initWithWidth(10, 10));
}

TEST(StretchImage, ImageObjectPathNeverDrawsNarrowerThanBothCaps) {
    auto skin = ColouredSkin(8, 30, 100, 10);
    EXPECT_EQ(skin->minWidth(), 38);
    QImage out = uitest::BlankImage(120, 10);
    {
        QPainter p(&out);
        p.setTransform(ui::YUpTransform(10));
        skin->drawNSImage(p, 5, 20, 0); // width 38: left cap 5..13, right cap 13..43
    }
    EXPECT_EQ(At(out, 4, 5).alpha(), 0);
    EXPECT_EQ(At(out, 5, 5), QColor(Qt::red));
    EXPECT_EQ(At(out, 12, 5), QColor(Qt::red));
    EXPECT_EQ(At(out, 13, 5), QColor(Qt::yellow));
    EXPECT_EQ(At(out, 42, 5), QColor(Qt::yellow));
    EXPECT_EQ(At(out, 43, 5).alpha(), 0);

    QImage wide = uitest::BlankImage(120, 10);
    {
        QPainter p(&wide);
        p.setTransform(ui::YUpTransform(10));
        skin->drawNSImage(p, 0, 100, 1); // the middle is column 9 stretched over 8..70
    }
    EXPECT_EQ(At(wide, 8, 5), QColor(Qt::green));
    EXPECT_EQ(At(wide, 69, 5), QColor(Qt::green));
    EXPECT_EQ(At(wide, 70, 5), QColor(Qt::yellow));
    uitest::SaveScreenshot(wide, "stretch_image_object_path");
}

TEST(StretchImage, TexturePathQuadsAndTheExtraStrip) {
    auto skin = ColouredSkin(8, 8, 40, 10);
    {
        // Columns 10..21 magenta: the extra strip's source.
        QPainter* p = skin->lockFocusAndClear();
        p->fillRect(QRectF(0, 0, 40, 10), Qt::blue);
        p->fillRect(QRectF(0, 0, 8, 10), Qt::red);
        p->fillRect(QRectF(10, 0, 12, 10), Qt::magenta);
        p->fillRect(QRectF(32, 0, 8, 10), Qt::yellow);
        skin->unlockFocusAndDraw(true);
    }
    auto draw = [&](uint32_t flags) {
        QImage out = uitest::BlankImage(80, 20);
        QPainter p(&out);
        p.scale(1, 20); // the skin's height is one unit of y
        skin->drawGLTexture(p, 0, 60, flags);
        return out;
    };
    const QImage plain = draw(1); // extraX -1: no strip whatever the flags
    EXPECT_EQ(At(plain, 30, 10), QColor(Qt::magenta)); // the middle samples column 10 (left + 2)
    EXPECT_EQ(At(plain, 51, 10), QColor(Qt::magenta));
    EXPECT_EQ(At(plain, 52, 10), QColor(Qt::yellow));
    skin->setExtraX(10, 12);
    // With the extra strip, fill the middle's source column green so the
    // strip (magenta, 40..52) shows against it.
    {
        QPainter* p = skin->lockFocusAndClear();
        p->fillRect(QRectF(0, 0, 40, 10), Qt::green);
        p->fillRect(QRectF(0, 0, 8, 10), Qt::red);
        p->fillRect(QRectF(11, 0, 11, 10), Qt::magenta);
        p->fillRect(QRectF(32, 0, 8, 10), Qt::yellow);
        skin->unlockFocusAndDraw(true);
    }
    const QImage withStrip = draw(1), withoutFlags = draw(0);
    EXPECT_EQ(At(withStrip, 39, 10), QColor(Qt::green));
    EXPECT_EQ(At(withStrip, 41, 10), QColor(Qt::magenta)); // strip ends where the right cap starts
    EXPECT_EQ(At(withStrip, 51, 10), QColor(Qt::magenta));
    EXPECT_EQ(At(withStrip, 52, 10), QColor(Qt::yellow));
    EXPECT_EQ(At(withoutFlags, 45, 10), QColor(Qt::green));
    uitest::SaveScreenshot(withStrip, "stretch_texture_path_extra_strip");
}

TEST(StretchImage, AnySizeThroughFiveCachedNinePartCopies) {
    auto skin = ColouredSkin(8, 30, 100, 20);
    EXPECT_EQ(skin->ninePartCorner(), QPointF(25, 8)); // 100/4 = 25 < 38; 20/4 = 5 raised to 8
    QImage out = uitest::BlankImage(300, 300);
    QPainter p(&out);
    p.setTransform(ui::YUpTransform(300));
    skin->drawCGImageInFrame(p, QRectF(0, 0, 100, 20)); // its own size
    EXPECT_TRUE(skin->hasDefaultLayer());
    EXPECT_TRUE(skin->cachedLayerSizes().empty());
    const QSizeF sizes[6] = {{120, 20}, {140, 20}, {160, 30}, {180, 40}, {200, 20}, {220, 20}};
    for (int round = 0; round < 2; ++round)
        for (const QSizeF& s : sizes) skin->drawCGImageInFrame(p, QRectF(QPointF(0, 30), s));
    ASSERT_EQ(skin->cachedLayerSizes().size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(skin->cachedLayerSizes()[i], sizes[i]);
    EXPECT_EQ(skin->uncachedDraws(), 2); // the sixth size, both times
    p.end();
    // The last drawing (220 wide, uncached) spans its frame: the right cap's
    // corner at its right end, the stretched centre in between.
    EXPECT_EQ(At(out, 219, 260), QColor(Qt::yellow));
    EXPECT_EQ(At(out, 1, 260), QColor(Qt::red));
    EXPECT_EQ(At(out, 221, 260).alpha(), 0);
    uitest::SaveScreenshot(out, "stretch_nine_part_sizes");
}

TEST(StretchImage, PartsDrawnByOptionFlags) {
    auto skin = ColouredSkin(8, 8, 40, 10);
    auto draw = [&](qreal width, int flags) {
        QImage out = uitest::BlankImage(60, 10);
        QPainter p(&out);
        p.setTransform(ui::YUpTransform(10));
        skin->drawCGImageInFrame(p, QRectF(2, 0, width, 10), flags);
        p.end();
        return out;
    };
    const QImage right = draw(12, 4); // 12 is not above 16: the right cap alone, at the left edge
    EXPECT_EQ(At(right, 2, 5), QColor(Qt::yellow));
    EXPECT_EQ(At(right, 9, 5), QColor(Qt::yellow));
    EXPECT_EQ(At(right, 10, 5).alpha(), 0);
    const QImage left = draw(40, 2); // left cap and a middle 32 wide to the right edge
    EXPECT_EQ(At(left, 2, 5), QColor(Qt::red));
    EXPECT_EQ(At(left, 10, 5), QColor(Qt::green));
    EXPECT_EQ(At(left, 41, 5), QColor(Qt::green));
    EXPECT_EQ(At(left, 42, 5).alpha(), 0);
    const QImage middle = draw(40, 1);
    EXPECT_EQ(At(middle, 2, 5).alpha(), 0);
    EXPECT_EQ(At(middle, 10, 5), QColor(Qt::green));
}

} // namespace
