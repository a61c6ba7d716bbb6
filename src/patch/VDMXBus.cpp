#include "patch/VDMXBus.h"

namespace {

bool IsLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

unsigned char Upper(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

} // namespace

unsigned short VDMXBus::NumberFromLetters(VString const& text) {
    unsigned char const* p = text.PStr();
    int length = p[0];
    int run = 0;
    while (run < length && IsLetter(p[1 + run])) ++run;
    if (run == 1) return static_cast<unsigned short>(Upper(p[1]) - 'A' + 1);
    if (run == 2) return static_cast<unsigned short>((Upper(p[1]) - 'A' + 1) * 26 + (Upper(p[2]) - 'A' + 1));
    return 0;
}

VStr255 VDMXBus::LettersFromNumber(unsigned short number) {
    if (number == 0) return VStr255("-");
    // Bijective base 26: A..Z, AA..ZZ, AAA...
    char letters[8];
    int n = 0;
    unsigned int k = number;
    while (k > 0 && n < 7) {
        --k;
        letters[n++] = static_cast<char>('A' + k % 26);
        k /= 26;
    }
    char text[8];
    for (int i = 0; i < n; ++i) text[i] = letters[n - 1 - i];
    text[n] = 0;
    return VStr255(text);
}

void VDMXBus::SetBusLetter(VStr255& text) {
    mNumber = NumberFromLetters(text);
}

VStr255 VDMXBus::GetBusLetter() const {
    return LettersFromNumber(mNumber);
}

bool VDMXBus::operator<(VDMXBus const& other) const {
    return mNumber != 0 && (other.mNumber == 0 || other.mNumber > mNumber);
}

bool VDMXBus::operator>(VDMXBus const& other) const {
    return other.mNumber != 0 && (mNumber == 0 || mNumber > other.mNumber);
}
