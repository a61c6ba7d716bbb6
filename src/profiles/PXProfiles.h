#pragma once

#include "profiles/ParamInfo.h"

#include "foundation/TRef.h"

#include "platform/foundation/PlArray.h"
#include "platform/foundation/PlDictionary.h"
#include "platform/foundation/PlString.h"

#include <cstdint>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>

class VConsoleProfiles;
class VProfile;
class VProfileParam;

namespace platform {
enum class PlComparisonResult : int;
}

// Thrown by the matchers when the library handed to them is not a property
// list that can be copied.
class PXProfilesNotSerializable : public std::runtime_error {
public:
    PXProfilesNotSerializable() : std::runtime_error("bad profiles... not serializable") {}
};

// The fixture library of the server's masters and layers: for every fixture
// kind the parameters, grouped for the editors, each with its DMX address,
// its control identifier, its value type and the range data of its device
// profile. Keeps the library in its three states (as loaded, the matched
// copy being prepared, the matched copy in use), the two control-identifier
// tables with their name indices, and the matcher's state. Main thread only.
class PXProfiles {
public:
    // Fixture type identifiers of the server's fixtures.
    static constexpr int kServerFixId = 9185;
    static constexpr int kOutputMasterFixId = 9186;
    static constexpr int kLayerFixId = 9187;
    static constexpr int kGlobalMasterFixId = 9188;

    // The generation of the profiles and library this program ships.
    static constexpr int kPxProfilesVersion = 4028;

    // The older matcher's group slots (0 is never filled).
    static constexpr int kGroupSlotCount = 11;

    PXProfiles();
    PXProfiles(const PXProfiles&) = delete;
    PXProfiles& operator=(const PXProfiles&) = delete;
    ~PXProfiles();

    // The one object of the run, made on first use.
    static PXProfiles& instance();

    // The library as stored in the show data, the matched copy being
    // prepared (nil when none) and the matched library in use.
    const platform::PlDictionary& fixtureLibrary() const { return mFixtureLibrary; }
    void setFixtureLibrary(const platform::PlDictionary& library) { mFixtureLibrary = library; }
    const platform::PlDictionary& tempUpdatedProfiles() const { return mTempUpdatedProfiles; }
    void setTempUpdatedProfiles(const platform::PlDictionary& library) { mTempUpdatedProfiles = library; }
    const platform::PlDictionary& showVProfiles() const { return mShowVProfiles; }
    void setShowVProfiles(const platform::PlDictionary& library) { mShowVProfiles = library; }

    // ---- Control identifiers ----

    // Reads the two tables on first use, then rebuilds the name indices.
    void updateControlIdents();
    // The table entry of the identifier: the master table for output and
    // global masters, the layer table for layers; nil otherwise.
    platform::PlDictionary pxProfileDictForControlIdent(int ident, int pxFixId) const;
    platform::PlString nameForControlIdent(int ident, int pxFixId) const;
    int maxControlIdent() const { return mMaxControlIdent; }

    // Tells the installed library to read its folders again when asked;
    // always drops the matched copy being prepared.
    void updateConsoleProfiles(bool rebuild);

    // Gives a parameter entry its control identifier (param may be null: a
    // timing channel).
    void setControlIdent(const platform::PlDictionary& entry, const VProfileParam* param);
    // Fills a parameter entry from a profile parameter of the component.
    void update(const platform::PlDictionary& entry, const VProfileParam& param,
                const platform::PlDictionary& vProfileDict);
    platform::PlObject getQuickPatchOptions() const { return platform::PlObject(); }

    // The 28 bytes of "mEncoderSensitivity" (zeros without the key).
    static void getVParamInfo(ParamInfo* info, const platform::PlDictionary& dict);
    // The last "-"-separated part of the entry's component profile name.
    static std::string getVProfileComponentName(const platform::PlDictionary& entry);
    static bool isComponentMatch(const std::string& componentName, const platform::PlDictionary& entry);
    // The archived value ranges of the entry, an array of VProfileValueRange;
    // nil when missing or unreadable.
    static platform::PlArray decodedValueRanges(const platform::PlDictionary& entry);
    // The value ranges of a parameter in the stored form of "valueRanges".
    static platform::PlData encodedValueRanges(const VProfileParam& param);

