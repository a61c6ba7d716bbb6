#include "foundation/CPreferences.h"

#include "foundation/VLog.h"

#include <cstring>

CPreferences* gPrefs = nullptr;

namespace {
const unsigned char kPrefsFileName[] = "\x0CSabrel Prefs";

// A show name is a folder name inside "Show Files": it must not name a
// folder level of its own.
bool IsSafeShowName(const unsigned char* pascal) {
    const unsigned char n = pascal[0];
    if ((n == 1 && pascal[1] == '.') || (n == 2 && pascal[1] == '.' && pascal[2] == '.')) return false;
    for (unsigned i = 1; i <= n; ++i)
        if (pascal[i] == ':' || pascal[i] == '/' || pascal[i] == 0) return false;
    return true;
}
} // namespace

CPreferences::CPreferences() : mCreator(kDefaultCreator) {
    Init(kPrefsFileName);
}

CPreferences::CPreferences(uint32_t creator, const unsigned char* name) : mCreator(creator) {
    Init(name ? name : kPrefsFileName);
}

CPreferences::~CPreferences() = default;

void CPreferences::Init(const unsigned char* name) {
    FillDefaults();
    OSErr err = VFSMakeFSSpec(gShowFileRootURL.folderPath(), name, &mSpec);
    mFile = std::make_unique<VPBFile>(mSpec);
    if (err == kFileNotFoundErr || err == kDirNotFoundErr) CreateDefaultPreference();
}

void CPreferences::FillDefaults() {
    std::memset(&mRecord, 0, sizeof mRecord);
    mRecord.version = kCurrentVersion;
    mRecord.number = 9007;
    mRecord.code = FourCharCode("full");
    mRecord.consoleRole = kRoleMaster;
}

void CPreferences::CreateDefaultPreference() {
    mFile->Create(mCreator, kFileType);
    FillDefaults();
    SavePreferences();
}

void CPreferences::LoadPreferences() {
    mFile->Open(VPBFile::kReadWritePermission);
    if (!mFile->IsOpen()) return;
    mFile->Read(&mRecord, sizeof mRecord, 0);
    mFile->Close();
    if (mRecord.version == 1) mRecord.showName[0] = 0;
    mRecord.version = kCurrentVersion;
    if (!IsSafeShowName(mRecord.showName)) {
        VLog::LogFmt(2, "Ignoring the show name of the preference record: it names another folder");
        mRecord.showName[0] = 0;
    }
}

void CPreferences::SavePreferences() {
    mFile->Open(VPBFile::kReadWritePermission);
    if (!mFile->IsOpen()) return;
    mFile->Write(&mRecord, sizeof mRecord, 0);
    mFile->SetEOF(sizeof mRecord, VPBFile::kFromStart);
    mFile->Close();
}

void CPreferences::SetShowName(const VString& name) {
    unsigned char n = std::min<unsigned char>(name.Length(), 254);
    std::memset(mRecord.showName, 0, sizeof mRecord.showName);
    mRecord.showName[0] = n;
    std::memcpy(mRecord.showName + 1, name.PStr() + 1, n);
}
