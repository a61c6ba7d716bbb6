#include "servers/status/PexaObject.h"

#include "servers/mixes/MixRectangle.h"

#include "foundation/OvLog.h"
#include "foundation/VLog.h"
#include "platform/runloop/Clock.h"
#include "platform/runloop/MainThread.h"
#include "servers/PxPatchCommon.h"
#include "servers/net/PexaNetworkInterface.h"
#include "servers/status/PxO_Control_Status.h"
#include "servers/status/PxOStatusSockets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using platform::PlArray;
using platform::PlDate;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlString;

namespace {

double Now() {
    return platform::CurrentAbsoluteTime();
}

double DateSeconds(const PlObject& o) {
    return platform::PlDate::cast(o).timeIntervalSinceReferenceDate();
}

} // namespace

uint32_t i24_8toFrameCount(uint32_t t, float f) {
    if (!(f > 0)) return 0;
    const float frames = static_cast<float>((t + 1) % 256) * f / 256.0f + static_cast<float>((t + 1) / 256) * f;
    float whole = std::floor(frames);
    if (frames - whole > 0.99f) whole += 1;
    return static_cast<uint32_t>(whole);
}

PexaObject::PexaObject(PxO_Control_Status* controller) : controller_(controller) {
    for (int i = 0; i < kPexaLayerImages; ++i) layerImages_.push_back(platform::PlMake<PexaImage>(i));
    for (int i = 0; i < kPexaOutputImages; ++i) DMX_MasterImages_.push_back(platform::PlMake<PexaImage>(i));
    destinations_ = PlArray::mutableArray();
}

PexaObject::~PexaObject() = default;

std::string PexaObject::description() const {
    char text[256];
    std::snprintf(text, sizeof text, "PexaObject:[%s] IP:%08x TCP:%d (%s)", active_ ? "Y" : "N", address_, tcpPort_,
                  isRunning_ ? "Running" : "Idle");
    return text;
}

void PexaObject::setAddress(uint32_t address) {
    if (address != address_) addChanges(kPexaChangedAddress);
    address_ = address;
    if (PexaNetworkInterface::networkInterface().isLocalAddress(address_) != isLocalIP_)
        addChanges(kPexaChangedAddress);
}

PlString PexaObject::addressString() const {
    if (address_ == 0) return PlString("");
    char text[20];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", address_ >> 24, (address_ >> 16) & 255, (address_ >> 8) & 255,
                  address_ & 255);
    return PlString(text);
}

void PexaObject::setOtherSideSubnetMask(uint32_t mask) {
    if (mask != otherSideSubnetMask_) addChanges(kPexaChangedStatus);
    otherSideSubnetMask_ = mask;
    ++generalStatusMajorChangeIncrement_;
}

void PexaObject::setProductName(const std::string& name) {
    productName_ = name.substr(0, 63);
}

void PexaObject::addChanges(int bits) {
    changes_ |= bits;
    if (bits & (kPexaChangedAddress | kPexaChangedRunning | kPexaChangedInterfaces)) ++citpPlocChangeIncrement_;
}

double PexaObject::now() {
    return Now();
}

// ---- Status ------------------------------------------------------------------