    static platform::PlComparisonResult sortByIntValue(const platform::PlObject& a,
                                                       const platform::PlObject& b);
    static platform::PlComparisonResult sortByDmxChannel(const platform::PlObject& a,
                                                         const platform::PlObject& b);
    static platform::PlComparisonResult sortByLParam(const platform::PlObject& a,
                                                     const platform::PlObject& b);
    static bool sortByVParamDmxChannel(const VProfileParam* a, const VProfileParam* b);

    // The tables themselves (mutable, shared with their readers); nil when
    // the resource could not be read.
    const platform::PlDictionary& masterControlIdents() const { return mMasterControlIdents; }
    const platform::PlDictionary& layerControlIdents() const { return mLayerControlIdents; }
    const platform::PlDictionary& masterControlNames() const { return mMasterControlNames; }
    const platform::PlDictionary& layerControlNames() const { return mLayerControlNames; }
    // Installs tables directly (tools and tests); updateControlIdents then
    // indexes them instead of reading the resources.
    void setControlIdentTables(const platform::PlDictionary& master, const platform::PlDictionary& layer);

    // ---- Matching ----

    // Builds tempUpdatedProfiles: a matched copy of the library.
    void setupTempProfiles(const platform::PlDictionary& library);
    // The matcher of current layouts: the kind unchanged or a matched copy.
    platform::PlDictionary matchVProfile(const platform::PlDictionary& kind,
                                         const std::string& quickPatchName);
    bool mergeWithCustomParameters(const platform::PlArray& custom, const VProfileParam& param,
                                   const platform::PlDictionary& vProfileDict,
                                   const platform::PlDictionary& v4Param);
    // True on any error.
    bool finishMergingCustomParameters(const platform::PlArray& custom, const platform::PlArray& groups);
    platform::PlDictionary addVProfileParam(const VProfileParam& param,
                                            const platform::PlDictionary& vProfileDict,
                                            const platform::PlDictionary& v4Param);
    void resetForNextProfile();
    static platform::PlArray findGroupByName(const std::string& name, const platform::PlArray& groups);
    static platform::PlArray findGroupForParam(const std::string& name, const platform::PlArray& groups,
                                               platform::PlDictionary* entryOut);
    static platform::PlArray findTab(const std::string& name, const platform::PlArray& groups);

    // ---- Older layouts ----

    platform::PlDictionary deprecated_matchVProfile(const platform::PlDictionary& kind,
                                                    const std::string& quickPatchName);
    platform::PlDictionary deprecated_matchMasterProfiles(const platform::PlDictionary& copy,
                                                          const std::string& quickPatchName);
    static void deprecated_recursiveFlattenObjects(const platform::PlObject& object,
                                                   const platform::PlArray& group);
    static int profileGroupForLayerParam(const VProfileParam& param);

    // ---- Profile dates ----

    // Whether the profile dates differ from those the show data holds; the
    // dates found are handed out.
    bool compareXmlProfileDates(platform::PlDictionary* datesOut, const platform::PlDictionary& showData);
    void reminder_to_update_PXProfiles_h(const platform::PlDictionary& dates);
    void subversionCheck(const platform::PlDictionary& paths);
    void subversionWarning(const platform::PlObject& ignored);

    // The developers' checks run only with the user default
    // kDeveloperChecksKey on; the source server they test for is the user
    // default kSourceServerKey (empty: none).
    static constexpr const char* kDeveloperChecksKey = "PXProfilesDeveloperChecks";
    static constexpr const char* kSourceServerKey = "PXProfilesSourceServerURL";

    // ---- Where profiles come from ----

    // The installed library the matchers ask: the one set here, else the
    // show data's.
    void setConsoleProfiles(TRef<VConsoleProfiles*> library);
    TRef<VConsoleProfiles*> consoleProfiles() const;

