#include "showfiles/VShowFile.h"

#include "ShowFilesFixture.h"

#include "foundation/CapturedLog.h"
#include "foundation/VCDesc.h"
#include "foundation/VCDescStream.h"
#include "foundation/VOBufferStream.h"
#include "foundation/VPBFile.h"
#include "foundation/VSystemLog.h"

#include <gtest/gtest.h>

#include <random>
#include <zlib.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void PutBE(Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

void PutLE(Bytes& b, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Append(Bytes& b, const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
}

void SetMTime(const std::string& path, time_t seconds) {
    struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The 40 bytes in front of every archive.
Bytes Header(uint32_t formatVersion, uint32_t dataVersion, const char* kind = "SHOF") {
    Bytes b = {'S', 'B', 'R', 'L'};
    b.insert(b.end(), kind, kind + 4);
    b.insert(b.end(), {'S', 'H', '7', '0'});
    PutBE(b, formatVersion);
    PutLE(b, 0, 8);
    PutBE(b, dataVersion);
    PutLE(b, 0, 8);
    b.insert(b.end(), {'Z', 'K', 'D', 'S'});
    return b;
}

// An archive whose descriptor stream the body writes (the lists of an
// archive are counted lists).
Bytes Archive(const std::function<void(VCDescStream&)>& body, uint32_t formatVersion = 0x07000001,
              uint32_t dataVersion = 0x07000001) {
    VOBufferStream out(4096);
    VCDescStream stream(&out, true);
    body(stream);
    const uint8_t end[2] = {0, 0};
    out.Write(end, 2);
    Bytes b = Header(formatVersion, dataVersion);
    b.insert(b.end(), out.GetBuffer(), out.GetBuffer() + out.GetPosition());
    return b;
}

// One list item of an archive: its index and the records given.
void Item(VCDescStream& s, uint16_t index, const std::vector<Bytes>& records, const char* label = nullptr) {
    s.OpenList(400);
    s.WriteUInt16(399, index);
    for (const Bytes& r : records) s.WriteCompressedData(402, r.data(), static_cast<uint32_t>(r.size()));
    if (label) s.WriteCString(220, label);
    s.CloseList();
}

class VShowFileArchiveTest : public ShowFilesFixture {
protected:
    void SetUp() override {
        ShowFilesFixture::SetUp();
        fs::create_directories(data + "/Show Files");
        folder = VFSSpec(ShowFolder("Show"));
        archive = VFSSpec(root + "/Show.sbrl");
    }

    void MakeShow(const std::vector<Bytes>& records = {}) {
        VShowFile show(folder, false);
        ASSERT_EQ(show.Create(), 0);
        for (const Bytes& r : records) {
            Bytes copy = r;
            ASSERT_EQ(show.SaveShowBlob(reinterpret_cast<BlobHeader*>(copy.data())), 0);
        }
    }

    // Every record of every row of a show folder, keyed by row and index.
    std::map<std::pair<int, uint32_t>, Bytes> Contents(const VFSSpec& show) {
        std::map<std::pair<int, uint32_t>, Bytes> out;
        VShowFile s(show, true);
        s.Open(false);
        for (int r = 0; !VShowFile::sFiles[r].IsEnd(); ++r) {
            const VShowFileInfo& row = VShowFile::sFiles[r];
            for (int32_t i = 1; i <= row.maxCount; ++i) {
                BlobHeader* h =
                    s.ReadShowBlob(static_cast<uint16_t>(row.classID), static_cast<uint16_t>(row.subClassID),
                                   static_cast<uint32_t>(i), false);
                if (!h) continue;
                const auto* p = reinterpret_cast<const uint8_t*>(h);
                out[{r, static_cast<uint32_t>(i)}] = Bytes(p, p + h->length);
                std::free(h);
            }
        }
        return out;
    }

    // Loads bytes as an archive into a new show folder: the result and the
    // show object, which keeps its counts.
    int Load(const Bytes& bytes, std::unique_ptr<VShowFile>& show, const std::string& name = "Loaded") {
        WriteAll(root + "/in.sbrl", bytes);
        show = std::make_unique<VShowFile>(VFSSpec(ShowFolder(name)), false);
        EXPECT_EQ(show->Create(), 0);
        return show->LoadSavedFile(VFSSpec(root + "/in.sbrl"));
    }

    VFSSpec folder;
    VFSSpec archive;
};

TEST_F(VShowFileArchiveTest, AShowWrittenReadAndVerifiedComesBackRecordForRecord) {
    const std::vector<Bytes> records = {MakeRecord(189, 0, 4, 300, 1),   MakeRecord(199, 0, 3, 20, 2),
                                        MakeRecord(123, 0, 7, 40, 3),    MakeRecord(198, 0, 7, 900, 4),
                                        MakeRecord(179, 0, 9, 12, 5),    MakeRecord(163, 0, 10000, 8, 6),
                                        MakeRecord(124, 0, 1000, 60, 7), MakeRecord(177, 0, 1, 16, 8),
                                        MakeRecord(178, 0, 100, 4, 9),   MakeRecord(172, 0, 2, 5000, 10)};
    MakeShow(records);
    {
        VLabel labels;
        VConsoleLabelServer server(&labels);
        server.SetLabel(VStr255("Warm wash"), 124, kLabelKindItem, 21);
        server.SetLabel(VStr255("Looks"), 124, kLabelKindArchivePage, 2);
        server.SetLabel(VStr255("Act 1"), 124, kLabelKindArchiveBank, 1);
        VShowFile show(folder, false);
        show.Open(false);
        labels.SaveLabels([&](const TRef<VBlob*>& b) { show.SaveShowBlob(b->GetHeader()); }, false);
    }
    const auto before = Contents(folder);

    ASSERT_EQ(VShowFile::SaveLoadedShowFile(folder, archive, nullptr), 0);
    EXPECT_EQ(VShowFile::GetShowFileType(archive), FourCharCode("SH70"));
    VFileInfo info;
    VPBFile::GetVFileInfo(archive, info);
    EXPECT_EQ(info.type, FourCharCode("SH70"));
    EXPECT_EQ(info.creator, FourCharCode("SBRL"));

    ASSERT_EQ(VShowFile::LoadSavedShowFile(archive, VStr255("Copy"), VFSSpec(data + "/Show Files"), nullptr),
              0);
    const auto after = Contents(VFSSpec(ShowFolder("Copy")));
    for (const auto& [key, record] : before) {
        if (VShowFile::sFiles[key.first].subClassID == kLabelSubClass) continue;
        auto it = after.find(key);
        ASSERT_NE(it, after.end()) << VShowFile::sFiles[key.first].fileName << " " << key.second;
        EXPECT_EQ(it->second, record) << VShowFile::sFiles[key.first].fileName << " " << key.second;
    }
    VShowFile copy(VFSSpec(ShowFolder("Copy")), true);
    copy.Open(false);
    copy.LoadLoadedLabels();
    EXPECT_STREQ(copy.GetLabel(124, kLabelKindItem, 21).cstr(), "Warm wash");
    EXPECT_STREQ(copy.GetLabel(124, kLabelKindArchivePage, 2).cstr(), "Looks");
    EXPECT_STREQ(copy.GetLabel(124, kLabelKindArchiveBank, 1).cstr(), "Act 1");
    // The copy records where it came from.
    BlobHeader* version = copy.ReadShowBlob(199, 0, 5, false);
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->length, 68u);
    VShowFileHeader stored;
    uint32_t format;
    std::memcpy(&format, reinterpret_cast<uint8_t*>(version) + 24, 4);
    std::memcpy(&stored, reinterpret_cast<uint8_t*>(version) + 28, sizeof stored);
    EXPECT_EQ(format, 0x07000001u);
    EXPECT_EQ(stored.magic, FourCharCode("SBRL")) << "the header is kept in native order";
    EXPECT_EQ(stored.archiveType, FourCharCode("SH70"));
    std::free(version);
}

TEST_F(VShowFileArchiveTest, TheHeaderIsBigEndianWithTheNewestDateOfTheFolder) {
    MakeShow();
    VShowFile show(folder, false);
    show.Open(false);
    for (const auto& e : fs::directory_iterator(folder.itemPath())) SetMTime(e.path(), 1600000000);
    SetMTime(ShowFolder("Show") + "/Misc", 1700000123);
    SetMTime(folder.itemPath(), 1650000000);
    ASSERT_EQ(show.CreateSavedFile(archive, nullptr), 0);
    const Bytes file = ReadAll(archive.itemPath());
    ASSERT_GE(file.size(), 42u);

    const uint32_t seconds = static_cast<uint32_t>(1700000123 + kSeconds1904To1970);
    const Bytes expected = {
        'S', 'B', 'R', 'L', 'S', 'H', 'O', 'F', 'S', 'H', '7', '0', 0x07, 0x00, 0x00, 0x01,
        // the fraction, the low and the high seconds, each big-endian
        0x00, 0x00, static_cast<uint8_t>(seconds >> 24), static_cast<uint8_t>(seconds >> 16),
        static_cast<uint8_t>(seconds >> 8), static_cast<uint8_t>(seconds), 0x00, 0x00, 0x07, 0x00, 0x00, 0x01,
        0, 0, 0, 0, 0, 0, 0, 0, 'Z', 'K', 'D', 'S'};
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 40), expected);
    EXPECT_EQ(file[file.size() - 2], 0);
    EXPECT_EQ(file[file.size() - 1], 0);

    VShowFileHeader h;
    std::memcpy(&h, file.data(), 40);
    SWAP_VShowFileHeader(&h);
    EXPECT_EQ(h.magic, FourCharCode("SBRL"));
    EXPECT_EQ(h.archiveType, FourCharCode("SH70"));
    EXPECT_EQ(h.dataVersion, 0x07000001u);
    EXPECT_EQ(static_cast<uint32_t>(h.date >> 16), seconds);
}

