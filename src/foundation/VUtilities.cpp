#include "foundation/VUtilities.h"

#include "platform/text/MacRoman.h"

#include <zlib.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <sstream>
#include <string>

namespace {

char const* const kFileNames[] = {"", "K415 Log", "!VModel", "!Sabrel", "Patch", "Patch Background.dxf"};

struct WindowName {
    unsigned short code;
    char name[32];
};

constexpr WindowName kWindowNames[] = {
    {5600, "Show File Manager"},
    {9600, "Intensity Status"},
    {10000, "Configuration"},
    {8000, "Log"},
    {25000, "Cue Sheet"},
    {7000, "Channel Select"},
    {5700, "Progress"},
    {24100, "3D Location"},
    {17500, "Wendal Palette"},
    {30000, "3D Graphic"},
    {24000, "Patch"},
    {31000, "Dynamics"},
    {3200, "Snapshot Filter"},
    {19000, "Plan View"},
    {6000, "Manual Control"},
    {3250, "Snapshot Data"},
    {24200, "DMX Setup"},
    {4100, "Settings"},
    {4200, "Board Cue"},
    {27000, "Effect"},
    {4900, "Calibrate Screen"},
    {4300, "Timecode"},
    {27100, "Set"},
    {4950, "Ethernet & Front Panel"},
    {4350, "Timecode Data"},
    {27200, "Sequence"},
    {26000, "Submaster"},
    {9100, "Preset Data"},
    {3500, "Macro"},
    {4600, "Keypad"},
    {9300, "Color Palette Data"},
    {29000, "Kx15 Color"},
    {9050, "Luminaire Status"},
    {9400, "Beam Palette Data"},
    {14900, "Media Setup"},
    {5641, "Dimmer Curve"},
    {4800, "Color Prefs Window"},
    {14000, "Media"},
    {18100, "Timing-Filter"},
    {9250, "Cue Data"},
    {3000, "Versions"},
    {12530, "Update Profiles"},
    {0, ""},
};
static_assert(sizeof kWindowNames / sizeof kWindowNames[0] == 43);

constexpr unsigned short kEncoderParams[29] = {1,  2,  3,  57, 58, 59, 5,  6,  7,  8,  9,  10, 11, 12, 13,
                                               14, 15, 16, 17, 18, 19, 20, 25, 26, 27, 28, 29, 30, 21};

using Marker = std::array<char, 20>;

Marker MakeMarker(char const* utf8) {
    Marker marker{};
    const auto text = platform::UTF8ToMacRoman(utf8);
    if (text) std::memcpy(marker.data(), text->data(), std::min(text->size(), marker.size() - 1));
    return marker;
}

unsigned char Upper(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}
unsigned char Lower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

} // namespace

void VGetResourceString(VStr255& text, unsigned short table, unsigned short row) {
    if (table == 1002 && row < sizeof kFileNames / sizeof kFileNames[0]) {
        text.Assign(kFileNames[row]);
        return;
    }
    // The 90 rows of each device table (2001 to 2003) are empty: their texts
    // named another product family's devices, and an empty row is a valid answer.
    text.Assign("");
}

VStr255 VGetResourceString(unsigned short table, unsigned short row) {
    VStr255 text;
    VGetResourceString(text, table, row);
    return text;
}

char const* Bullet() {
    static const Marker marker = MakeMarker("\u2022");
    return marker.data();
}

char const* DoubleBullet() {
    static const Marker marker = MakeMarker("\u2022\u2022");
    return marker.data();
}

char const* TripleBullet() {
    static const Marker marker = MakeMarker("\u2022\u2022\u2022");
    return marker.data();
}

char const* Ellipsis() {
    static const Marker marker = MakeMarker("\u2026");
    return marker.data();
}

char const* GetWindowEventName(unsigned short code) {
    const WindowName* record = kWindowNames;
    while (record->code != 0 && record->code != code) ++record;
    return record->name;
}

bool ScanForNumber(unsigned char* pascal, int* value) {
    if (!pascal || !value) return false;
    // A copy serves as the C string, so the caller's buffer is never touched.
    std::istringstream in(std::string(reinterpret_cast<char const*>(pascal + 1), pascal[0]));
    int number = 0;
    if (!(in >> number) || in.peek() != std::char_traits<char>::eof()) return false;
    *value = number;
    return true;
}

bool IsNumber(char const* text, unsigned short length) {
    if (!text) return false;
    for (unsigned int i = 0; i < length && text[i]; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

void ToUpper(unsigned char* pascal) {
    if (!pascal) return;
    for (unsigned int i = 1; i <= pascal[0]; ++i) pascal[i] = Upper(pascal[i]);
}

void ToUpper(char* text) {
    if (!text) return;
    for (; *text; ++text) *text = static_cast<char>(Upper(static_cast<unsigned char>(*text)));
}

void ToLower(unsigned char* pascal) {
    if (!pascal) return;
    for (unsigned int i = 1; i <= pascal[0]; ++i) pascal[i] = Lower(pascal[i]);
}

void ToLower(char* text) {
    if (!text) return;
    for (; *text; ++text) *text = static_cast<char>(Lower(static_cast<unsigned char>(*text)));
}

void ClearMem(void* buffer, int length) {
    if (buffer && length > 0) std::memset(buffer, 0, static_cast<std::size_t>(length));
}

unsigned int GetCompressedSize(void const* data, unsigned int size) {
    if (size == 0) return 0;
    if (!data) return size;
    std::unique_ptr<Bytef[]> buffer(new (std::nothrow) Bytef[size]);
    if (!buffer) return size;
    uLongf compressedSize = size;
    if (compress(buffer.get(), &compressedSize, static_cast<Bytef const*>(data), size) != Z_OK) return size;
    return static_cast<unsigned int>(compressedSize);
}

unsigned short EncoderID55ToParamID(unsigned short encoder) {
    if (encoder >= 101 && encoder <= 129) encoder = static_cast<unsigned short>(encoder - 100);
    if (encoder >= 1 && encoder <= 29) return kEncoderParams[encoder - 1];
    return 0;
}

int GetUserThumbwheelNumber(int number) {
    if (number <= 5999) return number % 2000;
    if (number >= 12289 && number <= 16383) return number & 0xFFF;
    return number % 1000;
}
