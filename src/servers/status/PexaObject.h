#pragma once

// The model of one Pexa server as the controller sees it: its name and
// address, the interfaces it is heard on, whether it is present and
// running, its last general status with per-layer statistics and details,
// its preferences with those that views poll, its mixes, its product name,
// what its daemon reports, its live pictures with the scheduler that picks
// the picture each status request asks for, its content database, and the
// short and troubleshooting texts of its state. The status controller makes
// one per server name and fills it from the wire; everything runs on the
// main thread but the background fetches, whose results reach the model on
// the main thread.

#include "fixtures/FixtureEditServices.h"
#include "platform/foundation/Foundation.h"
#include "servers/status/PexaImage.h"
#include "servers/status/PxOStatWire.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class PxO_Control_Status;

// Change bits of a server and of the status controller.
enum : int {
    kPexaChangedAddress = 0x01,
    kPexaChangedRunning = 0x02,
    kPexaChangedImage = 0x04,
    kPexaChangedPrefs = 0x08,
    kPexaChangedStatus = 0x10,
    kPexaChangedInterfaces = 0x20,
    kPexaChangedNames = 0x40,
};

inline constexpr int kPexaLayerImages = 24;
inline constexpr int kPexaOutputImages = 32;

// What a layer view shows of a layer's progress.
struct PexaLayerProgress {
    int flags = 0;
    int allegiance = 0;
    int media = 0;
    int object = 0;
    float opacity = 0;
    uint32_t length = 0, inPoint = 0, outPoint = 0, playHead = 0;
    bool validProgTimes = false;
    uint16_t width = 0, height = 0;
    char codec[4] = {};
    uint16_t fileFPS = 0, currFPS = 0;
    bool trustFileFPS = false;
    float fileFPS_float = 0;
    uint32_t fileFrameCount = 0, fileInFrame = 0, fileOutFrame = 0, filePlayHead = 0;
    char texname[64] = {};
    char objname[64] = {};
};

// Frames of a 24.8 seconds value at a rate.
uint32_t i24_8toFrameCount(uint32_t time, float fps);

// The preference tracker of the general status.
struct PexaPrefTracker {
    std::array<uint8_t, 10> _pref_incr{};
    std::array<uint64_t, 10> statusIncrement{};
    std::array<uint64_t, 10> prevStatusIncrement{};
};

// One mix of the server's "mixes" preference.
struct PexaMix {
    int mixIndex = 0;
    std::string name;
};

class PexaObject final : public platform::PlBase, public PexaObjectModel {
public:
    explicit PexaObject(PxO_Control_Status* controller = nullptr);
    ~PexaObject() override;

    std::string description() const override;
    std::string className() const override { return "PexaObject"; }

