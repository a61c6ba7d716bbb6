#pragma once

#include <cstdint>
#include <string>

// A ring of time-stamped lines (value and up to 31 characters of text) that
// can be written to a text file; any thread may log while another dumps.
class Trace {
public:
    struct Item {
        uint64_t time; // microseconds since the trace started
        int32_t value;
        char text[32];
        uint8_t pad[4];
    };
    static_assert(sizeof(Item) == 48, "a trace item is 48 bytes");

    Trace(const char* name, uint32_t capacity, bool enabled);
    ~Trace();
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    void Enable();
    void Disable() { mEnabled = false; }
    void Log(int32_t value, const char* text);
    // Writes "Trace Dump " and the date into the current folder and empties
    // the ring; the path written, or empty when nothing was.
    std::string Dump();

    uint32_t GetPosition() const { return mPosition; }
    bool IsWrapped() const { return mWrapped; }

private:
    char mName[32];
    uint32_t mCapacity;
    uint32_t mPosition = 0;
    Item* mItems;
    bool mEnabled = false;
    bool mWrapped = false;
    uint64_t mStart = 0;
};

// "Global Trace", 500 items, enabled from the start.
extern Trace gTrace;
