#include "profiles/VProfileIDSynonyms.h"

namespace {

std::string Trimmed(const std::string& text) {
    const char* blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace

VProfileIDSynonyms::Table VProfileIDSynonyms::initWithPath(const std::string& path) {
    VProfileIDSynonyms reader;
    platform::XMLEventReader::parseFile(path, reader);
    reader.mCurrentID.clear();
    return reader.mSynonyms;
}

VProfileIDSynonyms::Table VProfileIDSynonyms::initWithData(const void* bytes, std::size_t length) {
    VProfileIDSynonyms reader;
    platform::XMLEventReader::parse(bytes, length, reader);
    reader.mCurrentID.clear();
    return reader.mSynonyms;
}

void VProfileIDSynonyms::startElement(const std::string& name, const std::vector<Attribute>& attributes) {
    mCurrentID.clear();
    mText.clear();
    if (name != "synonyms") return;
    if (const std::string* id = platform::FindAttribute(attributes, "value_id")) mCurrentID = *id;
}

void VProfileIDSynonyms::endElement(const std::string&) {
    // Only the text inside the element counts: the line breaks and indents
    // between the elements of a laid-out file would otherwise replace the
    // list just read.
    const std::string text = Trimmed(mText);
    if (!mCurrentID.empty() && text.size() >= 3) {
        std::vector<std::string> list;
        std::size_t start = 0;
        for (;;) {
            const std::size_t space = text.find(' ', start);
            std::string id =
                text.substr(start, space == std::string::npos ? std::string::npos : space - start);
            if (!id.empty()) list.push_back(std::move(id));
            if (space == std::string::npos) break;
            start = space + 1;
        }
        mSynonyms[mCurrentID] = std::move(list);
    }
    mCurrentID.clear();
    mText.clear();
}

void VProfileIDSynonyms::characters(std::string_view text) {
    // The reader may hand one text over in several pieces.
    if (!mCurrentID.empty()) mText.append(text);
}
