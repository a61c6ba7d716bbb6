#pragma once

// What the model task and the console state call in the subsystems that come
// after the runtime (the show data, the show files, the device profiles, the
// patch). Each owner installs its object at
// start-up; tests install their own. While nothing is installed a call does
// nothing and answers neutrally (false, 0).

#include "foundation/TRef.h"

#include <cstdint>
#include <set>
#include <vector>

class VMsg;
class VProgress;
class VStr255;
class SbQueueBlob;

// The show-file manager.
class SbShowFileMgrService {
public:
    virtual ~SbShowFileMgrService() = default;
    // False when the blob is not stored (the manager says why).
    virtual bool SaveFileBlob(TRef<SbQueueBlob*> blob, bool undo) = 0;
    virtual void RequestFileBlob(uint16_t blobClass, uint16_t subclass, uint32_t index, uint8_t flags,
                                 uint32_t reply) = 0;
    virtual bool ShowFileIsOpen() = 0;
    // The manager's statics sInSecondaryBackupPrompt and sActionCode.
    virtual bool InSecondaryBackupPrompt() = 0;
    virtual uint8_t ActionCode() = 0;
};

// The model show data (and its label store and profile library).
class SbShowDataService {
public:
    virtual ~SbShowDataService() = default;
    virtual void SafelyCopyMoveLabel(TRef<VMsg*> msg, bool flag) = 0;
    virtual void SetDefaultLabelIfNeeded(uint16_t labelClass, uint16_t subclass, uint32_t index) = 0;
    virtual void SafelySaveLabel(const VStr255& text, uint16_t labelClass, uint16_t kind, uint32_t number,
                                 bool flag) = 0;
    virtual void DeleteProfiles(const std::set<uint8_t>& deviceTypes) = 0;
    virtual void UpdateProfiles(const std::set<uint8_t>& deviceTypes, VProgress* progress) = 0;
    virtual void UpdateConsoleProfiles(bool flag) = 0;
};

// The channel-data worker.
class SbDataMgrService {
public:
    virtual ~SbDataMgrService() = default;
    virtual bool IsWorking() = 0;
};

// The event and show-data text log (SbDataLog::sVDataLog).
class SbDataLogService {
public:
    virtual ~SbDataLogService() = default;
    virtual void LogEvent(TRef<VMsg*> msg) = 0;
};

// The patch manager; never built in this application.
class SbPatchMgrService {
public:
    virtual ~SbPatchMgrService() = default;
    virtual void HandlePatchRequest(uint16_t address) = 0;
};

// The show's patch profiles (VPatchProfiles): the numbered patch-profile
// messages of a device type for one device, appended to `messages`.
class SbPatchProfilesService {
public:
    virtual ~SbPatchProfilesService() = default;
    virtual void WritePatchProfile(std::vector<TRef<VMsg*>>& messages, unsigned char deviceType,
                                   unsigned short deviceIndex, unsigned short& sequence) = 0;
};

// The installed services; null when none. Installing null removes one.
struct SbModelServices {
    static void InstallShowFileMgr(SbShowFileMgrService* s);
    static void InstallShowData(SbShowDataService* s);
    static void InstallDataMgr(SbDataMgrService* s);
    static void InstallDataLog(SbDataLogService* s);
    static void InstallPatchMgr(SbPatchMgrService* s);
    // Stays idle: only the DMX nodes of a console network ask for patch
    // profiles, and this program has none.
    static void InstallPatchProfiles(SbPatchProfilesService* s);

    static SbShowFileMgrService* ShowFileMgr();
    static SbShowDataService* ShowData();
    static SbDataMgrService* DataMgr();
    static SbDataLogService* DataLog();
    static SbPatchMgrService* PatchMgr();
    static SbPatchProfilesService* PatchProfiles();
};
