#include "ProfileHubTestSupport.h"

#include "profiles/ProfileFiles.h"
#include "profiles/VProfileBundler.h"
#include "profiles/VProfileXMLPeek.h"

#include "foundation/VCDesc.h"
#include "foundation/VNSDataCategory.h"

#include "platform/archive/KeyedArchive.h"
#include "platform/foundation/PlData.h"
#include "platform/foundation/PlDate.h"
#include "platform/foundation/PlDictionary.h"
#include "platform/foundation/PlNumber.h"
#include "platform/foundation/PlString.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

using namespace librarytest;
namespace fs = std::filesystem;
using platform::PlData;
using platform::PlDictionary;
using platform::PlString;

namespace {

// Each test works in a folder of its own.
std::string Home() {
    return TestFolder("home");
}

void Write(const std::string& path, const std::string& text) {
    WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::string Text(const std::string& path) {
    std::vector<uint8_t> b = ReadBytes(path);
    return std::string(b.begin(), b.end());
}

mode_t Mode(const std::string& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

time_t MTime(const std::string& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st.st_mtim.tv_sec;
}

void SetMTime(const std::string& path, time_t seconds) {
    timespec t[2] = {{0, UTIME_OMIT}, {seconds, 0}};
    utimensat(AT_FDCWD, path.c_str(), t, 0);
}

uint32_t LE32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

void PutLE32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

void Block(std::vector<uint8_t>& b, uint32_t type, const PlData& bytes) {
    PutLE32(b, type);
    PutLE32(b, static_cast<uint32_t>(bytes.length()));
    b.insert(b.end(), bytes.bytes(), bytes.bytes() + bytes.length());
}

std::vector<uint8_t> Head() {
    std::vector<uint8_t> b = {'P', 'r', 'f', 'B', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    return b;
}

PlData Packed(const platform::PlObject& root) {
    return VNSDataCategory::compress(platform::KeyedArchiver::archivedDataWithRootObject(root));
}

PlData Bytes(const std::string& s) {
    return PlData::dataWithBytes(s.data(), s.size());
}

// A folder of profile sources: a profile with an icon and a model, a quick
// patch, and files a bundle leaves out.
std::string MakeSource() {
    const std::string src = Home() + "/src/Acme";
    Write(src + "/spot.VCtrl", Text(XMLSource("acme_spot.VCtrl")));
    std::string withFiles = Text(XMLSource("acme_beam.VCtrl"));
    withFiles.replace(withFiles.find("<mappings"), 0,
                      "<patch icon=\"icons/beam.svg\"/><info_3d model_3d_head=\"models/head.obj\" "
                      "model_3d_whole=\"/library/whole.obj\"/>\n  ");
    Write(src + "/beam/beam.VCtrl", withFiles);
    Write(src + "/beam/icons/beam.svg", "<svg/>");
    Write(src + "/beam/models/head.obj", "v 0 0 0");
    chmod((src + "/beam/models/head.obj").c_str(), 04750);
    SetMTime(src + "/beam/models/head.obj", 1400000000);
    Write(src + "/Acme-Spot.VQpat", Text(InstalledFolder() + "/Acme-Spot.VQpat"));
    Write(src + "/.DS_Store", "x");
    Write(src + "/beam/.cache/note.txt", "x");
    Write(src + "/beam/pics/photo.tiff", "x");
    Write(src + "/photo.tiff", "x");
    return src;
}

PlDictionary Options(std::initializer_list<std::pair<platform::PlTextRef, platform::PlObject>> entries) {
    return PlDictionary::dictionaryWith(entries);
}

std::vector<std::string> FileKeys(const PlDictionary& files) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : files.entries())
        if (v.isData()) keys.push_back(k.str());
    return keys;
}

} // namespace

TEST(VProfileBundler, ABundleHoldsItsHeadAndThreeBlocksInOrder) {
    const std::string src = MakeSource();
    ASSERT_TRUE(
        VProfileBundler::bundlePath(src, Home() + "/out", Options({{"exclude", PlString("*.tiff")}})));
    const std::string bundle = Home() + "/out/Acme.VProf";
    const std::vector<uint8_t> b = ReadBytes(bundle);
    ASSERT_GT(b.size(), 40u);
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 16), Head());
    std::vector<uint32_t> types;
    size_t at = 16;
    while (at + 4 <= b.size()) {
        const uint32_t type = LE32(b, at);
        if (type == 0) break;
        types.push_back(type);
        at += 8 + LE32(b, at + 4);
    }
    EXPECT_EQ(types, (std::vector<uint32_t>{100, 102, 101}));
    EXPECT_EQ(at + 4, b.size()) << "a 32-bit zero ends the bundle";

    // The summary names the bundle.
    const std::string summary(b.begin() + 24, b.begin() + 24 + LE32(b, 20));
    EXPECT_NE(summary.find("<h1 id=\"profilename\">Acme</h1>"), std::string::npos) << summary;

    const PlDictionary files = VProfileBundler::dictionaryFromBundle(bundle);
    EXPECT_EQ(FileKeys(files),
              (std::vector<std::string>{"Acme-Spot.VQpat", "beam/beam.VCtrl", "beam/icons/beam.svg",
                                        "beam/models/head.obj", "spot.VCtrl"}));
    EXPECT_EQ(files.dictionaryForKey(VProfileBundler::SubdirectoriesKey()).keys(),
              (std::vector<std::string>{"beam", "beam/icons", "beam/models", "beam/pics"}));

    const PlDictionary bom = VProfileBundler::bomFromBundle(bundle);
    EXPECT_EQ(bom.keys(), (std::vector<std::string>{"Acme-Spot", "Acme/Beam/16 bit", "Acme/Spot/Standard"}));
    const PlDictionary beam = bom.dictionaryForKey("Acme/Beam/16 bit");
    EXPECT_EQ(beam.stringForKey("Profile").str(), "Profile");
    EXPECT_EQ(beam.dictionaryForKey(VProfileBundler::ProfilePathDictionaryKey())
                  .stringForKey("icons/beam.svg")
                  .str(),
              "icon");
    EXPECT_EQ(bom.dictionaryForKey("Acme-Spot").stringForKey("QuickPatch").str(), "Profile");
    EXPECT_FALSE(bom.dictionaryForKey("Acme-Spot").containsKey(VProfileBundler::ProfilePathDictionaryKey()));
}

