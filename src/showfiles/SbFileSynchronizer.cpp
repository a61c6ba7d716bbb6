#include "showfiles/SbFileSynchronizer.h"

#include "foundation/VMsg.h"
#include "foundation/VMsgLog.h"
#include "foundation/VString.h"
#include "runtime/SbConsoleState.h"
#include "runtime/SbPGlue.h"
#include "runtime/SbPModelTask.h"
#include "showdata/VFindFolder.h"
#include "showfiles/ShowFileMsg.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

TRef<SbFileSynchronizer::State*> SbFileSynchronizer::State::sOldState;
uint8_t SbFileSynchronizer::StateGetFile::sTransactionID = 0;

namespace {

// The folders whose files consoles keep equal.
constexpr uint32_t kSyncedFolders[] = {FourCharCode("BTIN"), FourCharCode("PRXm"), FourCharCode("FDIM"),
                                       FourCharCode("FPRO")};

constexpr uint16_t kResourceForkFlag = 0x1;
constexpr uint16_t kLastPieceFlag = 0x8000;

uint64_t Now() {
    return SbPGlue::GetMilliS();
}

void PostLog(uint8_t level, const std::string& text) {
    SbPGlue::SendMsg(new VMsgLog(level, text.c_str()));
}

bool FromConsole(uint16_t id) {
    return id >= SbConsoleState::kFirstConsoleID && id <= SbConsoleState::kLastConsoleID;
}

void SetName(VFileInfo& info, const std::string& name) {
    std::memset(info.name, 0, sizeof info.name);
    size_t n = std::min<size_t>(name.size(), 255);
    info.name[0] = static_cast<unsigned char>(n);
    std::memcpy(info.name + 1, name.data(), n);
}

std::string NameOf(const unsigned char* pascal) {
    return std::string(reinterpret_cast<const char*>(pascal + 1), pascal[0]);
}

std::string FolderText(uint32_t code) {
    VStr255 name;
    VGetFolderHIName(code, name);
    return std::string(name.cstr());
}

bool NormalName(const std::string& name) {
    if (name.empty() || name[0] == '.') return false;
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".rtfd") == 0) return false;
    return true;
}

// A Pascal string from the message, never past its data.
bool ReadPascal(ShowFileMsgReader& in, unsigned char (&out)[256]) {
    std::memset(out, 0, sizeof out);
    uint8_t length = 0;
    if (!in.U8(length)) return false;
    if (!in.Bytes(out + 1, length)) return false;
    out[0] = length;
    return true;
}

TRef<VMsg*> FileMsg(uint8_t id, uint8_t subID, uint16_t dest) {
    return ShowFileMsg(id, subID, gConsoleID, dest);
}

} // namespace

// ---------------------------------------------------------------------------
// States

void SbFileSynchronizer::State::NewState(State* next) {
    TRef<State*> keep = next;
    sOldState = nullptr;
    sOldState = mContext->current;
    mContext->current = keep;
}

SbFileSynchronizer::StateReset::StateReset(Context* context) : State(context) {
    if (context->resetLive) return;
    sOldState = nullptr;
    context->specStack.clear();
    context->resetLive = true;
    mOwnsFlag = true;
}

SbFileSynchronizer::StateReset::~StateReset() {
    if (mOwnsFlag) mContext->resetLive = false;
}

int SbFileSynchronizer::StateReset::StateService() {
    if (mContext->specStack.empty()) return kFinished;
    NewState(new StateNextSpec(mContext));
    return kChecking;
}

int SbFileSynchronizer::StateNextSpec::StateService() {
    if (mContext->specStack.empty()) {
        NewState(new StateReset(mContext));
        return kFinished;
    }
    VFileInfo spec = mContext->specStack.back();
    mContext->specStack.pop_back();
    if (spec.name[0] != 0)
        NewState(new StateCheckFile(mContext, spec.folderCode, spec.name));
    else
        NewState(new StateCheckDir(mContext, spec.folderCode));
    return kChecking;
}

SbFileSynchronizer::StateCheckFile::StateCheckFile(Context* context, uint32_t folderCode,
                                                   const unsigned char* name)
    : State(context) {
    VFSSpec spec;
    if (ItemSpec(folderCode, name, spec)) VFileUtils::GetFileSyncInfo(spec.itemPath().c_str(), mLocal);
    mLocal.folderCode = folderCode;
    std::memcpy(mLocal.name, name, name[0] + 1u);
    std::memset(mLocal.name + name[0] + 1, 0, sizeof mLocal.name - name[0] - 1);
    if (mLocal.size == 0) {
        PostLog(2, "Show File Synchronization Error - Bad File Path");
        mDone = true;
    }
}

