#include "runtime/SbModelServices.h"

namespace {
// All of these are installed and used on the main thread.
SbShowFileMgrService* sShowFileMgr = nullptr;
SbShowDataService* sShowData = nullptr;
SbDataMgrService* sDataMgr = nullptr;
SbDataLogService* sDataLog = nullptr;
SbPatchMgrService* sPatchMgr = nullptr;
SbPatchProfilesService* sPatchProfiles = nullptr;
} // namespace

void SbModelServices::InstallShowFileMgr(SbShowFileMgrService* s) {
    sShowFileMgr = s;
}
void SbModelServices::InstallShowData(SbShowDataService* s) {
    sShowData = s;
}
void SbModelServices::InstallDataMgr(SbDataMgrService* s) {
    sDataMgr = s;
}
void SbModelServices::InstallDataLog(SbDataLogService* s) {
    sDataLog = s;
}
void SbModelServices::InstallPatchMgr(SbPatchMgrService* s) {
    sPatchMgr = s;
}
void SbModelServices::InstallPatchProfiles(SbPatchProfilesService* s) {
    sPatchProfiles = s;
}

SbShowFileMgrService* SbModelServices::ShowFileMgr() {
    return sShowFileMgr;
}
SbShowDataService* SbModelServices::ShowData() {
    return sShowData;
}
SbDataMgrService* SbModelServices::DataMgr() {
    return sDataMgr;
}
SbDataLogService* SbModelServices::DataLog() {
    return sDataLog;
}
SbPatchMgrService* SbModelServices::PatchMgr() {
    return sPatchMgr;
}
SbPatchProfilesService* SbModelServices::PatchProfiles() {
    return sPatchProfiles;
}
