#pragma once

#include <cstddef>
#include <vector>

class VStr255;

// A length-prefixed byte string worked on through a pointer: byte 0 of the
// buffer is the length, bytes 1 to length the text. Every operation is bounded
// by the capacity: text that does not fit is cut, never grown. Positions are
// 1-based; 0 as a result means nothing was found.
class VString {
public:
    // Compares text A with text B (lengths A and B); below, equal to or above zero.
    using CompareFunc = short (*)(void const* a, void const* b, unsigned char lengthA, unsigned char lengthB);

    virtual ~VString() = 0;

    // The length byte, never more than the capacity allows even when a foreign
    // buffer holds a larger one.
    unsigned char Length() const;
    // Bytes the Pascal string may occupy, length byte included.
    unsigned short Capacity() const { return mCapacity; }
    // The longest text: capacity − 1, at most 255.
    unsigned char MaxLength() const;
    unsigned char const* PStr() const { return mBuffer; }
    unsigned char* PStr() { return mBuffer; }
    CompareFunc GetCompareFunc() const { return mCompare; }
    void SetCompareFunc(CompareFunc compare);

    VString& Assign(unsigned char const* pascal);
    VString& Assign(char const* text);
    VString& Assign(void const* bytes, unsigned char count);
    unsigned char* LoadFromPtr(void const* bytes, unsigned char count);
    VString& Assign(unsigned char c);
    // A plain char is one character too, not the number of its code.
    VString& Assign(char c) { return Assign(static_cast<unsigned char>(c)); }
    VString& Assign(int number);
    VString& Assign(unsigned int fourCharCode);
    // format 0 scientific, 1 fixed, anything else general notation.
    VString& Assign(double number, char format, short precision);
    VString& Assign(VString const& source, unsigned char start, unsigned char count);
    VString& operator=(VString const& other);

    VString& Append(unsigned char c);
    VString& Append(char c) { return Append(static_cast<unsigned char>(c)); }
    VString& Append(void const* bytes, unsigned char count);
    VString& Append(int number);

    VString& Insert(void const* bytes, unsigned char count, unsigned char position);
    VString& Remove(unsigned char start, unsigned char count);
    VString& Replace(unsigned char start, unsigned char count, void const* bytes, unsigned char length);
    VString& ToUpperCase();
    VString& ToLowerCase();

    unsigned char Find(void const* pattern, unsigned char length, unsigned char start = 1) const;
    unsigned char ReverseFind(void const* pattern, unsigned char length, unsigned char start = 255) const;
    unsigned int FindWithin(void const* buffer, unsigned int bufferLength, unsigned int start = 1) const;
    unsigned int ReverseFindWithin(void const* buffer, unsigned int bufferLength, unsigned int start) const;
    bool BeginsWith(void const* bytes, unsigned char count) const;
    bool EndsWith(void const* bytes, unsigned char count) const;
    // The index of the first token at or after first equal to token; size + 1 when none is.
    static std::size_t FindToken(std::vector<VStr255> const& tokens, std::size_t first, VStr255 const& token);
    std::vector<VStr255> Tokenize(bool identifiers) const;

    VStr255 operator()(unsigned char start, unsigned char count) const;

    // These write a zero behind the last character so the text can go to C
    // functions as it stands.
    char* TextPtr() const;
    char const* cstr() const { return TextPtr(); }
    char* ToCString() const { return TextPtr(); }

    explicit operator int() const;
    explicit operator double() const;
    explicit operator unsigned int() const;
    bool IsInteger() const;

    void Copy(char* destination, unsigned short size) const;
    void Copy(unsigned char* destination, unsigned short size) const;

    static short CompareIgnoringCase(void const* a, void const* b, unsigned char lengthA,
                                     unsigned char lengthB);
    static short CompareBytes(void const* a, void const* b, unsigned char lengthA, unsigned char lengthB);
    static unsigned char CStringLength(char const* text);
    static void CopyPStr(unsigned char const* source, unsigned char* destination, short size);
    static unsigned char* CToPStr(char* text);
    static char* PToCStr(unsigned char* pascal);
    static void AppendPStr(unsigned char* destination, unsigned char const* source, short size);
    static void FourCharCodeToPStr(unsigned int code, unsigned char* destination);
    static void PStrToFourCharCode(unsigned char const* pascal, unsigned int& code);

protected:
    VString(unsigned char* buffer, unsigned short capacity, CompareFunc compare)
        : mBuffer(buffer), mCompare(compare), mCapacity(capacity) {}
    VString(VString const&) = delete;

    short Compare(void const* a, void const* b, unsigned char lengthA, unsigned char lengthB) const;
    void SetLength(unsigned char length);

    unsigned char* mBuffer;
    CompareFunc mCompare;
    unsigned short mCapacity;

    friend bool operator==(VString const& a, VString const& b);
    friend bool operator!=(VString const& a, VString const& b);
    friend bool operator<(VString const& a, VString const& b);
    friend bool operator<=(VString const& a, VString const& b);
    friend bool operator>(VString const& a, VString const& b);
    friend bool operator>=(VString const& a, VString const& b);
};

bool operator==(VString const& a, VString const& b);
bool operator!=(VString const& a, VString const& b);
bool operator<(VString const& a, VString const& b);
bool operator<=(VString const& a, VString const& b);
bool operator>(VString const& a, VString const& b);
bool operator>=(VString const& a, VString const& b);
