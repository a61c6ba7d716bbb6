#include "profiles/VProfileQLGenerator.h"

#include "profiles/ProfileXML.h"
#include "profiles/VProfileBundler.h"

#include "foundation/VNSDateCategory.h"
#include "foundation/VNSStringCategory.h"

#include "platform/foundation/PlDate.h"
#include "platform/foundation/PlString.h"

#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

constexpr const char* kDateFormat = "MMM dd, yyyy HH:mm:ss";
constexpr double kBundleFormatVersion = 1.0;

std::string Escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool IsReservedKey(const std::string& key) {
    return key == VProfileBundler::SubdirectoriesKey() || key == VProfileBundler::FileAttributesKey() ||
           key == VProfileBundler::BomKey();
}

std::string Extension(const std::string& path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
    return path.substr(dot + 1);
}

std::string Attr(const std::vector<platform::XMLEventHandler::Attribute>& attributes, const char* key) {
    const std::string* v = platform::FindAttribute(attributes, key);
    return v ? *v : std::string();
}

// A number of a previewed file, hi at most; one beyond a 32-bit number is
// shown as absent (0), not as the number it would wrap to.
int32_t IntValue(const std::string& text, const char* name,
                 int32_t hi = std::numeric_limits<int32_t>::max()) {
    return profilexml::IntValueInRange(std::strtoll(text.c_str(), nullptr, 10),
                                       std::numeric_limits<int32_t>::min(), hi, "profile bundle preview",
                                       name)
        .value_or(0);
}

std::string Trimmed(std::string_view text) {
    const char* blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return std::string();
    return std::string(text.substr(first, text.find_last_not_of(blanks) - first + 1));
}

} // namespace

platform::PlData VProfileQLGenerator::buildHeaderFromFiles(const platform::PlDictionary& files,
                                                           const std::string& name,
                                                           const std::string& comment,
                                                           const std::string& user) {
    VProfileQLGenerator generator(files, name, comment, user);
    return generator.build();
}

VProfileQLGenerator::VProfileQLGenerator(const platform::PlDictionary& files, const std::string& name,
                                         const std::string& comment, const std::string& user)
    : profileDictionary(files), bundleName(name), bundleComment(comment), userName(user) {
    setHtml();
}

platform::PlData VProfileQLGenerator::build() {
    setPerBundleHTML();
    setPerProfileHTML();
    setBundleInfoHTML();
    setManufacturer();
    return platform::PlData::dataWithBytes(quickLookHTML.data(), quickLookHTML.size());
}

