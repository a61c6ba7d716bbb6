#pragma once

#include "profiles/ParamInfo.h"
#include "profiles/VProfileObject.h"
#include "profiles/VProfileParam.h"
#include "profiles/VProfileRepresentations.h"
#include "profiles/VProfileValueMacro.h"
#include "profiles/VProfileValueRange.h"
#include "profiles/VWheelConfig.h"

#include "foundation/VNSDictionaryCategory.h"

#include "platform/foundation/PlBase.h"
#include "platform/graphics/ImageDecoder.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class VProfile;

// The object model of a profile's XML: the parameters by name, every value
// range and every value-like object by its global ID, the representations,
// the resources and the default wheel configuration stored with the profile,
// the user control macros and a few flags. Lives as long as its profile.
// Dictionaries are walked in ascending key order.
class VProfileDeviceInfo : public platform::PlBase, public VMemoryFootprint {
public:
    using IDSynonyms = std::map<std::string, std::vector<std::string>>;

    VProfileDeviceInfo();
    ~VProfileDeviceInfo() override;
    std::string className() const override { return "VProfileDeviceInfo"; }

    // Checks the value ranges' dependencies; 1 when they are corrupt.
    unsigned sanity();
    bool sanityRangeDependencies() const;

    void initRepresentations(platform::PlRef<VProfileRepresentations> representations);
    void initPaths(std::map<std::string, std::string> paths);
    void initDefaultConfig(platform::PlRef<VWheelConfig> config);

    platform::PlRef<VProfileValueRange> valueRangeForID(const std::string& globalID) const;
    // The parameter ID of the range's parameter; 0 when the ID names no range.
    uint16_t paramForID(const std::string& globalID) const;
    uint16_t paramForName(const std::string& name) const;
    platform::PlRef<VProfileParam> profileParamForParam(uint16_t paramID) const;
    // The parameter's 1-based DMX channel; 0 when the profile has none.
    uint16_t dmxChannelFromParamID(uint16_t paramID) const;
    std::vector<platform::PlRef<VProfileValueRange>> getWheelsWithString(const std::string&) const {
        return {};
    }
    // Pictures of stored resources: "svg" drawn white, "jpg" decoded; null otherwise.
    std::shared_ptr<const platform::Image> imageForPath(const std::string& path) const;
    // The bytes stored with the profile for the path; empty data when none.
    platform::PlData dataForPath(const std::string& path) const;
    platform::PlData dataForPath(const std::string& path, const VWheelConfig* config) const;
    std::map<uint16_t, std::vector<std::string>> paramValueRangeIDs() const;
    // The shared synonyms table, read once per process.
    const IDSynonyms& getIDSynonyms() const;

    const std::vector<platform::PlRef<VProfileValueRange>>& mixerRanges() const;
    const std::vector<platform::PlRef<VProfileValueRange>>& wheelRanges() const;
    const std::vector<platform::PlRef<VProfileValueRange>>& colorRanges() const;
    bool isSubtractiveMixer() const;
    bool canSplitColor() const { return !wheelRanges().empty(); }
    uint64_t memoryFootprintEstimate() const override;

    const std::map<std::string, platform::PlRef<VProfileParam>>& params() const { return mParams; }
    void setParams(std::map<std::string, platform::PlRef<VProfileParam>> params) {
        mParams = std::move(params);
    }
    const std::string& fixtureID() const { return mFixtureID; }
    void setFixtureID(std::string id) { mFixtureID = std::move(id); }
    VProfile* profile() const { return mProfile; }
    void setProfile(VProfile* profile) { mProfile = profile; }
    const platform::PlRef<VProfileRepresentations>& representations() const { return mRepresentations; }
    const std::map<std::string, platform::PlRef<VProfileIDObject>>& valueIDs() const { return mValueIDs; }
    const std::map<std::string, platform::PlRef<VProfileValueRange>>& valueRangeByID() const {
        return mValueRangeByID;
    }
    const std::map<std::string, std::string>& paths() const { return mPaths; }
    const platform::PlRef<VWheelConfig>& wheelConfig() const { return mWheelConfig; }
    const std::optional<std::string>& profileStatus() const { return mProfileStatus; }
    void setProfileStatus(std::optional<std::string> status) { mProfileStatus = std::move(status); }
    const std::optional<std::vector<platform::PlRef<VProfileValueMacro>>>& userProfileMacros() const {
        return mUserProfileMacros;
    }
    void setUserProfileMacros(std::vector<platform::PlRef<VProfileValueMacro>> macros) {
        mUserProfileMacros = std::move(macros);
    }
    bool dependenciesCorrupt() const { return mDependenciesCorrupt; }
    bool preselectedOption() const { return mPreselectedOption; }
    void setPreselectedOption(bool v) { mPreselectedOption = v; }

    // Values, shortcuts, macros and ranges enter themselves while they are
    // built; a later object under the same ID replaces the earlier one.
    void setValueID(const std::string& globalID, platform::PlRef<VProfileIDObject> object);
    void setValueRange(const std::string& globalID, platform::PlRef<VProfileValueRange> range);

    // The profile's parameter record of that ID (low 8 bits), and its label
    // record; null without a profile or record.
    ParamInfo* paramInfoForID(uint16_t paramID) const;
    TypeLabelNames* labelsForParam(uint16_t paramID) const;

    // Reads the synonyms file at a path: the program reads it with
    // VProfileIDSynonyms; the hook is for tests only.
    using IDSynonymsReader = IDSynonyms (*)(const std::string& path);
    static void InstallIDSynonymsReader(IDSynonymsReader reader);
    // Draws an "svg" resource at the document's own size, filled white: the
    // interface's SVG drawing, installed at start-up; without one the
    // platform's renderer draws it.
    using SVGPictureMaker = std::shared_ptr<const platform::Image> (*)(const void* bytes, std::size_t length);
    static void InstallSVGPictureMaker(SVGPictureMaker maker);

private:
    std::string mFixtureID;
    VProfile* mProfile = nullptr;
    std::map<std::string, platform::PlRef<VProfileParam>> mParams;
    std::map<std::string, platform::PlRef<VProfileValueRange>> mValueRangeByID;
    std::map<std::string, platform::PlRef<VProfileIDObject>> mValueIDs;
    platform::PlRef<VProfileRepresentations> mRepresentations;
    std::map<std::string, std::string> mPaths;
    platform::PlRef<VWheelConfig> mWheelConfig;
    std::optional<std::string> mProfileStatus;
    std::optional<std::vector<platform::PlRef<VProfileValueMacro>>> mUserProfileMacros;
    bool mDependenciesCorrupt = true;
    bool mPreselectedOption = false;
    mutable std::optional<std::vector<platform::PlRef<VProfileValueRange>>> mMixerRanges;
    mutable std::optional<std::vector<platform::PlRef<VProfileValueRange>>> mWheelRanges;
    mutable std::optional<std::vector<platform::PlRef<VProfileValueRange>>> mColorRanges;
};