int PexaObject::setGeneralStatus(const pxostat::GeneralStatus& s) {
    const pxostat::GeneralStatus& old = generalStatus_;
    if (s.universe() != old.universe() || s.profile() != old.profile() || s.expanded() != old.expanded() ||
        s.layercount() != old.layercount() || s.portrait() != old.portrait() || s.vMajor() != old.vMajor() ||
        s.vMinor() != old.vMinor() || s.DMX_MasterCount() != old.DMX_MasterCount()) {
        addChanges(kPexaChangedStatus);
        ++generalStatusMajorChangeIncrement_;
        if (s.layercount() != old.layercount() && old.layercount() < 24)
            for (int i = old.layercount(); i < 24; ++i) layer_stats_[static_cast<size_t>(i)] = pxostat::LayerStats{};
    }
    generalStatus_ = s;

    if (s.flex_data() <= 4) {
        const int first = s.flex_data() * pxostat::kFlexLayerStats;
        const int end = std::min(first + pxostat::kFlexLayerStats, static_cast<int>(s.layercount()));
        for (int layer = first; layer < end; ++layer)
            if (layer < 24) layer_stats_[static_cast<size_t>(layer)] = s.flexLayerStats(layer - first);
    }

    const bool windowed = s.is_windowed() != 0;
    if (windowed != isInWindow_) ++generalStatusMajorChangeIncrement_;
    isInWindow_ = windowed;

    if (s.prefUpdates() != 0 && s.prefUpdates() != prefUpdates_) {
        prefUpdates_ = s.prefUpdates();
        const bool ours = anticipatingPrefUpdates_ != 0 && Now() - anticipatingPrefUpdates_ < 5.0 &&
                          (s.prefUpdates() & 0x40) != 0;
        if (!ours) {
            addChanges(kPexaChangedStatus);
            ++generalStatusMajorChangeIncrement_;
            needsPrefUpdate_ = true;
        }
    }

    if (s.vMajor() >= 4 && s.pref_incr_t() <= 9) {
        const int type = s.pref_incr_t();
        if (s.pref_incr() != tracker_._pref_incr[static_cast<size_t>(type)]) {
            tracker_._pref_incr[static_cast<size_t>(type)] = s.pref_incr();
            const uint64_t count = ++tracker_.statusIncrement[static_cast<size_t>(type)];
            const PlDictionary info = PlDictionary::dictionaryWith({
                {"notificationName", PlString("kPexaPref_IncrNotification")},
                {"type", PlNumber::numberWithInt(type)},
                {"statusIncrement", PlNumber::numberWithUnsignedInteger(count)},
            });
            platform::PlNotificationCenter::defaultCenter().postNotificationOnMainThread(platform::PlNotification(
                PlString("kPexaPref_IncrNotification"), PlObject(platform::PlRef<PexaObject>(this)), info));
        }
    }

    const std::string alias(reinterpret_cast<const char*>(s.aliasBytes()), 60);
    if (alias != user_defined_name_) {
        user_defined_name_ = alias;
        addChanges(kPexaChangedNames);
        ++generalStatusMajorChangeIncrement_;
    }
    return changes_;
}

void PexaObject::setGeneralStatusArrived(double time) {
    if (generalStatusArrived_ != 0 && time == 0) ++generalStatusMajorChangeIncrement_;
    generalStatusArrived_ = time;
    if (time != 0) active_ = true;
}

void PexaObject::setLayerDetailStatus(const pxostat::LayerDetail& detail, int layer) {
    if (layer < 0 || layer >= 24) return;
    layerdetail_[static_cast<size_t>(layer)] = detail;
    pxostat::LayerStats& stats = layer_stats_[static_cast<size_t>(layer)];
    stats.setLevel(detail.level());
    stats.setMedia(detail.texlib(), detail.texnum());
    stats.setTimes(detail.times());
}

int PexaObject::DMX_MasterCount() {
    const pxostat::GeneralStatus& s = generalStatus_;
    if (s.vMajor() >= 4) return s.DMX_MasterCount();
    if (s.vMinor() > 5 && (s.flags() & 7) != 0) return s.flags() & 7;
    return numberOfOutputsForProfile_V3(s.profile());
}

bool PexaObject::isBackup() const {
    const pxostat::GeneralStatus& s = generalStatus_;
    if (s.vMajor() >= 4) return (s.flags() & 0x80) != 0;
    if (s.vMinor() < 6) return false;
    return (s.flags() & 0x08) != 0;
}

platform::PlSize PexaObject::sizeOfScreen(int) const {
    if (!isRunning_) return platform::PlMakeSize(0, 0);
    return platform::PlMakeSize(generalStatus_.width(), generalStatus_.height());
}

PlString PexaObject::profileName() {
    if (!isRunning_) return PlString("");
    return PxPatchCommon::profileNameForProfile(generalStatus_.profile());
}

bool PexaObject::isVersionAtLeast(int major, int minor) const {
    const int m = generalStatus_.vMajor(), n = generalStatus_.vMinor();
    return m > major || (m == major && n >= minor);
}

void PexaObject::getVMajor(int* major, int* minor) const {
    if (major) *major = generalStatus_.vMajor();
    if (minor) *minor = generalStatus_.vMinor();
}