TEST(VProfileBundler, UnpackingRestoresTheFilesTheirDatesAndOnlyPlainModes) {
    const std::string src = MakeSource();
    ASSERT_TRUE(VProfileBundler::bundlePath(src, Home() + "/out", PlDictionary()));
    ASSERT_TRUE(VProfileBundler::unbundlePath(Home() + "/out/Acme.VProf", Home() + "/back", PlDictionary()));
    const std::string back = Home() + "/back/Acme";
    for (const char* f : {"spot.VCtrl", "Acme-Spot.VQpat", "beam/beam.VCtrl", "beam/icons/beam.svg",
                          "beam/models/head.obj", "photo.tiff", "beam/pics/photo.tiff"})
        EXPECT_EQ(Text(back + "/" + f), Text(src + "/" + f)) << f;
    EXPECT_FALSE(fs::exists(back + "/.DS_Store"));
    EXPECT_FALSE(fs::exists(back + "/beam/.cache"));
    EXPECT_EQ(Mode(back + "/beam/models/head.obj"), 0750u) << "the set-user bit is not restored";
    EXPECT_EQ(MTime(back + "/beam/models/head.obj"), 1400000000);
    EXPECT_EQ(MTime(back + "/beam/models"), MTime(src + "/beam/models"));

    // Unpacking again makes a new folder rather than writing over the first.
    ASSERT_TRUE(VProfileBundler::unbundlePath(Home() + "/out/Acme.VProf", Home() + "/back", PlDictionary()));
    EXPECT_TRUE(fs::exists(Home() + "/back/Acme_1/spot.VCtrl"));
}

