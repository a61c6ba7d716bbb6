#include "profiles/VProfileXMLPeek.h"

#include "profiles/ProfileXML.h"

using platform::FindAttribute;
using platform::PlMake;
using platform::PlRef;

namespace {

// The pieces of a comma-separated list, white space and line ends trimmed;
// an empty piece stays.
std::vector<std::string> SplitNames(const std::string& text) {
    std::vector<std::string> names;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        std::string piece =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const char* blank = " \t\r\n\v\f";
        const std::size_t first = piece.find_first_not_of(blank);
        piece = first == std::string::npos ? std::string()
                                           : piece.substr(first, piece.find_last_not_of(blank) - first + 1);
        names.push_back(std::move(piece));
        if (comma == std::string::npos) return names;
        start = comma + 1;
    }
}

const std::string* NonEmpty(const std::vector<platform::XMLEventHandler::Attribute>& attributes,
                            std::string_view key) {
    const std::string* v = FindAttribute(attributes, key);
    return v && !v->empty() ? v : nullptr;
}

} // namespace

PlRef<VProfileXMLPeek> VProfileXMLPeek::initWithPath(const std::string& path) {
    auto peek = PlMake<VProfileXMLPeek>();
    peek->mPath = path;
    peek->mFromFile = true;
    return peek;
}

PlRef<VProfileXMLPeek> VProfileXMLPeek::initWithData(const void* bytes, std::size_t length) {
    auto peek = PlMake<VProfileXMLPeek>();
    if (bytes && length)
        peek->mData.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + length);
    return peek;
}

bool VProfileXMLPeek::parse() {
    mIsParsed = true;
    mElementStack.clear();
    mParserError.clear();
    return mFromFile ? platform::XMLEventReader::parseFile(mPath, *this, &mParserError)
                     : platform::XMLEventReader::parse(mData.data(), mData.size(), *this, &mParserError);
}

bool VProfileXMLPeek::isProfile() {
    if (!mIsParsed) parse();
    return !mModDate.isNil() && !mFixtureID.empty() && mXMLFormat >= 0.6f && mXMLFormat <= 0.7f;
}

void VProfileXMLPeek::addPathWithDictionary(const std::string& attributeName,
                                            const std::vector<Attribute>& attributes) {
    if (const std::string* value = FindAttribute(attributes, attributeName)) mPaths[*value] = attributeName;
}

void VProfileXMLPeek::startElement(const std::string& name, const std::vector<Attribute>& attributes) {
    mElementStack.push_back(name);
    if (name == "profile" && mElementStack.size() == 1) {
        if (attributes.empty()) return;
        const std::string* manufacturer = NonEmpty(attributes, "manufacturer");
        const std::string* fixture = NonEmpty(attributes, "name");
        if (manufacturer && fixture) {
            const std::string* option = NonEmpty(attributes, "option");
            mFixtureID = *manufacturer + "/" + *fixture + "/" + (option ? *option : std::string("-"));
        }
        if (const std::string* date = FindAttribute(attributes, "mod_date"))
            mModDate = profilexml::DateWithXMLDateString(*date);
        const std::string* format = FindAttribute(attributes, "format");
        mXMLFormat = format ? static_cast<float>(profilexml::DoubleValue(*format)) : 0.0f;
    } else if (name == "chronicle") {
        if (const std::string* date = FindAttribute(attributes, "mod_date"))
            mModDate = profilexml::DateWithXMLDateString(*date);
        if (const std::string* legacy = NonEmpty(attributes, "legacy_name"))
            mLegacyNames = SplitNames(*legacy);
    } else if (name == "info_3d") {
        for (const char* a : {"model_3d_head", "model_3d_hook", "model_3d_yoke", "model_3d_whole"})
            addPathWithDictionary(a, attributes);
    } else if (name == "patch") {
        addPathWithDictionary("icon", attributes);
        addPathWithDictionary("default_configuration", attributes);
    }
}

void VProfileXMLPeek::endElement(const std::string&) {
    if (!mElementStack.empty()) mElementStack.pop_back();
}