void VProfileQLGenerator::setHtml() {
    htmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
               "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
               "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"en\" lang=\"en\">\n"
               "<head>\n"
               "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\n"
               // A strict page must have a title; the bundle's name is the natural one.
               "<title>{BUNDLE_NAME}</title>\n"
               "<link rel=\"stylesheet\" href=\"style.css\" type=\"text/css\" media=\"all\" />\n"
               "<meta name=\"DC.title\" content=\"Template\" />\n"
               "<meta name=\"DC.creator\" content=\"Profile Bundler\" />\n"
               "<meta name=\"DC.creator.address\" content=\"\" />\n"
               "<meta name=\"DC.format\" content=\"text/xhtml\" />\n"
               "<meta name=\"DC.language\" content=\"en\" />\n"
               "<meta name=\"DC.date\" content=\"2009-06-01\" />\n"
               "<script type=\"text/javascript\" src=\"jquery-1.3.2.min.js\"></script>\n"
               "<script type=\"text/javascript\" src=\"collapsibleNav.js\"></script>\n"
               "</head>\n"
               "<body>\n"
               "<div id=\"main\">\n"
               "<div id=\"file\">\n"
               "<img src=\"IconComp Prof 3d.png\" id=\"fileicon\" alt=\"\" />\n"
               "<ul id=\"filemeta\">\n"
               "<li id=\"filename\">{FINDER_FILE_NAME}</li>\n"
               "<li id=\"filetype\">{FINDER_FILE_TYPE}</li>\n"
               "<li id=\"filesize\">{FINDER_FILE_SIZE}</li>\n"
               "<li id=\"filemodified\">{FINDER_FILE_DATE}</li>\n"
               "</ul>\n"
               "<h2 id=\"manufacturer\">{MANUFACTURER}</h2>\n"
               "<h1 id=\"profilename\">{BUNDLE_NAME}</h1>\n"
               "<p class=\"comment\">{COMMENT}</p>\n"
               "</div>\n"
               "<div style=\"clear: both;\"></div>\n"
               "<hr />\n"
               "<h3>Profiles</h3>\n"
               "<div id=\"profiles\" class=\"box\">\n";
    // Each block has a frame of its own, so that the block's two closing
    // tags close what it opened and the profiles box stays open for the next.
    htmlProfiles =
        "<div class=\"profile\">\n"
        "<div class=\"meta\">\n"
        "<span class=\"name\">{NAME}</span> - <span class=\"option\">{OPTION}</span><br />\n"
        "<span class=\"mod\">{MOD_DATE}</span> <span class=\"status\">{STATUS} [{FORMAT}]</span><br />\n"
        "<span class=\"channels\">channels: {DMX_CHANNELS}</span> <span class=\"coherance\" "
        "style=\"color:#f99218\">{COHERENCE}</span><br />\n"
        "<span class=\"tags\">tags: {TAGS}</span>\n"
        "<p class=\"notes\">{NOTE}</p>\n"
        "<p class=\"warning\">{WARNING}</p>\n"
        "</div>\n"
        "</div>\n"
        "\n\n";
    htmlInfo = "<h3>Info</h3>\n"
               "<div id=\"info\" class=\"box\">\n"
               "<ul>\n"
               "<li>version:  {kProfileBundlerCurrentVersion}</li>\n"
               "<li>creator:  {CREATOR}</li>\n"
               "<li>created:  {CREATED_DATE}</li>\n"
               "</ul>\n"
               "</div>\n"
               "</div>\n"
               "</body>\n"
               "</html>\n";
}

void VProfileQLGenerator::replace(std::string& in, const std::string& placeholder, const std::string& text,
                                  bool escape) {
    const std::string with = escape ? Escape(text) : text;
    for (std::size_t at = in.find(placeholder); at != std::string::npos;
         at = in.find(placeholder, at + with.size()))
        in.replace(at, placeholder.size(), with);
}

void VProfileQLGenerator::setPerBundleHTML() {
    std::string head = htmlHead;
    replace(head, "{BUNDLE_NAME}", bundleName);
    replace(head, "{COMMENT}", bundleComment);
    quickLookHTML += head;
}

void VProfileQLGenerator::setPerProfileHTML() {
    for (const auto& [key, value] : profileDictionary.entries()) {
        const std::string path = key.str();
        if (IsReservedKey(path) || Extension(path) != "VCtrl" || !value.isData()) continue;
        isVCtrl = true;
        currentHTML = htmlProfiles;
        xmlHierarchy.clear();
        const platform::PlData data = value.asData();
        // A file that does not parse keeps what was filled before the error.
        platform::XMLEventReader::parse(data.bytes(), data.length(), *this);
        takeNotation();
        isVCtrl = false;
        dmxChanSet = false;
        isWarning = isComment = false;
        replace(currentHTML, "{DMX_CHANNELS}", std::to_string(numDMXChannels));
        quickLookHTML += currentHTML;
    }
    quickLookHTML += "</div>\n"; // the profiles box
}

void VProfileQLGenerator::setBundleInfoHTML() {
    std::string info = htmlInfo;
    char version[32];
    std::snprintf(version, sizeof version, "%f", kBundleFormatVersion);
    replace(info, "{kProfileBundlerCurrentVersion}", version);
    replace(info, "{CREATOR}", userName);
    replace(
        info, "{CREATED_DATE}",
        VNSStringCategory::formatDate(platform::PlDate::date().timeIntervalSince1970(), kDateFormat).str());
    quickLookHTML += info;
}