TEST(VProfileBundler, ACraftedBundleWritesNothingOutsideItsFolder) {
    const std::string root = Home() + "/unpack";
    fs::create_directories(root);
    const PlDictionary attributes =
        PlDictionary::dictionaryWith({{"NSFilePosixPermissions", platform::PlNumber::numberWithInt(06777)}});
    PlDictionary files = PlDictionary::dictionaryWith({
        {"../escape.txt", Bytes("out")},
        {"inside/../../escape2.txt", Bytes("out")},
        {root + "/absolute.txt", Bytes("out")},
        {"dot/./x.txt", Bytes("out")},
        {"linked/through.txt", Bytes("out")},
        {"fine/ok.txt", Bytes("in")},
        {"text.txt", PlString("not data")},
        {VProfileBundler::FileAttributesKey(), PlDictionary::dictionaryWith({{"fine/ok.txt", attributes}})},
        {VProfileBundler::SubdirectoriesKey(),
         PlDictionary::dictionaryWith(
             {{"../outdir", attributes}, {"/tmp", attributes}, {"sub", attributes}})},
    });
    VProfileBundler bundler;
    const std::string bundle = root + "/evil.VProf";
    ASSERT_TRUE(bundler.writeBundleWithData(bundle, "evil", files, Packed(files)));
    // The target already holds a link that leads out.
    const std::string target = root + "/evil";
    fs::create_directories(target);
    fs::create_directory_symlink(Home(), target + "/linked");
    SystemLogLines log;
    bundler.update = true;
    ASSERT_TRUE(bundler.unbundleDirectory(bundle, root));

    EXPECT_EQ(Text(target + "/fine/ok.txt"), "in");
    EXPECT_EQ(Mode(target + "/fine/ok.txt"), 0777u) << "no set-user, set-group or sticky bit";
    EXPECT_TRUE(fs::is_directory(target + "/sub"));
    for (const std::string& p :
         {root + "/escape.txt", Home() + "/escape2.txt", root + "/escape2.txt", root + "/absolute.txt",
          root + "/outdir", Home() + "/through.txt", target + "/text.txt", target + "/dot/x.txt"})
        EXPECT_FALSE(fs::exists(p)) << p;
    EXPECT_GE(log.lines.size(), 7u);
}

TEST(VProfileBundler, ArchivesMayHoldOnlyPropertyListClasses) {
    struct Foreign : platform::PlBase {};
    platform::RegisterKeyedClass<Foreign>(
        "ForeignThing", {"ForeignThing", "NSObject"}, [](const Foreign&, platform::KeyedArchiver&) {},
        [](platform::KeyedUnarchiver&) { return platform::PlMake<Foreign>(); });
    PlDictionary files = PlDictionary::dictionaryWith(
        {{"a.txt", Bytes("a")}, {"thing", platform::PlObject(platform::PlMake<Foreign>())}});
    const std::string bundle = Home() + "/foreign.VProf";
    ASSERT_TRUE(VProfileBundler().writeBundleWithData(bundle, "x", PlDictionary(), Packed(files)));
    SystemLogLines log;
    EXPECT_TRUE(VProfileBundler::dictionaryFromBundle(bundle).isNil());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("refused"), std::string::npos) << log.lines[0];
    EXPECT_FALSE(VProfileBundler::unbundlePath(bundle, Home() + "/foreign-out", PlDictionary()));
    EXPECT_FALSE(fs::exists(Home() + "/foreign-out"));
}

TEST(VProfileBundler, BlocksAreFoundPastOthersAndNeverPastTheFile) {
    const PlDictionary files = PlDictionary::dictionaryWith({{"a.txt", Bytes("a")}});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool found;
    } cases[] = {
        {"after a 5-byte summary",
         [&] {
             auto b = Head();
             Block(b, 100, Bytes("hello"));
             Block(b, 101, Packed(files));
             PutLE32(b, 0);
             return b;
         }(),
         true},
        {"without a terminator",
         [&] {
             auto b = Head();
             Block(b, 101, Packed(files));
             return b;
         }(),
         true},
        {"behind the terminator",
         [&] {
             auto b = Head();
             PutLE32(b, 0);
             Block(b, 101, Packed(files));
             return b;
         }(),
         false},
        {"other magic",
         [&] {
             auto b = Head();
             b[0] = 'X';
             Block(b, 101, Packed(files));
             return b;
         }(),
         false},
        {"cut short",
         [&] {
             auto b = Head();
             Block(b, 101, Packed(files));
             b.resize(b.size() - 3);
             return b;
         }(),
         false},
        {"a block that claims more than the file",
         [&] {
             auto b = Head();
             PutLE32(b, 100);
             PutLE32(b, 0xFFFFFFF0u);
             Block(b, 101, Packed(files));
             return b;
         }(),
         false},
        {"only the head", Head(), false},
        {"nothing", {}, false},
    };
    for (const auto& c : cases) {
        const std::string path = Home() + "/case.VProf";
        WriteBytes(path, c.bytes);
        EXPECT_EQ(!VProfileBundler::dictionaryFromBundle(path).isNil(), c.found) << c.what;
        EXPECT_EQ(VProfileBundler().findBomDictionary(path).length(), 0u) << c.what;
    }
}

