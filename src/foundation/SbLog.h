#pragma once

// The model's handler of the log messages (16 kMsgError, 17 kMsgLog): turns
// each into an entry of the ring-buffer log file. The runtime registers it
// with the model dispatcher (messages 16 and 17, data tag 146) and gives its
// file idle time.

#include "foundation/SbLogFile.h"
#include "foundation/TRef.h"
#include "foundation/VStr255.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// What the markers of log texts look up in the show data, which comes later
// in the order of building; installed by the show data. While none is
// installed a cue index finds no cue and a profile is unknown.
class SbLogShowDataLookup {
public:
    virtual ~SbLogShowDataLookup() = default;
    // The packed cue number at a cue index (1 to 10000), 0 for none.
    virtual uint32_t CueNumberAtIndex(uint16_t index) = 0;
    // The display name of the show patch's profile of a device type; false
    // when the patch has no such profile.
    virtual bool ProfileName(uint8_t deviceType, VStr255& name) = 0;
};

class VMsg;

class SbLog {
public:
    static constexpr uint8_t kMsgError = 16;
    static constexpr uint8_t kMsgLog = 17;
    static constexpr uint16_t kTag = 146;

    // Makes the log file; any failure leaves the handler disabled.
    SbLog();
    virtual ~SbLog();
    SbLog(const SbLog&) = delete;
    SbLog& operator=(const SbLog&) = delete;

    // One message, its header fields and data in native order.
    void HandleMsg(uint8_t id, uint8_t subID, uint16_t source, const void* data, uint16_t length);
    void HandleMsg(TRef<VMsg*> msg);
    // 1 clear, 2 delete, 3 re-send every entry, 10 set the filter.
    virtual void HandleNotify(uint16_t tag, uint32_t command, uint32_t argument);
    virtual void ClearLog();
    virtual void DeleteLog();
    virtual void SetFilter(uint8_t level);
    virtual void ClearFilter(uint8_t level);
    void DisableRecovery();

    static bool IsAllowable(uint8_t flags);
    // Every stored entry as text, when the handler and its file exist.
    static void ProduceCrashLog(std::string& text);
    // Replace the "\I" cue-index and "\P" device-type markers in place.
    static void CueIndexToNumber(VStr255& text);
    static void ProfileTypeToName(VStr255& text);

    static void InstallShowDataLookup(SbLogShowDataLookup* lookup);
    static SbLogShowDataLookup* InstalledShowDataLookup();

    bool IsDisabled() const { return mDisabled; }
    SbLogFile* GetLogFile() { return mFile.get(); }

    static SbLog* sLogThread;
    static std::atomic<uint32_t> sFilter; // bit set of levels; 0x1C at start

private:
    void PostCleared();

    bool mDisabled = false;
    std::unique_ptr<SbLogFile> mFile;
};
