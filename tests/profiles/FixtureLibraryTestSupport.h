#pragma once

#include "ProfileTestSupport.h"
#include "showdata/LogCapture.h"

#include "profiles/PXProfiles.h"
#include "profiles/VProfileParam.h"

#include "foundation/VLog.h"

#include "platform/foundation/PlNumber.h"

#include <initializer_list>
#include <string>
#include <utility>

namespace fixturelib {

using platform::PlArray;
using platform::PlData;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlRef;
using platform::PlString;

inline PlNumber N(int v) {
    return PlNumber::numberWithInt(v);
}

// One profile parameter read from a "param" element.
inline PlRef<VProfileParam> Param(const std::string& xml) {
    auto e = profiletest::Parse(xml);
    PlRef<VProfileParam> p = VProfileParam::importWithInfo(nullptr, e.doc->rootElement().get());
    EXPECT_TRUE(p) << xml;
    return p;
}

// A parameter entry or table row: "Name", the component profile and further keys.
inline PlDictionary Entry(const std::string& name, const std::string& profileName,
                          std::initializer_list<std::pair<const char*, PlObject>> more = {}) {
    PlDictionary d = PlDictionary::mutableDictionary();
    d.setObject(PlString(name), "Name");
    if (!profileName.empty())
        d.setObject(PlDictionary::mutableDictionaryWith({{"VProfileName", PlString(profileName)}}),
                    "VProfileDict");
    for (const auto& [key, value] : more) d.setObject(value, key);
    return d;
}

inline PlDictionary Row(int ident, const std::string& name, const std::string& profileName,
                        std::initializer_list<std::pair<const char*, PlObject>> more = {}) {
    PlDictionary d = Entry(name, profileName, more);
    d.setObject(N(ident), "ID");
    return d;
}

inline PlDictionary Table(std::initializer_list<PlDictionary> rows) {
    PlDictionary t = PlDictionary::mutableDictionary();
    for (const PlDictionary& r : rows) t.setObject(r, std::to_string(r.intForKey("ID")));
    return t;
}

inline PlArray Strings(std::initializer_list<const char*> texts) {
    PlArray a = PlArray::mutableArray();
    for (const char* t : texts) a.addObject(PlString(t));
    return a;
}

// The names of a group's parameter entries, in order.
inline std::vector<std::string> EntryNames(const PlArray& group) {
    std::vector<std::string> names;
    for (const PlObject& o : group.objects())
        if (o.isDictionary()) names.push_back(o.asDictionary().stringForKey("Name").str());
    return names;
}

// Every parameter entry of a group structure, depth first.
inline void CollectEntries(const PlArray& groups, std::vector<PlDictionary>& out) {
    for (const PlObject& o : groups.objects()) {
        if (o.isDictionary()) out.push_back(o.asDictionary());
        if (o.isArray()) CollectEntries(o.asArray(), out);
    }
}

inline PlDictionary EntryNamed(const PlArray& groups, const std::string& name) {
    std::vector<PlDictionary> all;
    CollectEntries(groups, all);
    for (const PlDictionary& d : all)
        if (d.stringForKey("Name").str() == name) return d;
    return PlDictionary();
}

} // namespace fixturelib

#include "profiles/ProfileConvert.h"
#include "profiles/VConsoleProfiles.h"

#include "platform/foundation/PlBundle.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fixturelib {

// The "param" element of a profile parameter on a channel: 8 or 16 bits.
inline std::string ParamXML(const std::string& slot, const std::string& label, int channel, int bits = 8,
                            const std::string& more = "", const std::string& inner = "") {
    std::string xml = "<param param_name=\"" + slot + "\" label=\"" + label + "\" dmx_channel=\"" +
                      std::to_string(channel) + "\"";
    if (bits == 16) xml += " bits=\"16\"";
    return xml + " " + more + ">" + inner + "</param>\n";
}

// A profile XML text of a server component.
inline std::string ProfileXMLText(const std::string& fixture, const std::string& option, int channels,
                                  const std::string& params, const std::string& groups = "") {
    std::string xml =
        "<?xml version=\"1.0\"?>\n<profile manufacturer=\"Orvel Lighting\" name=\"" + fixture +
        "\" option=\"" + option +
        "\" format=\"0.7\" mod_date=\"2024-06-01T12:00:00+00:00\">\n<mappings number_of_dmx_channels=\"" +
        std::to_string(channels) + "\">\n" + params + "</mappings>\n";
    if (!groups.empty())
        xml += "<representations><helmar_groups>" + groups + "</helmar_groups></representations>\n";
    return xml + "</profile>\n";
}

// One compound device of a quick patch: option and DMX offset of each part.
inline std::string DeviceXML(const std::string& name,
                             std::initializer_list<std::pair<const char*, int>> parts) {
    std::string xml = "<compound_device name=\"" + name + "\">";
    int channel = 0;
    for (const auto& [option, offset] : parts)
        xml += "<device option=\"" + std::string(option) + "\" channel_offset=\"" +
               std::to_string(channel++) + "\" dmx_offset=\"" + std::to_string(offset) + "\"/>";
    return xml + "</compound_device>\n";
}

// A resources folder of its own with an installed profile folder, and the
// library read from it. The program's resources come back when it goes.
class ProfileFolder {
public:
    ProfileFolder() {
        static int sCount = 0;
        mRoot = std::filesystem::temp_directory_path() /
                ("px-fixture-library-" + std::to_string(::getpid()) + "-" + std::to_string(++sCount));
        std::filesystem::remove_all(mRoot);
        std::filesystem::create_directories(Installed());
        std::filesystem::create_directories(mRoot / "xml");
    }
    ~ProfileFolder() {
        platform::PlBundle::setResourcePathForTesting("");
        std::error_code ec;
        std::filesystem::remove_all(mRoot, ec);
    }
    ProfileFolder(const ProfileFolder&) = delete;
    ProfileFolder& operator=(const ProfileFolder&) = delete;

    std::filesystem::path Installed() const { return mRoot / "resources" / "Console Profiles"; }

    void AddProfile(const std::string& fixture, const std::string& option, int channels,
                    const std::string& params, const std::string& groups = "") {
        const std::filesystem::path xml = mRoot / "xml" / (fixture + "-" + option + ".VCtrl");
        std::ofstream(xml) << ProfileXMLText(fixture, option, channels, params, groups);
        const ProfileConversion made = ConvertProfileXMLFile(xml.string(), Installed().string());
        EXPECT_TRUE(made.ok) << made.error;
    }

    void AddQuickPatch(const std::string& fixture, const std::string& devices) {
        std::ofstream(Installed() / (fixture + ".VQpat"))
            << "<?xml version=\"1.0\"?>\n<quick_patch manufacturer=\"Orvel Lighting\" name=\"" << fixture
            << "\" format=\"0.7\">\n"
            << devices << "</quick_patch>\n";
    }

    TRef<VConsoleProfiles*> Library() {
        platform::PlBundle::setResourcePathForTesting((mRoot / "resources").string());
        return TRef<VConsoleProfiles*>(new VConsoleProfiles(nullptr));
    }

private:
    std::filesystem::path mRoot;
};

} // namespace fixturelib
