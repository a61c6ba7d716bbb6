#include "ProfileHubTestSupport.h"

#include "profiles/VConsoleProfiles.h"
#include "profiles/VPatchProfiles.h"
#include "profiles/VProfile.h"
#include "profiles/VProfileBundler.h"

#include "foundation/VStr255.h"
#include "runtime/SbPGlue.h"
#include "runtime/SbTaskQueue.h"
#include "showdata/VBlob.h"

#include "platform/foundation/PlDictionary.h"
#include "platform/foundation/PlString.h"
#include "platform/foundation/PlUserDefaults.h"

#include "platform/foundation/PlBundle.h"
#include "platform/foundation/PlDate.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

using namespace librarytest;
namespace fs = std::filesystem;

namespace {

// A library over a folder of the test's own, its raw pass over another.
class FolderLibrary : public VConsoleProfiles {
public:
    FolderLibrary(std::string installed, std::string raw = std::string())
        : VConsoleProfiles(nullptr), mInstalled(std::move(installed)), mRaw(std::move(raw)) {}

protected:
    std::optional<std::string> InstalledProfileFolder() const override {
        return mInstalled.empty() ? std::nullopt : std::optional<std::string>(mInstalled);
    }
    std::optional<std::string> RawProfileFolder() const override {
        return mRaw.empty() ? std::nullopt : std::optional<std::string>(mRaw);
    }

private:
    std::string mInstalled, mRaw;
};

// Each test works in a folder of its own.
std::string Home() {
    return TestFolder("home");
}

void Copy(const std::string& from, const std::string& to) {
    WriteBytes(to, ReadBytes(from));
}

std::string StoredFixtureID(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    if (bytes.size() <= kBlobHeaderSize) return std::string();
    return VProfile::GetFixtureIDFromBlobPtr(reinterpret_cast<const BlobHeader*>(bytes.data()));
}

// The text the library keeps for a file's date.
std::string DateText(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return platform::PlDate::dateWithTimeIntervalSince1970(double(st.st_mtim.tv_sec) +
                                                           st.st_mtim.tv_nsec / 1e9)
        .description()
        .str();
}

} // namespace

// ---------------------------------------------------------------------------
// The installed folder of the fixture data, read by the hub's own library.

class InstalledLibrary : public ProfileHubFixture {};

TEST_F(InstalledLibrary, ReadsTheRecordsAndReportsEachBadFile) {
    const std::string folder = InstalledFolder();
    EXPECT_EQ(libraryLog,
              (std::vector<std::string>{
                  "Error loading a Console Profile Blob From File: " + folder +
                      "/Duplicate Spot.VPBin Duplicate Fixture",
                  "Error loading a Console Profile Blob From File: " + folder + "/Future Version.VPBin",
                  "Error loading a Console Profile Blob From File: " + folder +
                      "/No Option.VPBin Bad Fixture ID: Acme/Wash",
                  "Error loading a Console Profile Blob From File: " + folder + "/Other Class.VPBin",
              }));
    // The header-only record, the hidden file, the ".svn" and ".rtfd"
    // folders and the lower-case extension give nothing at all; the walk
    // goes down into "sub".
    EXPECT_EQ(Library()->GetFixtureIDs(kConsoleProfileLibraryOnly),
              (std::vector<std::string>{"Acme/Spot/Standard", "Acme/Wash/-", "Acme/Beam/16 bit"}));
    EXPECT_EQ(Library()->GetProfileCount(), 3u);
    EXPECT_EQ(Library()->GetProfileIDByIndex(1), "Acme/Wash/-");
    EXPECT_EQ(Library()->GetProfileIDByIndex(3), "");
    EXPECT_STREQ(Library()->GetProfileNameByIndex(2).cstr(), "Acme-Beam-16 bit");
    EXPECT_STREQ(Library()->GetProfileNameByIndex(9).cstr(), "");
}

