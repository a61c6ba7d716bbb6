// The image and process utilities: JPEG and PNG decoding by format and from
// the bundle, scaled redraws with a colour multiply, the shared decoder's
// slot, process lookup by name, and typed values with units.

#include "platform/appkit/PlApplication.h"
#include "platform/foundation/PlBundle.h"
#include "platform/process/ProcessInfo.h"
#include "platform/runloop/Clock.h"
#include "servers/util/PexaImageUtils.h"
#include "servers/util/PexaProcessUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// Pictures are decoded as in the program, with its application object: the
// decoders' plug-ins then stay loaded.
void EnsureApplication() {
    static int argc = 1;
    static char name[] = "servers_tests";
    static char* argv[] = {name, nullptr};
    platform::PlApplication::create(argc, argv);
}

std::string ReadData(const std::string& name) {
    const char* root = std::getenv("PX_TEST_DATA");
    std::ifstream in(std::string(root ? root : "tests/data") + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Chunk(std::string& png, const char* type, const std::string& data) {
    const uint32_t n = static_cast<uint32_t>(data.size());
    for (int s = 24; s >= 0; s -= 8) png += static_cast<char>(n >> s);
    std::string body = std::string(type, 4) + data;
    png += body;
    const uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    for (int s = 24; s >= 0; s -= 8) png += static_cast<char>(crc >> s);
}

// A 2 x 1 RGBA PNG: opaque white, then fully transparent.
std::string WhiteThenClearPNG() {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    for (uint32_t v : {2u, 1u})
        for (int s = 24; s >= 0; s -= 8) header += static_cast<char>(v >> s);
    header += std::string("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA
    Chunk(png, "IHDR", header);
    const unsigned char row[] = {0, 255, 255, 255, 255, 0, 0, 0, 0};
    uLongf size = compressBound(sizeof row);
    std::vector<Bytef> z(size);
    compress(z.data(), &size, row, sizeof row);
    Chunk(png, "IDAT", std::string(reinterpret_cast<char*>(z.data()), size));
    Chunk(png, "IEND", "");
    return png;
}

} // namespace

TEST(PexaImageUtils, EachDecoderTakesOnlyItsOwnFormat) {
    EnsureApplication();
    const std::string jpeg = ReadData("graphics/two_colours.jpg");
    const std::string png = WhiteThenClearPNG();
    ASSERT_FALSE(jpeg.empty());
    PxCGImageRef image = cgImageWithJPEGData(jpeg.data(), jpeg.size(), true);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 8);
    EXPECT_EQ(image->height(), 6);
    EXPECT_TRUE(image->shouldInterpolate);
    image = cgImageWithPNGData(png.data(), png.size(), false);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 2);
    EXPECT_FALSE(image->shouldInterpolate);

    EXPECT_FALSE(cgImageWithJPEGData(png.data(), png.size(), false));
    EXPECT_FALSE(cgImageWithPNGData(jpeg.data(), jpeg.size(), false));
    EXPECT_FALSE(cgImageWithJPEGData(jpeg.data(), jpeg.size() / 3, false)) << "a cut-off JPEG";
    EXPECT_FALSE(cgImageWithJPEGData(nullptr, 0, false));
}

