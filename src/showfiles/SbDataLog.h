#pragma once

// The event and show-data log: the text of every event message the model
// dispatches and of every show-data blob that is saved or received, collected
// in memory and written in batches to files "DL <time>.txt" in one folder
// per day. It starts disabled and writes nothing until it is enabled.
//
// It runs on the model task, which this application pumps on the main
// thread; logging and idling never overlap.

#include "foundation/TRef.h"
#include "foundation/VFSSpec.h"
#include "runtime/SbIdler.h"
#include "showdata/VBlob.h"

#include <memory>
#include <string>

class VMsg;

class SbDataLog : public SbIdler {
public:
    static constexpr uint32_t kLargeBuffer = 16384;
    static constexpr int kQuietDelayMs = 60000;
    static constexpr int kLargeDelayMs = 1000;
    static constexpr int kWrittenDelayMs = 10000;

    // The folder that is to hold the day folders.
    explicit SbDataLog(const VFSSpec& folder);
    ~SbDataLog() override;
    SbDataLog(const SbDataLog&) = delete;
    SbDataLog& operator=(const SbDataLog&) = delete;

    // Made by the model task's set-up, with the application-support folder.
    static void MakeForModelTask();

    int Idle() override;
    virtual void LogEvent(TRef<VMsg*> msg);
    virtual void LogShowData(TRef<VBlob*> blob);
    virtual void Flush();
    virtual void Enable();
    virtual void Disable();
    virtual void Init();
    virtual void InitStream();

    bool IsEnabled() const { return enabled; }
    const VFSSpec& GetDayFolder() const { return dayFolder; }
    // The text collected and not yet written.
    const std::string* GetPendingText() const { return buffer.get(); }

    static SbDataLog* sVDataLog;

private:
    class Service;

    void SetDelayForBuffer();

    VFSSpec dayFolder;
    VFSSpec baseFolder;
    bool enabled = false;
    std::unique_ptr<std::string> buffer;
    std::unique_ptr<Service> service;
};