TEST_F(InstalledLibrary, TheFirstRecordOfAnIdentifierStays) {
    TRef<VProfile*> spot = Library()->GetConsoleProfile("Acme/Spot/Standard", kConsoleProfileLibraryOnly);
    ASSERT_TRUE(spot);
    // The duplicate is the later version with a fourth channel.
    EXPECT_EQ(spot->mLumPInfo.mNumDMXAddresses, 3);
}

TEST_F(InstalledLibrary, LooksUpByIdentifierThenDisplayNameExactly) {
    struct Case {
        std::string name;
        std::string found; // the identifier, or empty for none
    } cases[] = {
        {"Acme/Spot/Standard", "Acme/Spot/Standard"},
        {"Acme-Spot-Standard", "Acme/Spot/Standard"},
        {"Acme-Wash--", "Acme/Wash/-"},
        {"acme/spot/standard", ""}, // the library's own lookup minds case
        {"ACME-SPOT-STANDARD", ""},
        {"Acme/Spot", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        TRef<VProfile*> p = Library()->GetConsoleProfile(c.name, kConsoleProfileLibraryOnly);
        EXPECT_EQ(p ? p->GetID() : std::string(), c.found) << c.name;
    }
    // The Pascal-string form reads Mac Roman text.
    VProfile* beam = Library()->GetConsoleProfile(VStr255("Acme-Beam-16 bit"), 2);
    ASSERT_NE(beam, nullptr);
    EXPECT_EQ(beam->GetID(), "Acme/Beam/16 bit");
}

TEST_F(InstalledLibrary, EveryCallerSharesTheOneProfileOfARecord) {
    TRef<VProfile*> a = Library()->GetConsoleProfile("Acme/Wash/-", kConsoleProfileLibraryOnly);
    TRef<VProfile*> b = Library()->GetProfileByIndex(1);
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_FALSE(Library()->GetProfileByIndex(3));
}

TEST_F(InstalledLibrary, ALegacyNameClaimedTwiceGoesToTheProfileLoadedLater) {
    TRef<VProfile*> old = Library()->GetConsoleProfileForLegacyProfile("Old Spot");
    ASSERT_TRUE(old);
    EXPECT_EQ(old->GetID(), "Acme/Spot/Standard");
    TRef<VProfile*> classic = Library()->GetConsoleProfileForLegacyProfile("Spot Classic");
    ASSERT_TRUE(classic);
    EXPECT_EQ(classic->GetID(), "Acme/Wash/-");
    EXPECT_FALSE(Library()->GetConsoleProfileForLegacyProfile("Never Was"));
    // The show data's maintenance asks through the hub's library interface.
    VHubProfileLibrary& hub = *Library();
    EXPECT_EQ(hub.GetConsoleProfileForLegacyName("Old Spot"), old.Get());
    EXPECT_EQ(hub.GetConsoleProfileForLegacyName("Never Was"), nullptr);
}

TEST_F(InstalledLibrary, QuickPatchesAreFoundByManufacturerAndFixture) {
    EXPECT_EQ(Library()->GetQuickPatches().size(), 2u);
    EXPECT_EQ(Library()->GetQuickPatchForFixture("Acme/Spot/Standard").devices().size(), 2u);
    EXPECT_EQ(Library()->GetQuickPatchForFixture("Acme", "Spot").name(), "Acme-Spot");
    // The file that is no XML is kept as an empty quick patch named "-".
    EXPECT_TRUE(Library()->GetQuickPatches().count("-"));
    EXPECT_TRUE(Library()->GetQuickPatchForFixture("Acme/Wash/-").empty());
    EXPECT_TRUE(Library()->GetQuickPatchForFixture("Acme/Spot").empty());

    struct Case {
        std::string id;
        std::string device;
        size_t parts;
    } cases[] = {
        {"Acme/Spot/Twin", "Twin", 2}, {"Acme/Spot/Triple", "Triple", 3},
        {"Acme/Spot/twin", "", 0}, // the option minds case
        {"Acme/Spot", "", 0},          {"Acme/Wash/Twin", "", 0},
    };
    for (const auto& c : cases) {
        VQuickPatchDevice d = Library()->GetQuickPatchDeviceForDevice(c.id);
        EXPECT_EQ(d.name(), c.device) << c.id;
        EXPECT_EQ(d.components().size(), c.parts) << c.id;
    }
}

TEST_F(InstalledLibrary, OptionOneAsksTheShowsProfileSetFirst) {
    // The show holds the spot under another record (the later version), so
    // the two answers can be told apart.
    ASSERT_EQ(Set()->Add(RecordFromXML("acme_spot_newer.VCtrl"), 0, false), 101);
    Saved();
    TRef<VProfile*> show = Library()->GetConsoleProfile("acme-spot-standard", kConsoleProfileShowFirst);
    ASSERT_TRUE(show);
    EXPECT_EQ(show.Get(), Set()->GetPatchProfile(uint8_t(101)));
    TRef<VProfile*> library = Library()->GetConsoleProfile("Acme-Spot-Standard", kConsoleProfileLibraryOnly);
    ASSERT_TRUE(library);
    EXPECT_NE(library.Get(), show.Get());
    EXPECT_EQ(library->mLumPInfo.mNumDMXAddresses, 3);
    // The hub's own lookup is option 1.
    EXPECT_EQ(Hub()->GetConsoleOrPatchProfile(VStr255("Acme/Spot/Standard")), show.Get());

    // The identifiers of both, each once.
    std::vector<std::string> ids = Library()->GetFixtureIDs(kConsoleProfileShowFirst);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"Acme/Beam/16 bit", "Acme/Spot/Standard", "Acme/Wash/-"}));
}