TEST_F(VShowFileArchiveTest, AnEmptyShowHoldsItsNameAndEveryListInOrderWithDatesAndEmptyLabelLists) {
    MakeShow();
    {
        VShowFile show(folder, false);
        show.Open(false);
        ASSERT_EQ(show.CreateSavedFile(archive, nullptr), 0);
    }
    const Bytes file = ReadAll(archive.itemPath());
    ASSERT_EQ(VCDesc::SanityCheck(file.data() + 40, static_cast<uint32_t>(file.size() - 40), 0xFFFF, false),
              0u);
    std::vector<uint16_t> keys;
    for (VCDesc d = VCDesc::CreateVCDesc(file.data() + 40, static_cast<uint32_t>(file.size() - 40));
         !d.IsTerminator(); d = d.NextDesc()) {
        keys.push_back(d.GetKey());
        if (d.GetKey() == 220) {
            EXPECT_STREQ(d.ToVString().cstr(), "Show.sbrl");
            continue;
        }
        std::vector<uint16_t> items;
        for (VCDesc i = d.FirstItem(); !i.IsTerminator(); i = i.NextDesc()) {
            items.push_back(i.GetKey());
            if (i.GetKey() == 406 || i.GetKey() == 407) {
                EXPECT_EQ(i.ListItemCount(), 0u);
            }
        }
        const bool combined = d.GetKey() == 123 || d.GetKey() == 149 || d.GetKey() == 151;
        const std::vector<uint16_t> expected =
            combined ? std::vector<uint16_t>{403, 404} : std::vector<uint16_t>{403, 404, 407, 406};
        EXPECT_EQ(items, expected) << "list " << d.GetKey();
    }
    const std::vector<uint16_t> order = {220, 189, 199, 123, 105, 141, 149, 151, 127, 174, 172, 133, 134,
                                         135, 137, 125, 126, 104, 124, 197, 203, 194, 195, 148, 191};
    EXPECT_EQ(keys, order) << "no crash reports and no console log";
}

