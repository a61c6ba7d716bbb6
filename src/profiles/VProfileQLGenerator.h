#pragma once

#include "platform/foundation/PlData.h"
#include "platform/foundation/PlDictionary.h"
#include "platform/xml/XMLEventReader.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// The preview page stored in a profile bundle: an XHTML 1.0 Strict page with
// the bundle's name and comment, its most frequent manufacturer, a summary
// block per profile XML file (name, option, date, status, format, DMX
// channels, coherence, tags, note and warning) and a closing information
// box. Built from templates whose placeholders ("{NAME}") are filled while
// each profile file is read once with the event-driven XML reader. Every
// text taken from a profile or the caller is escaped before it enters the
// page, so the page stays well-formed whatever the files say.
class VProfileQLGenerator : public platform::XMLEventHandler {
public:
    // The page for a bundle's file dictionary (path in the bundle -> data;
    // the bundle format's reserved entries are passed over), as UTF-8.
    static platform::PlData buildHeaderFromFiles(const platform::PlDictionary& files, const std::string& name,
                                                 const std::string& comment, const std::string& user);

    VProfileQLGenerator(const platform::PlDictionary& files, const std::string& name,
                        const std::string& comment, const std::string& user);

    platform::PlData build();
    void setHtml();
    void setPerBundleHTML();
    void setPerProfileHTML();
    void setBundleInfoHTML();
    void setManufacturer();
    void processVCtrlElement(const std::string& name, const std::vector<Attribute>& attributes);
    // An XML date as "MMM dd, yyyy HH:mm:ss" in local time; none when the
    // text is no date.
    static std::optional<std::string> formatXMLDate(const std::string& text);

    const std::string& page() const { return quickLookHTML; }

    void startElement(const std::string& name, const std::vector<Attribute>& attributes) override;
    void endElement(const std::string& name) override;
    void characters(std::string_view text) override;

private:
    void replace(std::string& in, const std::string& placeholder, const std::string& text,
                 bool escape = true);
    void takeNotation();

    platform::PlDictionary profileDictionary;
    std::string bundleName;
    std::string bundleComment;
    std::string userName;
    std::string quickLookHTML;
    std::string htmlHead;
    std::string htmlProfiles;
    std::string htmlInfo;
    std::string currentHTML;
    std::map<std::string, std::string> manufacturerCount;
    std::vector<std::string> xmlHierarchy;
    bool isVCtrl = false;
    bool isWarning = false;
    bool isComment = false;
    bool dmxChanSet = false;
    int32_t numDMXChannels = 0;
    std::string notationText;
};