TEST_F(InstalledLibrary, ARecordThatCannotBeReadGivesNoProfileAndIsReported) {
    const std::string folder = Home() + "/damaged";
    std::vector<uint8_t> bytes = ReadBytes(InstalledFolder() + "/Acme-Wash--.VPBin");
    // Past the identity and the date the descriptors are torn.
    std::fill(bytes.begin() + 70, bytes.end(), 0xEE);
    WriteBytes(folder + "/Torn.VPBin", bytes);
    FolderLibrary library(folder);
    SystemLogLines log;
    library.UpdateConsoleProfiles(false);
    ASSERT_EQ(library.GetProfileCount(), 1u);
    EXPECT_FALSE(library.GetConsoleProfile("Acme/Wash/-", kConsoleProfileLibraryOnly));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].rfind("Error loading a Console Profile Blob: Acme/Wash/-", 0), 0u) << log.lines[0];
}

TEST_F(InstalledLibrary, TheRecordsLengthMustLieWithinTheFile) {
    const std::string folder = Home() + "/long";
    std::vector<uint8_t> bytes = ReadBytes(InstalledFolder() + "/Acme-Wash--.VPBin");
    const uint32_t claimed = static_cast<uint32_t>(bytes.size() + 100);
    std::memcpy(bytes.data() + 20, &claimed, 4);
    WriteBytes(folder + "/Long.VPBin", bytes);
    FolderLibrary library(folder);
    SystemLogLines log;
    library.UpdateConsoleProfiles(false);
    EXPECT_EQ(library.GetProfileCount(), 0u);
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "Error loading a Console Profile Blob From File: " + folder + "/Long.VPBin"}));
}

TEST(ConsoleProfilesWalk, WhichDuplicateWinsFollowsTheNamesNotTheFileSystem) {
    const std::string older = InstalledFolder() + "/Acme-Spot-Standard.VPBin";
    const std::string newer = InstalledFolder() + "/Duplicate Spot.VPBin";
    // The same two files, made in both orders.
    for (bool olderFirst : {true, false}) {
        const std::string folder = Home() + (olderFirst ? "/one" : "/two");
        if (olderFirst) {
            Copy(newer, folder + "/b.VPBin");
            Copy(older, folder + "/a.VPBin");
        } else {
            Copy(older, folder + "/a.VPBin");
            Copy(newer, folder + "/b.VPBin");
        }
        FolderLibrary library(folder);
        SystemLogLines log;
        library.UpdateConsoleProfiles(false);
        TRef<VProfile*> p = library.GetProfileByIndex(0);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->mLumPInfo.mNumDMXAddresses, 3) << folder;
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find("/b.VPBin Duplicate Fixture"), std::string::npos);
    }
}