    // The matcher's state, readable for tools and tests.
    int matchingPxFixId() const { return mMatchingPxFixId; }
    bool matchingPexaV4() const { return mMatchingPexaV4; }
    int duplicateGroupIndex() const { return mDuplicateGroupIndex; }
    const std::set<int>& currentMatchedIdents() const { return mCurrentMatchedIdents; }
    void setMatchingPxFixId(int fixId) { mMatchingPxFixId = fixId; }
    void setMatchingPexaV4(bool v4) { mMatchingPexaV4 = v4; }
    void setParentDmxOffset(int offset) { mParentDmxOffset = offset; }
    void setDuplicateGroupIndex(int index) { mDuplicateGroupIndex = index; }
    void setCurrentGroup(const platform::PlArray& group) { mCurrentGroup = group; }
    const platform::PlArray& currentGroup() const { return mCurrentGroup; }

    // How the developers' checks reach the world, replaceable for tests: the
    // folder the raw profiles lie in (none in this system), the program's
    // bundle path, whether a file exists and its modification date, the run
    // of a tool (argument vector, standard output) and the notes shown to
    // the developer (title, text).
    struct DeveloperHooks {
        std::function<std::string()> rawProfileFolder;
        std::function<std::string()> bundlePath;
        std::function<bool(const std::string&)> fileExists;
        std::function<double(const std::string&)> modificationTime; // seconds since 1970, 0 when unknown
        std::function<std::string(const std::vector<std::string>&)> runTool;
        std::function<void(const std::string&, const std::string&)> showNote;
        // Runs the check away from the main thread (tests run it inline).
        std::function<void(std::function<void()>)> runInBackground;
        std::function<void(std::function<void()>)> runOnMainThread;
    };
    void setDeveloperHooks(DeveloperHooks hooks);

private:
    struct OlderTying;

    platform::PlDictionary tableForFixId(int fixId) const;
    platform::PlDictionary namesForFixId(int fixId) const;
    void indexTable(const platform::PlDictionary& table, const platform::PlDictionary& names,
                    const char* which);
    int newControlIdent(const platform::PlDictionary& entry);
    TRef<VProfile*> lookupProfile(const std::string& name) const;
    void addTimingChannel(const platform::PlDictionary& entry, const VProfileParam& param,
                          const platform::PlDictionary& vProfileDict);

    // Older matcher helpers.
    bool tieEntries(const platform::PlArray& entries, VProfile& profile,
                    const platform::PlDictionary& vProfileDict, OlderTying& tying);
    void completeFromProfile(VProfile& profile, const platform::PlDictionary& vProfileDict, OlderTying& tying,
                             const std::function<platform::PlArray(const VProfileParam&)>& groupFor,
                             const platform::PlArray& matchList, bool findTiedGroup);
    platform::PlDictionary olderLayer(const platform::PlDictionary& kind, const platform::PlDictionary& copy);
    platform::PlDictionary olderSingle(const platform::PlDictionary& kind,
                                       const platform::PlDictionary& copy);

    platform::PlDictionary mFixtureLibrary;
    platform::PlDictionary mTempUpdatedProfiles;
    platform::PlDictionary mShowVProfiles;

    platform::PlDictionary mMasterControlIdents;
    platform::PlDictionary mLayerControlIdents;
    platform::PlDictionary mMasterControlNames;
    platform::PlDictionary mLayerControlNames;
    bool mTablesLoaded = false;
    int mMaxControlIdent = 0;

    int mMatchingPxFixId = 0;
    bool mMatchingPexaV4 = false;
    int mParentDmxOffset = 0;
    platform::PlArray mCurrentGroup;
    std::set<int> mCurrentMatchedIdents;
    int mDuplicateGroupIndex = 0;
    platform::PlArray mDeprecatedFlatGroups[kGroupSlotCount];
    platform::PlArray mDeprecatedGroupInProfile[kGroupSlotCount];

    TRef<VConsoleProfiles*> mConsoleProfiles;
    DeveloperHooks mHooks;
    bool mSubversionCheckStarted = false;
    // The older output-master matcher met overlapping addresses.
    bool mOlderOverlap = false;
};
