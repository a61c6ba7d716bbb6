#pragma once

#include "platform/foundation/PlBase.h"
#include "platform/foundation/PlData.h"
#include "platform/foundation/PlDate.h"
#include "platform/xml/XMLEventReader.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One streaming pass over the head of a profile XML file, without building a
// tree: the fixture it describes (manufacturer/fixture/option), when it was
// last changed, the format version it declares, the older names it replaces
// and the side files its attributes name. The library peeks files before it
// converts them; the bundler peeks XML held in memory; the binary profile
// builder takes the identity, date, legacy names and paths from a parsed peek.
class VProfileXMLPeek : public platform::PlBase, private platform::XMLEventHandler {
public:
    using Attribute = platform::XMLEventHandler::Attribute;

    // Neither parses yet; external entities are never resolved.
    static platform::PlRef<VProfileXMLPeek> initWithPath(const std::string& path);
    static platform::PlRef<VProfileXMLPeek> initWithData(const void* bytes, std::size_t length);
    static platform::PlRef<VProfileXMLPeek> initWithData(const platform::PlData& data) {
        return initWithData(data.bytes(), data.length());
    }
    std::string className() const override { return "VProfileXMLPeek"; }

    // Runs the parser over the whole input; what was gathered before an
    // error is kept.
    bool parse();
    // Parses first when no parse was started; then true when a date was
    // found, the identifier is not empty and the format lies in 0.6 to 0.7.
    bool isProfile();
    // Maps the attribute's value to the attribute's name when it is present.
    void addPathWithDictionary(const std::string& attributeName, const std::vector<Attribute>& attributes);

    const std::vector<std::string>& elementStack() const { return mElementStack; }
    void setElementStack(std::vector<std::string> stack) { mElementStack = std::move(stack); }
    const std::string& fixtureID() const { return mFixtureID; }
    void setFixtureID(std::string id) { mFixtureID = std::move(id); }
    const platform::PlDate& modDate() const { return mModDate; }
    void setModDate(const platform::PlDate& date) { mModDate = date; }
    float xmlFormat() const { return mXMLFormat; }
    void setXmlFormat(float format) { mXMLFormat = format; }
    const std::vector<std::string>& legacyNames() const { return mLegacyNames; }
    void setLegacyNames(std::vector<std::string> names) { mLegacyNames = std::move(names); }
    // Side-file path to the name of the attribute that named it.
    const std::map<std::string, std::string>& paths() const { return mPaths; }
    void setPaths(std::map<std::string, std::string> paths) { mPaths = std::move(paths); }
    bool isParsed() const { return mIsParsed; }
    // Why the last parse stopped early; empty after a whole parse.
    const std::string& parserError() const { return mParserError; }

private:
    void startElement(const std::string& name, const std::vector<Attribute>& attributes) override;
    void endElement(const std::string& name) override;

    std::string mPath;
    std::vector<uint8_t> mData;
    bool mFromFile = false;
    std::string mParserError;

    std::vector<std::string> mElementStack;
    std::string mFixtureID;
    platform::PlDate mModDate;
    float mXMLFormat = 0;
    std::vector<std::string> mLegacyNames;
    std::map<std::string, std::string> mPaths;
    bool mIsParsed = false;
};