int SbFileSynchronizer::StateCheckFile::StateService() {
    if (mDone) {
        NewState(new StateNextSpec(mContext));
        return kChecking;
    }
    if (!mReplyReceived) {
        if (CommQSize() > 5) return kChecking;
        TRef<VMsg*> req = FileMsg(kReqFileInfo, 0, gPrimaryConsoleID);
        req->AppendLong(mLocal.folderCode);
        req->Write(mLocal.name, static_cast<short>(mLocal.name[0] + 1));
        SbPGlue::SendMsg(req);
        return kChecking;
    }
    if (!SameContents(mLocal, mPrimary)) {
        if (mContext->blocked) {
            NewState(new StateBlocked(mContext, this));
        } else {
            mDone = true;
            NewState(new StateGetFile(mContext, mPrimary, this));
        }
    } else {
        NewState(new StateNextSpec(mContext));
    }
    return kChecking;
}

void SbFileSynchronizer::StateCheckFile::HandleMsg(TRef<VMsg*> msg) {
    if (mReplyReceived || msg->GetMsgID() != kMsgFileInfo) return;
    ShowFileMsgReader in(*msg);
    uint16_t sequence = 0;
    VFileInfo record{};
    if (!in.U16(sequence) || !in.Bytes(&record, sizeof record)) return;
    mPrimary = record;
    if (record.folderCode == mLocal.folderCode && record.name[0] != 0 && SameName(record, mLocal))
        mReplyReceived = true;
}

int SbFileSynchronizer::StateCheckFile::GetSyncFileInfo(VFileInfo& info) {
    info = mLocal;
    return kChecking;
}

SbFileSynchronizer::StateCheckDir::StateCheckDir(Context* context, uint32_t folderCode)
    : State(context), mFolderCode(folderCode), mLocal(ListFolder(folderCode)) {}

int SbFileSynchronizer::StateCheckDir::StateService() {
    if (!mReplyComplete) {
        if (CommQSize() > 5) return kChecking;
        TRef<VMsg*> req = FileMsg(kReqFileInfo, 0, gPrimaryConsoleID);
        req->AppendLong(mFolderCode);
        req->AppendByte(0);
        SbPGlue::SendMsg(req);
        return kChecking;
    }
    if (!mListsProcessed) {
        ProcessLists();
        bool work = !mDelete.empty() || !mRemote.empty();
        if (work && mContext->blocked)
            NewState(new StateBlocked(mContext, this));
        else if (!work)
            NewState(new StateNextSpec(mContext));
        return kChecking;
    }
    if (!mRemote.empty()) {
        VFileInfo next = mRemote.back();
        mRemote.pop_back();
        NewState(new StateGetFile(mContext, next, this));
    } else if (!mDelete.empty()) {
        for (const VFileInfo& gone : mDelete) {
            VFSSpec spec;
            if (ItemSpec(gone.folderCode, gone.name, spec)) VFSpDelete(spec);
        }
        mDelete.clear();
    } else {
        NewState(new StateNextSpec(mContext));
    }
    return kCopying;
}

void SbFileSynchronizer::StateCheckDir::ProcessLists() {
    mListsProcessed = true;
    for (const VFileInfo& local : mLocal) {
        auto match = std::find_if(mRemote.begin(), mRemote.end(), [&](const VFileInfo& remote) {
            return remote.folderCode == local.folderCode && SameName(remote, local);
        });
        if (match == mRemote.end())
            mDelete.push_back(local);
        else if (SameContents(*match, local))
            mRemote.erase(match);
    }
}

void SbFileSynchronizer::StateCheckDir::HandleMsg(TRef<VMsg*> msg) {
    if (mReplyComplete || msg->GetMsgID() != kMsgFileInfo) return;
    ShowFileMsgReader in(*msg);
    uint16_t word = 0;
    VFileInfo record{};
    if (!in.U16(word) || !in.Bytes(&record, sizeof record)) return;
    uint16_t sequence = word & 0x7FFF;
    if (record.folderCode != mFolderCode || sequence != static_cast<uint16_t>(mLastSequence + 1)) return;
    mLastSequence = sequence;
    VFSSpec spec;
    if (record.name[0] != 0 && ItemSpec(record.folderCode, record.name, spec)) mRemote.push_back(record);
    if (word & 0x8000) mReplyComplete = true;
}

int SbFileSynchronizer::StateCheckDir::GetSyncFileInfo(VFileInfo& info) {
    info.folderCode = mFolderCode;
    return kCopying;
}