void VProfileQLGenerator::setManufacturer() {
    std::string best;
    long bestCount = -1;
    for (const auto& [name, count] : manufacturerCount) {
        const long n = std::strtol(count.c_str(), nullptr, 10);
        if (n > bestCount) {
            best = name;
            bestCount = n;
        }
    }
    replace(quickLookHTML, "{MANUFACTURER}", best);
}

std::optional<std::string> VProfileQLGenerator::formatXMLDate(const std::string& text) {
    const platform::PlDate date = VNSDateCategory::dateWithXMLDateString(platform::PlString(text));
    if (date.isNil()) return std::nullopt;
    return VNSStringCategory::formatDate(date.timeIntervalSince1970(), kDateFormat).str();
}

void VProfileQLGenerator::processVCtrlElement(const std::string&, const std::vector<Attribute>& attributes) {
    std::string path;
    for (const auto& name : xmlHierarchy) path += (path.empty() ? "" : "/") + name;
    if (path == "profile") {
        replace(currentHTML, "{NAME}", Attr(attributes, "name"));
        replace(currentHTML, "{FORMAT}", Attr(attributes, "format"));
        replace(currentHTML, "{OPTION}", Attr(attributes, "option"));
        std::string tags = Attr(attributes, "tags");
        std::string joined;
        for (char c : tags) joined += c == ' ' ? std::string(", ") : std::string(1, c);
        replace(currentHTML, "{TAGS}", joined);
        replace(currentHTML, "{COHERENCE}", Attr(attributes, "coherence"));
        if (const std::string* maker = platform::FindAttribute(attributes, "manufacturer")) {
            const long previous = std::strtol(manufacturerCount[*maker].c_str(), nullptr, 10);
            manufacturerCount[*maker] = std::to_string(previous + 1);
        }
    } else if (path == "profile/chronicle") {
        replace(currentHTML, "{MOD_DATE}",
                formatXMLDate(Attr(attributes, "mod_date")).value_or(std::string()));
        replace(currentHTML, "{STATUS}", Attr(attributes, "status"));
    } else if (path == "profile/patch/notation/warning") {
        isWarning = true;
    } else if (path == "profile/patch/notation/comment") {
        isComment = true;
    } else if (path == "profile/mappings") {
        numDMXChannels = IntValue(Attr(attributes, "number_of_dmx_channels"), "number_of_dmx_channels");
        dmxChanSet = numDMXChannels != 0;
    } else if (path == "profile/mappings/param" && !dmxChanSet) {
        // A 16-bit parameter counts its fine channel too, which must still be a number.
        const bool sixteenBit = Attr(attributes, "bits") == "16";
        const int32_t channel = IntValue(Attr(attributes, "dmx_channel"), "dmx_channel",
                                         std::numeric_limits<int32_t>::max() - (sixteenBit ? 1 : 0));
        if (channel > numDMXChannels) numDMXChannels = channel + (sixteenBit ? 1 : 0);
    }
}

void VProfileQLGenerator::startElement(const std::string& name, const std::vector<Attribute>& attributes) {
    if (!isVCtrl) return;
    takeNotation();
    xmlHierarchy.push_back(name);
    processVCtrlElement(name, attributes);
}

void VProfileQLGenerator::endElement(const std::string&) {
    if (!isVCtrl) return;
    takeNotation();
    if (!xmlHierarchy.empty()) xmlHierarchy.pop_back();
}

void VProfileQLGenerator::characters(std::string_view text) {
    // The reader may deliver one run of text in pieces; the run is taken
    // whole at the next tag.
    if (isVCtrl && (isWarning || isComment)) notationText.append(text);
}

void VProfileQLGenerator::takeNotation() {
    if (!(isWarning || isComment) || notationText.empty()) return;
    replace(currentHTML, isWarning ? "{WARNING}" : "{NOTE}", Trimmed(notationText));
    isWarning = isComment = false;
    notationText.clear();
}