TEST(ConsoleProfilesWalk, AMissingFolderGivesAnEmptyLibrary) {
    FolderLibrary library(Home() + "/nowhere", Home() + "/nowhere either");
    library.UpdateConsoleProfiles(false);
    EXPECT_EQ(library.GetProfileCount(), 0u);
    EXPECT_FALSE(library.GetConsoleProfile("Acme/Spot/Standard", kConsoleProfileShowFirst));
    EXPECT_TRUE(library.GetQuickPatchForFixture("Acme/Spot/Standard").empty());
}

// ---------------------------------------------------------------------------
// The raw pass: profile XML and quick patches, the changed dates.

class RawProfiles : public testing::Test {
protected:
    void SetUp() override {
        raw = Home() + "/Support/Raw-Profiles";
        fs::create_directories(raw + "/Acme");
        Copy(XMLSource("acme_spot.VCtrl"), raw + "/Acme/spot.VCtrl");
        Copy(XMLSource("acme_wash.VCtrl"), raw + "/Acme/wash.VCtrl");
        Copy(InstalledFolder() + "/Acme-Spot.VQpat", raw + "/Acme/spot.VQpat");
        platform::PlUserDefaults::resetStandardUserDefaults();
    }
    void TearDown() override {
        platform::PlUserDefaults::standardUserDefaults()->removeObjectForKey("profileDates");
    }

    std::string raw;
};

TEST_F(RawProfiles, ProfileXMLFilesJoinTheLibraryAndTheirDatesAreCollected) {
    FolderLibrary library(Home() + "/nothing installed", raw);
    SystemLogLines log;
    library.UpdateConsoleProfiles(false);
    EXPECT_EQ(library.GetFixtureIDs(kConsoleProfileLibraryOnly),
              (std::vector<std::string>{"Acme/Spot/Standard", "Acme/Wash/-"}));
    EXPECT_EQ(library.GetQuickPatchForFixture("Acme", "Spot").devices().size(), 2u);
    TRef<VProfile*> spot = library.GetConsoleProfile("Acme-Spot-Standard", kConsoleProfileLibraryOnly);
    ASSERT_TRUE(spot);
    EXPECT_EQ(spot->mLumPInfo.mNumDMXAddresses, 3);
    EXPECT_EQ(library.GetConsoleProfileForLegacyProfile("Old Spot").Get(), spot.Get());

    const std::string spotKey = "Raw-Profiles/Acme/spot.VCtrl";
    const std::map<std::string, std::string> dates = library.GetNewXmlProfileDates();
    ASSERT_EQ(dates.size(), 3u);
    EXPECT_EQ(dates.at(spotKey), DateText(raw + "/Acme/spot.VCtrl"));
    EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                            [](const std::string& l) {
                                return l.rfind("Profile Updated for file Raw-Profiles/", 0) == 0;
                            }),
              3);
}

TEST_F(RawProfiles, OnlyFilesWhoseDateDiffersFromTheKeptOneCountAsChanged) {
    // The kept dates know the spot as it is and the wash under another date.
    platform::PlDictionary kept = platform::PlDictionary::dictionaryWith({
        {"Raw-Profiles/Acme/spot.VCtrl", platform::PlString(DateText(raw + "/Acme/spot.VCtrl"))},
        {"Raw-Profiles/Acme/spot.VQpat", platform::PlString(DateText(raw + "/Acme/spot.VQpat"))},
        {"Raw-Profiles/Acme/wash.VCtrl", platform::PlString("long ago")},
        {"Raw-Profiles/Gone.VCtrl", platform::PlString("older still")},
    });
    platform::PlUserDefaults::standardUserDefaults()->setObject(kept, "profileDates");
    FolderLibrary library(Home() + "/nothing installed", raw);
    SystemLogLines log;
    library.UpdateConsoleProfiles(false);
    EXPECT_EQ(library.GetProfileCount(), 2u);
    // The kept entries come along once one file changed; the changed one has its new date.
    const std::map<std::string, std::string> dates = library.GetNewXmlProfileDates();
    EXPECT_EQ(dates.size(), 4u);
    EXPECT_EQ(dates.at("Raw-Profiles/Gone.VCtrl"), "older still");
    EXPECT_EQ(dates.at("Raw-Profiles/Acme/wash.VCtrl"), DateText(raw + "/Acme/wash.VCtrl"));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].rfind("Profile Updated for file Raw-Profiles/Acme/wash.VCtrl, date ", 0), 0u);

    // Nothing changed: no dates at all.
    platform::PlDictionary now = platform::PlDictionary::mutableDictionaryWithDictionary(kept);
    now.setObject(platform::PlString(DateText(raw + "/Acme/wash.VCtrl")), "Raw-Profiles/Acme/wash.VCtrl");
    platform::PlUserDefaults::standardUserDefaults()->setObject(now, "profileDates");
    library.UpdateConsoleProfiles(false);
    EXPECT_TRUE(library.GetNewXmlProfileDates().empty());
}