    // ---- Identity and presence ----
    const platform::PlString& name() const { return name_; }
    void setName(const platform::PlString& name) { name_ = name; }
    uint32_t address() const { return address_; }
    void setAddress(uint32_t address);
    platform::PlString addressString() const;
    int tcpPort() const { return tcpPort_; }
    void setTcpPort(int port) { tcpPort_ = port; }
    int bftpTcpPort() const { return bftpTcpPort_; }
    void setBftpTcpPort(int port) { bftpTcpPort_ = port; }
    bool isRunning() const { return isRunning_; }
    void setIsRunning(bool running) { isRunning_ = running; }
    // Forgets what was last heard from the server, so that it counts as not
    // seen until it reports again (before its daemon is restarted).
    void resetForDaemonRestart() {
        lastPLoc_ = 0;
        lastPLocValid_ = false;
        isRunning_ = false;
        setAddress(0);
        generalStatusArrived_ = 0;
        prefsDict_ = platform::PlDictionary();
        ethIfName_ = platform::PlString();
        needsPrefUpdate_ = true;
    }
    bool active() const { return active_; }
    void setActive(bool active) { active_ = active; }
    bool isReachable() const { return isReachable_; }
    void setIsReachable(bool reachable) { isReachable_ = reachable; }
    bool isLocalIP() const { return isLocalIP_; }
    void setIsLocalIP(bool local) { isLocalIP_ = local; }
    double lastPLoc() const { return lastPLoc_; }
    void setLastPLoc(double time) { lastPLoc_ = time; }
    bool lastPLocValid() const { return lastPLocValid_; }
    void setLastPLocValid(bool valid) { lastPLocValid_ = valid; }
    const platform::PlString& ethIfNameString() const { return ethIfName_; }
    void setEthIfName(const platform::PlString& name) { ethIfName_ = name; }
    double multipleInterfaces() const { return multipleInterfaces_; }
    int collectionID() const { return collectionID_; }
    void setCollectionID(int id) { collectionID_ = id; }
    int pexaVersion() const { return pexaVersion_; }
    void setPexaVersion(int v) { pexaVersion_ = v; }
    int daemonVersion() const { return daemonVersion_; }
    void setDaemonVersion(int v) { daemonVersion_ = v; }
    uint16_t progressSecs() const { return progressSecs_; }
    uint16_t progressMax() const { return progressMax_; }
    void setProgress(uint16_t secs, uint16_t max) {
        progressSecs_ = secs;
        progressMax_ = max;
    }
    bool needsPrefUpdate() const { return needsPrefUpdate_; }
    void setNeedsPrefUpdate(bool needs) { needsPrefUpdate_ = needs; }
    bool needsProductUpdate() const { return needsProductUpdate_; }
    void setNeedsProductUpdate(bool needs) { needsProductUpdate_ = needs; }
    int prefUpdates() const { return prefUpdates_; }
    const platform::PlDictionary& prefsDict() const { return prefsDict_; }
    const platform::PlDictionary& polledPrefs() const { return polledPrefs_; }
    int changes() const { return changes_; }
    int citpPlocChangeIncrement() override { return citpPlocChangeIncrement_; }
    int generalStatusMajorChangeIncrement() override { return generalStatusMajorChangeIncrement_; }
    uint32_t otherSideSubnetMask() const { return otherSideSubnetMask_; }
    void setOtherSideSubnetMask(uint32_t mask);
    bool quarantineState() const { return quarantineState_; }
    const std::string& productName() const { return productName_; }
    void setProductName(const std::string& name);
    platform::PlString name() override { return name_; }
    platform::PlString ethIfName() override { return ethIfName_; }

    // ---- Change bookkeeping ----
    void addChanges(int bits);
    void clearChanges(int bits) { changes_ &= ~bits; }
    void clearAllChanges() { changes_ = 0; }

    // ---- Status ----
    int setGeneralStatus(const pxostat::GeneralStatus& status);
    double generalStatusArrived() const { return generalStatusArrived_; }
    void setGeneralStatusArrived(double time);
    const pxostat::GeneralStatus& getGeneralStatusPtr() const { return generalStatus_; }
    void setLayerDetailStatus(const pxostat::LayerDetail& detail, int layer);
    const pxostat::LayerDetail& layerDetail(int layer) const { return layerdetail_[static_cast<size_t>(layer)]; }
    const pxostat::LayerStats& layerStats(int layer) const { return layer_stats_[static_cast<size_t>(layer)]; }
    int layerCount() override { return generalStatus_.layercount(); }
    int DMX_MasterCount() override;
    uint8_t generalStatusProfile() override { return generalStatus_.profile(); }
    double generalStatusTime() override { return generalStatusArrived_; }
    double now() override;
    platform::PlString profileName() override;
    platform::PlSize sizeOfScreen(int screen) const;
    bool isInWindow() const { return isInWindow_; }
    bool isVersionAtLeast(int major, int minor) const;
    void getVMajor(int* major, int* minor) const;
    platform::PlString userDefinedName() const;
    std::string pexaVariant() const;
    platform::PlObject valueFor(int key) const;
    platform::PlObject valueForOnLayer(int key, int layer) const;
    int layerProgressInfo(PexaLayerProgress* out, int layerIdx) const;
    bool layerProgressInfo(LayerProgressInfo* out, int layerIdx) override;
    bool isDual_V3() const;
    bool isDualIndependent() const { return generalStatus_.profile() == 7; }
    bool isStereoscopic() const { return generalStatus_.profile() == 9; }
    int dimmerLevelForOutput(int output) const;
    int groupNumberForScreen(int screen) const;
    int numberOfIOModules() const;
    uint32_t rxTimeCode() const { return generalStatus_.tc_value(); }
    bool isBackup() const;
    uint64_t prefTrackerIncrement(int type) const;