PlString PexaObject::userDefinedName() const {
    if (generalStatusArrived_ == 0 || !isVersionAtLeast(3, 5)) return nullptr;
    const std::string alias = generalStatus_.alias();
    if (alias.empty()) return nullptr;
    return PlString(alias);
}

std::string PexaObject::pexaVariant() const {
    if (!productName_.empty()) return productName_;
    if (generalStatusArrived_ == 0) return "Pexa Halvor";
    switch (generalStatus_.expanded() & ~0x08) {
    case 0x22:
        return "Pexa Quenta";
    case 0xB2:
        return "Pexa Bexi";
    default:
        return "Pexa Halvor";
    }
}

PlObject PexaObject::valueFor(int key) const {
    if (generalStatusArrived_ == 0) return nullptr;
    switch (key) {
    case 1:
        return PlNumber::numberWithInt(generalStatus_.layercount());
    case 2:
        return PlNumber::numberWithInt(generalStatus_.profile());
    case 3:
        return PlNumber::numberWithInt(generalStatus_.universe());
    default:
        return nullptr;
    }
}

PlObject PexaObject::valueForOnLayer(int key, int layer) const {
    if (generalStatusArrived_ == 0 || layer < 0 || layer >= generalStatus_.layercount() || layer >= 24)
        return nullptr;
    const pxostat::LayerStats& s = layer_stats_[static_cast<size_t>(layer)];
    switch (key) {
    case 1:
        return PlNumber::numberWithDouble(s.level() / 255.0);
    case 2:
        return PlNumber::numberWithInt(s.media_folder());
    case 3:
        return PlNumber::numberWithInt(s.media_file());
    case 4:
        return PlNumber::numberWithDouble(s.posn() / 256.0);
    case 5:
        return PlNumber::numberWithDouble(s.length() / 256.0);
    case 6:
        return PlNumber::numberWithDouble(s.in_pt() / 256.0);
    case 7:
        return PlNumber::numberWithDouble(s.out_pt() / 256.0);
    default:
        return nullptr;
    }
}

int PexaObject::layerProgressInfo(PexaLayerProgress* out, int idx) const {
    if (!out) return -1;
    *out = PexaLayerProgress{};
    if (idx < 0 || idx >= generalStatus_.layercount() || idx >= 24 || generalStatusArrived_ == 0) return -1;
    const pxostat::LayerStats& s = layer_stats_[static_cast<size_t>(idx)];
    const pxostat::LayerDetail& d = layerdetail_[static_cast<size_t>(idx)];
    out->flags = s.flags() + (s.level() != 0 ? 256 : 0);
    out->allegiance = s.allegiance();
    out->media = (s.media_folder() << 8) | s.media_file();
    out->object = (s.object_folder() << 8) | s.object_file();
    out->opacity = static_cast<float>(s.level()) / 255.0f;
    out->length = s.length();
    out->inPoint = s.in_pt();
    out->outPoint = s.out_pt();
    out->playHead = s.posn();
    std::memcpy(out->codec, d.codec(), 4);
    const std::string tex = d.texname(), obj = d.objname();
    std::memcpy(out->texname, tex.data(), tex.size());
    std::memcpy(out->objname, obj.data(), obj.size());
    out->width = d.width();
    out->height = d.height();
    out->fileFPS = d.file_fps();
    out->currFPS = d.play_fps();
    out->trustFileFPS = d.texlib() == s.media_folder() && d.texnum() == s.media_file();
    out->validProgTimes = (out->flags & 0xFF) < 64 && (out->fileFPS != 0 || out->currFPS != 0) && s.level() != 0;
    if (out->validProgTimes && out->fileFPS != 0) {
        float fps = 0;
        switch (out->fileFPS) {
        case 0x0F00: fps = 15.0f; break;
        case 0x17F9: fps = 23.976f; break;
        case 0x180C: fps = 24.0f; break;
        case 0x1DF8: fps = 29.97f; break;
        case 0x1E00: fps = 30.0f; break;
        case 0x3BF0: fps = 59.94f; break;
        case 0x3C00: fps = 60.0f; break;
        default: fps = static_cast<float>(out->fileFPS) / 256.0f;
        }
        out->fileFPS_float = fps;
        out->fileFrameCount = i24_8toFrameCount(out->length, fps);
        out->fileInFrame = i24_8toFrameCount(out->inPoint, fps);
        out->fileOutFrame = i24_8toFrameCount(out->outPoint, fps);
        out->filePlayHead = i24_8toFrameCount(out->playHead, fps);
    }
    return 0;
}

