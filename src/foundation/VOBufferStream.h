#pragma once

// An in-memory output byte stream: growable in its own buffer, or fixed in a
// caller's. A write that does not fit a fixed buffer is dropped whole and marks
// the stream full; the mark stays until Reset.
class VOBufferStream {
public:
    // Growable: allocates initialSize bytes and grows by at least that much.
    // With throwOnAllocFail, a failed growth throws the integer 1001.
    explicit VOBufferStream(unsigned int initialSize, bool throwOnAllocFail = false);
    // Fixed: writes into the caller's buffer of the given capacity.
    VOBufferStream(void* buffer, unsigned int capacity);
    VOBufferStream(VOBufferStream const&) = delete;
    VOBufferStream& operator=(VOBufferStream const&) = delete;
    virtual ~VOBufferStream();

    virtual unsigned char* GetBuffer() const;
    // Hands an owned buffer to the caller (free it with free) and leaves the
    // stream empty; null for a fixed stream.
    virtual unsigned char* DetachBuffer();
    virtual void Reset();
    virtual bool IsFull() const;
    virtual unsigned int GetPosition() const;
    virtual void SetPosition(unsigned int position);
    virtual bool WillFit(unsigned int count) const;
    virtual VOBufferStream& Write(void const* bytes, unsigned int count);
    virtual void WriteAtPosition(void const* bytes, unsigned int count, unsigned int at);
    virtual void DeleteAtPosition(unsigned int count, unsigned int at);
    virtual void WriteAtPosition(unsigned int value, unsigned int at);
    virtual void WriteAtPosition(unsigned short value, unsigned int at);
    virtual void WriteAtPosition(unsigned char value, unsigned int at);
    // The 24-byte header of a show-data blob record, with zero checksum, stamp,
    // console ID and length for the caller to fill in.
    virtual VOBufferStream& WriteBlobHeader(unsigned short blobClass, unsigned short subclass,
                                            unsigned short version, unsigned int index);
    virtual VOBufferStream& WriteText(int number);
    virtual VOBufferStream& WriteText(char const* text);

    unsigned int GetCapacity() const { return mCapacity; }
    bool IsBigEndian() const { return mBigEndian; }
    void SetBigEndian(bool bigEndian) { mBigEndian = bigEndian; }

protected:
    bool mBigEndian = false;
    unsigned int mPosition = 0;
    unsigned char* mBuffer = nullptr;
    unsigned int mCapacity = 0;
    unsigned int mGrowBy = 0;
    bool mFull = false;
    bool mOwnsBuffer = false;
    bool mThrowOnAllocFail = false;

private:
    void PutValue(unsigned long long value, unsigned int size, unsigned char* at) const;
};
