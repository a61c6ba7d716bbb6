#include "ProfileHubTestSupport.h"

#include "profiles/ProfileConvert.h"

#include "foundation/VMsg.h"
#include "foundation/VSystemLog.h"
#include "runtime/SbPGlue.h"
#include "runtime/SbTaskQueue.h"

#include "platform/foundation/PlBundle.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace librarytest {

std::string LibraryData() {
    const char* root = std::getenv("PX_TEST_DATA");
    return std::string(root ? root : "tests/data") + "/profile-library";
}

std::string InstalledFolder() {
    return LibraryData() + "/Console Profiles";
}

std::string TestFolder(const std::string& name) {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string folder = std::string(std::getenv("HOME")) + "/" + (test ? test->name() : "test") + "/" + name;
    std::filesystem::create_directories(folder);
    return folder;
}

std::string XMLSource(const std::string& name) {
    return LibraryData() + "/xml/" + name;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

SystemLogLines::SystemLogLines() {
    VSystemLogInstallSink([this](const std::string& line) {
        // The folder service reports every folder code it answers nothing
        // for, the raw-profile folder among them; that says nothing here.
        if (line != "nil string in pathFromFolderID") lines.push_back(line);
    });
}

SystemLogLines::~SystemLogLines() {
    VSystemLogInstallSink(nullptr);
}

TRef<VBlob*> RecordFromXML(const std::string& xmlName) {
    const std::string out = std::string(std::getenv("HOME")) + "/converted-" + xmlName + ".VPBin";
    ProfileConversion c = ConvertProfileXMLFile(XMLSource(xmlName), out);
    EXPECT_TRUE(c.ok) << c.error;
    std::vector<uint8_t> bytes = ReadBytes(out);
    std::filesystem::remove(out);
    if (bytes.size() < kBlobHeaderSize) return nullptr;
    auto* record = static_cast<BlobHeader*>(std::malloc(bytes.size()));
    std::memcpy(record, bytes.data(), bytes.size());
    return new VBlob(record, 0, false);
}

void ProfileHubFixture::SetUp() {
    scopedClock = std::make_unique<platform::ScopedClock>(clock);
    SbPGlue::CreateQueueRecord();
    for (uint8_t id : {kModelQueueID, kMainThreadQueueID, kCommQueueID})
        SbPGlue::SetQueue(id, SbTaskQueue::Create());
    savedConsole = gConsoleID;
    gConsoleID = 9001;
    VBlob::InstallHooks();
    platform::PlBundle::setResourcePathForTesting(ResourceFolder());
    VShowDataMakers makers;
    PXShowData::AddMakers(makers);
    makers.makePatch = []() -> TRef<VHubPatch*> { return new TestPatch(); };
    VShowData::InstallMakers(makers);
    {
        SystemLogLines log;
        hub = dynamic_cast<PXShowData*>(PXShowData::Instance());
        libraryLog = log.lines;
    }
    ASSERT_NE(hub, nullptr);
    ASSERT_NE(Library(), nullptr);
    ASSERT_NE(Set(), nullptr);
    Saved();
}

void ProfileHubFixture::TearDown() {
    delete hub;
    hub = nullptr;
    VShowData::InstallMakers({});
    Saved();
    if (SbPQueueRecord* record = gQs.load()) {
        for (auto& slot : record->slot) {
            SbTaskQueue::Delete(slot.load());
            slot = nullptr;
        }
    }
    platform::PlBundle::setResourcePathForTesting("");
    gConsoleID = savedConsole;
    scopedClock.reset();
}

std::vector<TRef<VBlob*>> ProfileHubFixture::Saved() {
    std::vector<TRef<VBlob*>> out;
    SbTaskQueue* queue = SbPGlue::IDToQ(kModelQueueID);
    if (queue == nullptr) return out;
    SbQueueEntry e;
    while (queue->Wait(e, 0)) {
        if (SbQueueEntryKind(e.w1) == kQEntryBlob)
            out.push_back(new VBlob(reinterpret_cast<BlobHeader*>(e.w2), static_cast<int16_t>(e.w1 & 0xFFFF),
                                    ((e.w1 >> 16) & 0xFF) != 0));
        else
            SbFreeQueueEntry(e);
    }
    return out;
}

void ProfileHubFixture::LoadEverything() {
    const uint32_t required = hub->GetRequiredClassMask();
    for (uint16_t cls = 1; cls < 1024 && !hub->IsShowLoaded(); ++cls)
        if (hub->GetClassLoadedBit(cls) & required & ~hub->GetLoadedClassMask()) hub->SendLoadedNotify(cls);
}

} // namespace librarytest
