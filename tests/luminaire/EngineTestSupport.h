#pragma once

#include "luminaire/Advisory.h"
#include "luminaire/Console.h"
#include "luminaire/CurrentMsg.h"
#include "luminaire/EngineClock.h"
#include "luminaire/Fixture.h"
#include "luminaire/GenOutputMgr.h"
#include "luminaire/LParam.h"
#include "luminaire/Submaster.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace vlum::test {

// A luminaire as the parameters see it; allocated through its zero-filling
// new like the real fixtures.
struct TestFixture : Fixture {};

inline std::unique_ptr<TestFixture> MakeFixture() {
    return std::unique_ptr<TestFixture>(new TestFixture);
}

struct CountingOutput final : GenOutputMgr {
    void DoOutput() override { ++outputs; }
    int outputs = 0;
};

struct MotorCommand {
    std::uint16_t value;
    std::uint32_t hundredths;
    friend bool operator==(const MotorCommand&, const MotorCommand&) = default;
};

// A parameter whose device fades by itself: it records every command.
class RecordingParam : public LParam {
public:
    RecordingParam(std::uint16_t id, std::uint16_t range, Fixture* fixture, std::uint8_t dynamics = 1)
        : LParam(id, 1, 0, range, fixture, dynamics) {
        mOutputMgr = &output;
    }
    ~RecordingParam() override { mOutputMgr = nullptr; }

    void CommandMotor(std::uint16_t value, std::uint32_t hundredths) override {
        commands.push_back({value, hundredths});
    }

    std::vector<MotorCommand> commands;
    CountingOutput output;
};

// Puts every engine-wide static back to its start value, so tests do not
// see each other's messages, clock or submasters.
inline void ResetEngineStatics() {
    CurrentMsg::ResetToInitialState();
    SetEngineTick(0);
    Advisory::Reset();
    gError = 0;
    gCorruptStreamData = 0;
    Submaster::sIFCBsubs = 0;
    for (Submaster& s : gSubmaster) {
        s.mHeldCue = s.mHeldCue2 = s.mCueFlags = 0;
        s.mRatePercent = 100;
        s.mHeld = s.mFrozen = s.mStackPos = s.mSubId = 0;
        s.mOwner = 0;
        s.mSubDownTime = kNoTime;
        s.mFadeState = 0;
        s.mFadeLevel = 255;
        s.mHoldsCue = s.mCrossfade = 0;
        s.mInfoByte = 0;
    }
}

// A console message in a full-size buffer, its data length declared; words
// are written in native order at byte offsets counted from the header.
struct TestMsg {
    explicit TestMsg(std::uint8_t id, std::uint8_t sub = 0, std::uint16_t length = 0, std::uint16_t source = 9001) {
        Header().msgID = id;
        Header().msgSubID = sub;
        Header().msgSource = source;
        Header().msgDataLength = length;
    }
    ZKHeader& Header() { return *reinterpret_cast<ZKHeader*>(bytes); }
    ZKHeader* operator&() { return &Header(); }
    TestMsg& At(std::size_t offset, std::uint16_t v) {
        std::memcpy(bytes + offset, &v, sizeof v);
        return *this;
    }
    TestMsg& Byte(std::size_t offset, std::uint8_t v) {
        bytes[offset] = v;
        return *this;
    }
    alignas(8) std::uint8_t bytes[1024] = {};
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { ResetEngineStatics(); }
    void TearDown() override { ResetEngineStatics(); }

    // One play-thread frame on the 17, 17, 16 ms cadence.
    void Frame(LParam& p) {
        cadence.Next();
        p.GenericExecuteMove(1);
    }
    void Frames(LParam& p, int n) {
        for (int i = 0; i < n; ++i) Frame(p);
    }

    FrameCadence cadence;
    std::unique_ptr<TestFixture> fixture = MakeFixture();
};

} // namespace vlum::test