TEST_F(VShowFileArchiveTest, AClassListIsWrittenByteForByte) {
    // A record that compresses, so that it travels compressed.
    const Bytes text(120, 'A');
    VBlob blob(text.data(), static_cast<uint32_t>(text.size()), 191, 0, 3, 1);
    blob.SetTimeStamp();
    const auto* p = reinterpret_cast<const uint8_t*>(blob.GetHeader());
    const Bytes record(p, p + blob.GetLength());
    MakeShow({record});
    VShowFile show(folder, false);
    show.Open(false);
    ASSERT_EQ(show.CreateSavedFile(archive, nullptr), 0);
    VFileInfo info;
    VPBFile::GetVFileInfo(VFSSpec(ShowFolder("Show") + "/Misc"), info);

    const Bytes file = ReadAll(archive.itemPath());
    VCDesc list;
    for (VCDesc d = VCDesc::CreateVCDesc(file.data() + 40, static_cast<uint32_t>(file.size() - 40));
         !d.IsTerminator(); d = d.NextDesc())
        if (d.GetKey() == 191) list = d;
    ASSERT_FALSE(list.IsNull());

    Bytes zipped(compressBound(static_cast<uLong>(record.size())));
    uLongf zippedLength = static_cast<uLongf>(zipped.size());
    ASSERT_EQ(compress(zipped.data(), &zippedLength, record.data(), static_cast<uLong>(record.size())), Z_OK);
    zipped.resize(zippedLength);

    auto date = [](uint16_t key, uint32_t seconds) {
        Bytes b = {0xD0, 0x1A, static_cast<uint8_t>(key), static_cast<uint8_t>(key >> 8), 0, 0};
        PutLE(b, seconds, 4);
        b.insert(b.end(), {0, 0});
        return b;
    };
    Bytes compressed = {0xD0, 0x19, 0x92, 0x01};
    PutLE(compressed, zipped.size() + 4, 4);
    PutLE(compressed, record.size(), 4);
    Append(compressed, zipped);
    if (compressed.size() % 2) compressed.push_back(0);
    Bytes item = {0xD0, 0x09, 0x90, 0x01};
    const Bytes index = {0xD0, 0x12, 0x8F, 0x01, 0x03, 0x00};
    PutLE(item, 4 + index.size() + compressed.size() + 2, 4);
    PutLE(item, 2, 4);
    Append(item, index);
    Append(item, compressed);
    item.insert(item.end(), {0, 0});
    const Bytes emptyPages = {0xD0, 0x09, 0x97, 0x01, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const Bytes emptyBanks = {0xD0, 0x09, 0x96, 0x01, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Bytes body;
    Append(body, date(403, info.modified));
    Append(body, date(404, info.created));
    Append(body, item);
    Append(body, emptyPages);
    Append(body, emptyBanks);
    Bytes expected = {0xD0, 0x09, 191, 0x00};
    PutLE(expected, 4 + body.size() + 2, 4);
    PutLE(expected, 5, 4);
    Append(expected, body);
    expected.insert(expected.end(), {0, 0});

    EXPECT_EQ(Bytes(list.GetPtr(), list.GetPtr() + list.GetDescLength()), expected);
}

TEST_F(VShowFileArchiveTest, CombinedListsCarryEveryClassAtAnIndexAndLabelListsOnlyWhatIsSet) {
    MakeShow({MakeRecord(179, 0, 12, 10, 1), MakeRecord(123, 0, 5, 10, 2), MakeRecord(198, 0, 5, 10, 3)});
    {
        VLabel labels;
        VConsoleLabelServer server(&labels);
        server.SetLabel(VStr255("P2"), 137, kLabelKindArchivePage, 2); // groups: 1100 slots
        server.SetLabel(VStr255("B10"), 137, kLabelKindArchiveBank, 10);
        server.SetLabel(VStr255("First"), 104, kLabelKindArchivePage, 1); // 500 slots
        VShowFile show(folder, false);
        show.Open(false);
        labels.SaveLabels([&](const TRef<VBlob*>& b) { show.SaveShowBlob(b->GetHeader()); }, false);
        ASSERT_EQ(show.CreateSavedFile(archive, nullptr), 0);
    }
    const Bytes file = ReadAll(archive.itemPath());
    std::map<uint16_t, VCDesc> lists;
    for (VCDesc d = VCDesc::CreateVCDesc(file.data() + 40, static_cast<uint32_t>(file.size() - 40));
         !d.IsTerminator(); d = d.NextDesc())
        lists[d.GetKey()] = d;

    std::map<uint16_t, std::vector<uint16_t>> cueItems;
    for (VCDesc i = lists[123].FirstItem(); !i.IsTerminator(); i = i.NextDesc()) {
        if (i.GetKey() != 400) continue;
        std::vector<uint16_t> classes;
        for (VCDesc e = i.FirstItem(); !e.IsTerminator(); e = e.NextDesc()) {
            if (e.GetKey() != 402) continue;
            std::unique_ptr<BlobHeader, decltype(&std::free)> r(
                static_cast<BlobHeader*>(e.GetUncompressedData()), &std::free);
            ASSERT_TRUE(r);
            classes.push_back(r->classID);
        }
        cueItems[i.KeyItem(399).ToUInt16()] = classes;
    }
    const std::map<uint16_t, std::vector<uint16_t>> expectedItems = {{5, {123, 198}}, {12, {179}}};
    EXPECT_EQ(cueItems, expectedItems);

    auto keysOf = [](const VCDesc& list, uint16_t key) {
        std::vector<uint16_t> keys;
        for (VCDesc d = list.KeyItem(key).FirstItem(); !d.IsTerminator(); d = d.NextDesc())
            keys.push_back(d.GetKey());
        return keys;
    };
    EXPECT_EQ(keysOf(lists[137], 407), std::vector<uint16_t>{2});
    EXPECT_EQ(keysOf(lists[137], 406), std::vector<uint16_t>{10});
    EXPECT_EQ(keysOf(lists[104], 407), std::vector<uint16_t>{1});
    EXPECT_TRUE(keysOf(lists[104], 406).empty());
}

TEST_F(VShowFileArchiveTest, DamagedOrForeignArchivesAnswerTheirErrors) {
    const Bytes good = Archive([](VCDescStream& s) { s.WriteCString(220, "x"); });
    Bytes truncatedStream = good;
    truncatedStream.resize(truncatedStream.size() - 5);
    Bytes notShow = good;
    std::memcpy(notShow.data() + 4, "SHOX", 4);
    struct Case {
        const char* what;
        Bytes bytes;
        int expected;
    } const cases[] = {
        {"a sound archive", good, 0},
        {"a header cut short", Bytes(good.begin(), good.begin() + 30), VShowFile::kArchiveUnreadableErr},
        {"an empty file", Bytes(), VShowFile::kArchiveUnreadableErr},
        {"not a show", notShow, VShowFile::kArchiveUnreadableErr},
        {"a stream cut short", truncatedStream, VShowFile::kArchiveDamagedErr},
        {"a header alone", Bytes(good.begin(), good.begin() + 40), VShowFile::kArchiveDamagedErr},
        {"an old format", Archive([](VCDescStream&) {}, 0x06000001), VShowFile::kArchiveTooOldErr},
        {"a newer data version", Archive([](VCDescStream&) {}, 0x07000001, 0x07000002),
         VShowFile::kArchiveTooNewErr},
        {"an old console's archive", Archive([](VCDescStream&) {}, 0x06000002, 0), 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::unique_ptr<VShowFile> show;
        EXPECT_EQ(Load(c.bytes, show, "Case " + std::to_string(++n)), c.expected) << c.what;
    }

    VShowFile show(VFSSpec(ShowFolder("Other")), false);
    ASSERT_EQ(show.Create(), 0);
    EXPECT_EQ(show.LoadSavedFile(VFSSpec(root + "/missing.sbrl")), VShowFile::kArchiveUnreadableErr);
    EXPECT_EQ(show.LoadSavedFile(VFSSpec(data)), VShowFile::kArchiveUnreadableErr) << "a folder";
    // Archives are read whole, so one beyond the cap is refused before any of
    // it is read.
    const std::string huge = root + "/huge.sbrl";
    WriteAll(huge, good);
    ASSERT_EQ(truncate(huge.c_str(), static_cast<off_t>(VShowFile::kMaxArchiveBytes + 1)), 0);
    EXPECT_EQ(show.LoadSavedFile(VFSSpec(huge)), VShowFile::kArchiveUnreadableErr);
}

// Records are stored under their own headers, whichever list carries them;
// records that lie about their size are dropped.
TEST_F(VShowFileArchiveTest, RecordsGoUnderTheirOwnHeadersAndThoseThatLieAboutTheirSizeAreDropped) {
    Bytes lying = MakeRecord(124, 0, 8, 30, 3);
    uint32_t longer = static_cast<uint32_t>(lying.size() + 10);
    std::memcpy(lying.data() + 20, &longer, 4);
    const Bytes bytes = Archive([&](VCDescStream& s) {
        s.OpenList(124);
        Item(s, 1, {MakeRecord(124, 0, 1, 30, 1)});
        Item(s, 2, {MakeRecord(125, 0, 2, 30, 2)}); // a palette in the preset list
        Item(s, 8, {lying});
        // Compressed data that claims far more than it holds.
        s.OpenList(400);
        s.WriteUInt16(399, 9);
        Bytes claim;
        PutLE(claim, 20000000, 4);
        claim.resize(64, 0x78);
        s.WriteDesc(402, kDescCompressedData, claim.data(), static_cast<uint32_t>(claim.size()));
        s.CloseList();
        // A stream that does not inflate to its stated length.
        s.OpenList(400);
        s.WriteUInt16(399, 10);
        Bytes shortStream = MakeRecord(124, 0, 10, 30, 4);
        Bytes zipped(128);
        uLongf n = static_cast<uLongf>(zipped.size());
        compress(zipped.data(), &n, shortStream.data(), static_cast<uLong>(shortStream.size()));
        Bytes desc;
        PutLE(desc, shortStream.size() + 1, 4);
        desc.insert(desc.end(), zipped.begin(), zipped.begin() + static_cast<long>(n));
        s.WriteDesc(402, kDescCompressedData, desc.data(), static_cast<uint32_t>(desc.size()));
        s.CloseList();
        s.CloseList();
        s.OpenList(123);
        Item(s, 4, {MakeRecord(198, 0, 4, 30, 5), MakeRecord(124, 0, 4, 30, 6)});
        Item(s, 5, {MakeRecord(131, 0, 5, 30, 7)}); // a class the show has no file for
        s.CloseList();
    });
    std::unique_ptr<VShowFile> show;
    std::vector<std::string> log;
    log = CapturedLogLines([&] { ASSERT_EQ(Load(bytes, show), 0); });
    EXPECT_EQ(show->GetLoadCounts().storedRecords, 4u);
    EXPECT_EQ(show->GetLoadCounts().unstoredRecords, 1u);
    EXPECT_EQ(CountContaining(log, "An archived record of class 131, subclass 0, index 5 in list 123 could not be "
                                   "stored (error 1509)"),
              1);
    EXPECT_EQ(show->GetLoadCounts().badRecords, 3u);
    show.reset();
    const auto stored = Contents(VFSSpec(ShowFolder("Loaded")));
    std::vector<std::pair<int16_t, uint32_t>> keys;
    for (const auto& [key, record] : stored) {
        const VShowFileInfo& row = VShowFile::sFiles[key.first];
        if (row.classID == 199 || row.subClassID == kLabelSubClass) continue;
        keys.emplace_back(row.classID, key.second);
    }
    const std::vector<std::pair<int16_t, uint32_t>> expected = {{198, 4}, {125, 2}, {124, 1}, {124, 4}};
    EXPECT_EQ(keys, expected);
}

TEST_F(VShowFileArchiveTest, AnOldConsolesArchiveSkipsPageAndBankLabelsButKeepsItemLabels) {
    auto body = [](VCDescStream& s) {
        s.OpenList(124);
        Item(s, 21, {}, "Warm wash");
        s.OpenList(407);
        s.WriteCString(2, "Looks");
        s.CloseList();
        s.OpenList(406);
        s.WriteCString(1, "Act 1");
        s.CloseList();
        s.CloseList();
    };
    struct Case {
        uint32_t dataVersion;
        bool pagesAndBanks;
    } const cases[] = {{0, false}, {0x05010002, false}, {0x05010003, true}, {0x07000001, true}};
    int n = 0;
    for (const Case& c : cases) {
        std::unique_ptr<VShowFile> show;
        const std::string name = "Labels " + std::to_string(++n);
        ASSERT_EQ(Load(Archive(body, 0x06000002, c.dataVersion), show, name), 0);
        EXPECT_EQ(show->GetDataVersion(), c.dataVersion == 0 ? 0x05010001u : c.dataVersion);
        show.reset();
        VShowFile copy(VFSSpec(ShowFolder(name)), true);
        copy.Open(false);
        copy.LoadLoadedLabels();
        EXPECT_STREQ(copy.GetLabel(124, kLabelKindItem, 21).cstr(), "Warm wash") << c.dataVersion;
        EXPECT_STREQ(copy.GetLabel(124, kLabelKindArchivePage, 2).cstr(), c.pagesAndBanks ? "Looks" : "")
            << c.dataVersion;
        EXPECT_STREQ(copy.GetLabel(124, kLabelKindArchiveBank, 1).cstr(), c.pagesAndBanks ? "Act 1" : "")
            << c.dataVersion;
    }
}

TEST_F(VShowFileArchiveTest, ListDatesGoToTheFilesOfTheirList) {
    const time_t when = 1500000000;
    const uint32_t seconds = static_cast<uint32_t>(when + kSeconds1904To1970);
    const Bytes bytes = Archive([&](VCDescStream& s) {
        for (uint16_t key : {123, 149}) {
            s.OpenList(key);
            s.WriteUTCDateTime(403, UTCDateTime{0, seconds, 0});
            s.CloseList();
        }
    });
    std::unique_ptr<VShowFile> show;
    ASSERT_EQ(Load(bytes, show), 0);
    show.reset();
    auto mtime = [&](const char* file) {
        struct stat st {};
        stat((ShowFolder("Loaded") + "/" + file).c_str(), &st);
        return st.st_mtim.tv_sec;
    };
    for (const char* f : {"CueList", "CueData", "CueSnapshotData", "Cue Annotations", "BoardCues"})
        EXPECT_EQ(mtime(f), when) << f;
    EXPECT_NE(mtime("BoardCueData"), when);
}

TEST_F(VShowFileArchiveTest, UnpackedReportsAreWrittenOnlyUnderBareNames) {
    fs::create_directories(root + "/support/temp");
    const Bytes bytes = Archive([](VCDescStream& s) {
        s.OpenList(182);
        for (const char* name : {"../escape", "a/b", "", "..", "report.txt"}) {
            s.OpenList(0);
            s.WriteCString(1, name);
            s.WriteCompressedData(2, "crash text", 10);
            s.CloseList();
        }
        s.CloseList();
        s.WriteCompressedData(183, "log text", 8);
    });
    std::unique_ptr<VShowFile> show;
    ASSERT_EQ(Load(bytes, show), 0);
    EXPECT_EQ(show->GetLoadCounts().badNames, 4u);
    std::vector<std::string> written;
    for (const auto& e : fs::recursive_directory_iterator(root + "/support/temp"))
        if (e.is_regular_file()) written.push_back(fs::relative(e.path(), root + "/support/temp").string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"Loaded/K415 Log", "Loaded/report.txt"}));
    EXPECT_FALSE(fs::exists(root + "/support/escape"));
    EXPECT_EQ(ReadAll(root + "/support/temp/Loaded/report.txt"),
              Bytes({'c', 'r', 'a', 's', 'h', ' ', 't', 'e', 'x', 't'}));
}

TEST_F(VShowFileArchiveTest, AnArchiveUnpacksOnlyItsShareOfReports) {
    fs::create_directories(root + "/support/temp");
    auto unpacked = [&](const std::string& show) {
        std::vector<std::pair<std::string, uintmax_t>> out;
        for (const auto& e : fs::directory_iterator(root + "/support/temp/" + show))
            out.emplace_back(e.path().filename().string(), e.file_size());
        std::sort(out.begin(), out.end());
        return out;
    };
    auto report = [](VCDescStream& s, const std::string& name, const Bytes& bytes) {
        s.OpenList(0);
        s.WriteCString(1, name.c_str());
        s.WriteCompressedData(2, bytes.data(), static_cast<uint32_t>(bytes.size()));
        s.CloseList();
    };

    // Far more reports than any console keeps.
    const Bytes many = Archive([&](VCDescStream& s) {
        s.OpenList(182);
        for (int i = 0; i < 300; ++i) report(s, "r" + std::to_string(1000 + i), {'x'});
        s.CloseList();
    });
    std::unique_ptr<VShowFile> show;
    ASSERT_EQ(Load(many, show), 0);
    const auto files = unpacked("Loaded");
    ASSERT_EQ(files.size(), VShowFile::kMaxUnpackedFiles);
    EXPECT_EQ(files.front().first, "r1000");
    EXPECT_EQ(show->GetLoadCounts().droppedFiles, 300u - VShowFile::kMaxUnpackedFiles);

    // Reports that together would unpack to more than the share: the one
    // that does not fit is dropped, smaller ones after it still fit.
    const Bytes big(40u << 20, 0);
    const Bytes large = Archive([&](VCDescStream& s) {
        s.OpenList(182);
        report(s, "a", big);
        report(s, "b", Bytes(30u << 20, 0));
        report(s, "c", {'c'});
        s.CloseList();
        s.WriteCompressedData(183, big.data(), static_cast<uint32_t>(big.size()));
    });
    ASSERT_EQ(Load(large, show, "Large"), 0);
    EXPECT_EQ(unpacked("Large"), (std::vector<std::pair<std::string, uintmax_t>>{{"a", big.size()}, {"c", 1}}));
    EXPECT_EQ(show->GetLoadCounts().droppedFiles, 2u) << "the second report and the log";
}

TEST_F(VShowFileArchiveTest, ReportsAndTheConsoleLogGoIntoAnArchiveOnlyWhenAskedFor) {
    MakeShow();
    fs::create_directories(root + "/reports");
    WriteAll(root + "/reports/one.crash", {'1'});
    WriteAll(data + "/K415 Log", {'L', 'O', 'G'});
    auto keys = [&](bool ask) {
        VShowFile show(folder, false);
        show.Open(false);
        if (ask) {
            show.SetCrashReportFolder(root + "/reports");
            show.SetIncludeConsoleLog(true);
        }
        EXPECT_EQ(show.CreateSavedFile(archive, nullptr), 0);
        const Bytes file = ReadAll(archive.itemPath());
        std::vector<uint16_t> out;
        for (VCDesc d = VCDesc::CreateVCDesc(file.data() + 40, static_cast<uint32_t>(file.size() - 40));
             !d.IsTerminator(); d = d.NextDesc())
            if (d.GetKey() == 182 || d.GetKey() == 183) out.push_back(d.GetKey());
        return out;
    };
    EXPECT_TRUE(keys(false).empty());
    EXPECT_EQ(keys(true), (std::vector<uint16_t>{182, 183}));
}

TEST_F(VShowFileArchiveTest, VerificationFindsWhatDiffersAndLeavesNoScratchBehind) {
    MakeShow({MakeRecord(124, 0, 5, 30, 1), MakeRecord(125, 0, 6, 30, 2)});
    VShowFile show(folder, false);
    show.Open(false);
    ASSERT_EQ(show.CreateSavedFile(archive, nullptr), 0);
    // A temporary folder of this test's own, so that only its scratch counts.
    const std::string temp = root + "/tmp";
    fs::create_directories(temp);
    const char* oldTemp = getenv("TMPDIR");
    const std::string kept = oldTemp ? oldTemp : "";
    setenv("TMPDIR", temp.c_str(), 1);
    struct Restore {
        std::string value;
        bool had;
        ~Restore() {
            if (had)
                setenv("TMPDIR", value.c_str(), 1);
            else
                unsetenv("TMPDIR");
        }
    } restore{kept, oldTemp != nullptr};
    auto scratchCount = [&] {
        int n = 0;
        for (const auto& e : fs::directory_iterator(temp)) n += e.is_directory();
        return n;
    };
    const int before = scratchCount();
    EXPECT_EQ(show.Verify(archive), 0);

    Bytes changed = MakeRecord(124, 0, 5, 30, 9);
    ASSERT_EQ(show.SaveShowBlob(reinterpret_cast<BlobHeader*>(changed.data())), 0);
    Bytes added = MakeRecord(126, 0, 1, 30, 3);
    ASSERT_EQ(show.SaveShowBlob(reinterpret_cast<BlobHeader*>(added.data())), 0);
    int result = 0;
    auto log = CapturedLogLines([&] { result = show.Verify(archive); });
    EXPECT_EQ(result, VShowFile::kArchiveVerifyErr);
    EXPECT_EQ(CountContaining(log, "Verification Failed for the Following Data"), 1);
    EXPECT_EQ(CountContaining(log, "Verification Failed. Empty archive data."), 1);
    EXPECT_EQ(scratchCount(), before) << "the scratch copy is removed";
    const std::string desktop = std::string(getenv("HOME")) + "/Desktop";
    EXPECT_FALSE(fs::exists(desktop) && !fs::is_empty(desktop));

    WriteAll(archive.itemPath(), {'n', 'o'});
    log = CapturedLogLines([&] { result = show.Verify(archive); });
    EXPECT_EQ(result, VShowFile::kArchiveVerifyErr);
    EXPECT_EQ(CountContaining(log, "Show File Archive Verification Failed. Error:"), 1);
}

TEST_F(VShowFileArchiveTest, SavingAndVerifyingLogTheOutcome) {
    MakeShow({MakeRecord(124, 0, 5, 30, 1)});
    int result = -1;
    auto log = CapturedLogLines([&] { result = VShowFile::SaveLoadedShowFile(folder, archive, nullptr); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(CountContaining(log, "Verifying Archive of Show File:  Show"), 1);
    EXPECT_EQ(CountContaining(log, "Verification of the Archive of Show File: Show Succeeded"), 1);

    // A folder that holds no show cannot be archived.
    log = CapturedLogLines(
        [&] { result = VShowFile::SaveLoadedShowFile(VFSSpec(ShowFolder("Missing")), archive, nullptr); });
    EXPECT_EQ(result, VShowFile::kUpdateErr);

    // An archive that cannot be saved is alerted, and then fails to verify.
    log = CapturedLogLines([&] {
        result = VShowFile::SaveLoadedShowFile(folder, VFSSpec(root + "/no folder/Show.sbrl"), nullptr);
    });
    EXPECT_EQ(result, VShowFile::kArchiveVerifyErr);
    EXPECT_EQ(CountContaining(log, "Alert: THE SHOW FILE DID NOT SAVE"), 1);
    EXPECT_EQ(CountContaining(log, "Verification of the Archive of Show File: Show---------- FAILED"), 1);
}

// The writer holds an archive to what the reader accepts: a show beyond it
// is refused before anything is written (the limit is lowered here so that
// no test writes 256 MiB).
TEST_F(VShowFileArchiveTest, AShowTooLargeForAnArchiveIsRefusedBeforeAnythingIsWritten) {
    std::vector<Bytes> records;
    std::mt19937 random(7);
    for (uint32_t i = 1; i <= 4; ++i) {
        Bytes r = MakeRecord(124, 0, i, 4096, i);
        // Noise does not compress: each record takes its full size in the archive.
        for (size_t k = kBlobHeaderSize; k < r.size(); ++k) r[k] = static_cast<uint8_t>(random());
        auto* h = reinterpret_cast<BlobHeader*>(r.data());
        h->checkSum = VBlob::ComputeCheckSum(h);
        records.push_back(r);
    }
    MakeShow(records);
    WriteAll(archive.itemPath(), {'o', 'l', 'd'});
    struct RestoreLimit {
        ~RestoreLimit() { VShowFile::SetMaxArchiveBytes(VShowFile::kMaxArchiveBytes); }
    } restore;
    VShowFile::SetMaxArchiveBytes(8 * 1024);
    int result = -1;
    auto log = CapturedLogLines([&] { result = VShowFile::SaveLoadedShowFile(folder, archive, nullptr); });
    EXPECT_EQ(result, VShowFile::kArchiveVerifyErr);
    EXPECT_EQ(ReadAll(archive.itemPath()), (Bytes{'o', 'l', 'd'})) << "nothing was written over the old file";
    EXPECT_EQ(CountContaining(log, "Alert: THE SHOW FILE DID NOT SAVE.  THE SHOW IS TOO LARGE FOR ONE ARCHIVE"), 1);
    EXPECT_EQ(CountContaining(log, "Verification of the Archive of Show File: Show---------- FAILED"), 1);

    // Within the limit the same show is written and reads back.
    VShowFile::SetMaxArchiveBytes(64 * 1024);
    EXPECT_EQ(VShowFile::SaveLoadedShowFile(folder, archive, nullptr), 0);
    EXPECT_LE(fs::file_size(archive.itemPath()), 64u * 1024);
    EXPECT_GT(fs::file_size(archive.itemPath()), 4u * 4096);
}

TEST_F(VShowFileArchiveTest, ASuccessfulSaveReplacesTheArchiveAndLeavesNothingBeside) {
    MakeShow({MakeRecord(124, 0, 5, 30, 1)});
    WriteAll(archive.itemPath(), {'o', 'l', 'd'});
    ASSERT_EQ(VShowFile::SaveLoadedShowFile(folder, archive, nullptr), 0);
    EXPECT_GT(fs::file_size(archive.itemPath()), 40u);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root)) names.push_back(e.path().filename().string());
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& n) { return n.find(".saving") != std::string::npos; }),
              0);
}

