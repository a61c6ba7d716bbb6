#pragma once

#include "profiles/VProfileDeviceInfo.h"

#include "platform/xml/XMLEventReader.h"

#include <string>

// The table of value-range ID synonyms: one element "synonyms" per ID, its
// attribute "value_id" the ID and its text the synonyms, separated by single
// spaces. Any root element; a file that cannot be read gives an empty table.
class VProfileIDSynonyms : public platform::XMLEventHandler {
public:
    using Table = VProfileDeviceInfo::IDSynonyms;

    static Table initWithPath(const std::string& path);
    static Table initWithData(const void* bytes, std::size_t length);

    const Table& synonyms() const { return mSynonyms; }
    void setSynonyms(Table t) { mSynonyms = std::move(t); }
    const std::string& currentID() const { return mCurrentID; }
    void setCurrentID(std::string id) { mCurrentID = std::move(id); }

    void startElement(const std::string& name, const std::vector<Attribute>& attributes) override;
    void endElement(const std::string& name) override;
    void characters(std::string_view text) override;

private:
    Table mSynonyms;
    std::string mCurrentID;
    std::string mText;
};
