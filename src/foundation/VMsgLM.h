#pragma once

#include "foundation/VMsg.h"

// Load-module message: a full-size message whose data begin with two
// load-module words, followed by up to 1012 bytes of module data.
class VMsgLM : public VMsg {
public:
    VMsgLM(uint8_t subID, uint16_t dest, uint16_t word0, uint16_t word1);
    ~VMsgLM() override;
    ZKHeader* GetMsgPtr() override { return reinterpret_cast<ZKHeader*>(mBuffer); }
    // The module data, behind the load-module words.
    uint8_t* GetDataPtr() override { return mBuffer + kMsgHeaderSize + 4; }
    int GetBufferSize() override { return sizeof(mBuffer); }

    virtual ZKHeader* GetLMMsgPtr() { return GetMsgPtr(); }
    virtual int GetDataMax() { return kMaxLMData; }
    virtual void SetDataSize(int n);
    virtual void ComputeCheckSum();

    static constexpr int kMaxLMData = 1012;

private:
    alignas(8) uint8_t mBuffer[kMaxMsgSize];
};