// The fixtures compare a layer's progress for changes only; they get the
// fields a layer's display follows, packed.
bool PexaObject::layerProgressInfo(LayerProgressInfo* out, int layerIdx) {
    if (!out) return false;
    *out = LayerProgressInfo{};
    PexaLayerProgress p;
    if (layerProgressInfo(&p, layerIdx) != 0) return false;
    uint8_t* b = out->bytes;
    auto put16 = [&b](uint32_t v) {
        *b++ = static_cast<uint8_t>(v >> 8);
        *b++ = static_cast<uint8_t>(v);
    };
    auto put32 = [&put16](uint32_t v) {
        put16(v >> 16);
        put16(v & 0xFFFF);
    };
    put16(static_cast<uint32_t>(p.flags));
    *b++ = static_cast<uint8_t>(p.allegiance);
    *b++ = static_cast<uint8_t>(std::lround(p.opacity * 255));
    put16(static_cast<uint32_t>(p.media));
    put16(static_cast<uint32_t>(p.object));
    put32(p.length);
    put32(p.inPoint);
    put32(p.outPoint);
    put32(p.playHead);
    *b++ = p.validProgTimes ? 1 : 0;
    *b++ = p.trustFileFPS ? 1 : 0;
    put16(p.fileFPS);
    put16(p.currFPS);
    put16(p.width);
    return true;
}

bool PexaObject::isDual_V3() const {
    return numberOfOutputsForProfile_V3(generalStatus_.profile()) == 2;
}

int PexaObject::dimmerLevelForOutput(int output) const {
    if (!isRunning_) return 0;
    return output == 0 ? generalStatus_.dimmer1() : generalStatus_.dimmer2();
}

int PexaObject::groupNumberForScreen(int screen) const {
    if (screen < 0 || screen > 2) return 0;
    return generalStatus_.group(screen);
}

int PexaObject::numberOfIOModules() const {
    return isRunning_ ? (generalStatus_.usb_stat() & 7) : 0;
}

uint64_t PexaObject::prefTrackerIncrement(int type) const {
    if (type < 0 || type > 9) return 0;
    return tracker_.statusIncrement[static_cast<size_t>(type)];
}

int PexaObject::pref_IncrForType(int type) const {
    if (type < 0 || type > 9) return 0;
    return static_cast<int>(tracker_.statusIncrement[static_cast<size_t>(type)]);
}

// ---- Profile tables ---------------------------------------------------------------

int PexaObject::numberOfOutputsForProfile_V3(int profile) {
    static const int kOutputs[] = {2, 2, 2, 1, 2, 1, 2, 1, 2, 1, 2}; // profiles 5 to 15
    if (profile >= 5 && profile <= 15) return kOutputs[profile - 5];
    return 1;
}

int PexaObject::profileCompatibility(int p) {
    if (p >= 0 && p <= 4) return 0;
    if (p <= 9) return 1;
    if (p <= 11) return 2;
    if (p <= 13) return 3;
    if (p <= 15) return 4;
    if (p == 16) return 5;
    if (p == 17) return 6;
    if (p == 18) return 7;
    return 0;
}

int PexaObject::profileIsCompatible(int a, int b) {
    if (a > 18 || b > 18 || a < 0 || b < 0) return 0;
    const int ca = profileCompatibility(a);
    return ca != 0 && ca == profileCompatibility(b) ? ca : 0;
}

int PexaObject::profileLayerLimitHelmar(int profile, const std::string& variant) {
    int limit = 12;
    if (profile == 7 || profile == 9) {
        limit = 6;
    } else {
        switch (profileCompatibility(profile)) {
        case 1: limit = 12; break;
        case 2: limit = 8; break;
        case 3: limit = 8; break;
        case 4: limit = 4; break;
        case 5: limit = 24; break;
        case 6: limit = 12; break;
        case 7: limit = 6; break;
        default: limit = 12;
        }
    }
    if (profile >= 16 && (variant.rfind("Pexa Quenta", 0) == 0 || variant.rfind("Pexa Grellan", 0) == 0)) limit = 24;
    return limit;
}