TEST(PexaImageUtils, BundleResourcesDecodeByTheirExactExtension) {
    EnsureApplication();
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / ("px-res-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string png = WhiteThenClearPNG();
    const std::string jpeg = ReadData("graphics/two_colours.jpg");
    for (const char* name : {"dot.png", "LOUD.PNG", "dot.gif"}) std::ofstream(dir / name, std::ios::binary) << png;
    std::ofstream(dir / "photo.jpg", std::ios::binary) << jpeg;
    platform::PlBundle::setResourcePathForTesting(dir.string());
    EXPECT_TRUE(cgImageWithResourceNamed("dot.png", false));
    EXPECT_TRUE(cgImageWithResourceNamed("photo.jpg", false));
    EXPECT_FALSE(cgImageWithResourceNamed("LOUD.PNG", false));
    EXPECT_FALSE(cgImageWithResourceNamed("dot.gif", false));
    EXPECT_FALSE(cgImageWithResourceNamed("missing.png", false));
    platform::PlBundle::setResourcePathForTesting("");
    std::filesystem::remove_all(dir);
}

TEST(PexaImageUtils, ARedrawIsOpaqueAndTakesTheColourMultiplied) {
    const std::string png = WhiteThenClearPNG();
    const PxCGImageRef source = cgImageWithPNGData(png.data(), png.size(), false);
    ASSERT_TRUE(source);
    PxCGImageRef sized = createSizedCGImageFromCGImage(source, 4, 2, nullptr);
    ASSERT_TRUE(sized);
    ASSERT_EQ(sized->width(), 4);
    ASSERT_EQ(sized->height(), 2);
    EXPECT_EQ(sized->bitmap->pixel(0, 1), 0xFFFFFFFFu);
    EXPECT_EQ(sized->bitmap->pixel(3, 0), 0xFF000000u) << "transparency shows black";

    const platform::RGBAColor red{1, 0, 0, 1};
    sized = createSizedCGImageFromCGImage(source, 4, 2, &red);
    ASSERT_TRUE(sized);
    EXPECT_EQ(sized->bitmap->pixel(1, 0), 0xFFFF0000u);
    EXPECT_EQ(sized->bitmap->pixel(2, 0), 0xFF000000u);
    const platform::RGBAColor halfGrey{0.5f, 0.5f, 0.5f, 1};
    sized = createSizedCGImageFromCGImage(source, 2, 1, &halfGrey);
    EXPECT_EQ(sized->bitmap->pixel(0, 0), 0xFF808080u);

    EXPECT_FALSE(createSizedCGImageFromCGImage(source, 0, 10, nullptr));
    EXPECT_FALSE(createSizedCGImageFromCGImage(source, 100000, 100000, nullptr));
}

TEST(PexaImageUtils, TheSharedDecoderReplacesOrEmptiesTheSlot) {
    EnsureApplication();
    const std::string jpeg = ReadData("graphics/two_colours.jpg");
    PexaDecompressJPEG& decoder = PexaDecompressJPEG::instance();
    EXPECT_EQ(&decoder, &PexaDecompressJPEG::instance());
    PxCGImageRef slot;
    decoder.decompressJPEGData(jpeg.data(), jpeg.size(), 0, &slot);
    ASSERT_TRUE(slot);
    EXPECT_FALSE(slot->shouldInterpolate);
    std::weak_ptr<const PxCGImage> before = slot;
    const std::string junk = "not a picture";
    decoder.decompressJPEGData(junk.data(), junk.size(), 0, &slot);
    EXPECT_FALSE(slot);
    EXPECT_TRUE(before.expired()) << "the old picture is let go";
    decoder.decompressJPEGData(jpeg.data(), jpeg.size(), 0, nullptr);
}

namespace {

// Children that carry the name until the test lets them go.
class NamedChildren {
public:
    NamedChildren(const char* name, int count) {
        int ready[2];
        if (pipe(release_) != 0 || pipe(ready) != 0) return;
        for (int i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                close(release_[1]);
                close(ready[0]);
                prctl(PR_SET_NAME, name);
                char c = 1;
                [[maybe_unused]] ssize_t w = write(ready[1], &c, 1);
                [[maybe_unused]] ssize_t r = read(release_[0], &c, 1);
                _exit(0);
            }
            if (pid > 0) pids_.push_back(pid);
        }
        close(ready[1]);
        char c;
        for (size_t i = 0; i < pids_.size(); ++i)
            if (read(ready[0], &c, 1) != 1) break;
        close(ready[0]);
    }
    ~NamedChildren() {
        close(release_[1]);
        for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
        close(release_[0]);
    }
    const std::vector<pid_t>& pids() const { return pids_; }

private:
    int release_[2] = {-1, -1};
    std::vector<pid_t> pids_;
};

} // namespace

