#pragma once

#include "profiles/ParamInfo.h"
#include "profiles/ProfileXML.h"

#include "foundation/TRef.h"
#include "foundation/VDMXBits.h"
#include "foundation/VFuncFilter.h"
#include "foundation/VStr255.h"
#include "showdata/StatusEntryProfileInfo.h"

#include "platform/foundation/PlArray.h"
#include "platform/foundation/PlBase.h"
#include "platform/foundation/PlData.h"
#include "platform/foundation/PlDate.h"
#include "platform/graphics/ImageDecoder.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class VBlob;
struct BlobHeader;
class VProfileDeviceInfo;
class VIBufferStream;
class VOBufferStream;
class VMsg;
class VShowData;
class VStatusDataIterator;
class VStatusDataMutableIterator;
struct StatusEntry;

// One step of converting status data between two profiles: which part of a
// source parameter feeds which part of a destination parameter, and how the
// range is rescaled. 24 bytes.
struct ParamConversionSpec {
    uint16_t sourceParam;
    uint16_t sourcePart;
    uint16_t destParam;
    uint16_t destPart;
    uint16_t destLow;
    uint16_t sourceLow;
    double scale;
};
static_assert(sizeof(ParamConversionSpec) == 24);

// The parts of a parameter a conversion speaks of.
inline constexpr uint16_t kConvertPartValue = 296;
inline constexpr uint16_t kConvertPartDynamics = 231;
inline constexpr uint16_t kConvertPartSecondFunction = 250;
inline constexpr uint16_t kConvertPartLastBlade = 308;
inline constexpr uint16_t kConvertPartBladeBase = 53;

// The pieces of a profile's 3D model.
enum V3DevicePiece : uint16_t {
    kV3DeviceHook = 128,
    kV3DeviceYoke = 129,
    kV3DeviceHead = 130,
    kV3DeviceWhole = 131,
};

// What a console's wheels and mixers would ask of a profile; this program
// has neither, so the answers say "none".
struct VProfileEventInfo {
    int32_t kind = 0;
    int32_t values[3] = {};
};

// The device profile of one fixture type: its identity, the luminaire
// information the patch, the engine and the stored cue data depend on, the
// parameter labels and palettes, the 3D information, the lamp and reset
// scripts, and the XML object model through which the rest is reached.
// Counted; held through TRef<VProfile*>.
class VProfile {
public:
    // The thrown values of the readers.
    static constexpr uint16_t kErrBadProfileBlob = 1650;

    // The data class, subclass and version of a profile blob.
    static constexpr uint16_t kProfileBlobClass = 189;
    static constexpr uint16_t kProfileBlobVersion = 1;

    // An empty placeholder.
    VProfile();
    // Reads the blob; throws kErrBadProfileBlob (uint16_t) for a blob without
    // data or with a damaged descriptor payload.
    explicit VProfile(TRef<VBlob*> blob);
    VProfile(const VProfile&) = delete;
    VProfile& operator=(const VProfile&) = delete;
    virtual ~VProfile();

    // The defaults of a placeholder: no parameters, a fresh object model.
    void Init();

    void IncRefCount() { ++mRefCount; }
    void DecRefCount() {
        if (--mRefCount <= 0) delete this;
    }

    virtual bool IsHIProfile() const { return false; }
    virtual uint8_t GetFileDeviceType() const { return mFileDeviceType; }
    virtual uint8_t GetDeviceType() const { return mLumPInfo.mDeviceType; }

    // Identity: the fixture identifier held by the object model is a path of
    // three components, manufacturer, fixture and option.
    std::string GetID() const;
    std::string GetIDManufacturer() const;
    std::string GetIDFixture() const;
    std::string GetIDOption() const;
    std::string GetLegacyName() const;
    VStr255 GetName() const;
    // "manufacturer-fixture-option"; empty with fewer than three components.
    VStr255 GetHIName() const;
    static std::string IDToHIName(const std::string& fixtureID);
    static std::string IDToHIManufacturer(const std::string& fixtureID);
    static std::string IDToHIFixture(const std::string& fixtureID);
    static std::string IDToOption(const std::string& fixtureID);
    // The manufacturer whose list in "Profile Group.plist" holds the legacy
    // fixture name; empty when none does.
    static std::string GetDeviceManufacturer(const std::string& legacyName);
    bool IsDeprecated() const { return mDeprecated; }
    bool IsPlaceholder() const { return mPlaceholder; }
    const platform::PlDate& GetModDate() const { return mModDate; }
    // Seconds since 1904-01-01 00:00:00 UTC.
    uint32_t GetModDateUInt32() const;
    VStr255 GetModDateString() const;

    // Readers of a profile blob that build no profile.
    static platform::PlDate GetModDateFromBlobPtr(const BlobHeader* blob);
    static std::string GetFixtureIDFromBlobPtr(const BlobHeader* blob);
    static platform::PlArray GetFixtureLegacyInfoFromBlobPtr(const BlobHeader* blob);