int PexaObject::profileOutputLimitHelmar(int profile) {
    switch (profileCompatibility(profile)) {
    case 2:
    case 3:
    case 4:
        return 0;
    case 5:
        return 32;
    case 6:
        return 16;
    case 7:
        return 4;
    default:
        return 32;
    }
}

// ---- Interfaces --------------------------------------------------------------------

int PexaObject::updateEthIfNames(const PlString& name) {
    const double now = Now();
    bool known = false, removed = false;
    const bool hadName = !ethIfName_.isNil() && ethIfName_.length() > 0;
    if (!name.isNil()) {
        for (auto it = ethIfNames_.begin(); it != ethIfNames_.end(); ++it) {
            if (it->first == name.str()) {
                known = true;
                continue;
            }
            if (now - it->second > 3.0 || it->second > now) {
                ethIfNames_.erase(it);
                removed = true;
                break;
            }
        }
        bool stored = false;
        for (auto& entry : ethIfNames_)
            if (entry.first == name.str()) {
                entry.second = now;
                stored = true;
            }
        if (!stored) ethIfNames_.emplace_back(name.str(), now);
    } else {
        ethIfNames_.clear();
    }
    if (ethIfNames_.size() < 2)
        multipleInterfaces_ = 0;
    else if (multipleInterfaces_ == 0)
        multipleInterfaces_ = now;
    if (name.isNil() || !hadName) addChanges(kPexaChangedInterfaces);
    ethIfName_ = name;
    const int bits = known && !removed ? 0 : (kPexaChangedAddress | kPexaChangedInterfaces);
    addChanges(bits);
    return bits;
}

int PexaObject::updateQuarantineState(bool quarantined) {
    if (quarantined == quarantineState_) return 0;
    quarantineState_ = quarantined;
    addChanges(kPexaChangedStatus);
    return kPexaChangedStatus;
}

// ---- Preferences -----------------------------------------------------------------------

void PexaObject::setPrefsDict(const PlDictionary& prefs) {
    if (!prefsDict_.isNil())
        prefsDict_.setDictionary(prefs);
    else
        prefsDict_ = prefs;
}

PlDictionary PexaObject::addPolledPref(const PlString& name, PlString* error, int pollType) {
    if (polledPrefs_.isNil()) polledPrefs_ = PlDictionary::mutableDictionary();
    const double now = Now();
    bool ask = false;
    PlDictionary record = polledPrefs_.dictionaryForKey(name);
    if (record.isNil() || now - DateSeconds(record.objectForKey("lastPollDate")) >= 1.0) {
        if (record.isNil()) record = PlDictionary::mutableDictionary();
        const PlDate date = PlDate::dateWithTimeIntervalSinceReferenceDate(now);
        record.setObject(date, "prefWanted");
        record.setObject(date, "lastPollDate");
        record.setObject(PlNumber::numberWithInt(pollType), "pollType");
        polledPrefs_.setObject(record, name);
        ask = true;
    }
    if (needsPrefUpdate_) {
        if (error) *error = PlString("waiting for Pexa status");
        return nullptr;
    }
    const PlDictionary entry = prefsDict_.dictionaryForKey(name);
    if (!prefsDict_.isNil() && entry.isNil()) {
        if (error)
            *error = PlString::stringWithFormat("%@ unavailable.\nAre you running old Pexa software version?", name);
        return nullptr;
    }
    if (ask && controller_) controller_->getPrefValue(name, this);
    if (!entry.isNil() && entry.intForKey("_prefUpdates") == prefUpdates_) return entry;
    if (error) *error = PlString("fetching Pexa preferences");
    return nullptr;
}

void PexaObject::updatePolledPrefsWithGracePeriod(double gracePeriodEnd) {
    if (polledPrefs_.isNil()) return;
    const double now = Now();
    std::vector<PlString> drop;
    for (const auto& [name, value] : polledPrefs_.entries()) {
        const PlDictionary record = PlDictionary::cast(value);
        if (now - DateSeconds(record.objectForKey("prefWanted")) > 10.0 && gracePeriodEnd == 0) {
            if (record.intForKey("pollType") == 0) {
                drop.push_back(name);
                continue;
            }
            const PlDictionary entry = prefsDict_.dictionaryForKey(name);
            if (!entry.isNil() && entry.intForKey("_prefUpdates") == prefUpdates_) continue;
        }
        if (now - DateSeconds(record.objectForKey("lastPollDate")) > 1.0) {
            if (controller_) controller_->getPrefValue(name, this);
            record.setObject(PlDate::dateWithTimeIntervalSinceReferenceDate(now), "lastPollDate");
        }
    }
    for (const PlString& name : drop) polledPrefs_.removeObjectForKey(name);
}

