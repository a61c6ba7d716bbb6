#pragma once
// Property-list files and data: the binary form (the show file and the user
// defaults), the XML form and the old-style text form ("{key = value;}",
// "(a, b)", <hex data>). Every reader is bounded by its input and by the
// limits below and answers nil with an error text for damaged input; every
// writer refuses values that are not property lists (other classes, nesting
// beyond the depth limit, a container that holds itself).
//
// Kinds survive the binary and XML forms exactly: an integer, a real, a
// boolean and a string of digits come back as they went in. The old-style
// text form only has strings (numbers are written as their text).

#include "platform/foundation/PlFileIO.h"
#include "platform/foundation/PlObject.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

enum class PlPropertyListFormat { Binary, XML, OldStyle };

// What a reader hands back: everything immutable; arrays and dictionaries
// mutable at every level; or also strings and data mutable.
enum class PlMutability { Immutable, MutableContainers, MutableContainersAndLeaves };

struct PlReadLimits {
    std::size_t maxBytes = std::size_t(256) << 20; // input larger than this is refused
    int maxDepth = 512;                            // nesting of arrays and dictionaries
    std::size_t maxObjects = std::size_t(8) << 20; // values, counting each shared reference again
};

class PlPropertyList {
public:
    // Reads binary, XML or old-style text, recognised by their first bytes.
    static PlObject propertyListWithData(const PlData& data, PlMutability mutability,
                                         PlPropertyListFormat* format = nullptr, std::string* error = nullptr,
                                         const PlReadLimits& limits = {});
    static PlObject propertyListWithBytes(const void* bytes, std::size_t length, PlMutability mutability,
                                          PlPropertyListFormat* format = nullptr,
                                          std::string* error = nullptr, const PlReadLimits& limits = {});
    static PlObject propertyListWithOldStyleText(std::string_view text, PlMutability mutability,
                                                 std::string* error = nullptr,
                                                 const PlReadLimits& limits = {});
    // A strings file: `key = value;` entries without the outer braces ("key;" means key = key).
    static PlDictionary dictionaryWithStringsFileText(std::string_view text, std::string* error = nullptr,
                                                      const PlReadLimits& limits = {});

    // The value in the format; nil and an error text when it is not a property list.
    static PlData dataWithPropertyList(const PlObject& plist, PlPropertyListFormat format,
                                       std::string* error = nullptr);
    // The same bytes into `out`, for a caller that writes them out at once:
    // a show's tens of megabytes are not copied once more into a data
    // object. False, with `out` empty, when it is not a property list.
    static bool bytesWithPropertyList(const PlObject& plist, PlPropertyListFormat format, std::string& out,
                                      std::string* error = nullptr);
    // The same bytes handed to `write` in parts as they are made (the
    // binary form; the others whole), for a file written from them:
    // PlWriteFileAtomicallyFrom. False when it is not a property list or a
    // part could not be written.
    static bool writePropertyList(const PlObject& plist, PlPropertyListFormat format, const PlFileWrite& write,
                                  std::string* error = nullptr);
    // Old-style text; `pretty` lays it out on lines with indentation as the platform's descriptions do.
    static std::string oldStyleText(const PlObject& plist, bool pretty = true, std::string* error = nullptr);
    static bool propertyListIsValidForFormat(const PlObject& plist, PlPropertyListFormat format);

    // Files: read whole (refusing files over limits.maxBytes); written atomically.
    static PlObject readFromFile(PlTextRef path, PlMutability mutability,
                                 PlPropertyListFormat* format = nullptr, std::string* error = nullptr,
                                 const PlReadLimits& limits = {});
    static bool writeToFile(const PlObject& plist, PlTextRef path, PlPropertyListFormat format,
                            std::string* error = nullptr);
};

} // namespace platform