TEST_F(VShowFileArchiveTest, AFailedUnpackingLeavesNoHalfShow) {
    const VFSSpec showFiles(data + "/Show Files");
    WriteAll(root + "/bad.sbrl", Header(0x06000001, 0x07000001));
    EXPECT_EQ(
        VShowFile::LoadSavedShowFile(VFSSpec(root + "/bad.sbrl"), VStr255("Template"), showFiles, nullptr),
        VShowFile::kArchiveLoadErr);
    EXPECT_FALSE(fs::exists(ShowFolder("Template")));

    // A taken name is made free first; the show there is not touched.
    fs::create_directories(ShowFolder("Taken"));
    WriteAll(ShowFolder("Taken") + "/keep", {'k'});
    WriteAll(root + "/good.sbrl", Archive([](VCDescStream&) {}));
    EXPECT_EQ(
        VShowFile::LoadSavedShowFile(VFSSpec(root + "/good.sbrl"), VStr255("Taken"), showFiles, nullptr), 0);
    EXPECT_TRUE(fs::exists(ShowFolder("Taken 1") + "/CueList"));
    EXPECT_EQ(std::distance(fs::directory_iterator(ShowFolder("Taken")), fs::directory_iterator()), 1);

    // A name that is free as written but whose folder path reaches a show
    // that exists unpacks nothing, and says so.
    fs::create_directories(ShowFolder("Taken") + "/Inner");
    EXPECT_EQ(VShowFile::LoadSavedShowFile(VFSSpec(root + "/good.sbrl"), VStr255("Taken:Inner"), showFiles,
                                           nullptr),
              VShowFile::kArchiveLoadErr);
    EXPECT_EQ(std::distance(fs::directory_iterator(ShowFolder("Taken") + "/Inner"), fs::directory_iterator()),
              0);
}

