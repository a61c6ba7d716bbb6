#pragma once

#include "foundation/TRef.h"
#include "showdata/RefCount.h"

#include <cstdint>
#include <set>
#include <vector>

class VBlob;
class VShowData;
class VShowDataListener;

// Reason codes of the change reports the stores pass to the hub.
enum : uint16_t {
    kShowDataChangeAdded = 1,
    kShowDataChangeLoaded = 4,
    kShowDataChangeRenumbered = 8,
    kShowDataChangeReplaced = 8,
    kShowDataChangeEmptied = 11,
    kShowDataChangeAll = 42,
    kShowDataChangeStored = 50,
};

// The contract between one per-class store and the show-data hub: the store
// takes the blobs of its class, asks the hub to deliver them, reports when the
// class has finished loading and tells the hub and its listeners what changed.
class VShowDataBase : public virtual RefCount {
public:
    explicit VShowDataBase(uint16_t classID);
    ~VShowDataBase() override;

    // Asks the hub for every blob of the class; the class counts as not
    // loaded until the batch's last blob arrives.
    virtual void RequestBlobs();
    virtual bool LoadBlob(TRef<VBlob*> blob) = 0;
    // Ignored once loaded: a loaded class is not requested again.
    virtual void SetBadLoad(bool bad);
    // A pending bad load turns the completion into one more request.
    virtual void SetLoaded();
    virtual void SendLoadedNotify();
    virtual std::set<uint8_t> GetUsedDeviceTypes();

    // A listener is listed once, at the place of its latest registration.
    void RegisterListener(VShowDataListener* listener);
    void RemoveListener(VShowDataListener* listener);
    // A blob of a requested batch is reported only when it ends the batch,
    // and then for the whole class (index 0).
    void NotifyChange(uint16_t reason, TRef<VBlob*> blob);
    // To the hub only, and only once loaded.
    void NotifyChange(uint16_t reason, uint32_t index);

    uint16_t GetClassID() const { return classID; }
    bool IsLoaded() const { return isLoaded; }
    bool IsBadLoad() const { return badLoad; }
    bool GetNotifyHub() const { return notifyHub; }
    const std::vector<VShowDataListener*>& GetListeners() const { return listeners; }

protected:
    uint16_t classID;
    bool isLoaded = false;
    bool badLoad = false;
    bool notifyHub = true;
    std::vector<VShowDataListener*> listeners;
};

// An object that wants to hear of the changes of one class.
class VShowDataListener {
public:
    VShowDataListener(uint16_t classID, VShowData* hub);
    VShowDataListener(const VShowDataListener&) = delete;
    VShowDataListener& operator=(const VShowDataListener&) = delete;
    virtual ~VShowDataListener();

    virtual void ShowDataChanged(uint16_t classID, uint32_t index) = 0;

protected:
    VShowData* hub;
};