    // ---- Profile tables ----
    static int numberOfOutputsForProfile_V3(int profile);
    static int profileCompatibility(int profile);
    static int profileIsCompatible(int profile1, int profile2);
    static int profileLayerLimitHelmar(int profile, const std::string& variant);
    static int profileOutputLimitHelmar(int profile);

    // ---- Interfaces of the network ----
    // Bits 0x21 when the name was new or an old name was dropped, else 0.
    int updateEthIfNames(const platform::PlString& name);
    int updateQuarantineState(bool quarantined);

    // ---- Preferences ----
    void setPrefsDict(const platform::PlDictionary& prefs);
    // The entry when it is current; else nil with the reason in `error`.
    platform::PlDictionary addPolledPref(const platform::PlString& name, platform::PlString* error, int pollType);
    void updatePolledPrefsWithGracePeriod(double gracePeriodEnd);
    void anticipatePrefUpdates();
    double anticipatingPrefUpdates() const { return anticipatingPrefUpdates_; }
    int pref_IncrForType(int type) const;

    // ---- Mixes ----
    // The server's mixes by number (nil-like empty while the preference has no value).
    std::vector<PexaMix> sortedMixes();
    std::vector<PexaMix> cachedSortedMixes();
    int cachedSortedMixesIncrement() const { return cachedSortedMixesIncrement_; }
    std::string cachedMixName(int index);
    void rereadMixesIfWanted();

    // ---- Product name ----
    // Starts the background read of the product name when it is needed.
    void doProductUpdate();

    // ---- Live images ----
    PexaImage* layerImageAtIndex(int index);
    PexaImage* DMX_MasterImageAtIndex(int index);
    PexaImage* mixImageAtIndex(int index);
    // The holder a request word names, or none.
    PexaImage* holderForRequest(const PxReqV4& request);
    PexaImage* holderForRequest2(const PxReqV4& request);
    platform::PlObject imageWithRequest(const PxReqV4& request) override;
    platform::PlObject imageWithRequest2(const PxReqV4& request) override;
    platform::PlObject freshImageWithRequest(const PxReqV4& request);
    double imageArrival(const PxReqV4& request, bool second) override;
    void imageRequest_V4(PxReqV4* out, int* numOutputThumbs, int layer, int output, int mix, int univ);
    void imageRequest_V4(PxReqV4* out, int numOutputThumbs, int layer, int output, int mix, int univ) override;
    // The next request word for the status controller.
    PxReqV4 request();
    int mixImagesMax() const { return mixImagesMax_; }

    static void setLiveImageFeedbackEnabled(bool enabled);
    static bool isLiveImageFeedbackEnabled();
    static void setFeedbackSpeedup(bool on);
    static bool isFeedbackSpeedup();
    // The picture the open fixture panel wants at full size.
    static void setFullSizeRequest(uint32_t address, const PxReqV4& request);
    // Forgets the process-wide switches (tests).
    static void resetLiveImageSwitches();

    // ---- Content database and file transfer ----
    platform::PlDictionary contentDatabase() const;
    void setContentDatabase(const platform::PlDictionary& database);
    std::string contentTimeStamp() const;
    void setContentTimeStamp(const std::string& stamp);
    bool needsContentUpdate() const;
    bool contentDatabaseValid() const;
    bool isUpdating() const { return isUpdating_.load(); }
    void updateContentDatabase();
    void fetchThumbnailData(const std::array<uint8_t, 8>& file);
    void fetchThumbnailData(int kind, int folder, int file);
    void fetchDatabaseEntry(const std::array<uint8_t, 8>& file);
    void fetchDatabaseFolderEntry(const std::array<uint8_t, 8>& file);
    void cleanUpAfterSync();
    std::string fullPathToFile(const std::string& path) const;
    static std::string fullPathToFile(const std::string& path, const platform::PlDictionary& database);
    void sendContentEditorMessage(const std::string& text, bool set);
    // One request as its background thread runs it, to the address and port
    // taken on the main thread when it started; the results reach the model
    // and its observers on the main thread. Blocking.
    void updateWithTCP(int opcode, const std::array<uint8_t, 8>& file, uint32_t address, int port, bool reachable);