int SbFileSynchronizer::StateBlocked::StateService() {
    if (!mContext->blocked) NewState(mHeld.Get());
    return kWaiting;
}

SbFileSynchronizer::StateGetFile::StateGetFile(Context* context, const VFileInfo& record, State* returnTo)
    : State(context), mRecord(record), mReturn(returnTo), mTransaction(sTransactionID) {
    mDoingResourceFork = true;
    mOffset = 0;
    mLastActivity = Now();
    Reset(1);
    SendFileReq();
}

SbFileSynchronizer::StateGetFile::~StateGetFile() = default;

void SbFileSynchronizer::StateGetFile::Reset(int code) {
    if (code == 0 && mFile && mFile->IsOpen()) {
        PostLog(2, "Show File Synchronization Error - Deleting File.");
        mFile->Delete();
    }
    mFile.reset();
    mDoingResourceFork = code != 2;
    mOffset = 0;
    VFSSpec spec;
    if (!ItemSpec(mRecord.folderCode, mRecord.name, spec)) return;
    try {
        std::error_code ec;
        fs::create_directories(fs::path(spec.itemPath()).parent_path(), ec);
        mFile = std::make_unique<VPBFile>(spec);
        mFile->Create(0, 0);
        // Files here have no resource fork: that fork arrives as one empty
        // piece and needs nothing opened.
        if (mDoingResourceFork)
            mFile->OpenRF(VPBFile::kReadWritePermission);
        else
            mFile->Open(VPBFile::kReadWritePermission);
    } catch (...) {
        mFile.reset();
        PostLog(2, "Profile Reset Catch");
    }
}

void SbFileSynchronizer::StateGetFile::SendFileReq() {
    TRef<VMsg*> req = FileMsg(kReqFileData, mTransaction, gPrimaryConsoleID);
    req->AppendLong(mRecord.folderCode);
    req->Write(mRecord.name, static_cast<short>(mRecord.name[0] + 1));
    SbPGlue::SendMsg(req);
}

int SbFileSynchronizer::StateGetFile::StateService() {
    uint64_t now = Now();
    if (CommQSize() <= 5 && now - mLastActivity >= 2000) {
        mLastActivity = now;
        // The primary answers a repeated request from the start of the
        // file, so the fetch starts over with it; otherwise a fetch that had
        // seen a piece out of place would drop every piece for ever.
        Reset(0);
        SendFileReq();
    }
    return kCopying;
}

void SbFileSynchronizer::StateGetFile::HandleMsg(TRef<VMsg*> msg) {
    if (msg->GetMsgID() != kMsgFileData) return;
    if (!mFile) {
        Reset(0);
        return;
    }
    try {
        mLastActivity = Now();
        ShowFileMsgReader in(*msg);
        uint16_t flags = 0;
        uint32_t offset = 0;
        if (!in.U16(flags) || !in.U32(offset)) return;
        if (offset == 0 && mDoingResourceFork) mError = false;
        bool resourcePiece = (flags & kResourceForkFlag) != 0;
        if (!mError && (offset != mOffset || (resourcePiece && !mDoingResourceFork))) {
            PostLog(0, "Profile Data Error theOffset: " + std::to_string(offset) + " mOffset " +
                           std::to_string(mOffset) + " theFlags " +
                           std::to_string(static_cast<int16_t>(flags)) + " mDoingResurceFork " +
                           (mDoingResourceFork ? "1" : "0"));
            mError = true;
            return;
        }
        if (mError) return;
        size_t n = in.Remaining();
        if (n > 0 && !mDoingResourceFork) {
            if (mFile->Write(in.Here(), static_cast<int>(n)) != static_cast<int>(n)) throw 1;
        }
        mOffset += static_cast<uint32_t>(n);
        if (!(flags & kLastPieceFlag)) return;
        const std::string prefix = FolderText(mRecord.folderCode) + " " + NameOf(mRecord.name);
        if (mDoingResourceFork) {
            if (mOffset == mRecord.resourceSize) {
                mFile->Close();
                mDoingResourceFork = false;
                Reset(2);
            } else {
                PostLog(0, prefix + " Synchronize Resource Fork Error ");
                mFile->Close();
                Reset(0);
            }
            return;
        }
        mFile->SetEOF(mFile->GetPosition(), 1);
        if (static_cast<uint64_t>(mFile->GetEOF()) == mRecord.size) {
            mFile->Close();
            VFSSpec spec;
            mFile->GetVFSSpec(spec);
            try {
                VPBFile::SetVFileInfo(spec, mRecord, true);
            } catch (...) {
            }
            PostLog(0, prefix + " Synchronized with the Primary Console");
            NewState(mReturn.Get());
        } else {
            PostLog(0, prefix + " Synchronize Data Fork Error");
            mFile->Close();
            Reset(0);
        }
    } catch (...) {
        Reset(0);
        PostLog(2, "Profile Data Catch");
    }
}

