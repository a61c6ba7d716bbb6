/*
 * Keeps the state of one source of patch edits, such as the command line, the dialog or the
 * history, and the shared references through which these contexts reach one another. A device is
 * held both as an ID string and as manufacturer, fixture and option; SetDeviceID keeps the two in
 * step, and DoFixtureSelect turns a partial choice in the dialog into a full ID. mDeviceIDState
 * records whether the current ID belongs to new fixtures, to an edited selection or to a fresh
 * choice, so that switching targets can bring back the right one. The history should exist before
 * the dialog is built, because the dialog copies its starting values from it. NotifyContext packs
 * the state into a record for two message queues.
 */
#include "patch/SbPatchEventContext.h"

#include "foundation/VAlert.h"
#include "foundation/VCDescStream.h"
#include "foundation/VOBufferStream.h"
#include "patch/SbPatchEditServices.h"
#include "patch/SbPatchEventCombinedContext.h"
#include "platform/archive/KeyedArchive.h"
#include "platform/foundation/PlLog.h"
#include "platform/foundation/PlString.h"
#include "runtime/SbPGlue.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <strings.h>

// These references keep their contexts alive until another context of the same kind replaces them
// or ReleaseSharedContexts drops them.
TRef<SbPatchEventContext*> SbPatchEventContext::sCommandLineContext;
TRef<SbPatchEventContext*> SbPatchEventContext::sDialogContext;
TRef<SbPatchEventContext*> SbPatchEventContext::sCombinedContext;
TRef<SbPatchEventContext*> SbPatchEventContext::sHistoryContext;
VChannelBits SbPatchEventContext::sTargetHistoryCommandLine;

namespace {

// The data tag under which a context publishes itself.
constexpr uint16_t kContextDataClass = 127;
constexpr uint32_t kContextDataTag = 21;
constexpr uint16_t kKeyErrors = 76;

// Names that differ only in case fall back to an exact comparison, so "ABC" sorts before "abc" and
// the order does not depend on the input order.
bool LessNoCase(std::string const& a, std::string const& b) {
    int c = strcasecmp(a.c_str(), b.c_str());
    return c != 0 ? c < 0 : a < b;
}

std::string Join3(std::string const& a, std::string const& b, std::string const& c) {
    return a + "/" + b + "/" + c;
}

} // namespace

