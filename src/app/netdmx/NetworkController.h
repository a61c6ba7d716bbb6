#pragma once

// The program's DMX network output and input. One instance lives for the
// whole run. It holds the output locations made from the fixtures' Location
// dictionaries, decides once per play-thread frame which Art-Net and sACN
// universes go out (a change at once and three repeats at least 15 ms apart,
// then a keep-alive every 2 s), keeps blind mode, and owns the Art-Net and
// sACN listeners that bring pass-through input and the scene trigger in.
//
// Threads: the location list is built and changed on the main thread (with
// the play thread stopped, or under the play-thread lock); sending, the
// listeners and the receive path run on the play thread. The play thread also
// sends outside the play-thread lock right after a received datagram cut its
// sleep short, so every change of a location record or buffer and every read
// of them by the play thread is serialised by the controller's own gate; the
// gate is never held while waiting for another lock.

#include "app/netdmx/DatagramBatch.h"
#include "app/netdmx/DmxLocation.h"
#include "app/netdmx/NetworkLocation.h"
#include "app/PxOServices.h"
#include "platform/foundation/Foundation.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <netinet/in.h>

namespace platform {
class TaskQueue;
class RunLoopSocket;
} // namespace platform
class VPortListener;

// The sACN component identifier of this program, kept in the user default
// "process_uuid".
extern std::uint8_t gProcessUUID[16];

// The main controller's play thread reaches it through NetworkControllerService,
// the fixtures through NetworkControllerInterface.
class NetworkController final : public NetworkControllerService, public NetworkControllerInterface {
public:
    explicit NetworkController(platform::TaskQueue* playthreadQueue);
    ~NetworkController() override;
    NetworkController(const NetworkController&) = delete;
    NetworkController& operator=(const NetworkController&) = delete;

    static NetworkController* sInstance;
    static platform::TaskQueue* sPlaythreadQueue;

    // --- Locations (main thread) ---
    static NetLocInfo NetLocInfoWithDict(const platform::PlDictionary& location);
    // The location of a Location dictionary, made when new and updated in
    // every case; null when the dictionary names no valid protocol.
    NetworkLocation* getOrCreateNetLocation(const platform::PlDictionary& location) override;
    // The location with info's key, updated from info; null when none.
    NetworkLocation* lookupAndUpdateUniverse(NetLocInfo info);
    void MarkForDeletion() override;
    void ClearDeletionMark(NetworkLocation* location) override;
    void DeleteMarked() override;
    void useSendSocket(int transmitSocket) override;
    void releaseFreeList();
    NetworkLocation* firstLocation() const { return locationList.load(std::memory_order_acquire); }

    // --- Output (play thread) ---
    // One output pass; now is the up-time in seconds. Safe both under the
    // play-thread lock and on the early path outside it.
    void sendData(int transmitSocket, double now) override;
    void beginSendPass(double now) override;
    void sendPassUpTo(int transmitSocket, std::size_t upTo) override;
    void finishSendPass(int transmitSocket) override;
    void sendOrder(std::vector<const void*>& keys) override;
    void sendFrames(std::vector<std::uint8_t*>& frames) override;
    std::uint64_t locationsGeneration() override { return mLocationsGeneration.load(std::memory_order_acquire); }
    std::vector<std::string> outputSummary() override;
    // On quit (with the play thread stopped): every sACN source sends its
    // three stream-terminated packets, so that receivers drop it at once
    // instead of holding its last frame until their time-out.
    void sendStreamTerminated();
    // Blind mode freezes every Art-Net and sACN location at its current
    // packet. Call with the play-thread lock held (the fixtures write the
    // packets under it).
    void SetBlind(std::int8_t on);
    static std::int8_t IsBlind() { return sBlindMode.load(std::memory_order_relaxed); }

    // --- Input (play thread; NetworkControllerInput.cpp) ---
    void InitArtnetOrSACNListener() override;
    void PeriodicUpdate() override;
    // Moved when a location switches to or from pass-through buffers: the
    // play thread then re-points every fixture's output.
    int forceOutputIncrement() override { return mForceOutputIncrement.load(); }
    // The run-loop socket call-back of both listeners.
    void ReceiveCallBack(platform::RunLoopSocket& socket, unsigned callBackType);
    // The receive path after the datagram was read: validation, pass-through
    // and the trigger. now is seconds since 1 January 2001.
    void HandleDatagram(const std::uint8_t* data, std::size_t length, const sockaddr_in& from, bool isACN,
                        double now);
    void RegisterArtnetHubUniverse(int universe);
    void RegisterPreferredArtnetHubSource(const sockaddr_in& destination, std::uint8_t universe, bool enable);
    bool UpdateLocalPexaRunning();
    void ListenToSACNUniverse(int universe, std::uint32_t interfaceAddr);
    static void SetArtNetTrigger(bool artnetEnabled, bool sacnEnabled, int universe, int channel,
                                 int numFractionDigits);

