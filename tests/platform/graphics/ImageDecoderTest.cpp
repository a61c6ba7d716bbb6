#include "platform/graphics/ImageDecoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

using platform::DecodeImage;
using platform::GetSVGInfo;
using platform::RenderSVG;

namespace {

std::string ReadData(const std::string& name) {
    const char* root = std::getenv("PX_TEST_DATA");
    std::ifstream in(std::string(root ? root : "tests/data") + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

uint32_t Crc32(const unsigned char* p, std::size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// A PNG signature and header chunk declaring the given size, and an empty
// data chunk: no pixels.
std::string PNGHeader(uint32_t w, uint32_t h) {
    std::string s("\x89PNG\r\n\x1a\n", 8);
    unsigned char chunk[] = {0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 0, 0,
                             0, 0, 0, 8,  6,   0,   0,   0,   0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        chunk[8 + i] = static_cast<unsigned char>(w >> (24 - 8 * i));
        chunk[12 + i] = static_cast<unsigned char>(h >> (24 - 8 * i));
    }
    uint32_t crc = Crc32(chunk + 4, 17);
    for (int i = 0; i < 4; ++i) chunk[21 + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
    s.append(reinterpret_cast<const char*>(chunk), sizeof chunk);
    unsigned char idat[] = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0, 0, 0, 0};
    crc = Crc32(idat + 4, 4);
    for (int i = 0; i < 4; ++i) idat[8 + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
    s.append(reinterpret_cast<const char*>(idat), sizeof idat);
    return s;
}

int Channel(uint32_t p, int shift) {
    return static_cast<int>((p >> shift) & 0xFF);
}

const char kSquare[] = "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10' viewBox='0 0 20 10'>"
                       "<rect x='0' y='0' width='10' height='10' fill='black'/></svg>";

} // namespace

TEST(ImageDecoder, DecodesAJPEGByItsContent) {
    std::string jpeg = ReadData("graphics/two_colours.jpg");
    ASSERT_FALSE(jpeg.empty());
    auto image = DecodeImage(jpeg.data(), jpeg.size());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 8);
    EXPECT_EQ(image->height, 6);
    uint32_t left = image->pixel(1, 3), right = image->pixel(6, 3);
    EXPECT_EQ(left >> 24, 0xFFu);
    EXPECT_GT(Channel(left, 0), 180);   // blue half
    EXPECT_GT(Channel(right, 16), 170); // red half
    EXPECT_LT(Channel(right, 0), 80);
}

TEST(ImageDecoder, RefusesDamagedOversizedAndVectorData) {
    std::string jpeg = ReadData("graphics/two_colours.jpg");
    struct Case {
        std::string data;
        const char* why;
    } cases[] = {
        {"", "no data"},
        {"not a picture at all", "not a readable picture"},
        {jpeg.substr(0, 40), "not a readable picture"},
        {PNGHeader(100000, 100000), "picture too large"},
        {PNGHeader(9000, 10), "picture too large"},
        {kSquare, "not a raster picture"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(DecodeImage(c.data.data(), c.data.size(), &why)) << c.why;
        EXPECT_EQ(why, c.why);
    }
}

TEST(ImageDecoder, ReadsTheSizeOfADrawing) {
    auto info = GetSVGInfo(kSquare, sizeof kSquare - 1);
    ASSERT_TRUE(info);
    EXPECT_DOUBLE_EQ(info->width, 20);
    EXPECT_DOUBLE_EQ(info->height, 10);
    EXPECT_FALSE(GetSVGInfo("<html/>", 7));
    EXPECT_FALSE(GetSVGInfo("<svg", 4));
}

TEST(ImageDecoder, DrawsADrawingAsASilhouetteOfTheFillColour) {
    platform::RGBAColor white{1, 1, 1, 1};
    auto image = RenderSVG(kSquare, sizeof kSquare - 1, 40, 20, &white, nullptr);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 40);
    EXPECT_EQ(image->pixel(5, 10), 0xFFFFFFFFu);
    EXPECT_EQ(image->pixel(30, 10), 0u);
    auto own = RenderSVG(kSquare, sizeof kSquare - 1, 40, 20, nullptr, nullptr);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->pixel(5, 10), 0xFF000000u);
}

TEST(ImageDecoder, RefusesDrawingsThatReachOutside) {
    const std::string cases[] = {
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='4' "
        "height='4'><image xlink:href='file:///etc/hostname' width='4' height='4'/></svg>",
        "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'><image href='/tmp/x.png'/></svg>",
        "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'><use href='other.svg#a'/></svg>",
        "<!DOCTYPE svg [<!ENTITY e SYSTEM 'file:///etc/hostname'>]><svg width='4' height='4'>&e;</svg>",
    };
    for (const auto& svg : cases) {
        EXPECT_FALSE(RenderSVG(svg.data(), svg.size(), 4, 4, nullptr, nullptr)) << svg;
        EXPECT_FALSE(GetSVGInfo(svg.data(), svg.size())) << svg;
    }
    const std::string inside =
        "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'><defs><rect id='r' "
        "width='4' height='4'/></defs><use href='#r'/></svg>";
    EXPECT_TRUE(RenderSVG(inside.data(), inside.size(), 4, 4, nullptr, nullptr));
    EXPECT_FALSE(RenderSVG(kSquare, sizeof kSquare - 1, 0, 4, nullptr, nullptr));
    EXPECT_FALSE(RenderSVG(kSquare, sizeof kSquare - 1, 9000, 9000, nullptr, nullptr));
}

TEST(ImageDecoder, TextNeedsTheGraphicalApplication) {
    // These tests run without an application object; the fonts would abort.
    const std::string svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'><text x='1' y='8'>Hi</text></svg>";
    EXPECT_FALSE(RenderSVG(svg.data(), svg.size(), 20, 10, nullptr, nullptr));
}