TEST(PexaProcessUtils, ProcessesAreFoundByNameAndMoreThanEightCountAsAnError) {
    EXPECT_EQ(GetPIDForProcessName("pxNoSuchThing"), -1);
    EXPECT_EQ(CountPIDsForProcessName("pxNoSuchThing"), -1);
    pid_t pids[16];
    std::size_t count = 7;
    int error = 5;
    EXPECT_EQ(GetAllPIDsForProcessName(nullptr, pids, 16, &count, &error), kPIDsMissingArgument);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(GetAllPIDsForProcessName("x", pids, 0, &count, nullptr), kPIDsMissingArgument);

    {
        // The system keeps the first 15 characters of a command name.
        NamedChildren three("pxLookThreeWithALongName", 3);
        ASSERT_EQ(three.pids().size(), 3u);
        EXPECT_EQ(CountPIDsForProcessName("pxLookThreeWithALongName"), 3);
        EXPECT_EQ(CountPIDsForProcessName("pxLookThreeWith"), 3);
        const pid_t first = GetPIDForProcessName("pxLookThreeWithALongName");
        EXPECT_NE(std::find(three.pids().begin(), three.pids().end(), first), three.pids().end());
        EXPECT_EQ(CountPIDsForProcessName("pxLookThreeWit"), -1) << "the whole name must match";
    }
    NamedChildren nine("pxLookNine", 9);
    ASSERT_EQ(nine.pids().size(), 9u);
    EXPECT_EQ(CountPIDsForProcessName("pxLookNine"), -1);
    EXPECT_EQ(GetAllPIDsForProcessName("pxLookNine", pids, 16, &count, &error), kPIDsFound);
    EXPECT_EQ(count, 9u);
    EXPECT_EQ(GetAllPIDsForProcessName("pxLookNine", pids, 8, &count, &error), kPIDsTooMany);
}

namespace {

// A name no other test run at the same time uses (15 characters at most).
std::string OwnName(char test) {
    return "pxW" + std::to_string(getpid()) + test;
}

} // namespace

TEST(PexaProcessUtils, AWatchedProcessIsConfirmedByItsOwnEntryAndLookedForAgainOnlyNowAndThen) {
    platform::ManualClock clock;
    platform::ScopedClock scoped(clock);
    const std::string name = OwnName('a');
    NamedProcessWatch watch(name, std::chrono::seconds(5));
    EXPECT_EQ(watch.pid(), -1);
    auto first = std::make_unique<NamedChildren>(name.c_str(), 1);
    ASSERT_EQ(first->pids().size(), 1u);
    const pid_t firstPid = first->pids()[0];
    // None was known: the table is read again only after the pause.
    clock.Advance(std::chrono::seconds(4));
    EXPECT_EQ(watch.pid(), -1);
    clock.Advance(std::chrono::seconds(1));
    EXPECT_EQ(watch.pid(), firstPid);
    EXPECT_EQ(platform::ProcessCommand(firstPid), name);
    // Ended and started again under another process ID before the next
    // look: the new one is found at once.
    first.reset();
    NamedChildren second(name.c_str(), 1);
    ASSERT_EQ(second.pids().size(), 1u);
    EXPECT_EQ(watch.pid(), second.pids()[0]);
    EXPECT_EQ(platform::ProcessCommand(firstPid), "");
}

TEST(PexaProcessUtils, AWatchedProcessThatEndsIsGoneAtOnce) {
    platform::ManualClock clock;
    platform::ScopedClock scoped(clock);
    const std::string name = OwnName('b');
    NamedProcessWatch watch(name);
    {
        NamedChildren one(name.c_str(), 1);
        ASSERT_EQ(one.pids().size(), 1u);
        EXPECT_EQ(watch.pid(), one.pids()[0]);
    }
    EXPECT_EQ(watch.pid(), -1);
}

TEST(PexaProcessUtils, TypedValuesTakeFeetAndInchesProductsAndQuotients) {
    struct Case {
        const char* text;
        double own;
        double value;
    } cases[] = {
        {"5'6", 5, 5.5},    {"-5'6", -5, -5.5}, {"5'14", 5, 5},   {"3*4", 3, 12}, {"10/4", 10, 2.5},
        {"7", 7, 7},        {"2 * 8", 2, 16},   {"3-4", 3, 3},    {"", 0, 0},     {"abc", 0, 0},
        {"6'", 6, 6},       {"1'3", 1, 1.25},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(doubleValueWithUnits(c.text, c.own), c.value) << c.text;
    // A number past what a float holds is no number: the control's own value
    // stands, rather than an infinity.
    const Case tooLarge[] = {
        {"1e39*2", 7, 7},
        {"2*1e39", 7, 7},
        {"-1e39'1", 7, 7},
        {"4294967297", 9, 9},
        {"4294967297/2", 0, 2147483648.0},
    };
    for (const Case& c : tooLarge) EXPECT_DOUBLE_EQ(doubleValueWithUnits(c.text, c.own), c.value) << c.text;
}
