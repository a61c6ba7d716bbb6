// The drawing back ends: colours and transforms as the subset reads them,
// fitting, forced colours and replays, and pictures compared with an
// independent renderer where the subset's deliberate differences do not
// apply (fills only: the subset doubles stroke widths on purpose).

#include "ui/kit/UiTestKit.h"
#include "ui/svg/VSVGDraw.h"

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

std::string WriteFile(const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string Doc(int w, int h, const std::string& body) {
    return "<svg xmlns='http://www.w3.org/2000/svg' width='" + std::to_string(w) + "' height='" + std::to_string(h) +
           "'>" + body + "</svg>";
}

TEST(SVGDrawTest, ColourTextsAndTransforms) {
    EXPECT_EQ(ui::SVGColorFromText(ui::SVGColorNameLookup("orange"), 1), QColor(255, 165, 0));
    EXPECT_EQ(ui::SVGColorFromText(" #0000FF ", 1), QColor(0, 0, 255));
    EXPECT_EQ(ui::SVGColorFromText("#FFzz00", 1), QColor(255, 0, 0)); // reading stops at a non-digit
    EXPECT_EQ(ui::SVGColorFromText("#FFF", 1).alpha(), 0);           // short: drawn as nothing
    EXPECT_EQ(ui::SVGColorFromText("none", 1).alpha(), 0);
    EXPECT_NEAR(ui::SVGColorFromText("#FF0000", 0.5).alphaF(), 0.5, 0.01);
    const auto m = ui::SVGTransformFromText("matrix(2, 0 0 2 5 6)");
    ASSERT_TRUE(m.has_value());
    // ", " makes an empty item read as 0, so the numbers shift: 2 0 0 0 2 5.
    EXPECT_EQ(m->map(QPointF(1, 1)), QPointF(4, 5));
    EXPECT_FALSE(ui::SVGTransformFromText("translate(5 5)").has_value());
    EXPECT_FALSE(ui::SVGTransformFromText("matrix(1 0 0 1)").has_value());
}

QImage Painted(ui::VSVGCGImageBuilder& builder, const std::string& path, QSize size, std::optional<QColor> fill) {
    QImage image = uitest::BlankImage(size.width(), size.height());
    QPainter p(&image);
    builder.createImageInContext(p, path, QSizeF(size), fill, std::nullopt);
    return image;
}

TEST(SVGDrawTest, ThePainterBuilderFitsIntoTheSmallerSideAndCentres) {
    const std::string path = WriteFile("fit.svg", Doc(24, 24, "<rect width='24' height='24' fill='red' stroke='none'/>"));
    ui::VSVGCGImageBuilder builder;
    const QImage image = Painted(builder, path, QSize(40, 20), std::nullopt);
    uitest::SaveScreenshot(image, "svg_fit_40x20");
    EXPECT_FLOAT_EQ(builder.scale(), 20.0f / 24);
    EXPECT_EQ(uitest::OpaqueBounds(image, 128), QRect(10, 0, 20, 20));
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(image, 20, 10), Qt::red));
}

TEST(SVGDrawTest, ForcedColoursAndReplays) {
    const std::string first = WriteFile("tint.svg", Doc(10, 10, "<rect width='10' height='10' fill='red' stroke='none'/>"));
    const std::string second = WriteFile("tint2.svg", Doc(10, 10, "<circle cx='5' cy='5' r='5'/>"));
    ui::VSVGCGImageBuilder builder;
    QImage image = Painted(builder, first, QSize(10, 10), std::nullopt);
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(image, 5, 5), Qt::red));
    const std::size_t steps = builder.recordedSteps();
    EXPECT_GT(steps, 0u);
    image = Painted(builder, first, QSize(10, 10), QColor(Qt::green));
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(image, 5, 5), Qt::green));
    EXPECT_EQ(builder.recordedSteps(), steps); // replayed, not recorded again
    image = Painted(builder, second, QSize(10, 10), std::nullopt);
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(image, 5, 5), Qt::black)); // no fill: black
    EXPECT_EQ(uitest::PixelAt(image, 0, 0).alpha(), 0);
}

TEST(SVGDrawTest, OnlyShapeTransformsMoveGeometry) {
    const std::string doc = Doc(40, 40,
                                "<path d='M0 0 H5 V5 H0 Z' transform='matrix(2 0 0 2 0 0)' fill='blue'/>"
                                "<rect x='10' y='10' width='5' height='5' transform='matrix(2 0 0 2 0 0)' fill='red'/>"
                                "<rect x='0' y='30' width='5' height='5' fill='lime'/>"
                                "<rect x='30' y='0' width='5' height='5' fill='red' transform='rotate(45)'/>");
    const QImage image = ui::VSVGImageBuilder::newImageWithData(doc, QSize(40, 40), std::nullopt, std::nullopt);
    uitest::SaveScreenshot(image, "svg_transforms");
    ASSERT_EQ(image.size(), QSize(40, 40));
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(image, 2, 2), Qt::blue));
    EXPECT_EQ(uitest::PixelAt(image, 7, 7).alpha(), 0);                        // the path was not scaled
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(image, 25, 25), Qt::red));  // the rect was
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(image, 2, 32), QColor(0, 255, 0)));
    EXPECT_EQ(uitest::PixelAt(image, 32, 2).alpha(), 0); // a short or other transform: nothing
}

