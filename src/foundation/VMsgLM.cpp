#include "foundation/VMsgLM.h"

VMsgLM::VMsgLM(uint8_t subID, uint16_t dest, uint16_t word0, uint16_t word1) {
    std::memset(mBuffer, 0, sizeof(mBuffer));
    *GetMsgPtr() = ZKHeader{kMsgLoadModuleDownload, subID, gConsoleID, dest, 4};
    std::memcpy(mBuffer + kMsgHeaderSize, &word0, 2);
    std::memcpy(mBuffer + kMsgHeaderSize + 2, &word1, 2);
}

VMsgLM::~VMsgLM() = default;

void VMsgLM::SetDataSize(int n) {
    if (n < 0) n = 0;
    if (n > kMaxLMData) n = kMaxLMData;
    SetMsgDataLength(static_cast<uint16_t>(n + 4));
}

void VMsgLM::ComputeCheckSum() {
    int length = GetMsgPtr()->msgDataLength & kMsgLengthMask;
    if (length > kMaxMsgDataLength) length = kMaxMsgDataLength;
    const uint8_t* d = mBuffer + kMsgHeaderSize;
    uint16_t sum = 0;
    for (int i = 0; i + 1 < length; i += 2) {
        uint16_t w;
        std::memcpy(&w, d + i, 2);
        sum = static_cast<uint16_t>(sum + w);
    }
    GetMsgPtr()->msgSource = sum;
}
