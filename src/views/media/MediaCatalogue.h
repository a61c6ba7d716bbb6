#pragma once
// What a server's media catalogue brings in from outside, checked before
// anything else touches it: the server address an operator typed (which
// names a cache folder), the thumbnail paths the list gives (which name
// files inside it), the list itself and the date file. Plain functions
// without Qt, shared by the library, its fetch thread and the fuzz target.

#include "platform/foundation/Foundation.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace media {

// Caps of what a server may send: the list, one thumbnail, the date file.
inline constexpr std::size_t kMaxListBytes = std::size_t(32) << 20;
inline constexpr std::size_t kMaxListObjects = std::size_t(2) << 20;
inline constexpr int kMaxListDepth = 16;
inline constexpr std::size_t kMaxThumbBytes = std::size_t(8) << 20;
inline constexpr std::size_t kMaxDateBytes = 4096;

// A server address as the library keys it: every "http://" removed, a
// trailing "/" dropped, then a dotted IPv4 address or a host name (letters,
// digits and hyphens in dot-separated labels), optionally with ":port".
struct ServerAddress {
    std::string key;  // canonical text: the cache folder's name and the URL's authority
    std::string host; // the address or the lower-cased host name
    int port = 0;     // 0: the default
    std::uint32_t ipv4 = 0x7f000001; // host order; 127.0.0.1 when the text names a host
    bool isDotted = false;
};
// nullopt for anything that is not such an address (blanks, paths, user
// names, queries, "..", an empty host).
std::optional<ServerAddress> ParseServerAddress(std::string_view text);

// A thumbnail path of the list as a path inside the cache folder: relative,
// made of plain components (no "..", no ".", no empty one except a leading
// "./"), no backslash or control character, at most 1024 bytes. nullopt
// refuses it.
std::optional<std::string> SafeRelativePath(std::string_view thumb);
// The path with every byte outside the URL-safe set percent-encoded and the
// "/" between components kept.
std::string PercentEncodePath(std::string_view path);

// Reads the list's bytes as a property list within the caps; nil (with the
// reason) when they are no dictionary.
platform::PlDictionary ReadMediaList(const void* bytes, std::size_t length, std::string* error);

// The entries of one subject that are dictionaries, in order; empty when the
// subject is absent or no array.
platform::PlArray SubjectEntries(const platform::PlDictionary& list, std::string_view subject);
bool HasSubject(const platform::PlDictionary& list, std::string_view subject);

// An entry's number field ("file", "folder", "width"...): a number, or a
// text whose leading digits count; nullopt when absent or neither.
std::optional<long long> EntryInteger(const platform::PlDictionary& entry, std::string_view key);

// "yyyy-MM-dd HH:mm:ss ZZZZ" read leniently: the zone may be "+0200",
// "GMT+02:00", "UTC" or missing (local time). Seconds since 1970; nullopt
// when the text is no such date.
std::optional<double> ParseModificationDate(std::string_view text);
// "MMM dd HH:mm:ss" in local time.
std::string FormatShortDate(double secondsSince1970);

} // namespace media
