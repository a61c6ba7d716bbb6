#include "profiles/VProfileConfigXMLPeek.h"

#include "profiles/ProfileXML.h"

using platform::FindAttribute;
using platform::PlMake;
using platform::PlRef;

PlRef<VProfileConfigXMLPeek> VProfileConfigXMLPeek::initWithPath(const std::string& path) {
    auto peek = PlMake<VProfileConfigXMLPeek>();
    peek->mPath = path;
    peek->mFromFile = true;
    return peek;
}

PlRef<VProfileConfigXMLPeek> VProfileConfigXMLPeek::initWithData(const void* bytes, std::size_t length) {
    auto peek = PlMake<VProfileConfigXMLPeek>();
    if (bytes && length)
        peek->mData.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + length);
    return peek;
}

bool VProfileConfigXMLPeek::parse() {
    if (mIsParsed) return true;
    mElementStack.clear();
    bool ok = mFromFile ? platform::XMLEventReader::parseFile(mPath, *this)
                        : platform::XMLEventReader::parse(mData.data(), mData.size(), *this);
    if (ok) mIsParsed = true;
    return ok;
}

bool VProfileConfigXMLPeek::isConfiguration() {
    if (!mIsParsed) parse();
    return !mModDate.isNil() && mFormat == 0.7f;
}

void VProfileConfigXMLPeek::addPathWithDictionary(const std::string& attributeName,
                                                  const std::vector<Attribute>& attributes) {
    if (const std::string* value = FindAttribute(attributes, attributeName)) mPaths[*value] = attributeName;
}

void VProfileConfigXMLPeek::startElement(const std::string& name, const std::vector<Attribute>& attributes) {
    mElementStack.push_back(name);
    if (mElementStack.size() == 1 && name == "configuration") {
        mIsConfigRoot = true;
        if (!attributes.empty()) {
            if (const std::string* date = FindAttribute(attributes, "mod_date"))
                mModDate = profilexml::DateWithXMLDateString(*date);
            const std::string* format = FindAttribute(attributes, "format");
            mFormat = format ? static_cast<float>(profilexml::DoubleValue(*format)) : 0.0f;
        }
    } else if (name == "chronicle") {
        if (const std::string* date = FindAttribute(attributes, "mod_date"))
            mModDate = profilexml::DateWithXMLDateString(*date);
    }
    if (name == "value") addPathWithDictionary("gobo_image", attributes);
}

void VProfileConfigXMLPeek::endElement(const std::string&) {
    if (!mElementStack.empty()) mElementStack.pop_back();
}