    // The process identifier of the server application on this computer, 0
    // for none. The default looks for a process of the name in the user
    // default "PexaServerProcessName" ("PexaServer" when unset), which is
    // what the program uses; the hook is for tests only (null restores the
    // default).
    using LocalServerLookup = std::function<int()>;
    static void InstallLocalServerLookup(LocalServerLookup lookup);

    // The sACN component identifier and source name: taken once per run,
    // when the first sACN location is made.
    static void TakeSACNIdentity();
    static const std::string& sComputerName();
    // Forgets the identity, so that the next sACN location takes it again
    // (a new run, for tests).
    static void ForgetSACNIdentity();

    // Instance state (in the order the main controller and the play thread
    // know it).
    std::atomic<NetworkLocation*> locationList{nullptr};
    int txSocket = 0;
    std::atomic<bool> reinitListeners{true};
    std::atomic<int> mForceOutputIncrement{1};

    // Listener state.
    static VPortListener* sArtnetListener;
    static VPortListener* sACNListener;
    static int sArtnetHubPort;
    static int sLocalPexaPid;
    static std::uint64_t sACNpexaEthsIncrement;
    static std::atomic<bool> sArtNetTriggerEnabled;
    static std::atomic<bool> sACNTriggerEnabled;
    static std::atomic<int> sArtNetTriggerUniverse;
    static std::atomic<int> sArtNetTriggerChannel;
    static std::atomic<int> sArtNetTriggerNumFractionDigits;
    static std::atomic<std::int8_t> sBlindMode;

    // Datagrams dropped by the receive path because they were malformed or
    // too short for what they declare; for the logs and the tests.
    std::atomic<std::uint64_t> droppedDatagrams{0};
    // Art-Net datagrams the kernel would not take (full buffers, no route,
    // too long); each is logged, floods held back by the log.
    std::atomic<std::uint64_t> unsentDatagrams{0};

private:
    void pushLocation(NetworkLocation* location);
    NetworkLocation* lookupAndUpdateUniverseLocked(const NetLocInfo& info);
    // Pass-through switched off while input was merged: the output goes back
    // to the packet and the two blocks wait in the free list.
    void endPassthrough(NetworkLocation& location);
    // The turns of at most count locations from location on, with the gate
    // held; answers the first location left.
    NetworkLocation* sendLocations(NetworkLocation* location, std::size_t count, int transmitSocket, double now,
                                   std::unique_lock<std::mutex>& gate);
    // One location's turn in an output pass, with the gate held.
    void sendLocation(NetworkLocation* location, int transmitSocket, double now, std::unique_lock<std::mutex>& gate);
    void endPass();
    void sendArtNet(DmxLocation& location, int transmitSocket, double now);
    void sendSACN(DmxLocation& location, std::unique_lock<std::mutex>& gate);
    // Sends what the pass queued so far, with the gate held.
    void flushBatch();
    void closeArtnetListener();
    void closeSACNListener();
    bool isOwnDatagram(const sockaddr_in& from, bool isACN);
    void passthroughReceived(NetworkLocation& location, const std::uint8_t* data, double now);

    // Serialises the play thread's reads of the locations with the main
    // thread's changes of them.
    std::mutex mGate;
    std::vector<std::unique_ptr<std::uint8_t[]>> freeList;
    // The slots of the datagram being handled, padded with zeros to 512.
    std::uint8_t mSlots[kDmxUniverseSlots] = {};
    // The Art-Net datagrams of the pass, with the location of each.
    DatagramBatch mBatch;
    std::vector<DmxLocation*> mBatched;
    // A pass sent in parts: the next location, its place in the list and the
    // time the whole pass uses.
    NetworkLocation* mPassNext = nullptr;
    std::size_t mPassAt = 0;
    double mPassNow = 0;
    std::atomic<std::uint64_t> mLocationsGeneration{0};
};
