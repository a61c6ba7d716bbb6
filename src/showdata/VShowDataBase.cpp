#include "showdata/VShowDataBase.h"

#include "showdata/VBlob.h"
#include "showdata/VShowData.h"

#include <algorithm>

VShowDataBase::VShowDataBase(uint16_t classID) : classID(classID) {}

VShowDataBase::~VShowDataBase() = default;

void VShowDataBase::RequestBlobs() {
    isLoaded = false;
    if (VShowData* hub = VShowData::Instance()) hub->RequestShowBlob(classID, 0, 0);
}

void VShowDataBase::SetBadLoad(bool bad) {
    badLoad = isLoaded ? false : bad;
}

void VShowDataBase::SetLoaded() {
    if (badLoad) {
        badLoad = false;
        RequestBlobs();
        return;
    }
    isLoaded = true;
    SendLoadedNotify();
}

void VShowDataBase::SendLoadedNotify() {
    if (VShowData* hub = VShowData::Instance()) hub->SendLoadedNotify(classID);
}

std::set<uint8_t> VShowDataBase::GetUsedDeviceTypes() {
    return {};
}

void VShowDataBase::RegisterListener(VShowDataListener* listener) {
    if (listener == nullptr) return;
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
    listeners.push_back(listener);
}

void VShowDataBase::RemoveListener(VShowDataListener* listener) {
    auto it = std::find(listeners.begin(), listeners.end(), listener);
    if (it != listeners.end()) listeners.erase(it);
}

void VShowDataBase::NotifyChange(uint16_t reason, TRef<VBlob*> blob) {
    if (!isLoaded) return;
    uint32_t index = 0;
    if (blob && blob->tag != 0) {
        if (!blob->flag) return;
    } else if (blob) {
        index = blob->GetIndex();
    }
    NotifyChange(reason, index);
    // A listener may unregister while it hears the change.
    const std::vector<VShowDataListener*> heard = listeners;
    for (VShowDataListener* l : heard) l->ShowDataChanged(classID, index);
}

void VShowDataBase::NotifyChange(uint16_t reason, uint32_t index) {
    if (!isLoaded || !notifyHub) return;
    if (VShowData* hub = VShowData::Instance())
        hub->NotifyDataChange(reason, classID, static_cast<uint16_t>(index), 0, 0);
}

VShowDataListener::VShowDataListener(uint16_t classID, VShowData* hub) : hub(hub) {
    if (hub != nullptr) hub->RegisterListener(this, classID);
}

VShowDataListener::~VShowDataListener() {
    if (hub != nullptr) hub->RemoveListener(this);
}
