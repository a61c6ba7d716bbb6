#pragma once

#include "platform/foundation/PlBase.h"
#include "platform/foundation/PlDate.h"
#include "platform/xml/XMLEventReader.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One quick pass over a wheel configuration file, without building a tree:
// whether it is a configuration of the format this program reads (root
// "configuration", format 0.7, a modification date), when it was changed,
// and which image files it names.
class VProfileConfigXMLPeek : public platform::PlBase, private platform::XMLEventHandler {
public:
    static platform::PlRef<VProfileConfigXMLPeek> initWithPath(const std::string& path);
    static platform::PlRef<VProfileConfigXMLPeek> initWithData(const void* bytes, std::size_t length);
    std::string className() const override { return "VProfileConfigXMLPeek"; }

    // Reads the input once; true when it is well-formed.
    bool parse();
    bool isConfiguration();
    void addPathWithDictionary(const std::string& attributeName, const std::vector<Attribute>& attributes);

    const std::vector<std::string>& elementStack() const { return mElementStack; }
    const platform::PlDate& modDate() const { return mModDate; }
    void setModDate(const platform::PlDate& date) { mModDate = date; }
    float format() const { return mFormat; }
    void setFormat(float format) { mFormat = format; }
    // Image path to the attribute that named it.
    const std::map<std::string, std::string>& paths() const { return mPaths; }
    bool isConfigRoot() const { return mIsConfigRoot; }

private:
    void startElement(const std::string& name, const std::vector<Attribute>& attributes) override;
    void endElement(const std::string& name) override;

    std::string mPath;
    std::vector<uint8_t> mData;
    bool mFromFile = false;
    std::vector<std::string> mElementStack;
    float mFormat = 0;
    platform::PlDate mModDate;
    bool mIsParsed = false;
    bool mIsConfigRoot = false;
    std::map<std::string, std::string> mPaths;
};
