// The program's start-up composition, built as main builds it but on a home
// of its own: every service point the running program needs is installed
// (no default stand-in left but the ones that say why they stay idle), and
// once the program is gone no lower layer still points at it.

#include "StartupTestSupport.h"

#include "app/PxProgram.h"
#include "foundation/VTaskManager.h"
#include "fixtures/FixtureServices.h"

#include <gtest/gtest.h>

namespace {

using startuptest::StartupFixture;

class ProgramComposition : public StartupFixture {};

TEST_F(ProgramComposition, EveryServicePointTheProgramNeedsIsInstalled) {
    PxProgram program(Environment());
    program.install();
    program.wake(false);
    const std::vector<PxProgram::ServicePoint> points = program.servicePoints();
    ASSERT_FALSE(points.empty());
    for (const PxProgram::ServicePoint& p : points) {
        if (p.idleBecause.empty())
            EXPECT_TRUE(p.installed) << p.name << " is left on its default";
        else
            EXPECT_GT(p.idleBecause.size(), 10u) << p.name << " stays idle without saying why";
    }
}

TEST_F(ProgramComposition, OnceTheProgramIsGoneNoLowerLayerPointsAtIt) {
    {
        PxProgram program(Environment());
        program.install();
        program.wake(false);
        ASSERT_TRUE(VTaskManager::Application().terminate);
    }
    EXPECT_FALSE(VTaskManager::Application().terminate);
}

} // namespace
