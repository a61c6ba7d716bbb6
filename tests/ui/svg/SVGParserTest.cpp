// The SVG reader's subset, seen through a delegate that writes down every call.

#include "ui/svg/VSVGParser.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

class Recorder : public ui::VSVGDrawProtocol {
public:
    std::vector<std::string> calls;
    void svgSetup() override { calls.push_back("setup"); }
    void svgDrawEllipse(const QRectF& e, const ui::SVGAttributes&) override { calls.push_back("ellipse " + rect(e)); }
    void svgDrawRect(const QRectF& r, const ui::SVGAttributes&) override { calls.push_back("rect " + rect(r)); }
    void svgBeginPath(const ui::SVGAttributes&) override { calls.push_back("begin"); }
    void svgMoveTo(QPointF p) override { calls.push_back("M " + pt(p)); }
    void svgLineTo(QPointF p) override { calls.push_back("L " + pt(p)); }
    void svgCubicCurveTo(QPointF e, QPointF c1, QPointF c2) override {
        calls.push_back("C " + pt(c1) + " " + pt(c2) + " " + pt(e));
    }
    void svgQuadraticCurveTo(QPointF e, QPointF c) override { calls.push_back("Q " + pt(c) + " " + pt(e)); }
    void svgClosePath() override { calls.push_back("Z"); }
    void svgEndPath(const ui::SVGAttributes&) override { calls.push_back("end"); }
    void svgCleanup() override { calls.push_back("cleanup"); }

    // The drawing calls only, one text.
    std::string drawn() const {
        std::string out;
        for (const auto& c : calls) {
            if (c == "setup" || c == "cleanup") continue;
            out += (out.empty() ? "" : "; ") + c;
        }
        return out;
    }

private:
    static std::string num(double v) {
        std::ostringstream s;
        s << v;
        return s.str();
    }
    static std::string pt(QPointF p) { return num(p.x()) + "," + num(p.y()); }
    static std::string rect(const QRectF& r) { return pt(r.topLeft()) + " " + num(r.width()) + "x" + num(r.height()); }
};

std::string Draw(const std::string& body, bool* ok = nullptr) {
    Recorder r;
    const bool parsed = ui::VSVGParser::parseWithData("<svg xmlns='http://www.w3.org/2000/svg'>" + body + "</svg>", r);
    if (ok) *ok = parsed;
    EXPECT_EQ(r.calls.front(), "setup");
    EXPECT_EQ(r.calls.back(), "cleanup");
    return r.drawn();
}

std::string Path(const std::string& d) {
    return Draw("<path d='" + d + "'/>");
}

TEST(SVGParserTest, PathDataBecomesItems) {
    struct Case {
        const char* d;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {"M10-5l3 4z", {"M", "10", "-5", "l", "3", "4", "z"}},
        {"  M 1,2   L3\t4\n", {"M", "1", "2", "L", "3", "4"}},
        {"M1.5.5 2", {"M", "1.5.5", "2"}},
        {"M1e-5 2", {"M", "1", "e", "-5", "2"}},
        {"M1,2,", {"M", "1", "2", ""}},
        {"M1, 2", {"M", "1", "2"}},
        {"", {""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ui::VSVGParser::pathDataToArray(c.d), c.items) << c.d;
    }
}

TEST(SVGParserTest, PathCommandsReachTheDelegate) {
    struct Case {
        const char* d;
        const char* drawn;
    };
    const Case cases[] = {
        {"M 0 0 L 10 0 L 10 10 Z M 20 20 L 30 20 L 30 30 Z",
         "begin; M 0,0; L 10,0; L 10,10; Z; M 20,20; L 30,20; L 30,30; Z; end"},
        {"M10,10 l5,5 5,5", "begin; M 10,10; L 15,15; L 20,20; end"},
        {"M0 0 S 10 10 20 0", "begin; M 0,0; C 0,0 10,10 20,0; end"},
        {"M0 0 C 0 10 10 10 10 0 S 20 -10 20 0", "begin; M 0,0; C 0,10 10,10 10,0; C 10,-10 20,-10 20,0; end"},
        {"M0 0 Q 5 5 10 0 H 20 S 30 5 40 0", "begin; M 0,0; Q 5,5 10,0; L 20,0; C 20,0 30,5 40,0; end"},
        {"M1 1 h 4 v 3 H 0 V 0", "begin; M 1,1; L 5,1; L 5,4; L 0,4; L 0,0; end"},
        {"M1 1 m 2 2 3 3", "begin; M 1,1; M 3,3; M 6,6; end"},
        {"M1 1 c 1 1 2 2 3 3 s 1 1 2 2", "begin; M 1,1; C 2,2 3,3 4,4; C 5,5 5,5 6,6; end"},
        {"M1 1 q 1 1 2 0 Z L 5 5", "begin; M 1,1; Q 2,2 3,1; Z; L 5,5; end"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Path(c.d), c.drawn) << c.d;
    }
}

TEST(SVGParserTest, WhatTheSubsetLeavesOpenDrawsNothing) {
    struct Case {
        const char* d;
        const char* drawn;
    };
    const Case cases[] = {
        {"M 1", ""},                                        // fewer than three items
        {"", ""},
        {"M 0 0 L 5", "begin; M 0,0; end"},                 // the line runs past the end
        {"M 0 0 C 1 1 2 2", "begin; M 0,0; end"},
        {"M 0 0 L 5 Z", "begin; M 0,0; Z; end"},            // numbers run into a letter
        {"M 0 0 A 1 1 0 0 1 5 5 L 1 1", "begin; M 0,0; L 1,1; end"}, // arcs are not drawn
        {"M 0 0 7 8 L 1 1", "begin; M 0,0; L 1,1; end"},    // numbers before any command
        {"M 0 0 Z 4 4 L 1 1", "begin; M 0,0; Z; L 1,1; end"},
        {"M 0 0 L 1 1,", "begin; M 0,0; L 1,1; end"},       // a trailing comma
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Path(c.d), c.drawn) << c.d;
    }
    EXPECT_EQ(Draw("<path/>"), "");
}