    // A new profile blob (class 189, time-stamped; the caller frees the record
    // with free()) from a profile XML file and what a peek of that file found:
    // its fixture identifier, modification date, legacy names and the
    // resource paths it names (path to role). Null when the blob cannot be
    // made. Resource paths resolve inside the XML file's folder, or, when they
    // begin with "/", inside the library folder; a path that would leave its
    // folder is skipped.
    static BlobHeader* BuildBlobFromXMLFile(const std::string& xmlPath, const std::string& fixtureID,
                                            const platform::PlDate& modDate,
                                            const std::vector<std::string>& legacyNames,
                                            const std::map<std::string, std::string>& paths);
    template <class Peek>
    static BlobHeader* BuildBlobFromXMLFile(const std::string& xmlPath, const Peek& peek) {
        return BuildBlobFromXMLFile(xmlPath, peek.fixtureID(), peek.modDate(), peek.legacyNames(),
                                    peek.paths());
    }

    // Marks the held blob deprecated and saves it into the open show.
    void MarkProfileAsDeprecated();

    // Parameters.
    bool GetParamInfo(uint8_t paramID, ParamInfo& info) const;
    ParamInfo* GetInfoByParamID(uint16_t paramID);
    const ParamInfo* GetInfoByParamID(uint16_t paramID) const;
    bool ParamExists(int8_t paramID, bool dynamic) const;
    VStr255 GetParamName(uint16_t paramID) const;
    void GetStatusEntryInfo(StatusEntryProfileInfo& info) const { info = mStatusEntryInfo; }
    bool GetProfileLabels(TypeLabelNames* labels) const;

    // The XML import.
    void ImportXML(const platform::PlData& xml);
    void ImportXMLFile(const std::string& path);
    void SanityCheck(unsigned short numDMXAddresses);
    void Update3DDependencies();
    void ImportColorPalette(const profilexml::Element& root);
    void ImportBeamPalette(const profilexml::Element& root);
    static void InitColorWheelInfo() {}
    static void FixupLabels(TypeLabelNames* labels);
    // A text of the model as a console string: Mac Roman, at most 255
    // characters; a character Mac Roman lacks becomes "?".
    static VStr255 ToVStr255(const std::string& utf8);

    VProfileDeviceInfo* GetDeviceInfo() const { return mDeviceInfo.get(); }
    const TRef<VBlob*>& GetBlob() const { return mBlob; }

    // Where the legacy sections of old blobs (keys 5 to 10, 25 and 26) are
    // read, given the key and the inflated section: the program reads them
    // with ReadLegacySection below; the hook is for tests only.
    using LegacySectionReader = void (*)(VProfile& profile, uint16_t key, const platform::PlData& section);
    static void InstallLegacySectionReader(LegacySectionReader reader);
    // The built-in reader of those sections.
    static void ReadLegacySection(VProfile& profile, uint16_t key, const platform::PlData& section);

    // Readers of the legacy sections, each given the inflated section. The
    // luminaire profile throws -5501 (int32_t) for a version other than 3 or
    // 4; the 3D profile throws -5501 (int16_t) for a version outside 1 to 4
    // and -32009 (int16_t) for more than 59 constraint records. A section
    // whose counts or lengths run past its end is logged and keeps nothing.
    void ParseProfile(VIBufferStream& stream);
    void Parse3DProfile(VIBufferStream& stream);
    void ParseV1ProfileLabels(VIBufferStream& stream);
    void ParseV2ProfileLabels(VIBufferStream& stream);
    std::vector<CPaletteItem> GetPalette(VIBufferStream& stream);
    void ParseZKCSColors(VIBufferStream& stream, std::map<uint16_t, CZKCSDeviceColorItem>& colors);

    // The streams in which the show data keeps one channel's parameters.
    // The cue and preset writers append a length byte and the body; the
    // readers get the body.
    void TDCueStreamToStatus(VIBufferStream& stream, unsigned char length, VStatusDataMutableIterator& status,
                             VFuncFilter filter);
    void StatusToTDCueStream(VOBufferStream& stream, VStatusDataMutableIterator& status);
    VFuncFilter TDPresetStreamToStatus(VIBufferStream& stream, VStatusDataMutableIterator& status);
    void StatusToTDPresetStream(VOBufferStream& stream, VStatusDataMutableIterator& status,
                                VFuncFilter filter);
    VFuncFilter TDPaletteStreamToStatus(VIBufferStream& stream, VStatusDataMutableIterator& status,
                                        VFuncFilter filter);
    // Rewrites an entry recorded for the source profile for this one.
    void ConvertStatusToType(VStatusDataMutableIterator& status, VShowData* hub, TRef<VProfile*> source,
                             bool useHome);
    std::vector<ParamConversionSpec> GetConversionSpec(const VProfile& other) const;
    void InitStatusEntryInfo() { UpdateDerivedInfo(); }
    // Readies an entry for this profile: kind 4, this layout, on line.
    void PrepareStatusEntry(StatusEntry& entry) const;

