#pragma once

#include <cstdint>
#include <ostream>

#include "showdata/VBlob.h"

// Writes one blob as one line of log text. A class may register a formatter
// of its own; every other class gets the default one.
class SbBlobToTextHandler {
public:
    static constexpr int kClassCount = 233; // classes 0 to 232

    explicit SbBlobToTextHandler(uint16_t classID);
    virtual ~SbBlobToTextHandler();
    SbBlobToTextHandler(const SbBlobToTextHandler&) = delete;
    SbBlobToTextHandler& operator=(const SbBlobToTextHandler&) = delete;

    static SbBlobToTextHandler* GetHandler(uint16_t classID);

    // Nothing for a null reference or a blob without record.
    virtual void BlobText(const TRef<VBlob*>& blob, std::ostream& out);

    uint16_t GetClassID() const { return classID; }

private:
    uint16_t classID;

    static SbBlobToTextHandler* sHandlers[kClassCount];
    static SbBlobToTextHandler* sDefaultHandler;
};