TEST(SVGParserTest, ShapesAndOutlines) {
    struct Case {
        const char* body;
        const char* drawn;
    };
    const Case cases[] = {
        {"<circle cx='5' cy='6' r='2'/>", "ellipse 5,6 4x4"},
        {"<ellipse cx='5' cy='6' rx='2' ry='3'/>", "ellipse 5,6 4x6"},
        {"<rect x='1' y='2' width='3' height='4' rx='1'/>", "rect 1,2 3x4"},
        {"<rect/>", "rect 0,0 0x0"},
        {"<line x1='1' y1='2' x2='3' y2='4'/>", "begin; M 1,2; L 3,4; end"},
        {"<polyline points='1,2 3,4'/>", "begin; M 1,2; L 3,4; end"},
        {"<polyline points='1, 2 3, 4'/>", "begin; M 1,2; L 3,4; end"},
        {"<polygon points=' 1 2 3 4 5 6 '/>", "begin; M 1,2; L 3,4; L 5,6; Z; end"},
        {"<polygon/>", "begin; M 0,0; Z; end"},
        {"<polyline points='1,2 3,4 5'/>", "begin; M 1,2; L 3,4; end"}, // the odd coordinate is dropped
        {"<g display='none'><rect/><g display='none'><circle r='1'/></g></g><rect x='9'/>", "rect 9,0 0x0"},
        {"<g><rect x='1'/></g><svg:rect x='2'/><text>t</text>", "rect 1,0 0x0"},
        {"<rect x='abc' y=' 2.5px' width='1e1' height='-.5'/>", "rect 0,2.5 10x-0.5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Draw(c.body), c.drawn) << c.body;
    }
}

TEST(SVGParserTest, AnXmlErrorKeepsWhatWasDrawnAndStillCleansUp) {
    bool ok = true;
    EXPECT_EQ(Draw("<rect x='1'/><rect", &ok), "rect 1,0 0x0");
    EXPECT_FALSE(ok);
    Recorder r;
    const std::string external = "<!DOCTYPE svg [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><svg><rect x='&x;'/></svg>";
    ui::VSVGParser::parseWithData(external, r);
    for (const auto& c : r.calls) EXPECT_EQ(c.find("passwd"), std::string::npos);
    EXPECT_FALSE(ui::VSVGParser::parseWithURL("http://127.0.0.1/x.svg", r));
}

TEST(SVGParserTest, RootSizeAndViewBox) {
    struct Case {
        const char* attributes;
        float width;
        int unit;
        float box[4];
    };
    const Case cases[] = {
        {"width='24px' viewBox='0 0 24 24'", 24, 2, {0, 0, 24, 24}},
        {"width='2.5cm'", 2, 5, {0, 0, 0, 0}},
        {"width='24'", 24, 2, {0, 0, 0, 0}},
        {"", 100, 8, {0, 0, 0, 0}},
        {"width='5vw' viewBox='0  0 24 24'", 5, 0, {0, 0, 0, 24}},
        {"width='50%' viewBox='0,0,24,24'", 50, 8, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        ui::VSVGInfoRecord info;
        ui::VSVGParser::getSVGInfo(info, std::string("<?xml version='1.0'?><svg ") + c.attributes +
                                             " height='7mm'><svg width='1'/></svg>");
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.widthUnit, c.unit);
        EXPECT_EQ(info.height, 7);
        EXPECT_EQ(info.heightUnit, 6);
        EXPECT_EQ(info.viewBoxMinX, c.box[0]);
        EXPECT_EQ(info.viewBoxMinY, c.box[1]);
        EXPECT_EQ(info.viewBoxWidth, c.box[2]);
        EXPECT_EQ(info.viewBoxHeight, c.box[3]);
    }
    ui::VSVGInfoRecord untouched;
    untouched.width = 3;
    ui::VSVGParser::getSVGInfo(untouched, std::string("<html/>"));
    EXPECT_EQ(untouched.width, 3);
}

TEST(SVGParserTest, ProfileResourcesStayInTheirFolder) {
    const std::string folder = ::testing::TempDir() + "svg_profile";
    EXPECT_FALSE(ui::SVGConfinedPath(folder, "pictures/icon.svg").empty());
    EXPECT_TRUE(ui::SVGConfinedPath(folder, "../outside.svg").empty());
    EXPECT_TRUE(ui::SVGConfinedPath(folder, "pictures/../../outside.svg").empty());
    EXPECT_TRUE(ui::SVGConfinedPath(folder, "/etc/passwd").empty());
    EXPECT_TRUE(ui::SVGConfinedPath(folder, "").empty());
}

} // namespace