int SbFileSynchronizer::StateGetFile::GetSyncFileInfo(VFileInfo& info) {
    info = mRecord;
    return kCopying;
}

void SbFileSynchronizer::StateGetFile::LogStateInfo(const char* text) {
    PostLog(0, "File Get State Path: " + FolderText(mRecord.folderCode) + "  File: " + NameOf(mRecord.name) +
                   "  Offset: " + std::to_string(mOffset) + "  " + (text ? text : ""));
}

// ---------------------------------------------------------------------------
// The synchroniser

SbFileSynchronizer::SbFileSynchronizer() {
    current = new StateReset(this);
}

SbFileSynchronizer::~SbFileSynchronizer() {
    outgoing.clear();
    // States point back here: none may outlive the synchroniser.
    if (State::sOldState) State::sOldState = nullptr;
    current = nullptr;
    specStack.clear();
}

void SbFileSynchronizer::Sync(const VFileInfo& spec) {
    specStack.push_back(spec);
}

void SbFileSynchronizer::Reset() {
    if (resetLive) return;
    TRef<State*> reset = new StateReset(this);
    State::sOldState = current;
    current = reset;
}

int SbFileSynchronizer::StateService() {
    TRef<State*> state = current;
    return state ? state->StateService() : kFinished;
}

int SbFileSynchronizer::GetSyncFileInfo(VFileInfo& info) {
    std::memset(&info, 0, sizeof info);
    TRef<State*> state = current;
    return state ? state->GetSyncFileInfo(info) : kFinished;
}

void SbFileSynchronizer::HandleMsg(TRef<VMsg*> msg) {
    if (!msg) return;
    switch (msg->GetMsgID()) {
    case kReqFileData:
        HandleFileReq(msg);
        return;
    case kReqFileInfo:
        HandleFileInfoReq(msg);
        return;
    default:
        break;
    }
    // Answers are the primary's alone: nobody else may write files here.
    if (gPrimaryConsoleID == 0 || msg->GetMsgSource() != gPrimaryConsoleID) return;
    TRef<State*> state = current;
    if (state) state->HandleMsg(msg);
}

void SbFileSynchronizer::PrimaryService() {
    while (!outgoing.empty() && CommQSize() < 5) {
        SbPGlue::SendMsg(outgoing.front());
        outgoing.pop_front();
    }
}

