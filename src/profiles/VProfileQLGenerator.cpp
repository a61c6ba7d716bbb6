#include "profiles/VProfileQLGenerator.h"

#include "profiles/VProfileBundler.h"

#include "platform/foundation/PlData.h"
#include "platform/foundation/PlDate.h"
#include "platform/foundation/PlDictionary.h"
#include "platform/foundation/PlString.h"

namespace {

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

bool IsBundleKey(const std::string& key) {
    return key == VProfileBundler::SubdirectoriesKey() || key == VProfileBundler::FileAttributesKey() ||
           key == VProfileBundler::BomKey();
}

} // namespace

platform::PlData VProfileQLGenerator::buildHeaderFromFiles(const platform::PlDictionary& files,
                                                           const std::string& name,
                                                           const std::string& comment,
                                                           const std::string& user) {
    std::string html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + Escape(name) +
                       "</title></head><body>\n<h1>" + Escape(name) + "</h1>\n";
    if (!comment.empty()) html += "<p>" + Escape(comment) + "</p>\n";
    if (!user.empty()) html += "<p>User: " + Escape(user) + "</p>\n";

    const platform::PlDictionary bom = files.dictionaryForKey(VProfileBundler::BomKey());
    if (bom.count()) {
        html += "<h2>Contents</h2>\n<table>\n";
        for (const auto& [key, value] : bom.entries()) {
            const platform::PlDictionary entry = value.asDictionary();
            const bool profile = entry.containsKey(VProfileBundler::ProfilePathDictionaryKey());
            const platform::PlDate date = entry.dateForKey(VProfileBundler::ProfileModDateKey());
            html += "<tr><td>" + std::string(profile ? "Profile" : "Quick Patch") + "</td><td>" +
                    Escape(key.str()) + "</td><td>" + Escape(date.isNil() ? "" : date.description().str()) +
                    "</td></tr>\n";
        }
        html += "</table>\n";
    }

    html += "<h2>Files</h2>\n<table>\n";
    for (const auto& [key, value] : files.entries()) {
        if (IsBundleKey(key.str()) || !value.isData()) continue;
        html += "<tr><td>" + Escape(key.str()) + "</td><td>" + std::to_string(value.asData().length()) +
                "</td></tr>\n";
    }
    html += "</table>\n</body></html>\n";
    return platform::PlData::dataWithBytes(html.data(), html.size());
}
