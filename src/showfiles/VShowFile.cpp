#include "showfiles/VShowFile.h"

#include "foundation/VAlert.h"
#include "foundation/VLog.h"
#include "foundation/VPBFile.h"
#include "showdata/VConsoleLabel.h"
#include "showdata/VLabel.h"
#include "showdata/VShowData.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

VShowFileInfo VShowFile::sFiles[kTableRows + 1] = {
    {199, 0, 100, 0x1003, "ShowSettings", "Settings", {}, {}},
    {141, 0, 2000, 0x2001, "Macros", "Macros", {}, {}},
    {141, 220, 101, 0x2002, "MacroLabels", "Macro Labels", {}, {}},
    {127, 0, 100, 0x400A, "Patch", "Patch", {}, {}},
    {123, 0, 11001, 0x8009, "CueList", "Cue List", {}, {}},
    {198, 0, 10000, 0x800A, "CueData", "Cue Data", {}, {}},
    {179, 0, 10000, 0x8001, "CueSnapshotData", "Cue Snapshot Data", {}, {}},
    {163, 0, 10000, 0x8002, "Cue Annotations", "Cue Annotations", {}, {}},
    {133, 0, 1000, 0x10001, "Effects", "Effects", {}, {}},
    {133, 220, 51, 0x10002, "EffectLabels", "Effect Labels", {}, {}},
    {134, 0, 2000, 0x20009, "EffectSets", "Effect Sets", {}, {}},
    {134, 220, 51, 0x20002, "EffectSetLabels", "Effect Set Labels", {}, {}},
    {135, 0, 1000, 0x40001, "Sequences", "Sequences", {}, {}},
    {135, 220, 51, 0x40002, "SequenceLabels", "Sequence Labels", {}, {}},
    {137, 0, 1100, 0x80001, "Group", "Group", {}, {}},
    {137, 220, 51, 0x80002, "GroupsLabels", "Group Labels", {}, {}},
    {125, 0, 1000, 0x10000A, "ColorPalette", "Color Palette", {}, {}},
    {125, 220, 51, 0x100002, "ColorPaletteLabels", "Color Palette Labels", {}, {}},
    {126, 0, 1000, 0x20000A, "BeamPalette", "Beam Palette", {}, {}},
    {126, 220, 51, 0x200002, "BeamPaletteLabels", "Beam Palette Labels", {}, {}},
    {124, 0, 1000, 0x40000A, "Presets", "Presets", {}, {}},
    {124, 220, 51, 0x400002, "PresetLabels", "Preset Labels", {}, {}},
    {197, 0, 80, 0x800001, "Templates", "Templates", {}, {}},
    {197, 220, 5, 0x800002, "TemplateLabels", "Template Labels", {}, {}},
    {203, 0, 59, 0x2000000A, "Defaults", "Defaults", {}, {}},
    {194, 0, 300, 0x1000002, "3DTargets", "3D Targets", {}, {}},
    {195, 0, 100, 0x2000002, "3DStuff", "3D Settings", {}, {}},
    {148, 0, 1000, 0x4000003, "Snapshots", "Snapshots", {}, {}},
    {148, 220, 51, 0x4000002, "SnapshotLabels", "Snapshot Labels", {}, {}},
    {149, 0, 1000, 0x8000001, "BoardCues", "Board Cues", {}, {}},
    {177, 0, 1000, 0x8000001, "BoardCueData", "Board Cue Data", {}, {}},
    {151, 0, 100, 0x10000001, "TimeCode", "TimeCode", {}, {}},
    {178, 0, 100, 0x10000001, "TimeCodeData", "TimeCode Data", {}, {}},
    {191, 0, 100, 0x1002, "Misc", "Miscellaneous", {}, {}},
    {189, 0, 255, 0x4002, "ShowProfiles", "Profiles", {}, {}},
    {104, 0, 500, 0x40000002, "DynamicPalette", "Dynamic Palette", {}, {}},
    {104, 220, 26, 0x40000002, "DynamicPaletteLabels", "DynamicPalette Labels", {}, {}},
    {105, 0, 1000, 0x80000001, "CueStack", "Cue Stack", {}, {}},
    {105, 220, 51, 0x80000002, "CueStackLabels", "Cue Stack Labels", {}, {}},
    {174, 0, 2000, 0x4002, "PatchFixtures", "Patch Fixtures", {}, {}},
    {174, 1, 2000, 0x2, "PatchEditFixtures", "Patch Edit Fixtures", {}, {}},
    {172, 0, 100, 0x4002, "FixtureLayouts", "Patch Layouts", {}, {}},
    {0, 0, 0, 0, "", "", {}, {}},
};