TEST_F(VShowFileArchiveTest, TheSuffixIsAddedAndALongNameShortenedAroundIt) {
    struct Case {
        std::string in;
        std::string out;
        bool shortened;
    } const cases[] = {
        {"abcdefghijklmnopqrst", "abcdefghijklmnopqrst.sbrl", false},
        {"Show.sbrl", "Show.sbrl", false},
        {"0123456789012345678901234567890123456789", "0123456789012_890123456789.sbrl", true},
        {"12345678901234567890123456", "12345678901234567890123456.sbrl", false},
        {"123456789012345678901234567", "1234567890123_678901234567.sbrl", true},
    };
    for (const Case& c : cases) {
        unsigned char name[64] = {};
        name[0] = static_cast<unsigned char>(c.in.size());
        std::memcpy(name + 1, c.in.data(), c.in.size());
        EXPECT_EQ(VShowFile::AppendPostFixToSavedName(name), c.shortened) << c.in;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), c.out) << c.in;
    }
}

TEST_F(VShowFileArchiveTest, LabelBlobsCompareBankPageAndItemLabels) {
    VLabel a, b;
    VConsoleLabelServer sa(&a), sb(&b);
    sa.SetLabel(VStr255("Same"), 124, kLabelKindArchiveBank, 1);
    sb.SetLabel(VStr255("Same"), 124, kLabelKindArchiveBank, 1);
    sa.SetLabel(VStr255("One"), 124, kLabelKindItem, 3);
    sb.SetLabel(VStr255("Two"), 124, kLabelKindItem, 3);
    VShowFile show(folder, true);
    int result = -1;
    auto log = CapturedLogLines(
        [&] { result = show.VerifyLabelBlob(a.GetStoredBlob(124, 1), b.GetStoredBlob(124, 1)); });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(log.empty());
    log = CapturedLogLines(
        [&] { result = show.VerifyLabelBlob(a.GetStoredBlob(124, 2), b.GetStoredBlob(124, 2)); });
    EXPECT_EQ(result, VShowFile::kArchiveVerifyErr) << "a differing item label fails the verification";
    EXPECT_EQ(CountContaining(log, "Label Mismatch - the following labels don't match"), 1);
    sb.SetLabel(VStr255("One"), 124, kLabelKindItem, 3);
    EXPECT_EQ(show.VerifyLabelBlob(a.GetStoredBlob(124, 2), b.GetStoredBlob(124, 2)), 0);

    // Only the first seven characters of a page label count.
    sa.SetLabel(VStr255("Looks 12"), 124, kLabelKindArchivePage, 3);
    sb.SetLabel(VStr255("Looks 1"), 124, kLabelKindArchivePage, 3);
    EXPECT_EQ(show.VerifyLabelBlob(a.GetStoredBlob(124, 1), b.GetStoredBlob(124, 1)), 0);
    sb.SetLabel(VStr255("Other"), 124, kLabelKindArchivePage, 3);
    log = CapturedLogLines(
        [&] { result = show.VerifyLabelBlob(a.GetStoredBlob(124, 1), b.GetStoredBlob(124, 1)); });
    EXPECT_EQ(result, VShowFile::kArchiveVerifyErr);
    EXPECT_EQ(CountContaining(log, "Pabe Label Mismatch"), 1);
}

} // namespace