TEST_F(RawProfiles, ARawProfileReplacesTheInstalledOneOnlyWhenItsDateDiffers) {
    const std::string installed = Home() + "/installed";
    Copy(InstalledFolder() + "/Acme-Spot-Standard.VPBin", installed + "/Acme-Spot-Standard.VPBin");
    FolderLibrary library(installed);
    library.UpdateConsoleProfiles(false);
    TRef<VProfile*> before = library.GetProfileByIndex(0);
    ASSERT_TRUE(before);

    SystemLogLines log;
    // The same date: the installed record stays, its profile too.
    library.AddProfileFromRawFile(XMLSource("acme_spot.VCtrl"), false);
    EXPECT_EQ(library.GetProfileByIndex(0).Get(), before.Get());
    EXPECT_TRUE(log.lines.empty());

    // A later date replaces the record and forgets the profile; the entry keeps its place.
    library.AddProfileFromRawFile(XMLSource("acme_spot_newer.VCtrl"), false);
    ASSERT_EQ(library.GetProfileCount(), 1u);
    TRef<VProfile*> after = library.GetProfileByIndex(0);
    ASSERT_TRUE(after);
    EXPECT_NE(after.Get(), before.Get());
    EXPECT_EQ(after->mLumPInfo.mNumDMXAddresses, 4);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].rfind("Raw Profile: Acme/Spot/Standard  force false; mod Date: ", 0), 0u)
        << log.lines[0];
    EXPECT_NE(log.lines[0].find("replacing console Profile: Acme/Spot/Standard  mod Date: "),
              std::string::npos);

    // Forced: replaced without a word even at the same date.
    log.lines.clear();
    library.AddProfileFromRawFile(XMLSource("acme_spot_newer.VCtrl"), true);
    EXPECT_NE(library.GetProfileByIndex(0).Get(), after.Get());
    EXPECT_TRUE(log.lines.empty());

    // A file that is no profile is passed over.
    library.AddProfileFromRawFile(InstalledFolder() + "/Acme-Spot.VQpat", true);
    EXPECT_EQ(library.GetProfileCount(), 1u);
}

// ---------------------------------------------------------------------------
// Import

TEST_F(InstalledLibrary, ImportPreflightNamesTheProfilesWhoseDatesDiffer) {
    TRef<VProfile*> same = Library()->GetProfileByIndex(0);
    TRef<VProfile*> newer(new VProfile(RecordFromXML("acme_spot_newer.VCtrl")));
    EXPECT_FALSE(Library()->ImportProfilePreflight({}));
    EXPECT_FALSE(Library()->ImportProfilePreflight({same}));
    std::optional<std::string> text = Library()->ImportProfilePreflight({same, newer});
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "The Following Profiles Will Replace Exisiting Console Profiles.\n"
                     "Profile: Acme-Spot-Standard   Is Older\n");
}