    // The patch data of the profile as numbered messages of ID 9 to a
    // destination (8000 keeps native order), and as a plain stream.
    void WritePatchProfile(std::vector<TRef<VMsg*>>& messages, uint16_t destination,
                           uint16_t& sequence) const;
    void WritePatchProfile(VOBufferStream& stream) const;
    // The kinds in which two profiles differ for stored data; 0xFFFF0000
    // when either is missing.
    static uint32_t CompareProfiles(const TRef<VProfile*>& a, const TRef<VProfile*>& b);
    // Every difference, printed for people; returns how many count.
    int CompareProfile(const VProfile& other) const;
    bool GetLabelParamMatch(const char* label, uint8_t& paramID, bool& dynamic) const;
    std::vector<CPaletteItem> GetColorPalette() const { return mColorPalette; }
    std::vector<CPaletteItem> GetBeamPalette() const { return mBeamPalette; }
    bool IsInColorPalette() const;
    bool IsInBeamPalette() const;
    VFuncFilter GetExtendedFilterBits(VFuncFilter filter) const;
    uint16_t GetRangeValue(const VStatusDataIterator& status, int8_t paramID, bool dynamic) const;
    bool HasMultiChannelDMXControl() const;
    bool HasMultiChannelDMXIntensity() const;
    // The piece's descriptor data; empty when missing or damaged.
    std::vector<uint8_t> GetDeviceModelPart(V3DevicePiece piece) const;
    bool HasDeviceModelPart(V3DevicePiece piece) const;
    platform::PlData Get2DIconData() const;
    std::shared_ptr<const platform::Image> GetImage(float scale, uint16_t identifier) const;
    void GetWheelEventInfo(VProfileEventInfo& info, int, int) const { info.kind = 0; }
    void GetMixerEventInfo(VProfileEventInfo& info, int, int) const { info.kind = 0; }
    const void* GetWheelPaddleInfo(int, int) const { return nullptr; }
    int GetParameter(uint8_t, bool, uint16_t) const { return 0; }

    // The members the profile's readers fill; the patch, the engine and the
    // status code read them directly.
    TRef<VBlob*> mBlob;
    std::vector<CPaletteItem> mBeamPalette;
    std::vector<CPaletteItem> mColorPalette;
    LumPInfo mLumPInfo;
    VStr255 mLongName;
    VStr255 mShortName;
    std::vector<ParamInfo> mParams;
    bool mColorAsIntensity = false;
    bool mDeprecated = false;
    bool mPlaceholder = true;
    platform::PlRef<VProfileDeviceInfo> mDeviceInfo;
    std::vector<uint16_t> mStartSteps;
    std::vector<uint16_t> mDouseSteps;
    std::vector<uint16_t> mResetSteps;
    Lu3DInfo mLu3DInfo;
    TypeLabelNames mProfileLabels[kNumProfileParams];
    uint8_t mFileDeviceType = 0;
    std::map<uint16_t, CZKCSDeviceColorItem> mZKCSColors;
    platform::PlDate mModDate;
    VFuncFilter mDependencies[kNumProfileParams];
    VFuncFilter mCuePresetTwoByteValueBits;
    VFuncFilter mTwoBytePaletteBits;
    VDMXBits mReferenceTimecodeChannels;
    StatusEntryProfileInfo mStatusEntryInfo{};
    std::vector<std::string> mTags;
    std::string mXMLPath;
    std::string mModelHeadPath;
    std::string mModelYokePath;
    std::string mModelHookPath;
    std::string mModelWholePath;
    std::string mIconPath;
    std::map<std::string, std::shared_ptr<const platform::Image>> mImages;
    std::map<std::string, platform::PlRef<platform::PlBase>> mConversionSpecs;

    // Rebuilds the two derived parameter sets and the status-entry layout.
    void UpdateDerivedInfo();

private:
    void Init(TRef<VBlob*> blob);
    void ReadBlobDescriptors();
    void ImportGlobalInfo(const profilexml::Element& root);
    void ImportCoreLumInfo(const profilexml::Element& root);
    void ImportUserProfileControlMappings(const profilexml::Element& root);
    void Import3DInfo(const profilexml::Element& root);
    void ImportRepresentations(const profilexml::Element& root);
    void ImportCleanup();
    void ImportPalette(const profilexml::Element& root, const char* listName, const char* entryName,
                       std::vector<CPaletteItem>& palette);

    int32_t mRefCount = 0;
};

// Parts of the 3D model and the 2D icon of a profile: the contents of the
// file at the path (nil when it cannot be read); the other two find nothing.
platform::PlData GetModelPartFromPath(const std::string& path);
platform::PlObject GetModelPartFromData(const platform::PlData& data);
platform::PlObject GetIconInfoFromPath(const std::string& path);