namespace {

constexpr uint16_t kAnnotationClass = 163;
constexpr uint16_t kOldAnnotationClass = 201;

std::string ChildPath(const VFSSpec& folder, const char* name) {
    std::string path = folder.itemPath();
    if (path != "/") path += '/';
    const VStr255 n(name);
    return path + VFSNameToPath(n.PStr() + 1, n.Length());
}

int FsyncPath(const std::string& path, bool directory) {
    int fd = open(path.c_str(), (directory ? O_DIRECTORY : 0) | O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    int result = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    return result;
}

std::string ParentPath(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

OSErr ErrnoToOSErr(int error) {
    if (error == ENOENT) return kFileNotFoundErr;
    return static_cast<OSErr>(error > 0 && error < 32767 ? error : kStreamSaveErr);
}

struct FreeRecord {
    void operator()(BlobHeader* p) const { std::free(p); }
};
using RecordPtr = std::unique_ptr<BlobHeader, FreeRecord>;

} // namespace

bool VShowFileRecordIsSound(BlobHeader* h, uint16_t classID, uint16_t subClassID, uint32_t index) {
    if (!h || h->length < kBlobHeaderSize) return false;
    if (classID == kAnnotationClass && h->classID == kOldAnnotationClass) {
        h->classID = kAnnotationClass;
        h->checkSum = VBlob::ComputeCheckSum(h);
    }
    return h->classID == classID && h->subClassID == subClassID && h->index == index &&
           h->checkSum == VBlob::ComputeCheckSum(h);
}

// ---------------------------------------------------------------------------

VShowFile::VShowFile(const VFSSpec& folder, bool readOnly)
    : mFolder(folder), mReadOnly(readOnly), mLabels(std::make_unique<VLabel>()) {
    mLabelServer = new VConsoleLabelServer(mLabels.get());
    for (const VShowFileInfo& row : sFiles) {
        VShowFileInfo entry;
        entry.classID = row.classID;
        entry.subClassID = row.subClassID;
        entry.maxCount = row.maxCount;
        entry.flags = row.flags;
        entry.fileName = row.fileName;
        entry.displayName = row.displayName;
        mEntries.push_back(std::move(entry));
        if (row.IsEnd() || mEntries.size() == kMaxEntries) break;
    }
    if (!mEntries.back().IsEnd()) mEntries.emplace_back();
}

VShowFile::~VShowFile() {
    Close();
    mPatch = nullptr;
    mProfiles = nullptr;
    mLabelServer = nullptr;
    mLabels.reset();
}

VFSSpec VShowFile::ClassFileSpec(const VFSSpec& folder, const VShowFileInfo& row) {
    return VFSSpec(ChildPath(folder, row.fileName));
}

VFSSpec VShowFile::RepairCopySpec(const VFSSpec& folder, const VShowFileInfo& row) {
    return VFSSpec(ChildPath(folder, row.fileName) + "Bak");
}

int VShowFile::Open(bool firstOnly) {
    for (size_t i = 0; i + 1 < mEntries.size(); ++i) {
        VShowFileInfo& entry = mEntries[i];
        if (entry.file) continue;
        VFSSpec spec = ClassFileSpec(mFolder, entry);
        bool exists = VFSpExists(spec);
        if (exists || !mReadOnly) {
            std::unique_ptr<VBlobFile> file;
            try {
                file = std::make_unique<VBlobFile>(spec, entry.maxCount, !mReadOnly);
            } catch (...) {
                file.reset();
            }
            if (file) {
                if (mReadOnly) {
                    entry.file = std::move(file);
                } else if (file->GetBlobCount() == entry.maxCount && file->OpenOK() &&
                           file->ListedBlobCount() >= 0) {
                    // A table that cannot be read makes every record unreadable:
                    // such a file goes to repair like one of the wrong size.
                    entry.file = std::move(file);
                    RemoveStaleRepairCopy(mFolder, entry);
                } else {
                    try {
                        RecoverShowFile(std::move(file), static_cast<int>(i));
                    } catch (...) {
                    }
                }
            }
        }
        if (firstOnly) break;
    }
    Update();
    return 0;
}

int VShowFile::Create() {
    OSErr err = VFSpDirCreate(mFolder);
    if (err != kNoErr) return err;
    for (size_t i = 0; i + 1 < mEntries.size(); ++i) {
        VShowFileInfo& entry = mEntries[i];
        VFSSpec spec = ClassFileSpec(mFolder, entry);
        if (VFSpExists(spec)) return kClassFileExistsErr;
        try {
            entry.file = std::make_unique<VBlobFile>(spec, entry.maxCount, !mReadOnly);
        } catch (...) {
            return kClassFileCreateErr;
        }
    }
    return 0;
}

void VShowFile::Close() {
    for (VShowFileInfo& entry : mEntries) {
        if (!entry.file) continue;
        entry.file->CloseFile();
        entry.file.reset();
    }
}

void VShowFile::CloseFiles() {
    for (VShowFileInfo& entry : mEntries)
        if (entry.file) entry.file->CloseFile();
}

int VShowFile::Update() {
    RecordPtr stored(ReadShowBlob(kVersionClass, 0, kVersionIndex, false));
    if (!stored) return 0;
    auto* record = static_cast<BlobHeader*>(std::calloc(1, kVersionRecordLength));
    if (!record) return 0;
    RecordPtr owned(record);
    record->classID = kVersionClass;
    record->subClassID = 0;
    record->version = 1;
    record->index = kVersionIndex;
    record->length = kVersionRecordLength;
    const uint32_t version = kShowFileVersion;
    std::memcpy(record + 1, &version, sizeof version);
    VBlob::SetTimeStamp(record);
    SaveShowBlob(record);
    return 0;
}

int VShowFile::UpdateLoadedShowFile(const VFSSpec& folder) {
    try {
        VShowFile show(folder, false);
        show.Open(false);
    } catch (...) {
        return kUpdateErr;
    }
    return 0;
}

bool VShowFile::RemoveStaleRepairCopy(const VFSSpec& folder, const VShowFileInfo& row) {
    VFSSpec copy = RepairCopySpec(folder, row);
    if (!VFSpExists(copy)) return false;
    OSErr err = VFSpDelete(copy);
    VLog::LogFmt(err == kNoErr ? 0 : 2, "Repair copy %s of an interrupted repair %s", copy.itemPath().c_str(),
                 err == kNoErr ? "removed" : "could not be removed");
    return err == kNoErr;
}

std::unique_ptr<VBlobFile> VShowFile::RepairClassFile(const VFSSpec& folder, const VShowFileInfo& row,
                                                      std::unique_ptr<VBlobFile> damaged, int* copied) {
    int kept = 0;
    if (copied) *copied = 0;
    VFSSpec path = ClassFileSpec(folder, row);
    VFSSpec copy = RepairCopySpec(folder, row);
    if (!VFSpExists(path)) return nullptr;
    struct stat st {};
    if (lstat(path.itemPath().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        // Whatever else holds the name is not a class file, and not ours to replace.
        VLog::LogFmt(2, "%s is not a file and cannot be repaired", path.itemPath().c_str());
        return nullptr;
    }
    // A copy already there is what a repair cut short left behind: either a
    // partial copy (the class file is still the damaged one) or, after the
    // swap, the damaged file, which by then also has its kept name. Both are
    // to be thrown away; keeping it would block every later repair of this file.
    if (VFSpExists(copy) && !RemoveStaleRepairCopy(folder, row)) return nullptr;

    std::unique_ptr<VBlobFile> fresh;
    try {
        fresh = std::make_unique<VBlobFile>(copy, row.maxCount, true);
    } catch (...) {
        VLog::LogFmt(2, "%s could not be repaired: no repair copy could be made beside it", row.fileName);
        return nullptr;
    }
    // What the damaged file's table lists is what the copy must hold for the
    // original to be given up; -1 when not even its table can be read.
    const int listed = damaged ? damaged->ListedBlobCount() : -1;
    bool writeFailed = false;
    int count = std::min(row.maxCount, damaged ? damaged->GetBlobCount() : 0);
    for (int i = 1; i <= count; ++i) {
        try {
            void* area = damaged->ReadBlob(i);
            if (!area) continue;
            // The blob takes the record over; its own checksum must agree
            // with the stored one before the record is carried over.
            TRef<VBlob*> blob = new VBlob(static_cast<BlobHeader*>(area), 0, false);
            BlobHeader* h = blob->GetHeader();
            if (!VShowFileRecordIsSound(h, static_cast<uint16_t>(row.classID),
                                        static_cast<uint16_t>(row.subClassID), static_cast<uint32_t>(i)) ||
                blob->ComputeCheckSum() != h->checkSum)
                continue;
            if (fresh->WriteBlob(i, h, static_cast<int>(h->length)) < VBlobFile::kTries)
                ++kept;
            else
                writeFailed = true;
        } catch (...) {
        }
    }
    damaged.reset();
    fresh->CloseFile();
    if (!fresh->IsMarkedClean()) writeFailed = true;
    fresh.reset();
    if (copied) *copied = kept;

    // Anything short of every listed record carried over keeps the original
    // beside the repaired file, under a name no later repair removes.
    const bool whole = listed >= 0 && kept == listed && !writeFailed;
    std::string keptName;
    if (!whole) {
        keptName = KeepDamagedFile(folder, row);
        if (keptName.empty()) {
            VFSpDelete(copy);
            ReportRepair(row, kept, listed, writeFailed, "",
                         "it could not be kept aside, so it was left in place and the class stays closed");
            return nullptr;
        }
    }
    if (OSErr err = ExchangeFiles(copy, path); err != kNoErr) {
        VLog::LogFmt(2, "%s could not be repaired: the repaired copy could not take its place (error %d)",
                     row.fileName, err);
        if (!keptName.empty()) unlink(ChildPath(folder, keptName.c_str()).c_str());
        return nullptr;
    }
    VFSpDelete(copy);
    if (whole)
        VLog::LogFmt(2, "%s repaired: %d records carried over", row.fileName, kept);
    else
        ReportRepair(row, kept, listed, writeFailed, keptName, nullptr);
    try {
        return std::make_unique<VBlobFile>(path, row.maxCount, true);
    } catch (...) {
        return nullptr;
    }
}

std::string VShowFile::KeepDamagedFile(const VFSSpec& folder, const VShowFileInfo& row) {
    const std::string original = ChildPath(folder, row.fileName);
    for (int n = 1; n < 1000; ++n) {
        std::string name = std::string(row.fileName) + " Damaged";
        if (n > 1) name += " " + std::to_string(n);
        const std::string target = ChildPath(folder, name.c_str());
        // A second name for the same file: nothing is copied, so it works on
        // a full disk, and the original stays where it is until the swap.
        if (link(original.c_str(), target.c_str()) == 0) {
            FsyncPath(ParentPath(target), true);
            return name;
        }
        if (errno == EEXIST) continue;
        VLog::LogFmt(2, "The damaged %s could not be kept as %s: %s", row.fileName, name.c_str(),
                     std::strerror(errno));
        return {};
    }
    return {};
}

void VShowFile::ReportRepair(const VShowFileInfo& row, int kept, int listed, bool writeFailed,
                             const std::string& keptName, const char* outcome) {
    std::string text = std::string("The show's ") + row.displayName + " file was damaged. ";
    if (listed < 0)
        text += "Its table could not be read; " + std::to_string(kept) + " records were recovered.";
    else
        text += std::to_string(kept) + " of its " + std::to_string(listed) + " records were carried over.";
    if (writeFailed) text += " Writing the repaired file failed (is the disk full?).";
    if (outcome)
        text += std::string(" The damaged file: ") + outcome + ".";
    else
        text += " The damaged file was kept beside the show's files as \"" + keptName + "\".";
    VLog::LogFmt(2, "%s", text.c_str());
    VAlert::VAlertAsync(0, VStr255("Show File Repaired"), VStr255(text.c_str()), false, 0, 0, 0, 0, 0);
}

bool VShowFile::RecoverShowFile(std::unique_ptr<VBlobFile> damaged, int position) {
    if (position < 0 || static_cast<size_t>(position) + 1 >= mEntries.size()) return true;
    VShowFileInfo& entry = mEntries[static_cast<size_t>(position)];
    std::unique_ptr<VBlobFile> repaired = RepairClassFile(mFolder, entry, std::move(damaged), nullptr);
    if (!repaired) return true;
    entry.file = std::move(repaired);
    return false;
}

OSErr VShowFile::ExchangeFiles(const VFSSpec& a, const VFSSpec& b) {
    if (!VFSpExists(a) || !VFSpExists(b)) return kFileNotFoundErr;
    // What is swapped in must be on disk before the names change, or a power
    // cut could leave the class file's name on an empty file.
    FsyncPath(a.itemPath(), false);
    FsyncPath(b.itemPath(), false);
    OSErr err = VFSpExchangeFiles(a, b);
    if (err == kFileNotFoundErr) return err;
    if (err != kNoErr) return ExchangeFilesByLinks(a, b);
    FsyncPath(ParentPath(b.itemPath()), true);
    if (ParentPath(a.itemPath()) != ParentPath(b.itemPath())) FsyncPath(ParentPath(a.itemPath()), true);
    return kNoErr;
}

OSErr VShowFile::ExchangeFilesByLinks(const VFSSpec& a, const VFSSpec& b) {
    if (!VFSpExists(a) || !VFSpExists(b)) return kFileNotFoundErr;
    const std::string keep = b.itemPath() + ".exchange";
    unlink(keep.c_str());
    if (link(b.itemPath().c_str(), keep.c_str()) != 0) return ErrnoToOSErr(errno);
    if (rename(a.itemPath().c_str(), b.itemPath().c_str()) != 0) {
        int error = errno;
        unlink(keep.c_str());
        return ErrnoToOSErr(error);
    }
    if (rename(keep.c_str(), a.itemPath().c_str()) != 0) return ErrnoToOSErr(errno);
    FsyncPath(ParentPath(b.itemPath()), true);
    if (ParentPath(a.itemPath()) != ParentPath(b.itemPath())) FsyncPath(ParentPath(a.itemPath()), true);
    return kNoErr;
}

BlobHeader* VShowFile::ReadShowBlob(uint16_t classID, uint16_t subClassID, uint32_t index, bool create) {
    VShowFileInfo& entry = GetFileInfo(classID, subClassID);
    if (entry.IsEnd() || !entry.file || index == 0 ||
        index > static_cast<uint32_t>(std::max(entry.file->GetBlobCount(), 0)))
        return nullptr;
    RecordPtr record(static_cast<BlobHeader*>(entry.file->ReadBlob(static_cast<int>(index))));
    if (record && record->length >= kBlobHeaderSize + 1 &&
        VShowFileRecordIsSound(record.get(), classID, subClassID, index))
        return record.release();
    record.reset();
    if (!create) return nullptr;
    auto* fresh = static_cast<BlobHeader*>(std::calloc(1, kBlobHeaderSize));
    if (!fresh) return nullptr;
    fresh->classID = classID;
    fresh->subClassID = subClassID;
    fresh->index = index;
    fresh->length = kBlobHeaderSize;
    VBlob::SetTimeStamp(fresh);
    return fresh;
}

int VShowFile::SaveShowBlob(BlobHeader* record) {
    if (mReadOnly) return kReadOnlyErr;
    if (!record) return kNoClassFileErr;
    VShowFileInfo& entry = GetFileInfo(record->classID, record->subClassID);
    if (entry.IsEnd() || !entry.file) return kNoClassFileErr;
    VBlobFile& file = *entry.file;
    int failed;
    if (record->length < kBlobHeaderSize + 1) {
        if (file.GetBlobSize(static_cast<int>(record->index)) < static_cast<int>(kBlobHeaderSize + 1))
            return 0;
        record->length = 0;
        failed = file.WriteBlob(static_cast<int>(record->index), record, 0);
    } else {
        failed = file.WriteBlob(static_cast<int>(record->index), record, static_cast<int>(record->length));
    }
    if (failed < VBlobFile::kTries) return 0;
    return file.GetError() == kBadIndexErr ? kBadIndexErr : kWriteErr;
}

VShowFileInfo& VShowFile::GetFileInfo(uint16_t classID, uint16_t subClassID) {
    int i = GetBlobIndex(static_cast<int16_t>(classID), static_cast<int16_t>(subClassID));
    return i < 0 ? mEntries.back() : mEntries[static_cast<size_t>(i)];
}

VShowFileInfo& VShowFile::GetFileInfo(uint32_t position) {
    return position + 1 < mEntries.size() ? mEntries[position] : mEntries.back();
}

int VShowFile::GetBlobIndex(int16_t classID, int16_t subClassID) const {
    for (size_t i = 0; i + 1 < mEntries.size(); ++i)
        if (mEntries[i].classID == classID && mEntries[i].subClassID == subClassID)
            return static_cast<int>(i);
    return -1;
}

OSErr VShowFile::GetFileSpec(VFSSpec& spec, uint16_t classID, uint16_t subClassID) {
    VShowFileInfo& entry = GetFileInfo(classID, subClassID);
    if (entry.IsEnd()) return kNoRowErr;
    if (mFolder.IsEmpty()) return kDirNotFoundErr;
    spec = ClassFileSpec(mFolder, entry);
    return VFSpExists(spec) ? kNoErr : kFileNotFoundErr;
}

OSErr VShowFile::GetFileRef(FSRef& ref, uint16_t classID, uint16_t subClassID) {
    VFSSpec spec;
    OSErr err = GetFileSpec(spec, classID, subClassID);
    if (err != kNoErr) return err;
    ref.spec = spec;
    return kNoErr;
}

void VShowFile::SetClassFileDates(uint16_t classID, const FSCatalogInfo* info, uint32_t whichInfo) {
    if (!info) return;
    for (uint16_t sub : {uint16_t{0}, uint16_t{220}}) {
        FSRef ref;
        if (GetFileRef(ref, classID, sub) != kNoErr) continue;
        try {
            VFileInfo fileInfo;
            VPBFile::GetVFileInfo(ref.spec, fileInfo);
            // The system keeps a file's birth time itself; only the
            // modification date can be carried over.
            if (whichInfo & kFSCatInfoContentMod) {
                fileInfo.modified = info->contentModDate;
                VPBFile::SetVFileInfo(ref.spec, fileInfo, true);
            }
        } catch (...) {
        }
    }
}

void VShowFile::LoadLoadedLabels() {
    for (size_t i = 0; i + 1 < mEntries.size(); ++i) {
        const VShowFileInfo& entry = mEntries[i];
        if (entry.subClassID != 220 || entry.maxCount <= 0) continue;
        for (int32_t index = 1; index <= entry.maxCount; ++index) {
            BlobHeader* record =
                ReadShowBlob(static_cast<uint16_t>(entry.classID), 220, static_cast<uint32_t>(index), false);
            if (!record) continue;
            mLabels->SetBlob(TRef<VBlob*>(new VBlob(record, 0, false)), entry.classID);
        }
    }
}

VStr255 VShowFile::GetLabel(uint16_t classID, uint16_t kind, uint32_t index) {
    return mLabels->GetLabel(classID, kind, index);
}

TRef<VHubProfileSet*> VShowFile::GetShowProfiles() {
    if (mProfiles) return mProfiles;
    const VShowDataMakers& makers = VShowData::GetMakers();
    if (!makers.makeProfileSet) return mProfiles;
    mProfiles = makers.makeProfileSet(nullptr);
    if (!mProfiles) return mProfiles;
    for (uint32_t i = 1; i <= 255; ++i) {
        BlobHeader* record = ReadShowBlob(189, 0, i, false);
        if (!record) continue;
        mProfiles->Load(TRef<VBlob*>(new VBlob(record, 0, false)));
    }
    return mProfiles;
}

TRef<VHubPatch*> VShowFile::GetShowPatch() {
    if (mPatch) return mPatch;
    const VShowDataMakers& makers = VShowData::GetMakers();
    if (!makers.makePatch) return mPatch;
    GetShowProfiles();
    mPatch = makers.makePatch();
    if (!mPatch) return mPatch;
    if (BlobHeader* map = ReadShowBlob(127, 0, 1, true)) {
        mPatch->LoadBlob(TRef<VBlob*>(new VBlob(map, 0, false)));
        return mPatch;
    }
    if (BlobHeader* map = ReadShowBlob(127, 0, 5, true))
        mPatch->LoadBlob(TRef<VBlob*>(new VBlob(map, 0, false)));
    for (uint32_t i = 1; i <= 2000; ++i) {
        BlobHeader* item = ReadShowBlob(174, 0, i, true);
        if (!item) continue;
        mPatch->LoadBlob(TRef<VBlob*>(new VBlob(item, 0, false)));
    }
    return mPatch;
}

// ---------------------------------------------------------------------------

namespace {

// The number after the name's last blank, when there is one.
bool NumberSuffix(const VStr255& name, unsigned char& blank, uint32_t& number) {
    const unsigned char* p = name.PStr();
    unsigned char length = p[0];
    for (unsigned char i = length; i >= 1; --i) {
        if (p[i] != ' ') continue;
        if (i == length || length - i > 9) return false;
        uint32_t n = 0;
        for (unsigned char j = i + 1; j <= length; ++j) {
            if (p[j] < '0' || p[j] > '9') return false;
            n = n * 10 + (p[j] - '0');
        }
        blank = i;
        number = n;
        return true;
    }
    return false;
}

bool NameTaken(const VFSSpec& folder, const VStr255& name) {
    std::string path = folder.itemPath();
    if (path != "/") path += '/';
    return VFSpExists(VFSSpec(path + VFSNameToPath(name.PStr() + 1, name.Length())));
}

} // namespace

void VShowFile::FindFreeName(const VFSSpec& folder, VStr255& name) {
    if (folder.IsEmpty() || !NameTaken(folder, name)) return;
    unsigned char blank = 0;
    uint32_t number = 0;
    bool hasSuffix = NumberSuffix(name, blank, number);
    uint32_t k = hasSuffix ? number + 1 : 0;
    for (;;) {
        VStr255 candidate = name;
        if (k != 0) {
            if (hasSuffix)
                candidate.Remove(blank, static_cast<unsigned char>(candidate.Length() - blank + 1));
            char digits[16];
            int n = std::snprintf(digits, sizeof digits, " %u", k);
            if (candidate.Length() + n > 31) candidate.Remove(static_cast<unsigned char>(31 - n + 1), 255);
            candidate.Append(digits, static_cast<unsigned char>(n));
        }
        if (!NameTaken(folder, candidate)) {
            name = candidate;
            return;
        }
        ++k;
    }
}

uint32_t VShowFile::GetShowFileType(const VFSSpec& file) {
    try {
        VStr255 name = file.name();
        if (name.Length() == 0 || name.PStr()[1] == '.') return 0;
        for (const char* suffix : {".pdf", ".html", ".htm", ".cwk"})
            if (name.EndsWith(suffix, static_cast<unsigned char>(std::strlen(suffix)))) return 0;
        uint8_t header[kArchiveHeaderLength] = {};
        VPBFile in(file);
        in.Open(VPBFile::kReadPermission);
        int got = in.IsOpen() ? in.Read(header, sizeof header, 0) : 0;
        in.Close();
        if (got >= 12 && std::memcmp(header, "SBRL", 4) == 0 && std::memcmp(header + 4, "SHOF", 4) == 0)
            return uint32_t(header[8]) << 24 | uint32_t(header[9]) << 16 | uint32_t(header[10]) << 8 |
                   header[11];
        VFileInfo info;
        VPBFile::GetVFileInfo(file, info);
        if (info.creator != FourCharCode("SBRL")) return 0;
        for (uint32_t type : {FourCharCode("SH60"), FourCharCode("SH70"), FourCharCode("SHOf"),
                              FourCharCode("SHoF"), FourCharCode("SHof"), FourCharCode("ShOF"),
                              FourCharCode("ShOf"), FourCharCode("ShoF"), FourCharCode("Shof")})
            if (info.type == type) return type;
    } catch (...) {
    }
    return 0;
}
