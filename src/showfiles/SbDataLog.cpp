#include "showfiles/SbDataLog.h"

#include "foundation/VDateTime.h"
#include "foundation/VFileUtils.h"
#include "foundation/VMsg.h"
#include "foundation/VPBFile.h"
#include "runtime/SbModelServices.h"
#include "showdata/SbBlobToTextHandler.h"
#include "showdata/SbEvent.h"
#include "showdata/VFindFolder.h"

#include <cstring>
#include <sstream>
#include <vector>

SbDataLog* SbDataLog::sVDataLog = nullptr;

namespace {

// The bullet of the Mac OS Roman character set, six times.
const char kBullets[] = "\xA5\xA5\xA5\xA5\xA5\xA5";

std::string NowText() {
    char text[32] = {};
    VTimeToText(static_cast<int>(VGetDateTime()), text);
    return text;
}

} // namespace

class SbDataLog::Service : public SbDataLogService {
public:
    explicit Service(SbDataLog* log) : log(log) {}
    void LogEvent(TRef<VMsg*> msg) override { log->LogEvent(msg); }

private:
    SbDataLog* log;
};

SbDataLog::SbDataLog(const VFSSpec& folder) : baseFolder(folder), service(std::make_unique<Service>(this)) {
    sVDataLog = this;
    SbModelServices::InstallDataLog(service.get());
    Init();
}

SbDataLog::~SbDataLog() {
    if (SbModelServices::DataLog() == service.get()) SbModelServices::InstallDataLog(nullptr);
    if (sVDataLog == this) sVDataLog = nullptr;
}

void SbDataLog::MakeForModelTask() {
    if (sVDataLog != nullptr) return;
    VFSSpec support;
    VFindFolder(FourCharCode("SUPP"), false, support, false);
    new SbDataLog(support);
}

void SbDataLog::Enable() {
    if (enabled) return;
    enabled = true;
    Init();
}

void SbDataLog::Disable() {
    if (!enabled) return;
    Flush();
    enabled = false;
}

void SbDataLog::Init() {
    if (!enabled) return;
    OSErr err = VFSpDirCreate(baseFolder);
    if (baseFolder.IsEmpty() || (err != kNoErr && err != kDupFileErr)) {
        enabled = false;
        return;
    }
    // "Www Mmm dd hh:mm:ss yyyy" without the time of day.
    std::string day = NowText();
    if (day.size() >= 19) day.erase(10, 9);
    const VStr255 name(day.c_str());
    VFSSpec spec;
    VFileUtils::BuildChildFSSpec(baseFolder, spec, name.PStr(), false);
    err = spec.IsEmpty() ? OSErr{kDirNotFoundErr} : VFSpDirCreate(spec);
    if (err != kNoErr && err != kDupFileErr) {
        enabled = false;
        return;
    }
    dayFolder = spec;
}

void SbDataLog::InitStream() {
    if (buffer) return;
    buffer = std::make_unique<std::string>();
    *buffer += kBullets;
    *buffer += '\n';
    *buffer += kBullets;
    *buffer += " Event and Show Data Log - ";
    *buffer += NowText();
    *buffer += kBullets;
    *buffer += '\n';
    *buffer += kBullets;
    *buffer += '\n';
}

void SbDataLog::SetDelayForBuffer() {
    SetIdleDelay(buffer && buffer->size() >= kLargeBuffer ? kLargeDelayMs : kQuietDelayMs);
}

void SbDataLog::LogEvent(TRef<VMsg*> msg) {
    if (!enabled || !msg) return;
    InitStream();
    // The text conversion may bring an old encoding up to date in place; the
    // handlers get the message as it came.
    ZKHeader* header = msg->GetMsgPtr();
    const size_t size = kMsgHeaderSize + std::min<size_t>(msg->GetMsgDataLength(), kMaxMsgDataLength);
    std::vector<uint8_t> copy(size + 8, 0);
    std::memcpy(copy.data(), header, size);
    std::ostringstream text;
    SbEvent::Obj()->EventToText(reinterpret_cast<ZKHeader*>(copy.data()), text, false);
    *buffer += text.str();
    *buffer += '\n';
    SetDelayForBuffer();
}

void SbDataLog::LogShowData(TRef<VBlob*> blob) {
    if (!enabled) return;
    InitStream();
    std::ostringstream text;
    if (blob) SbBlobToTextHandler::GetHandler(blob->GetClassID())->BlobText(blob, text);
    *buffer += text.str();
    SetDelayForBuffer();
}

void SbDataLog::Flush() {
    Idle();
}

int SbDataLog::Idle() {
    if (!buffer) return kQuietDelayMs;
    if (!enabled) {
        buffer.reset();
        return kQuietDelayMs;
    }
    std::string name = "DL " + NowText() + ".txt";
    for (char& c : name)
        if (c == ':') c = '_';
    const VStr255 fileName(name.c_str());
    VFSSpec spec;
    OSErr err = dayFolder.IsEmpty() ? OSErr{kDirNotFoundErr}
                                    : VFileUtils::BuildChildFSSpec(dayFolder, spec, fileName.PStr(), false);
    if (err == kNoErr || err == kFileNotFoundErr) {
        try {
            VPBFile file(spec);
            if (!VFSpExists(spec)) file.Create(FourCharCode("ttxt"), FourCharCode("TEXT"));
            file.Open(VPBFile::kReadWritePermission);
            if (!file.IsWriteable()) throw OSErr(kFileNotFoundErr);
            const int64_t end = file.GetEOF();
            const int length = static_cast<int>(buffer->size());
            if (file.Write(buffer->data(), length, static_cast<int>(end)) != length) throw OSErr(kIOErr);
            file.SetEOF(end + length, VPBFile::kFromStart);
            file.Close();
        } catch (OSErr) {
            // The text stays for a later attempt.
            return kWrittenDelayMs;
        }
    }
    buffer.reset();
    return kWrittenDelayMs;
}
