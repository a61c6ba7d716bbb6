// The server and layer cells' drawing: time texts, the progress strip, the
// opacity column, the times line and the tool-tip lines, drawn into
// pictures and read back where placement is the point.

#include "views/cells/PexaCellDrawing.h"

#include "foundation/OvLog.h"
#include "foundation/colors/FPColors.h"
#include "ui/draw/Drawing.h"
#include "ui/kit/UiTestKit.h"
#include "ui/theme/DkThemePexa.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Expected colours are read from the same theme instance the drawing is given, so a changed
// palette does not break these tests; a changed choice of colour does.
const DkThemePexa& Theme() { return *DkThemePexa::instance(); }

// Builds a record that counts as visible: opacity 1 and flag 0x100 together, since without either
// the layer reads as idle. Times are in 1/256 second, so a length of 25600 is 100 seconds and a
// playhead of 2560 is 10 seconds. The strip tests use only the ratios to the length.
PexaLayerProgress Playing(uint32_t length, uint32_t in, uint32_t out, uint32_t head) {
    PexaLayerProgress r;
    r.opacity = 1;
    r.flags = 0x100;
    r.length = length;
    r.inPoint = in;
    r.outPoint = out;
    r.playHead = head;
    r.validProgTimes = true;
    r.fileFPS_float = 25;
    return r;
}

// A 100-wide thumbnail at (0, 0, 100, 50) in a picture tall enough for the
// strip and the times line under it.
QImage Draw(const std::function<void(QPainter&)>& draw, int width = 120) {
    // The picture must start transparent, because the tests find what was drawn through the bounds
    // of the opaque pixels.
    QImage image = uitest::BlankImage(width, 80);
    QPainter p(&image);
    draw(p);
    // Painting ends before the picture is handed back, so no painter is still active on it when
    // the caller reads its pixels.
    p.end();
    return image;
}

// With 100 points of width, a record 1000 long puts 10 units on each pixel, so an in point of 200
// falls at x 20.
const QRectF kThumb(0, 0, 100, 50);
const QRectF kWide(0, 0, 300, 50);

// The two display switches and the flash start outlive a single drawing and would leak into other
// tests. They are cleared on entry, and again in the destructor so that a failed ASSERT, which
// leaves the test early, still resets them.
struct Switches {
    Switches() {
        setShowRelativeToStart(0);
        setShowMovieFileFrames(0);
        setProgressFlashStartTime(0);
    }
    ~Switches() {
        setShowRelativeToStart(0);
        setShowMovieFileFrames(0);
        setProgressFlashStartTime(0);
    }
};

} // namespace

TEST(PexaCellDrawing, TimeCodeOfFixedPointSeconds) {
    struct Case {
        int time;
        float fps;
        const char* expected;
    };
    // The time is seconds with 8 fraction bits, and 4 is added before it is split. For 0x80 that
    // gives 132/256 of a second, at 30 frames 15.47, cut to 15. For 59 * 256 + 252 the sum is
    // exactly 60 * 256, which is one minute.
    const Case cases[] = {
        {3661 * 256, 25, "01:01:01:00"},
        {0x80, 0, "00:00:00:15"}, // frames at 30 when the rate is 0, after adding 4
        {100 * 3600 * 256, 25, "100:00:00:00"}, // hours are not wrapped
        {59 * 256 + 252, 25, "00:01:00:00"},    // the 4 added carries into the next second
    };
    for (const Case& c : cases) EXPECT_EQ(i24_8toTC(c.time, c.fps).toStdString(), c.expected) << c.time;

    Switches s;
    PexaLayerProgress r = Playing(0, 0, 0, 0);
    EXPECT_EQ(progressTimeString(10 * 256, r).toStdString(), "00:00:10:00");
    setShowMovieFileFrames(1);
    // 10 seconds at 25 frames a second is frame 250, padded to eight digits.
    EXPECT_EQ(progressTimeString(10 * 256, r).toStdString(), "00000250");
    r.fileFPS_float = 0; // an unknown rate keeps time code
    EXPECT_EQ(progressTimeString(10 * 256, r).toStdString(), "00:00:10:00");
}

