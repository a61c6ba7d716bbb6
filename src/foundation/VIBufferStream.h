#pragma once

// A bounded read cursor over bytes that someone else holds. Reads past the end
// never fail: the missing bytes come back as zeros and the end is marked.
class VIBufferStream {
public:
    VIBufferStream(void const* data, unsigned int size);
    VIBufferStream(VIBufferStream const&) = delete;
    VIBufferStream& operator=(VIBufferStream const&) = delete;
    virtual ~VIBufferStream();

    virtual unsigned char const* GetBuffer() const;
    virtual unsigned int GetPosition() const;
    virtual void SetPosition(unsigned int position);
    virtual unsigned int GetSize() const;
    virtual unsigned int GetSizeRemaining() const;
    // The stream takes the data over and frees it (with free) when destroyed.
    virtual void AttachBuffer();
    // Copies count bytes to destination and returns where they were read from.
    // A null destination skips count bytes, stopping at the end.
    virtual unsigned char const* Read(void* destination, unsigned int count);
    virtual unsigned char PeekByte() const;
    virtual unsigned short PeekWord() const;
    virtual unsigned int PeekLong() const;
    // 1 + the offset from the position of the first byte equal to c; 0 when none.
    virtual unsigned int Search(unsigned char c) const;

    bool IsEndOfData() const { return mEndReached; }
    bool IsBigEndian() const { return mBigEndian; }
    void SetBigEndian(bool bigEndian) { mBigEndian = bigEndian; }

protected:
    unsigned long long PeekValue(unsigned int size) const;

    bool mBigEndian = false;
    unsigned int mSize = 0;
    unsigned int mPosition = 0;
    unsigned char const* mData = nullptr;
    bool mEndReached = true;
    bool mOwnsData = false;
};
