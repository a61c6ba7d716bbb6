#pragma once

#include "foundation/VString.h"

namespace platform {
class XMLNode;
}

// A Pascal string of up to 255 characters in its own buffer, compared without
// regard to case unless a copy brings another comparison along.
class VStr255 : public VString {
public:
    VStr255();
    VStr255(unsigned char const* pascal);
    VStr255(char const* text);
    VStr255(void const* bytes, unsigned char count);
    VStr255(char c);
    VStr255(unsigned char c);
    explicit VStr255(int number);
    explicit VStr255(short number);
    // A four-character code: the value's four bytes in memory order.
    explicit VStr255(unsigned int fourCharCode);
    VStr255(double number, char format, short precision);
    VStr255(VString const& other);
    // The name of a node of a parsed XML tree (an element's tag, a text's
    // text) in Mac Roman; empty for no node or a name without a Mac Roman form.
    explicit VStr255(platform::XMLNode const* tree);
    VStr255(VStr255 const& other);
    ~VStr255() override;

    VStr255& operator=(VStr255 const& other);
    VStr255& operator=(VString const& other);

private:
    // Length byte, 255 characters and the terminator that the text access
    // writes; mutable so that access on a const string stays defined.
    mutable unsigned char mStorage[257];
};

VStr255 operator+(VString const& a, VString const& b);
VStr255 operator+(VString const& a, unsigned char const* b);
VStr255 operator+(VString const& a, unsigned char* b);
VStr255 operator+(unsigned char const* a, VString const& b);
VStr255 operator+(VString const& a, unsigned char b);
VStr255 operator+(unsigned char a, VString const& b);