TEST(PexaCellDrawing, TheProgressStripMarksTheInOutSegmentAndThePlayhead) {
    // On the 100-point thumbnail the segment runs from x 20 to x 60 and the playhead stands at x
    // 80. The pixels sampled below lie on either side of those edges.
    const PexaLayerProgress r = Playing(1000, 200, 600, 800);
    const QImage strip = Draw([&](QPainter& p) { drawProgressIndicator(r, kThumb, {}, p, Theme(), 0, 0); });
    uitest::SaveScreenshot(strip, "cell_progress_strip");
    const QColor bg = ui::ToQColor(Theme().bgCol()), seg = ui::ToQColor(Theme().progCol()),
                 head = ui::ToQColor(Theme().playheadCol());
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(strip, 10, 51), bg));   // before the in point
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(strip, 40, 51), seg));  // inside the segment
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(strip, 40, 50), bg));   // the segment is inset by 1
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(strip, 70, 51), bg));   // after the out point
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(strip, 81, 50), head)); // the playhead at 80
    EXPECT_EQ(uitest::PixelAt(strip, 50, 49).alpha(), 0);                  // nothing over the thumbnail
    EXPECT_EQ(uitest::OpaqueBounds(strip), QRect(0, 50, 100, 4));

    // At the end the mark stays inside the thumbnail's width.
    const QImage end = Draw([&](QPainter& p) {
        // A playhead at 1000 of 1000 would map to x 100, one past the last column, so the mark has
        // to be held back to stay visible.
        drawProgressIndicator(Playing(1000, 0, 1000, 1000), kThumb, {}, p, Theme(), 0, 0);
    });
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(end, 98, 51), head));
    EXPECT_EQ(uitest::OpaqueBounds(end).right(), 99);
}

TEST(PexaCellDrawing, TheProgressStripStaysInsideItselfForOddRecords) {
    struct Case {
        const char* what;
        PexaLayerProgress rec;
        bool red;
    };
    PexaLayerProgress error = Playing(1000, 0, 500, 10);
    error.flags |= 0x40;
    // Red comes from a playhead beyond the length or from flag 0x40, not from odd in and out
    // points. In the last case those points would map to x 500 and x 900, yet the strip must still
    // cover just its own 100 by 4 pixels. Zero length must draw the plain strip too.
    const Case cases[] = {
        {"playhead past the length", Playing(1000, 0, 500, 1001), true},
        {"had error", error, true},
        {"out point before the in point", Playing(1000, 600, 200, 300), false},
        {"zero length", Playing(0, 0, 0, 0), false},
        {"points past the length", Playing(100, 500, 900, 50), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage img = Draw([&](QPainter& p) { drawProgressIndicator(c.rec, kThumb, {}, p, Theme(), 0, 0); });
        EXPECT_EQ(uitest::OpaqueBounds(img), QRect(0, 50, 100, 4));
        EXPECT_EQ(uitest::ColorsNear(uitest::PixelAt(img, 50, 51), ui::ToQColor(kFPColorRed)), c.red);
    }
    // No segment when the out point is before the in point.
    const QImage back = Draw([&](QPainter& p) {
        drawProgressIndicator(Playing(1000, 600, 200, 900), kThumb, {}, p, Theme(), 0, 0);
    });
    // The playhead at 900 stands near x 90, so stopping at 84 keeps its mark out of the scan.
    for (int x = 0; x < 85; ++x)
        ASSERT_TRUE(uitest::ColorsNear(uitest::PixelAt(back, x, 51), ui::ToQColor(Theme().bgCol()))) << x;
}

TEST(PexaCellDrawing, ScrubbingDrawsFromThePreScrubInPointInTheHoverColours) {
    const QImage img = Draw([&](QPainter& p) {
        // The last two arguments switch scrubbing on and give the earlier in point, 100, which
        // maps to x 10. Pixel 20 is therefore inside the segment, although the record's own in
        // point of 500 would start it at x 50.
        drawProgressIndicator(Playing(1000, 500, 900, 950), kThumb, {}, p, Theme(), 1, 100);
    });
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(img, 5, 51), QColor::fromRgbF(0.4f, 0.4f, 0.4f)));
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(img, 20, 51), QColor::fromRgbF(0.1f, 0.8f, 0.3f)));
}

