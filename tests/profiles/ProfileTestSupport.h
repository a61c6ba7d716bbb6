#pragma once

#include "profiles/VProfile.h"
#include "profiles/VProfileDeviceInfo.h"

#include "foundation/TRef.h"
#include "foundation/VNSStringPathCategory.h"
#include "foundation/VSystemLog.h"
#include "showdata/VBlob.h"

#include "platform/xml/XMLTree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace profiletest {

inline std::string DataPath(const std::string& name) {
    const char* root = std::getenv("PX_TEST_DATA");
    return std::string(root ? root : "tests/data") + "/profiles/" + name;
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string Home() {
    return std::getenv("HOME");
}

inline std::string Text(const platform::PlData& data) {
    return data.length() ? std::string(reinterpret_cast<const char*>(data.bytes()), data.length())
                         : std::string();
}

// An XML element of a text, kept alive with its document.
struct ParsedElement {
    std::shared_ptr<const platform::XMLDocument> doc;
    const platform::XMLNode& operator*() const { return *doc->rootElement(); }
    const platform::XMLNode* operator->() const { return doc->rootElement().get(); }
};

inline ParsedElement Parse(const std::string& xml) {
    ParsedElement p{platform::XMLDocument::parse(xml.data(), xml.size())};
    EXPECT_TRUE(p.doc && p.doc->rootElement()) << xml;
    return p;
}

// The application's support and library folders (inside the test's own home).
inline void UseTestFolders() {
    for (uint32_t code : {VNSStringPathCategory::kSupportFolder, VNSStringPathCategory::kLibraryFolder})
        VNSStringPathCategory::pathFromFolderID(code, platform::PlString(), true, false);
}

inline TRef<VBlob*> BlobOf(BlobHeader* header) {
    return TRef<VBlob*>(header ? new VBlob(header, 0, false) : nullptr);
}

// A profile built the way the library builds one: a blob from the XML file,
// then the profile from the blob.
inline TRef<VProfile*> ProfileFromXMLFile(const std::string& path, const std::string& fixtureID,
                                          const std::map<std::string, std::string>& paths = {},
                                          const std::vector<std::string>& legacy = {}) {
    BlobHeader* header =
        VProfile::BuildBlobFromXMLFile(path, fixtureID, platform::PlDate::date(), legacy, paths);
    EXPECT_TRUE(header);
    return TRef<VProfile*>(new VProfile(BlobOf(header)));
}

// A profile of an XML text held in memory.
inline TRef<VProfile*> ProfileFromXML(const std::string& xml, const std::string& fixtureID = "M/F/O") {
    TRef<VProfile*> p(new VProfile());
    p->mDeviceInfo->setFixtureID(fixtureID);
    p->ImportXML(platform::PlData::dataWithBytes(xml.data(), xml.size()));
    return p;
}

// The warnings of numbers out of their fields' range, one line for each
// logged, as the platform log receives them while this lives.
class RangeWarnings {
public:
    RangeWarnings() {
        VSystemLogInstallSink([this](const std::string& line) {
            if (line.find(" is out of range; ") != std::string::npos) lines.push_back(line);
        });
    }
    ~RangeWarnings() { VSystemLogInstallSink(nullptr); }
    RangeWarnings(const RangeWarnings&) = delete;
    RangeWarnings& operator=(const RangeWarnings&) = delete;
    std::vector<std::string> lines;
};

inline std::string RangeWarning(const std::string& owner, const std::string& attribute,
                                const std::string& number) {
    return "Warning: " + owner + " " + attribute + " " + number + " is out of range; the default is used";
}

// The lines a table's case expects: none for a null `said`, else the one of
// `said` ("attribute number") under its owner, which `ownerOf` names from
// the attribute.
template <typename OwnerOf>
std::vector<std::string> RangeWarningsSaidBy(const char* said, OwnerOf ownerOf) {
    if (!said) return {};
    const std::string w = said;
    const std::string attribute = w.substr(0, w.find(' '));
    return {RangeWarning(ownerOf(attribute), attribute, w.substr(w.find(' ') + 1))};
}
inline std::vector<std::string> RangeWarningsSaid(const char* said, const std::string& owner) {
    return RangeWarningsSaidBy(said, [&owner](const std::string&) { return owner; });
}

} // namespace profiletest