TEST(SVGDrawTest, StrokesOpacityAndTheImageBuildersForcedAlpha) {
    const std::string doc = Doc(20, 20, "<circle cx='10' cy='10' r='6' stroke='#0000FF' stroke-width='1'/>");
    const QImage image = ui::VSVGImageBuilder::newImageWithData(doc, QSize(20, 20), std::nullopt, std::nullopt);
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(image, 10, 10), Qt::black, 8));
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(image, 10, 3), Qt::blue, 60)); // outside half of a 2-wide stroke

    const std::string half = Doc(10, 10, "<rect width='10' height='10' fill='red' fill-opacity='0.5'/>");
    QImage faded = ui::VSVGImageBuilder::newImageWithData(half, QSize(10, 10), std::nullopt, std::nullopt);
    EXPECT_NEAR(uitest::PixelAt(faded, 5, 5).alphaF(), 0.5, 0.02);
    const std::string plain = Doc(10, 10, "<rect width='10' height='10' fill='red'/>");
    QColor tint(0, 255, 0);
    tint.setAlphaF(0.25f);
    faded = ui::VSVGImageBuilder::newImageWithData(plain, QSize(10, 10), tint, std::nullopt);
    EXPECT_NEAR(uitest::PixelAt(faded, 5, 5).alphaF(), 0.25, 0.02);
    EXPECT_TRUE(ui::VSVGImageBuilder::newImageWithData("<svg/>", QSize(10, 10), std::nullopt, std::nullopt).isNull());
    EXPECT_TRUE(ui::VSVGImageBuilder::newImageWithData(plain, QSize(0, 0), std::nullopt, std::nullopt).isNull());
}

TEST(SVGDrawTest, ProfilePicturesAreDrawnWhiteAtTheDocumentsOwnSize) {
    const std::string doc = "<svg xmlns='http://www.w3.org/2000/svg' width='12mm' height='8'>"
                            "<rect x='2' y='2' width='4' height='4' fill='red'/></svg>";
    const auto picture = ui::SVGProfilePicture(doc.data(), doc.size());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width, 12);
    EXPECT_EQ(picture->height, 8);
    EXPECT_EQ(picture->pixel(3, 3), 0xFFFFFFFFu);
    EXPECT_EQ(picture->pixel(10, 6) >> 24, 0u);
    const std::string huge = "<svg width='100000' height='100000'><rect width='1' height='1'/></svg>";
    EXPECT_EQ(ui::SVGProfilePicture(huge.data(), huge.size()), nullptr);
}

// rsvg-convert is installed by scripts/setup.sh; under CI its absence fails.
std::string RsvgConvert() {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
    return tool.toStdString();
}

TEST(SVGDrawTest, FilledShapesMatchAnIndependentRenderer) {
    const std::string tool = RsvgConvert();
    if (tool.empty()) {
        const char* ci = std::getenv("CI");
        if (ci && std::string(ci) == "true") FAIL() << "rsvg-convert is missing (scripts/setup.sh installs it)";
        GTEST_SKIP() << "rsvg-convert not installed";
    }
    const std::pair<const char*, std::string> docs[] = {
        {"shapes", Doc(64, 64,
                       "<rect x='4' y='4' width='24' height='20' fill='red'/>"
                       "<circle cx='44' cy='16' r='12' fill='blue'/>"
                       "<ellipse cx='20' cy='46' rx='16' ry='10' fill='#00A000'/>"
                       "<polygon points='40,34 60,60 36,58' fill='purple'/>")},
        {"curves", Doc(64, 64,
                       "<path d='M8 56 C8 8 56 8 56 56 Z' fill='orange'/>"
                       "<path d='M10 10 Q 32 40 54 10 L 54 4 L 10 4 Z' fill='#3060C0'/>")},
        {"evenodd", Doc(64, 64,
                        "<path fill-rule='evenodd' fill='black' d='M4 4 H60 V60 H4 Z M20 20 H44 V44 H20 Z'/>")},
    };
    for (const auto& [name, doc] : docs) {
        SCOPED_TRACE(name);
        const std::string svg = WriteFile(std::string("compare_") + name + ".svg", doc);
        const std::string png = ::testing::TempDir() + "compare_" + name + "_rsvg.png";
        QProcess rsvg;
        rsvg.start(QString::fromStdString(tool),
                   {QStringLiteral("-w"), QStringLiteral("64"), QStringLiteral("-h"), QStringLiteral("64"),
                    QStringLiteral("-o"), QString::fromStdString(png), QString::fromStdString(svg)});
        ASSERT_TRUE(rsvg.waitForFinished(30000));
        ASSERT_EQ(rsvg.exitCode(), 0) << rsvg.readAllStandardError().toStdString();
        const QImage theirs = QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_ARGB32);
        const QImage ours = ui::VSVGImageBuilder::newImageWithData(doc, QSize(64, 64), std::nullopt, std::nullopt)
                                .convertToFormat(QImage::Format_ARGB32);
        uitest::SaveScreenshot(ours, std::string("svg_compare_") + name + "_ours");
        uitest::SaveScreenshot(theirs, std::string("svg_compare_") + name + "_rsvg");
        ASSERT_EQ(theirs.size(), ours.size());
        int differing = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                if (!uitest::ColorsNear(uitest::PixelAt(ours, x, y), uitest::PixelAt(theirs, x, y), 48)) ++differing;
            }
        }
        // Edges may be anti-aliased apart; the shapes must agree.
        EXPECT_LT(differing, 64 * 64 / 50) << differing << " pixels differ";
    }
}

} // namespace