TEST(PexaCellDrawing, TheOpacityColumnStandsOnTheAreasBottom) {
    const QRectF area(50, 0, 20, 40);
    // The column is 2 wide at the area's right edge and 36 high. At opacity 0.5 its lower half is
    // lit, so y 10 is dark while y 20 and y 35 are lit.
    const QImage img = Draw([&](QPainter& p) { drawOpacityIndicator(0.5f, 0x100, {}, area, p, Theme()); });
    EXPECT_EQ(uitest::OpaqueBounds(img), QRect(68, 0, 2, 36));
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(img, 68, 10), ui::ToQColor(Theme().drkCol())));
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(img, 68, 20), ui::ToQColor(Theme().textCol())));
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(img, 69, 35), ui::ToQColor(Theme().textCol())));

    const QImage off = Draw([&](QPainter& p) { drawOpacityIndicator(0, 0x100, {}, area, p, Theme()); });
    EXPECT_EQ(uitest::OpaqueBounds(off), QRect(50, 0, 20, 40)); // the whole area dark
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(off, 60, 20), ui::ToQColor(Theme().drkCol())));
}

TEST(PexaCellDrawing, TheTimesLineShowsWhatTheRecordAllows) {
    Switches s;
    struct Case {
        const char* what;
        PexaLayerProgress rec;
        bool anything; // drawn below the thumbnail
        bool right;    // the remaining time at the right end
    };
    PexaLayerProgress hidden = Playing(1000, 0, 1000, 10);
    hidden.flags |= 0x80;
    // The remaining time needs a usable in and out pair: with the out point first, the line is
    // still drawn but its right end stays empty. A playhead past the length, or flag 0x80, leaves
    // out the whole line.
    const Case cases[] = {
        {"playing", Playing(25600, 0, 25600, 2560), true, true},
        {"playhead past the length", Playing(1000, 0, 1000, 1001), false, false},
        {"out point before the in point", Playing(25600, 12800, 2560, 20000), true, false},
        {"progress suppressed", hidden, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Wide enough that the three texts do not overlap.
        const QImage img = Draw([&](QPainter& p) { drawProgressTimes(c.rec, kWide, p, Theme()); }, 320);
        const QRect ink = uitest::OpaqueBounds(img);
        EXPECT_EQ(!ink.isEmpty(), c.anything);
        if (!ink.isEmpty()) {
            EXPECT_GE(ink.top(), 50);
            EXPECT_LE(ink.bottom(), 67); // 17 points under the thumbnail
            // The line is 300 wide, so ink beyond x 200 can come only from the text at the right
            // end.
            EXPECT_EQ(ink.right() > 200, c.right);
        }
    }
    const QImage shown =
        Draw([&](QPainter& p) { drawProgressTimes(Playing(25600, 0, 25600, 2560), kWide, p, Theme()); }, 320);
    uitest::SaveScreenshot(shown, "cell_progress_times");
}

TEST(PexaCellDrawing, MovieModeFlashesItsWarningForTwoSecondsEveryTenSeconds) {
    Switches s;
    PexaLayerProgress r = Playing(25600, 0, 25600, 2560);
    r.flags |= 0x01;
    // Read before drawing, so a cycle started by that drawing cannot be earlier. The start is 0
    // here, which means no cycle is running.
    const uint64_t now = getMicroS();
    Draw([&](QPainter& p) { drawProgressTimes(r, kThumb, p, Theme()); });
    const uint64_t started = progressFlashStartTime();
    EXPECT_GE(started, now); // the first drawing starts the cycle

    setProgressFlashStartTime(getMicroS() - 5'000'000); // within 2–10 s: the times, start kept
    // The stored value is read back because the clock moves on between calls; the drawing must
    // leave exactly this value.
    const uint64_t mid = progressFlashStartTime();
    Draw([&](QPainter& p) { drawProgressTimes(r, kThumb, p, Theme()); });
    EXPECT_EQ(progressFlashStartTime(), mid);

    setProgressFlashStartTime(getMicroS() - 11'000'000); // past 10 s: a new cycle
    Draw([&](QPainter& p) { drawProgressTimes(r, kThumb, p, Theme()); });
    // The start set above lies 11 seconds back, well before now, so only a restart by the drawing
    // can pass.
    EXPECT_GE(progressFlashStartTime(), now + 1);

    r.flags &= ~0x01; // out of movie mode the cycle is cleared
    Draw([&](QPainter& p) { drawProgressTimes(r, kThumb, p, Theme()); });
    EXPECT_EQ(progressFlashStartTime(), 0u);
}

TEST(PexaCellDrawing, DrawStringRightAnswersTheWidthAndANullTextErases) {
    // Starts at -1 so that the 0 expected below must come from the call.
    double width = -1;
    const QImage img = Draw([&](QPainter& p) {
        width = drawStringRight(std::nullopt, QRectF(10, 10, 30, 20), p, Theme(), 12, true, std::nullopt);
    });
    EXPECT_EQ(width, 0);
    EXPECT_EQ(uitest::OpaqueBounds(img), QRect(10, 10, 30, 20));
    const QImage text = Draw([&](QPainter& p) {
        width = drawStringRight(QStringLiteral("-00:01"), QRectF(0, 30, 100, 17), p, Theme(), 12, true, std::nullopt);
    });
    EXPECT_GT(width, 20);
    EXPECT_LE(uitest::OpaqueBounds(text).right(), 100);
    // Right-aligned text begins about its own width left of x 100; the extra 1 allows for the
    // width being cut to a whole number.
    EXPECT_GE(uitest::OpaqueBounds(text).left(), 100 - int(width) - 1);
}

TEST(PexaCellDrawing, LayerInfoLines) {
    struct Case {
        const char* what;
        int flags;
        float opacity;
        const char* name;
        const char* expected;
    };
    // 0x145 is 0x100 with 0x40 for the error, 0x04 for audio and 0x01 for movie mode. Without
    // 0x100, or at opacity 0, the text is just Idle whatever else is set. An empty name drops the
    // media lines, and 0x102 gives the Flags heading with nothing under it, as 0x02 has no line of
    // its own.
    const Case cases[] = {
        {"all flags", 0x145, 1, "clip.mov",
         "L\n-Media: 003.007\n  clip.mov\n-Flags:\n \u2022 Movie Mode\n \u2022 Playing Audio\n \u2022 Had Error"},
        {"visible only", 0x100, 1, "clip.mov", "L\n-Media: 003.007\n  clip.mov"},
        {"not visible", 0x045, 1, "clip.mov", "L\n-Idle"},
        {"opacity 0", 0x100, 0, "clip.mov", "L\n-Idle"},
        {"no name", 0x102, 1, "", "L\n-Flags:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PexaLayerProgress r;
        r.flags = c.flags;
        r.opacity = c.opacity;
        // The high byte is 3 and the low byte 7, shown as 003.007.
        r.media = 0x0307;
        std::strncpy(r.texname, c.name, sizeof r.texname - 1);
        EXPECT_EQ(appendLayerInfo(r, "L").toStdString(), c.expected);
    }
    PexaLayerProgress unterminated;
    unterminated.opacity = 1;
    unterminated.flags = 0x100;
    // No terminating zero is left in the name, so the reader must stop at the end of the array,
    // after 64 characters.
    std::memset(unterminated.texname, 'a', sizeof unterminated.texname);
    EXPECT_EQ(appendLayerInfo(unterminated, "").size(), int(std::strlen("\n-Media: 000.000\n  ") + 64));
}

TEST(PexaCellDrawing, ServerInfoSaysWhyAServerIsNotShown) {
    const platform::PlRef<PexaObject> made = platform::PlMake<PexaObject>();
    PexaObject& server = *made;
    EXPECT_EQ(appendServerInfo(server, "S").toStdString(), "S\n\u2022 Not Found on Network");
    // The address is tested before the running state, so each step here removes one reason and
    // uncovers the next.
    server.setAddress(0x7F000001);
    EXPECT_EQ(appendServerInfo(server, "S").toStdString(), "S\n\u2022 Not Running");
    server.setIsRunning(true);
    const std::string running = appendServerInfo(server, "S").toStdString();
    EXPECT_NE(running.find("\n- Size: 0 x 0\n- Layers: 0\n- Universe 0"), std::string::npos) << running;
    // 40 * 1.77 is 70.8, cut to 70 before doubling, which gives 200; rounding to 71 would give
    // 202.
    EXPECT_EQ(widthForThumbHeight(40, 1.77f), 70 * 2 + 60);
}