TEST(VProfileBundler, ExistingNamesGetANumber) {
    struct Case {
        std::string name;
        std::vector<std::string> existing;
        std::string answer;
    } cases[] = {
        {"b.VProf", {}, "b.VProf"},
        {"b.VProf", {"b.VProf"}, "b_1.VProf"},
        {"b.VProf", {"b.VProf", "b_1.VProf"}, "b_2.VProf"},
        {"b_9.VProf", {"b_9.VProf"}, "b_10.VProf"},
        {"b_10.VProf", {"b_10.VProf"}, "b_10_1.VProf"},
        {"folder", {"folder"}, "folder_1"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string dir = Home() + "/names" + std::to_string(n++);
        fs::create_directories(dir);
        for (const auto& e : c.existing) Write(dir + "/" + e, "x");
        EXPECT_EQ(VProfileBundler::appendNumberToFilename(dir + "/" + c.name), dir + "/" + c.answer)
            << c.name;
    }

    // Bundling to a bundle that exists, without "update", keeps it.
    const std::string src = MakeSource();
    ASSERT_TRUE(VProfileBundler::bundlePath(src, Home() + "/twice", PlDictionary()));
    ASSERT_TRUE(VProfileBundler::bundlePath(src, Home() + "/twice", PlDictionary()));
    ASSERT_TRUE(VProfileBundler::bundlePath(src, Home() + "/twice", PlDictionary()));
    EXPECT_TRUE(fs::exists(Home() + "/twice/Acme_1.VProf"));
    EXPECT_TRUE(fs::exists(Home() + "/twice/Acme_2.VProf"));
    ASSERT_TRUE(VProfileBundler::bundlePath(src, Home() + "/twice",
                                            Options({{"update", platform::PlNumber::numberWithBool(true)}})));
    EXPECT_FALSE(fs::exists(Home() + "/twice/Acme_3.VProf"));
}

TEST(VProfileBundler, ImportTurnsProfilesIntoRecordsAndCopiesQuickPatches) {
    const std::string src = MakeSource();
    std::string old = Text(XMLSource("acme_wash.VCtrl"));
    old.replace(old.find("format=\"0.7\""), 12, "format=\"0.5\"");
    Write(src + "/old.VCtrl", old);
    Write(src + "/empty.VQpat", "<q manufacturer=\"Acme\" name=\"Empty\"/>");
    Write(src + "/sneaky.VQpat", "<q manufacturer=\"..\" name=\"../../sneaky\"><compound_device name=\"x\">"
                                 "<device option=\"y\"/></compound_device></q>");
    ASSERT_TRUE(VProfileBundler::bundlePath(src, Home() + "/b", PlDictionary()));
    const std::string dest = Home() + "/installed/here";
    SystemLogLines log;
    ASSERT_TRUE(VProfileBundler().importProfileBundles(Home() + "/b", dest));

    std::vector<std::string> written;
    for (const auto& e : fs::directory_iterator(dest)) written.push_back(e.path().filename().string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"Acme-Beam-16 bit.VPBin", "Acme-Spot-Standard.VPBin",
                                                 "Acme-Spot.VQpat"}));
    EXPECT_EQ(Text(dest + "/Acme-Spot.VQpat"), Text(src + "/Acme-Spot.VQpat"));
    EXPECT_FALSE(fs::exists(Home() + "/sneaky.VQpat"));
    EXPECT_FALSE(fs::exists(Home() + "/installed/..-../../sneaky.VQpat"));

    // The beam's record carries its icon and its model, not the library path.
    const std::vector<uint8_t> record = ReadBytes(dest + "/Acme-Beam-16 bit.VPBin");
    ASSERT_GT(record.size(), 24u);
    BlobHeader h;
    std::memcpy(&h, record.data(), sizeof h);
    EXPECT_EQ(h.classID, 189);
    EXPECT_EQ(h.version, 1);
    EXPECT_EQ(h.length, record.size());
    EXPECT_EQ(VProfile::GetFixtureIDFromBlobPtr(reinterpret_cast<const BlobHeader*>(record.data())),
              "Acme/Beam/16 bit");
    std::vector<std::string> sideFiles;
    for (VCDesc d = VCDesc::CreateVCDesc(record.data() + 24, static_cast<uint32_t>(record.size() - 24));
         !d.IsTerminator(); d = d.NextDesc())
        if (d.GetKey() == 12)
            for (VCDesc item = d.FirstItem(); !item.IsTerminator(); item = item.NextDesc())
                sideFiles.push_back(item.KeyItem(13).ToCFString().str());
    EXPECT_EQ(sideFiles, (std::vector<std::string>{"icons/beam.svg", "models/head.obj"}));

    // The library reads what was imported.
    TRef<VBlob*> blob(new VBlob(
        [&] {
            auto* r = static_cast<BlobHeader*>(std::malloc(record.size()));
            std::memcpy(r, record.data(), record.size());
            return r;
        }(),
        0, false));
    TRef<VProfile*> beam(new VProfile(blob));
    EXPECT_EQ(beam->GetID(), "Acme/Beam/16 bit");
    EXPECT_NE(
        std::find_if(log.lines.begin(), log.lines.end(),
                     [](const std::string& l) { return l.find("quick patch name") != std::string::npos; }),
        log.lines.end());
}