TEST(ConsoleProfilesImport, AnImportedProfileIsWrittenUnderItsDisplayName) {
    const std::string resources = Home() + "/resources";
    fs::create_directories(resources + "/Console Profiles");
    platform::PlBundle::setResourcePathForTesting(resources);
    VConsoleProfiles library(nullptr);
    EXPECT_EQ(library.GetProfileCount(), 0u);
    TRef<VBlob*> record = RecordFromXML("acme_wash.VCtrl");
    library.ImportProfile(TRef<VProfile*>(new VProfile(record)));
    const std::vector<uint8_t> written = ReadBytes(resources + "/Console Profiles/Acme-Wash--.VPBin");
    ASSERT_EQ(written.size(), record->GetLength());
    EXPECT_EQ(std::memcmp(written.data(), record->GetHeader(), written.size()), 0);
    library.UpdateConsoleProfiles(false);
    EXPECT_EQ(library.GetFixtureIDs(kConsoleProfileLibraryOnly), std::vector<std::string>{"Acme/Wash/-"});
    platform::PlBundle::setResourcePathForTesting("");
}

// ---------------------------------------------------------------------------
// Bundle import into a copy of the installed folder.

namespace {

class CopiedLibrary : public ProfileHubFixture {
protected:
    std::string ResourceFolder() override {
        const std::string resources = TestFolder("resources");
        fs::copy(InstalledFolder(), resources + "/Console Profiles",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        return resources;
    }
};

} // namespace

TEST_F(CopiedLibrary, ABundlePreflightNamesWhatWouldReplaceTheInstalledProfiles) {
    const std::string src = TestFolder("src") + "/Acme";
    Copy(XMLSource("acme_spot_newer.VCtrl"), src + "/spot.VCtrl");
    Copy(XMLSource("acme_wash.VCtrl"), src + "/wash.VCtrl");
    const std::vector<uint8_t> qp = ReadBytes(InstalledFolder() + "/Acme-Spot.VQpat");
    std::string quick(qp.begin(), qp.end());
    quick.replace(quick.find("2014-03-02"), 10, "2013-01-01");
    WriteBytes(src + "/spot.VQpat", std::vector<uint8_t>(quick.begin(), quick.end()));
    ASSERT_TRUE(VProfileBundler::bundlePath(src, TestFolder("bundles"), platform::PlDictionary()));
    const std::string bundle = TestFolder("bundles") + "/Acme.VProf";

    std::optional<std::string> lines = Library()->ImportProfileBundlePreflight(bundle);
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, "Quick Patch: Acme-Spot   Is Newer\nProfile: Acme-Spot-Standard   Is Older\n");
    std::optional<std::string> all =
        Library()->ImportProfileBundlesPreflight({bundle, TestFolder("x") + "/none.VProf"});
    ASSERT_TRUE(all);
    EXPECT_EQ(*all, "The Following Profiles Will Replace Exisiting Console Profiles.\n" + *lines);
    EXPECT_FALSE(Library()->ImportProfileBundlesPreflight({TestFolder("x") + "/none.VProf"}));

    // The import writes into the installed folder and asks every queue to
    // have the library read it again.
    Library()->ImportProfileBundles({bundle});
    const std::string installed = TestFolder("resources") + "/Console Profiles";
    EXPECT_EQ(StoredFixtureID(installed + "/Acme-Spot-Standard.VPBin"), "Acme/Spot/Standard");
    Library()->UpdateConsoleProfiles(false);
    TRef<VProfile*> spot = Library()->GetConsoleProfile("Acme/Spot/Standard", kConsoleProfileLibraryOnly);
    ASSERT_TRUE(spot);
    EXPECT_EQ(spot->mLumPInfo.mNumDMXAddresses, 4) << "the bundle's later version";
    int notes = 0;
    for (uint8_t queue : {kModelQueueID, kMainThreadQueueID}) {
        SbQueueEntry e;
        while (SbPGlue::IDToQ(queue)->Wait(e, 0)) {
            if (SbQueueEntryKind(e.w1) == kQEntryNotification && (e.w1 & 0xFFFF) == 189 && e.w2 == 1) ++notes;
            SbFreeQueueEntry(e);
        }
    }
    EXPECT_EQ(notes, 2);
}
