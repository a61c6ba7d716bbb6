#pragma once

#include "EngineTestSupport.h"

#include "luminaire/DmxOutputMgr.h"
#include "luminaire/DmxPort.h"
#include "luminaire/GenParam.h"

#include <memory>

namespace vlum::test {

// A fixture whose intensity record's flags the test chooses.
struct OutputFixture : Fixture {
    std::uint16_t GetConfigFlags(std::uint16_t) override { return intensityFlags; }
    std::uint16_t intensityFlags = 0;
};

// One universe, its port and a fixture that owns the parameters built on it.
class OutputRig {
public:
    explicit OutputRig(std::uint16_t intensityFlags = 0) { fixture->intensityFlags = intensityFlags; }

    SGenParamInfo Info(std::uint8_t id, std::uint16_t coarse) {
        SGenParamInfo info;
        info.mParamNumber = id;
        info.mCoarseSlot = coarse;
        info.mUpperLimit = 255;
        info.mPort = &port;
        info.mFixture = fixture.get();
        info.mDynamicsAllowed = 1;
        return info;
    }

    GenParamInten* AddIntensity(SGenParamInfo info, std::uint8_t enabled = 1) {
        info.mOutputMgr = new DmxOutputMgrInten(info, enabled);
        auto* p = new GenParamInten(info);
        p->InitDimmerCurve();
        fixture->mParams[0] = p;
        fixture->mIntensity = p;
        return p;
    }
    GenParam* Add8(SGenParamInfo info, std::uint8_t enabled = 1, std::uint8_t shares = 0) {
        info.mOutputMgr = new DmxOutputMgr8bit(info, enabled, shares, fixture->mParams[0]);
        return Keep(new GenParam(info));
    }
    GenParam* Add16(SGenParamInfo info, std::uint8_t enabled = 1) {
        info.mParamFlags |= DmxOutputMgr::kFlag16Bit;
        info.mOutputMgr = new DmxOutputMgr16bit(info, enabled);
        return Keep(new GenParam(info));
    }
    GenParam* AddPan(SGenParamInfo info, std::uint8_t swap = 0) {
        info.mOutputMgr = new DmxOutputMgrPan(info, 1, fixture->mParams[2], swap);
        return Keep(new GenParam(info));
    }
    GenParam* AddTilt(SGenParamInfo info, std::uint8_t swap = 0) {
        info.mOutputMgr = new DmxOutputMgrTilt(info, 1, fixture->mParams[1], swap);
        return Keep(new GenParam(info));
    }

    std::uint8_t Slot(unsigned n) const { return frame[n]; }

    std::unique_ptr<std::uint8_t[]> frame{new std::uint8_t[512]()};
    std::uint8_t changed = 0;
    dmxPort port{frame.get(), &changed};
    std::unique_ptr<OutputFixture> fixture{new OutputFixture};

private:
    GenParam* Keep(GenParam* p) {
        fixture->mParams[p->mParamId] = p;
        fixture->mHighestParamId = std::max<std::uint8_t>(fixture->mHighestParamId, p->mParamId);
        return p;
    }
};

} // namespace vlum::test
