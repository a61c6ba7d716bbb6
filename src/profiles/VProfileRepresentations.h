#pragma once

#include "profiles/ProfileXML.h"

#include "foundation/VNSDictionaryCategory.h"

#include "platform/foundation/PlArray.h"
#include "platform/foundation/PlBase.h"
#include "platform/foundation/PlDictionary.h"

#include <map>
#include <string>
#include <vector>

class VProfileDeviceInfo;

// One super palette: its style and the objects that make it up, each
// standing for a value (by global ID).
class VProfileRepSuperPalette : public platform::PlBase, public VMemoryFootprint {
public:
    static platform::PlRef<VProfileRepSuperPalette> initWithElement(const profilexml::Element& element);
    std::string className() const override { return "VProfileRepSuperPalette"; }
    uint64_t memoryFootprintEstimate() const override;

    const std::string& style() const { return mStyle; }
    void setStyle(std::string v) { mStyle = std::move(v); }
    const std::vector<std::string>& objects() const { return mObjects; }
    void setObjects(std::vector<std::string> v) { mObjects = std::move(v); }
    const std::map<std::string, std::string>& linksByObjectName() const { return mLinksByObjectName; }
    void setLinksByObjectName(std::map<std::string, std::string> v) { mLinksByObjectName = std::move(v); }

private:
    std::string mStyle;
    std::vector<std::string> mObjects;
    std::map<std::string, std::string> mLinksByObjectName;
};

// How a profile's parameters are presented. Encoder settings go straight
// into the profile's parameter records and label table; the super palettes,
// the media window's tabs and the groups of this program stay here.
class VProfileRepresentations : public platform::PlBase, public VMemoryFootprint {
public:
    static platform::PlRef<VProfileRepresentations> init();
    static platform::PlRef<VProfileRepresentations> initWithInfo(VProfileDeviceInfo& info,
                                                                 const profilexml::Element& element);
    std::string className() const override { return "VProfileRepresentations"; }

    void processEncoderWithInfo(VProfileDeviceInfo& info, const profilexml::Element& element);
    void processMediaWindowElement(const profilexml::Element& element);
    platform::PlArray processHelmarGroupWithInfo(VProfileDeviceInfo& info, const profilexml::Element& element,
                                                 bool isRecursing, int depth = 0);
    void processHelmarGroupsWithInfo(VProfileDeviceInfo& info, const profilexml::Element& element);
    uint64_t memoryFootprintEstimate() const override;

    const platform::PlArray& encoders() const { return mEncoders; }
    const std::vector<platform::PlRef<VProfileRepSuperPalette>>& superPalettes() const {
        return mSuperPalettes;
    }
    const platform::PlArray& buttons() const { return mButtons; }
    // Nil, or {"playmode": text, "tab": {"%i" of the button: tab dictionary}}.
    const platform::PlDictionary& mediaWindowInfo() const { return mMediaWindowInfo; }
    const platform::PlArray& colorPalettes() const { return mColorPalettes; }
    const platform::PlArray& beamPalettes() const { return mBeamPalettes; }
    // Nil, or the group array: label, ".Tab" when marked, {"Name": label}
    // per parameter, then the nested groups.
    const platform::PlArray& helmarGroups() const { return mHelmarGroups; }

private:
    platform::PlArray mEncoders = platform::PlArray::array();
    std::vector<platform::PlRef<VProfileRepSuperPalette>> mSuperPalettes;
    platform::PlArray mButtons = platform::PlArray::array();
    platform::PlDictionary mMediaWindowInfo;
    platform::PlArray mColorPalettes = platform::PlArray::array();
    platform::PlArray mBeamPalettes = platform::PlArray::array();
    platform::PlArray mHelmarGroups;
};