TEST(VProfileBundler, ImportOfSomethingElseWritesNothing) {
    const std::string dest = Home() + "/dest";
    Write(Home() + "/plain.VProf", "PrfB but not really");
    EXPECT_FALSE(VProfileBundler().importProfileBundle(Home() + "/plain.VProf", dest));
    EXPECT_FALSE(VProfileBundler().importProfileBundle(Home() + "/missing.VProf", dest));
    EXPECT_FALSE(fs::exists(dest));
}

TEST(VProfileBundler, ListsTheFilesOfABundle) {
    const std::string src = Home() + "/list/Small";
    Write(src + "/a.VCtrl", Text(XMLSource("acme_wash.VCtrl")));
    SetMTime(src + "/a.VCtrl", 1400000000);
    ASSERT_TRUE(VProfileBundler::bundlePath(src, "", PlDictionary()));
    const std::string bundle = src + ".VProf";
    char when[32];
    const time_t t = 1400000000;
    struct tm local {};
    localtime_r(&t, &local);
    std::strftime(when, sizeof when, "%m-%d-%Y %H:%M", &local);
    const std::string size = std::to_string(fs::file_size(src + "/a.VCtrl"));
    EXPECT_EQ(VProfileBundler().listBundleContents(bundle), "Contents of bundle at path " + bundle + "\n\n" +
                                                                std::string(6 - size.size(), ' ') + size +
                                                                "  " + when + "  a.VCtrl\n");
}

TEST(VProfileBundler, ASingleFileMakesABundleOfJustThatFile) {
    const std::string file = Home() + "/one/wash.VCtrl";
    Write(file, Text(XMLSource("acme_wash.VCtrl")));
    VProfileBundler bundler;
    ASSERT_TRUE(bundler.bundleDirectory(file, Home() + "/single.VProf"));
    EXPECT_EQ(bundler.getDestinationPath(), Home() + "/single.VProf");
    const PlDictionary files = VProfileBundler::dictionaryFromBundle(Home() + "/single.VProf");
    EXPECT_EQ(files.keys(), (std::vector<std::string>{VProfileBundler::FileAttributesKey(), "wash.VCtrl"}));
    EXPECT_TRUE(files.dictionaryForKey(VProfileBundler::FileAttributesKey()).containsKey("wash.VCtrl"));
    EXPECT_EQ(VProfileBundler::bomFromBundle(Home() + "/single.VProf").count(), 0u);
    ASSERT_TRUE(VProfileBundler::unbundlePath(Home() + "/single.VProf", Home() + "/back", PlDictionary()));
    EXPECT_EQ(Text(Home() + "/back/single/wash.VCtrl"), Text(file));
}