// Empty parts are kept: "a//c" gives "a", "" and "c", and "a/" gives "a" and "". An empty ID gives
// no parts at all. There may be more than three parts, so callers test for at least three and use
// the first three.
std::vector<std::string> SplitPatchDeviceID(std::string const& id) {
    std::vector<std::string> parts;
    if (id.empty()) return parts;
    size_t start = 0;
    for (;;) {
        size_t slash = id.find('/', start);
        parts.push_back(id.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return parts;
}

// The count is raised while the constructor runs, so that references taken and dropped in the
// meantime cannot bring it to zero and destroy a half-built object.
SbPatchEventContext::SbPatchEventContext(char const* name, uint8_t kind)
    : mInfo(VPatchEditContextInfo::infoWithType(kind)), mName(name ? name : ""), mUsedDMX(kDMXMaxBuses) {
    // The shared reference is taken last, once the object is whole.
    IncRefCount();
    // Kinds not listed are not registered here: a combined context does so in its own constructor,
    // and a temporary one belongs to whoever asked for it.
    switch (kind) {
    case kPatchContextCommandLine:
        sCommandLineContext = this;
        break;
    case kPatchContextDialog:
        sDialogContext = this;
        break;
    case kPatchContextHistory:
        sHistoryContext = this;
        break;
    default:
        break;
    }
    Init();
    // This has to follow Init, which would reset the values copied here. Without a history the
    // dialog keeps Init's defaults.
    if (kind == kPatchContextDialog) {
        if (sHistoryContext) {
            SbPatchEventContext& h = *sHistoryContext;
            mInfo->setDmxAddressSpacing(h.mInfo->dmxAddressSpacing());
            mInfo->setDmxDimmerSpacing(h.mInfo->dmxDimmerSpacing());
            mInfo->setDuplicationCount(h.mInfo->duplicationCount());
            mPlacementSpacing = h.mPlacementSpacing;
            mInfo->setFilterType(h.mInfo->filterType());
            mInfo->setFilterByManufacturer(h.mInfo->filterByManufacturer());
            SetDeviceID(h.mInfo->deviceID());
            UpdatePatchedState();
        }
        sTargetHistoryCommandLine.ClearAll();
    }
    // This is a bare decrement, not a release: a temporary context that nobody holds yet must
    // survive until its creator wraps it in a reference.
    --mRefCount;
}

SbPatchEventContext::~SbPatchEventContext() = default;

// After this call the shared kinds are looked up as null until new contexts are built.
void SbPatchEventContext::ReleaseSharedContexts() {
    sCommandLineContext = nullptr;
    sDialogContext = nullptr;
    sCombinedContext = nullptr;
    sHistoryContext = nullptr;
    sTargetHistoryCommandLine.ClearAll();
}

TRef<SbPatchEventContext*> SbPatchEventContext::SharedContext(uint8_t kind) {
    switch (kind) {
    case kPatchContextCommandLine:
        return sCommandLineContext;
    case kPatchContextDialog:
        return sDialogContext;
    case kPatchContextCombined:
        return sCombinedContext;
    case kPatchContextHistory:
        return sHistoryContext;
    default:
        return nullptr;
    }
}

// A shared kind returns its registered context, which may be null. Any other kind yields a new
// empty context on every call, so two calls never share state.
TRef<SbPatchEventContext*> SbPatchEventContext::GetContext(uint8_t kind) {
    if (kind >= kPatchContextCommandLine && kind <= kPatchContextHistory) return SharedContext(kind);
    return TRef<SbPatchEventContext*>(new SbPatchEventContext("Dummy", kPatchContextTemporary));
}

TRef<VShowDataPatch*> SbPatchEventContext::Patch() const {
    return PatchEditServices().GetPatch();
}

// Bits count from zero and channels from one: bits 0 and 4 become channels 1 and 5. The list is in
// the order of the bits, and a negative first bit means an empty target.
std::vector<uint16_t> SbPatchEventContext::TargetChannels() const {
    std::vector<uint16_t> out;
    VChannelBits const& t = mInfo->target();
    for (int b = t.FirstBit(); b >= 0 && b < kPatchMaxChannels; b = t.NextBit(b))
        out.push_back(static_cast<uint16_t>(b + 1));
    return out;
}

// Resets the context to its defaults. The history goes further and also gets a placement and free
// DMX addresses, since new fixtures take their defaults from it.
void SbPatchEventContext::Init() {
    mManufacturer.clear();
    mFixture.clear();
    mOption.clear();
    mEditDeviceID.clear();
    mNewDeviceID.clear();
    mInfo->target().ClearAll();
    mDeviceIDState = 0;
    mInfo->setFilterByManufacturer(false);
    mInfo->setFilterType(kPatchFilterAll);
    mInfo->setDeviceID("");
    mErrors.clear();
    mInfoBits = 0;
    mInfoDetailBits = 0;
    mControlPileOn = mControlPileOff = mIntensityPileOn = mIntensityPileOff = false;
    mItemIndex = 1;
    mFootprint = 1;
    mPlacementSpacing = 18.0f;
    mControlAddressValid = mIntensityAddressValid = true;
    if (mInfo->type() != kPatchContextHistory) return;

    UpdatePatchedState();
    InitLocations();
    // The first bus without any used slot serves control and the next unused one after it serves
    // intensity. With buses 1 and 3 in use, control gets bus 2 and intensity bus 4. If no second
    // bus is free, the intensity bits stay unset.
    for (uint16_t bus = 1; bus <= kDMXMaxBuses; ++bus) {
        if (!mUsedDMX[bus - 1].IsClear()) continue;
        mItemInfo.mControlBus = bus;
        mItemInfo.mControlAddress = 1;
        mItemInfo.mControlFootprint.ClearAll();
        mItemInfo.mControlFootprint.Set(0, true);
        mInfoBits |= kPatchFieldControlBus | kPatchFieldControlDMX;
        for (uint16_t ib = bus + 1; ib <= kDMXMaxBuses; ++ib) {
            if (!mUsedDMX[ib - 1].IsClear()) continue;
            mItemInfo.mIntensityBus = ib;
            mItemInfo.mIntensityAddress = 1;
            mItemInfo.mIntensityFootprint.ClearAll();
            mItemInfo.mIntensityFootprint.Set(0, true);
            mInfoBits |= kPatchFieldIntensityBus | kPatchFieldIntensityDMX;
            break;
        }
        // Leaves the outer loop after the first free bus, even if no intensity bus was found.
        break;
    }
}

// Init would wipe any context, so other kinds are turned away here.
void SbPatchEventContext::InitializeHistory() {
    if (mInfo->type() == kPatchContextHistory) Init();
}

// Needs the spacing and the placement area to be set, which is why Init assigns the spacing first.
// The 3D position copies x and y from the 2D one, so both views start at the same point.
void SbPatchEventContext::InitLocations() {
    mItemInfo.mLocation2D[0] = 0.0f;
    mItemInfo.mLocation2D[1] = mPlacementArea.bottom - mPlacementSpacing;
    mItemInfo.mLocation3D[0] = mItemInfo.mLocation2D[0];
    mItemInfo.mLocation3D[1] = mItemInfo.mLocation2D[1];
    mItemInfo.mLocation3D[2] = 360.0f;
    for (int i = 0; i < 3; ++i) {
        mItemInfo.mCableVector[i] = kNullLumCableVector[i];
        mItemInfo.mDownVector[i] = kNullLumDownVector[i];
    }
    mInfoBits |= kPatchField2DLocation | kPatchField3DPlacement;
    mInfoDetailBits |= 0x30777;
}

// True if no target channel is patched. That includes an empty target, and any target when there
// is no patch.
bool SbPatchEventContext::IsTargetNew() {
    TRef<VShowDataPatch*> patch = Patch();
    if (!patch) return true;
    for (uint16_t c : TargetChannels())
        if (patch->GetPatchItemByChannel(c, true)) return false;
    return true;
}

// True if every target channel is patched. An empty target is accepted here as well as by
// IsTargetNew, so callers decide that case by which test they make first; a mixture fails both.
bool SbPatchEventContext::IsTargetEdit() {
    std::vector<uint16_t> channels = TargetChannels();
    if (channels.empty()) return true;
    TRef<VShowDataPatch*> patch = Patch();
    if (!patch) return false;
    for (uint16_t c : channels)
        if (!patch->GetPatchItemByChannel(c, true)) return false;
    return true;
}

bool SbPatchEventContext::IsDeviceQuickPatch() {
    return !PatchEditServices().GetQuickPatchDeviceForDevice(mInfo->deviceID()).empty();
}

void SbPatchEventContext::UpdatePatchedState() {
    RefreshUsedDMX();
}

// Takes a snapshot, with bus 1 at index 0, that does not follow later patch changes and has to be
// refreshed before free addresses are sought. Without a patch all buses look unused.
void SbPatchEventContext::RefreshUsedDMX() {
    TRef<VShowDataPatch*> patch = Patch();
    for (uint16_t bus = 1; bus <= kDMXMaxBuses; ++bus)
        mUsedDMX[bus - 1] = patch ? patch->GetDMXBusUsedBits(bus) : VDMXBits();
}

// Updates the ID, its three names and the footprint together. An ID with fewer than three parts
// clears the names and the device type bit; the bit is never set here, since only a caller knows
// whether the device was chosen on purpose.
void SbPatchEventContext::SetDeviceID(std::string const& id) {
    mInfo->setDeviceID(id);
    std::vector<std::string> parts = SplitPatchDeviceID(id);
    if (parts.size() >= 3) {
        mManufacturer = parts[0];
        mFixture = parts[1];
        mOption = parts[2];
    } else {
        mManufacturer.clear();
        mFixture.clear();
        mOption.clear();
        mInfoBits &= ~kPatchFieldDeviceType;
    }
    SbPatchProfileFacts facts = PatchEditServices().GetConsoleProfile(id);
    if (facts.found) {
        mFootprint = facts.footprint;
    } else {
        // An unknown profile must not leave the previous device's footprint and type behind.
        mFootprint = 0;
        mItemInfo.mDeviceType = 0;
    }
}

// State 2 means the current ID came from an edited selection, so the remembered ID for new
// fixtures is restored first. If device A was set for new fixtures and an edit then showed B,
// returning to a new target brings A back.
void SbPatchEventContext::CommitDeviceIDToNew() {
    if (mDeviceIDState == 2) SetDeviceID(mNewDeviceID);
    mNewDeviceID = mInfo->deviceID();
    mDeviceIDState = 1;
}

// Coming from new fixtures (state 1), the ID is read from the selection. A fresh choice (state 0)
// is kept, because it is the device the edit should apply.
void SbPatchEventContext::CommitDeviceIDToEdit() {
    if (mDeviceIDState == 1) UpdateDeviceIDForEditSelection();
    mEditDeviceID = mInfo->deviceID();
    mDeviceIDState = 2;
}

// A selection with exactly one device type shows that device; mixed or missing types give an empty
// ID. The dialog is updated too, so that it shows the same device when another context makes the
// call.
void SbPatchEventContext::UpdateDeviceIDForEditSelection() {
    std::string id;
    if (TRef<VShowDataPatch*> patch = Patch()) {
        std::set<unsigned char> types = patch->GetSelectedDeviceTypes(mInfo->target());
        if (types.size() == 1) id = PatchEditServices().GetPatchProfile(*types.begin()).id;
    }
    if (sDialogContext) sDialogContext->SetDeviceID(id);
    SetDeviceID(id);
}

void SbPatchEventContext::NewTargetSpecifiedFromContext() {
    if (mInfo->type() != kPatchContextDialog) return;
    mEditDeviceID.clear();
    // Only an ID taken from an edited selection is dropped with its target; a device chosen for
    // new fixtures survives the change.
    if (mDeviceIDState == 2) SetDeviceID("");
}

// Only logs disagreements between the ID and the stored names and repairs nothing. With fewer than
// three parts in the ID, all three names are expected to be empty.
void SbPatchEventContext::IDSanity() {
    std::vector<std::string> parts = SplitPatchDeviceID(mInfo->deviceID());
    std::string const* mine[3] = {&mManufacturer, &mFixture, &mOption};
    char const* names[3] = {"manufacturer", "fixture", "option"};
    for (int i = 0; i < 3; ++i) {
        char line[600];
        if (parts.size() < 3) {
            if (mine[i]->empty()) continue;
            std::snprintf(line, sizeof line, "IDSanity - %s should be empty. Is: %s", names[i], mine[i]->c_str());
        } else {
            if (*mine[i] == parts[static_cast<size_t>(i)]) continue;
            std::snprintf(line, sizeof line, "IDSanity - %s mismatch. %s is: %s  id is: %s", names[i], names[i],
                          mine[i]->c_str(), mInfo->deviceID().c_str());
        }
        platform::PlLog(platform::PlLogLevel::Info, line);
    }
}

// Fixture and option belong to a manufacturer, so a new one clears both before the device is
// resolved. Setting the same text again returns early and keeps them.
void SbPatchEventContext::SetManufacturer(std::string const& text) {
    if (mInfo->type() != kPatchContextDialog || text == mManufacturer) return;
    if (!text.empty()) mInfoBits |= kPatchFieldDeviceType;
    mManufacturer = text;
    mFixture.clear();
    mOption.clear();
    DoFixtureSelect();
}

void SbPatchEventContext::SetFixture(std::string const& text) {
    if (mInfo->type() != kPatchContextDialog || text == mFixture) return;
    if (!text.empty()) mInfoBits |= kPatchFieldDeviceType;
    mFixture = text;
    // The manufacturer stays, but an option of the old fixture need not exist for the new one.
    mOption.clear();
    DoFixtureSelect();
}

void SbPatchEventContext::SetOption(std::string const& text) {
    if (mInfo->type() != kPatchContextDialog || text == mOption) return;
    if (!text.empty()) mInfoBits |= kPatchFieldDeviceType;
    mOption = text;
    DoFixtureSelect();
}

// The first preselected device wins, then the first device listed; without any device the name is
// empty.
std::string SbPatchEventContext::FindDefaultQuickPatchOption(std::string const& manufacturer,
                                                             std::string const& fixture) {
    VQuickPatch qp = PatchEditServices().GetQuickPatchForFixture(manufacturer, fixture);
    for (VQuickPatchDevice const& d : qp.devices())
        if (d.preselected()) return d.name();
    return qp.devices().empty() ? std::string() : qp.devices().front().name();
}

// Returns the first preselected option in sorted order, or else the first option of that fixture.
// Sorting ignores case, but manufacturer and fixture must match exactly.
std::string SbPatchEventContext::FindDefaultOption(std::string const& manufacturer, std::string const& fixture) {
    std::vector<std::string> ids = PatchEditServices().GetLibraryFixtureIDs();
    std::sort(ids.begin(), ids.end(), LessNoCase);
    std::string first;
    bool haveFirst = false;
    for (std::string const& id : ids) {
        std::vector<std::string> parts = SplitPatchDeviceID(id);
        if (parts.size() < 3 || parts[0] != manufacturer || parts[1] != fixture) continue;
        // A separate flag is needed because an option may itself be empty, as in the ID "a/b/",
        // and must still count as the first.
        if (!haveFirst) {
            first = parts[2];
            haveFirst = true;
        }
        SbPatchProfileFacts facts = PatchEditServices().GetConsoleProfile(id);
        if (facts.found && facts.preselected) return parts[2];
    }
    return first;
}

// Turns the names chosen so far into a full device ID by walking the sorted candidates and taking
// the first that fits. Any other filter value gives no candidates and so an empty ID.
void SbPatchEventContext::DoFixtureSelect() {
    if (mInfo->type() != kPatchContextDialog) return;
    SbPatchEditServices& world = PatchEditServices();
    std::vector<std::string> candidates;
    uint16_t filter = mInfo->filterType();
    if (filter == kPatchFilterPatched)
        candidates = world.GetShowFixtureIDs();
    else if (filter == kPatchFilterFavorites || filter == kPatchFilterAll)
        candidates = world.GetLibraryFixtureIDs();
    std::sort(candidates.begin(), candidates.end(), LessNoCase);

    std::string result;
    for (std::string const& candidate : candidates) {
        std::vector<std::string> parts = SplitPatchDeviceID(candidate);
        if (parts.size() < 3) continue;
        // With neither a manufacturer nor a fixture there is nothing to resolve, and the ID is
        // cleared.
        if (mManufacturer.empty() && mFixture.empty()) break;
        // The manufacturer is compared only while its filter is on.
        if (mInfo->filterByManufacturer() && parts[0] != mManufacturer) continue;
        // A quick patch is tried before the plain profile, and only for new targets. If no such
        // device exists, the same candidate goes on to the ordinary matching below.
        if (mInfo->quickPatchEnabled() && IsTargetNew()) {
            std::string fixture = mFixture.empty() ? parts[1] : mFixture;
            std::string option = mOption.empty() ? FindDefaultQuickPatchOption(parts[0], fixture) : mOption;
            std::string id = Join3(parts[0], fixture, option);
            if (!world.GetQuickPatchDeviceForDevice(id).empty()) {
                result = id;
                break;
            }
        }
        if (mFixture.empty()) {
            result = candidate;
            break;
        }
        if (parts[1] != mFixture) continue;
        // Without a chosen option the fixture's default is used, or the candidate itself if that
        // comes back empty.
        if (mOption.empty()) {
            std::string option = FindDefaultOption(parts[0], parts[1]);
            result = option.empty() ? candidate : Join3(parts[0], parts[1], option);
            break;
        }
        if (parts[2] == mOption) {
            result = candidate;
            break;
        }
    }
    // If nothing matched, the empty result clears the three names as well.
    SetDeviceID(result);
    // State 0 marks a fresh choice, which neither of the two commit methods replaces when the
    // target is next settled.
    mDeviceIDState = 0;
}

// Saves what CancelFixtureSession needs. The device type bit is cleared so that only a choice made
// from now on counts as given.
void SbPatchEventContext::StartFixtureSession() {
    mInfoBits &= ~kPatchFieldDeviceType;
    mSavedFilterType = mInfo->filterType();
    mSavedFilterByManufacturer = mInfo->filterByManufacturer();
    mSavedManufacturer = mManufacturer;
    mSavedFixture = mFixture;
    mSavedOption = mOption;
    // This comes after the saving, because the merge can change the dialog's device. The cast
    // gives null when there is no combined context, and the step is then skipped.
    if (auto* combined = dynamic_cast<SbPatchEventCombinedContext*>(sCombinedContext.Get()))
        combined->UpdateCombinedContext(sCommandLineContext, sDialogContext);
}

// The filters and names go back first, since DoFixtureSelect reads them to work out the ID again;
// the ID itself is not saved.
void SbPatchEventContext::CancelFixtureSession() {
    mInfoBits &= ~kPatchFieldDeviceType;
    mInfo->setFilterType(mSavedFilterType);
    mInfo->setFilterByManufacturer(mSavedFilterByManufacturer);
    mManufacturer = mSavedManufacturer;
    mFixture = mSavedFixture;
    mOption = mSavedOption;
    DoFixtureSelect();
    NotifyContext();
}

// Shows all collected errors in one warning but leaves them in the list, so that callers can still
// test it afterwards.
void SbPatchEventContext::ErrorAlert(char const* heading) {
    if (mErrors.empty()) return;
    std::string text = std::string(heading ? heading : "") + " \n";
    for (std::string const& e : mErrors) text += "   " + e + "\n";
    std::string roman;
    // Text that cannot be converted is shown in its original encoding rather than lost.
    if (!platform::PlEncodeText(text, platform::PlStringEncoding::MacRoman, true, roman)) roman = text;
    VAlert::VAlertWarning(roman.c_str(), kVAlertOverrideNone, false);
}

// The parts are written in a fixed order: edit settings, the item fields marked in mInfoBits, the
// error texts and a 16-bit zero at the end. An empty error list is still archived.
std::vector<uint8_t> SbPatchEventContext::BuildNotificationRecord() const {
    VCDescStream s(1024, false);
    mInfo->addInfoToStream(s, kEditInfoAll);
    mItemInfo.StreamInfo(s, mInfoBits, 0xFFFFFFFFu);
    std::vector<platform::PlObject> texts;
    for (std::string const& e : mErrors) texts.emplace_back(platform::PlString(e));
    platform::PlData archive =
        platform::KeyedArchiver::archivedDataWithRootObject(platform::PlArray::arrayWithVector(texts));
    s.WriteCFData(kKeyErrors, archive);
    uint16_t end = 0;
    s.GetStream()->Write(&end, sizeof end);
    uint8_t const* bytes = s.GetStream()->GetBuffer();
    // The buffer belongs to the local stream, so the bytes are copied out up to the write
    // position.
    return std::vector<uint8_t>(bytes, bytes + s.GetStream()->GetPosition());
}

// The record is built once, so both queues receive the same state.
void SbPatchEventContext::NotifyContext() {
    Dump(" Notification ");
    std::vector<uint8_t> record = BuildNotificationRecord();
    auto length = static_cast<uint32_t>(record.size());
    SbPGlue::SendData(kConsoleSystemQueueID, kContextDataClass, kContextDataTag, record.data(), length, true);
    SbPGlue::SendData(kMainThreadQueueID, kContextDataClass, kContextDataTag, record.data(), length, true);
}

void SbPatchEventContext::Dump(char const* caption) const {
    static char const* const kKinds[] = {"None", "Command Line", "Dialog", "Combined "};
    std::ostringstream out;
    out << "------------- Patch Edit Context Dump - " << (caption ? caption : "") << "\n";
    // The table has four names, so kinds from 4 upward print as empty text instead of reading past
    // its end.
    out << "Type: " << (mInfo->type() < 4 ? kKinds[mInfo->type()] : "");
    out << "  Filter: ";
    switch (mInfo->filterType()) {
    case kPatchFilterPatched:
        out << " Patched";
        break;
    case kPatchFilterFavorites:
        out << " Favorites";
        break;
    case kPatchFilterAll:
        out << " All";
        break;
    default:
        break;
    }
    // Only state 1 prints as new; a fresh choice and an edited selection both print as default.
    out << (mDeviceIDState == 1 ? "   NEW Device" : "   DEFAULT Device");
    out << "  New Fixture: " << (mInfo->newFixture() ? "YES" : "NO");
    out << "  ManFilter: " << (mInfo->filterByManufacturer() ? "YES" : "NO");
    out << "  Device: " << mInfo->deviceID() << "\n";
    // Hexadecimal output is switched on for the two bit masks alone and must be reset before the
    // decimal values that follow.
    out << "Context Name: " << mName << std::hex << " infoBits: " << mInfoBits
        << " infoDetailBits: " << mInfoDetailBits << std::dec;
    mInfo->target().DoDump(out);
    out << mItemInfo.description().view() << "\n";
    out << " addr offset: " << mInfo->dmxAddressSpacing() << " dimmer offset: " << mInfo->dmxDimmerSpacing()
        << "\n";
    std::cout << out.str();
}
