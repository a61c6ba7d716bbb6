#pragma once

// Keeps application folders of a secondary console equal to the primary's
// over console messages. The secondary walks a stack of folder and file
// specs, asks the primary for the records of the items, fetches every file
// that differs and deletes local files the primary lacks; the primary answers
// the requests and streams file contents in numbered pieces, paced by the
// depth of the communication queue.
//
// Only files inside the folders of a few folder codes take part (the
// installed, raw and show-file profiles and the show's dimmer curves), and
// names are paths inside those folders that never lead out of them; a
// secondary takes answers only from its primary, a primary answers only
// consoles.

#include "foundation/TRef.h"
#include "foundation/VFileUtils.h"
#include "foundation/VPBFile.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class VMsg;

class SbFileSynchronizer {
public:
    using Context = SbFileSynchronizer;

    // Answers of StateService, read by the show-file manager as the status.
    enum : int { kFinished = 0, kCopying = 1, kChecking = 2, kWaiting = 3 };

    class State {
    public:
        explicit State(Context* context) : mContext(context) {}
        virtual ~State() = default;
        State(const State&) = delete;
        State& operator=(const State&) = delete;

        virtual int StateService() = 0;
        virtual void HandleMsg(TRef<VMsg*>) {}
        virtual int GetSyncFileInfo(VFileInfo&) { return 0; }

        void IncRefCount() { ++mRefCount; }
        void DecRefCount() {
            if (--mRefCount <= 0) delete this;
        }

        // Keeps the state that was current until the next change alive:
        // states change themselves from inside their own operations.
        static TRef<State*> sOldState;

    protected:
        void NewState(State* next);
        Context* mContext;

    private:
        int mRefCount = 0;
    };

    class StateReset : public State {
    public:
        explicit StateReset(Context* context);
        ~StateReset() override;
        int StateService() override;

    private:
        bool mOwnsFlag = false;
    };

    class StateNextSpec : public State {
    public:
        using State::State;
        int StateService() override;
    };

    class StateCheckFile : public State {
    public:
        StateCheckFile(Context* context, uint32_t folderCode, const unsigned char* name);
        int StateService() override;
        void HandleMsg(TRef<VMsg*> msg) override;
        int GetSyncFileInfo(VFileInfo& info) override;

    private:
        VFileInfo mLocal{};
        VFileInfo mPrimary{};
        bool mReplyReceived = false;
        bool mDone = false;
    };

    class StateCheckDir : public State {
    public:
        StateCheckDir(Context* context, uint32_t folderCode);
        int StateService() override;
        void HandleMsg(TRef<VMsg*> msg) override;
        int GetSyncFileInfo(VFileInfo& info) override;
        void ProcessLists();

    private:
        uint32_t mFolderCode;
        std::vector<VFileInfo> mLocal;
        std::vector<VFileInfo> mRemote;
        std::vector<VFileInfo> mDelete;
        uint16_t mLastSequence = 0;
        bool mReplyComplete = false;
        bool mListsProcessed = false;
    };

    class StateBlocked : public State {
    public:
        StateBlocked(Context* context, State* held) : State(context), mHeld(held) {}
        int StateService() override;
        int GetSyncFileInfo(VFileInfo&) override { return kWaiting; }

    private:
        TRef<State*> mHeld;
    };

    class StateGetFile : public State {
    public:
        StateGetFile(Context* context, const VFileInfo& record, State* returnTo);
        ~StateGetFile() override;
        int StateService() override;
        void HandleMsg(TRef<VMsg*> msg) override;
        int GetSyncFileInfo(VFileInfo& info) override;
        void LogStateInfo(const char* text);
        void SendFileReq();
        void Reset(int code);

        static uint8_t sTransactionID;

    private:
        void ClosePiecewise();
        VFileInfo mRecord{};
        TRef<State*> mReturn;
        std::unique_ptr<VPBFile> mFile;
        uint8_t mTransaction = 0;
        uint32_t mOffset = 0;
        bool mDoingResourceFork = true;
        bool mError = false;
        uint64_t mLastActivity = 0;
    };

    SbFileSynchronizer();
    ~SbFileSynchronizer();
    SbFileSynchronizer(const SbFileSynchronizer&) = delete;
    SbFileSynchronizer& operator=(const SbFileSynchronizer&) = delete;

    void Sync(const VFileInfo& spec);
    void Reset();
    void HandleMsg(TRef<VMsg*> msg);
    void PrimaryService();
    // Zeroes the record and lets the current state fill it; the state's status.
    int GetSyncFileInfo(VFileInfo& info);
    // The current state's step.
    int StateService();

    // The file named by a folder code and a path inside its folder. False for
    // a folder code that does not take part, or a name that is not a path
    // inside the folder ("..", ".", empty levels, a NUL byte).
    static bool ItemSpec(uint32_t folderCode, const unsigned char* name, VFSSpec& spec);
    // Every normal file with data below the folder of a code, named by its
    // path inside the folder.
    static std::vector<VFileInfo> ListFolder(uint32_t folderCode);
    // Whether two records name the same item and agree in everything compared.
    static bool SameName(const VFileInfo& a, const VFileInfo& b);
    static bool SameContents(const VFileInfo& a, const VFileInfo& b);

    bool blocked = true;
    bool resetLive = false;
    std::vector<VFileInfo> specStack;
    TRef<State*> current;
    std::deque<TRef<VMsg*>> outgoing;

    static constexpr int kPieceBytes = 1010;

private:
    void HandleFileReq(TRef<VMsg*> msg);
    void HandleFileInfoReq(TRef<VMsg*> msg);
    void SendDirFileInfo(uint32_t folderCode, uint16_t destination);
    void SendFileFork(VPBFile& file, uint8_t subID, uint16_t destination, bool resourceFork);
};