    // ---- Status texts ----
    static platform::PlDictionary quarantineServer(uint32_t address, const platform::PlString& lastKnown);
    static platform::PlString shortStatusForPexa(PexaObject* pexa, const platform::PlString& lastKnown,
                                                 uint32_t ipAddr, const platform::PlString& ipAddrStr, int universe,
                                                 int protocol);
    static platform::PlString troubleShootStrForPexa(PexaObject* pexa, const platform::PlString& lastKnown,
                                                     uint32_t ipAddr, const platform::PlString& ipAddrStr,
                                                     int universe, int protocol);
    static platform::PlString stringForPexaProtocol(int protocol);

    // Unused by the system, kept for readers.
    const platform::PlArray& destinations() const { return destinations_; }
    void addDestination(const platform::PlObject& destination);
    void removeDestination(const platform::PlObject& destination);
    void removeAllDestinations();
    platform::PlObject destinationWithTag(int tag) const;

private:
    friend class PxO_Control_Status;
    void startFetch(int opcode, const std::array<uint8_t, 8>& file);
    bool layerWanted(int layer);
    void protocolCheck(int protocol, bool* serverSACN, bool* haveProtocol, platform::PlObject* serverUniverse);

    PxO_Control_Status* controller_ = nullptr;
    int changes_ = 0;
    int citpPlocChangeIncrement_ = 0;
    uint32_t address_ = 0;
    int tcpPort_ = 0;
    int bftpTcpPort_ = 0;
    bool isRunning_ = false;
    bool active_ = false;
    bool isReachable_ = false;
    platform::PlString ethIfName_;
    std::vector<std::pair<std::string, double>> ethIfNames_;
    double multipleInterfaces_ = 0;
    platform::PlString name_;
    bool isInWindow_ = false;
    std::vector<platform::PlRef<PexaImage>> layerImages_;
    std::vector<platform::PlRef<PexaImage>> DMX_MasterImages_;
    double mixImagesWanted_ = 0;
    std::vector<platform::PlRef<PexaImage>> mixImages_;
    int mixImagesMax_ = 0;
    int mixImagesMaxPrevious_ = 0;
    int serviceGlobalSurface_ = 0;
    pxostat::GeneralStatus generalStatus_;
    std::array<pxostat::LayerStats, 24> layer_stats_{};
    double generalStatusArrived_ = 0;
    int generalStatusMajorChangeIncrement_ = 0;
    PexaPrefTracker tracker_;
    std::array<pxostat::LayerDetail, 24> layerdetail_{};
    double lastPLoc_ = 0;
    bool lastPLocValid_ = false;
    platform::PlDictionary prefsDict_;
    int prefUpdates_ = 0;
    platform::PlDictionary polledPrefs_;
    platform::PlArray destinations_;
    int phase_ = 0, onum_ = 0, lnum_ = 0;
    std::string user_defined_name_ = std::string(60, '\0');
    std::string productName_;
    bool needsPrefUpdate_ = false;
    bool needsProductUpdate_ = false;
    std::atomic<bool> isUpdating_{false};
    // A product-name exchange runs (see doProductUpdate).
    std::atomic<bool> productExchange_{false};
    int collectionID_ = -1;
    std::string contentTimeStamp_;
    uint16_t progressSecs_ = 0, progressMax_ = 0;
    uint32_t otherSideSubnetMask_ = 0;
    int pexaVersion_ = 0, daemonVersion_ = 0;
    platform::PlDictionary contentDatabase_;
    mutable std::mutex contentLock_;
    bool isLocalIP_ = false;
    bool quarantineState_ = false;
    int liveImageFeedbackIncrement_ = 0;
    double anticipatingPrefUpdates_ = 0;
    std::vector<PexaMix> cachedSortedMixes_;
    bool cachedSortedMixesNeedsUpdate_ = true;
    int cachedSortedMixesIncrement_ = 0;
    platform::PlObject appliedMixes_;
};
