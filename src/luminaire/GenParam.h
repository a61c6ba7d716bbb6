#pragma once

#include "luminaire/DmxOutputMgr.h"
#include "luminaire/Intensity.h"
#include "luminaire/LParam.h"
#include "runtime/SlabPool.h"

namespace vlum {

// A parameter of a generic DMX fixture: a plain parameter that owns its
// output manager and hands every commanded position and time on to it.
class GenParam : public LParam {
public:
    explicit GenParam(const SGenParamInfo& info);
    ~GenParam() override;
    // A fixture's parameters side by side: its tick steps them in turn.
    static void* operator new(std::size_t size) { return SlabPool<sizeof(GenParam)>::Allocate(size); }
    static void operator delete(void* p, std::size_t size) noexcept { SlabPool<sizeof(GenParam)>::Release(p, size); }
    void CommandMotor(std::uint16_t value, std::uint32_t hundredths) override;
    // Its commands and outputs both come to its manager's output.
    bool OutputKeepsLastWrite() const override { return mOutputMgr && mOutputMgr->LastWriteStands(); }
};

// The intensity of a generic DMX fixture, with the same ownership.
class GenParamInten : public Intensity {
public:
    explicit GenParamInten(const SGenParamInfo& info);
    ~GenParamInten() override;
    // Beside the fixture's other intensities, and on whole lines: its step
    // reads four of them.
    static void* operator new(std::size_t size) { return SlabPool<sizeof(GenParamInten)>::Allocate(size); }
    static void operator delete(void* p, std::size_t size) noexcept {
        SlabPool<sizeof(GenParamInten)>::Release(p, size);
    }
    void CommandMotor(std::uint16_t value, std::uint32_t hundredths) override;
};

// The part both constructors share: take the manager, set the lower limit,
// and introduce parameter and manager to each other.
void AttachOutputManager(LParam& param, const SGenParamInfo& info);

} // namespace vlum