void PexaObject::anticipatePrefUpdates() {
    anticipatingPrefUpdates_ = Now();
}

// ---- Mixes ----------------------------------------------------------------------------------

std::vector<PexaMix> PexaObject::sortedMixes() {
    const PlDictionary entry = addPolledPref(PlString("mixes"), nullptr, 2);
    const PlObject value = prefsDict_.dictionaryForKey("mixes").objectForKey("_value");
    (void)entry;
    if (value.isNil()) {
        ++cachedSortedMixesIncrement_;
        return {};
    }
    if (appliedMixes_.isNil() || !appliedMixes_.isEqual(value)) {
        appliedMixes_ = value;
        std::vector<PexaMix> mixes;
        // The one mixes model of the process takes this server's layout; a
        // layout it refuses (not a dictionary, another version) leaves the
        // server without mixes rather than with another server's.
        if (value.isDictionary() && MixRectangle::compatibilityCheck(value)) {
            MixRectangle::applyRemoteChanges(value);
            for (const MixRectangleRef& m : MixRectangle::sortedMixRectangles()) mixes.push_back({m->mixIndex(), m->name()});
        }
        cachedSortedMixes_ = std::move(mixes);
        ++cachedSortedMixesIncrement_;
        cachedSortedMixesNeedsUpdate_ = false;
    }
    return cachedSortedMixes_;
}

std::vector<PexaMix> PexaObject::cachedSortedMixes() {
    if (cachedSortedMixesNeedsUpdate_) return sortedMixes();
    return cachedSortedMixes_;
}

std::string PexaObject::cachedMixName(int index) {
    for (const PexaMix& m : cachedSortedMixes_)
        if (m.mixIndex == index) return m.name;
    return {};
}

void PexaObject::rereadMixesIfWanted() {
    cachedSortedMixesNeedsUpdate_ = true;
    if (mixImagesWanted_ != 0) {
        mixImagesMax_ = 0;
        mixImagesWanted_ = 0;
    }
}

// ---- Product name ---------------------------------------------------------------------------

void PexaObject::doProductUpdate() {
    const bool wanted = needsProductUpdate_;
    needsProductUpdate_ = false;
    if (!wanted || address_ == 0 || tcpPort_ <= 0) return;
    // One exchange at a time: a presence that changes the port on every
    // message would otherwise start a thread and a connection each time.
    // The update waits for the next presence after it.
    if (productExchange_.exchange(true)) {
        needsProductUpdate_ = true;
        return;
    }
    const uint32_t address = PexaNetworkInterface::networkInterface().convertLocalAddress(address_);
    const uint16_t port = static_cast<uint16_t>(tcpPort_);
    platform::PlRef<PexaObject> self(this);
    const bool started = StartServerExchange([self, address, port] {
        std::optional<std::string> name = ReadProductNameFrom(address, port);
        self->productExchange_.store(false);
        if (!name) return;
        platform::PerformOnMainThread([self, name = *name] { self->setProductName(name); });
    });
    if (!started) {
        productExchange_.store(false);
        needsProductUpdate_ = true;
    }
}

// ---- Destinations ------------------------------------------------------------------------------

void PexaObject::addDestination(const PlObject& destination) {
    if (destination.isNil() || destinations_.containsObject(destination)) return;
    destinations_.addObject(destination);
}

void PexaObject::removeDestination(const PlObject& destination) {
    destinations_.removeObject(destination);
}

void PexaObject::removeAllDestinations() {
    destinations_.removeAllObjects();
}

PlObject PexaObject::destinationWithTag(int tag) const {
    for (size_t i = 0; i < destinations_.count(); ++i) {
        const PlObject o = destinations_.objectAtIndex(i);
        if (PlDictionary::cast(o).intForKey("tag") == tag) return o;
    }
    return nullptr;
}