bool SbFileSynchronizer::ItemSpec(uint32_t folderCode, const unsigned char* name, VFSSpec& spec) {
    if (std::find(std::begin(kSyncedFolders), std::end(kSyncedFolders), folderCode) ==
        std::end(kSyncedFolders))
        return false;
    VFSSpec folder;
    OSErr err = VFindFolder(folderCode, false, folder, true);
    if ((err != kNoErr && err != kFileNotFoundErr) || folder.IsEmpty()) return false;
    std::string path = folder.itemPath();
    if (name == nullptr || name[0] == 0) {
        spec = folder;
        return true;
    }
    std::string relative(reinterpret_cast<const char*>(name + 1), name[0]);
    size_t start = 0;
    while (start <= relative.size()) {
        size_t slash = relative.find('/', start);
        std::string level =
            relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (level.empty() || level == "." || level == ".." || level.find('\0') != std::string::npos)
            return false;
        path += "/" + level;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    spec = VFSSpec(path);
    return true;
}

std::vector<VFileInfo> SbFileSynchronizer::ListFolder(uint32_t folderCode) {
    std::vector<VFileInfo> out;
    VFSSpec folder;
    if (!ItemSpec(folderCode, nullptr, folder)) return out;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder.itemPath(), fs::directory_options::none, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string leaf = it->path().filename().string();
        if (!NormalName(leaf)) {
            if (it->is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        // Folders have no data of their own; only files take part.
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        std::string relative = fs::relative(it->path(), folder.itemPath(), ec).string();
        if (ec || relative.size() > 255) continue;
        VFileInfo info{};
        VFileUtils::GetFileSyncInfo(it->path().c_str(), info);
        if (info.size == 0) continue;
        info.folderCode = folderCode;
        SetName(info, relative);
        out.push_back(info);
    }
    return out;
}

bool SbFileSynchronizer::SameName(const VFileInfo& a, const VFileInfo& b) {
    return VString::CompareIgnoringCase(a.name + 1, b.name + 1, a.name[0], b.name[0]) == 0;
}

bool SbFileSynchronizer::SameContents(const VFileInfo& a, const VFileInfo& b) {
    // The creation date is not compared: a copied file is born when it is
    // written here and could never agree with the primary's.
    return a.modified == b.modified && a.resourceSize == b.resourceSize && a.size == b.size;
}

// ---------------------------------------------------------------------------
// Primary side

void SbFileSynchronizer::HandleFileInfoReq(TRef<VMsg*> msg) {
    uint16_t source = msg->GetMsgSource();
    if (!FromConsole(source)) return;
    ShowFileMsgReader in(*msg);
    uint32_t code = 0;
    unsigned char name[256];
    if (!in.U32(code) || !ReadPascal(in, name)) return;
    if (name[0] == 0) {
        SendDirFileInfo(code, source);
        return;
    }
    VFileInfo info{};
    VFSSpec spec;
    if (ItemSpec(code, name, spec)) VFileUtils::GetFileSyncInfo(spec.itemPath().c_str(), info);
    info.folderCode = code;
    std::memcpy(info.name, name, sizeof info.name);
    TRef<VMsg*> answer = FileMsg(kMsgFileInfo, 0, source);
    answer->AppendWord(0);
    answer->Write(&info, sizeof info);
    SbPGlue::SendMsg(answer);
}

void SbFileSynchronizer::SendDirFileInfo(uint32_t folderCode, uint16_t destination) {
    uint16_t sequence = 0;
    for (const VFileInfo& info : ListFolder(folderCode)) {
        TRef<VMsg*> msg = FileMsg(kMsgFileInfo, 0, destination);
        msg->AppendWord(++sequence);
        msg->Write(&info, sizeof info);
        SbPGlue::SendMsg(msg);
    }
    VFileInfo closing{};
    closing.folderCode = folderCode;
    TRef<VMsg*> msg = FileMsg(kMsgFileInfo, 0, destination);
    msg->AppendWord(static_cast<uint16_t>((sequence + 1) | 0x8000));
    msg->Write(&closing, sizeof closing);
    SbPGlue::SendMsg(msg);
}

void SbFileSynchronizer::HandleFileReq(TRef<VMsg*> msg) {
    uint16_t source = msg->GetMsgSource();
    if (!FromConsole(source)) return;
    if (CommQSize() > 5) return;
    ShowFileMsgReader in(*msg);
    uint32_t code = 0;
    unsigned char name[256];
    uint8_t subID = msg->GetMsgSubID();
    bool sent = false;
    VFSSpec spec;
    if (in.U32(code) && ReadPascal(in, name) && name[0] != 0 && ItemSpec(code, name, spec)) {
        try {
            VPBFile file(spec);
            SendFileFork(file, subID, source, true);
            SendFileFork(file, subID, source, false);
            sent = true;
        } catch (...) {
        }
    }
    if (sent) return;
    for (uint16_t flags : {uint16_t{kLastPieceFlag | kResourceForkFlag}, kLastPieceFlag}) {
        TRef<VMsg*> empty = FileMsg(kMsgFileData, subID, source);
        empty->AppendWord(flags);
        empty->AppendLong(0);
        SbPGlue::SendMsg(empty);
    }
}

void SbFileSynchronizer::SendFileFork(VPBFile& file, uint8_t subID, uint16_t destination, bool resourceFork) {
    const uint16_t forkFlag = resourceFork ? kResourceForkFlag : 0;
    if (resourceFork) {
        TRef<VMsg*> piece = FileMsg(kMsgFileData, subID, destination);
        piece->AppendWord(static_cast<uint16_t>(forkFlag | kLastPieceFlag));
        piece->AppendLong(0);
        outgoing.push_back(piece);
        return;
    }
    try {
        file.Open(VPBFile::kReadPermission);
        if (!file.IsOpen()) throw 1;
        uint32_t offset = 0;
        for (;;) {
            TRef<VMsg*> piece = FileMsg(kMsgFileData, subID, destination);
            uint8_t buffer[kPieceBytes];
            int got = file.Read(buffer, kPieceBytes, static_cast<int>(offset));
            if (got < 0) got = 0;
            bool last = got < kPieceBytes;
            piece->AppendWord(static_cast<uint16_t>(forkFlag | (last ? kLastPieceFlag : 0)));
            piece->AppendLong(offset);
            piece->Write(buffer, static_cast<short>(got));
            outgoing.push_back(piece);
            offset += static_cast<uint32_t>(got);
            if (last) break;
        }
    } catch (...) {
    }
    file.Close();
}
