#include "app/PxFixtureRunner.h"

#include "app/PxOController.h"
#include "fixtures/CueValueController.h"
#include "platform/foundation/PlLog.h"

void PxFixtureRunner::executeCueAtPlayhead(TCVal time, int pbmode) {
    cell_->executeCueAtPlayhead(time, pbmode);
}

void PxFixtureRunner::copyArtnetFromPrimary(FixtureCellService& primary) {
    cell_->copyArtnetFromPrimary(static_cast<PxFixtureRunner&>(primary).cell());
}

void PxFixtureRunner::forceDmxOutput() {
    cell_->forceDmxOutput();
}

FixtureCell* PxFixtureHost::fixtureWithName(const platform::PlString& name) {
    for (const platform::PlRef<FixtureCell>& f : controller_.fixtureCells())
        if (f->fixtureName().isEqualToString(name)) return f.get();
    return nullptr;
}

bool PxFixtureHost::isInSceneMode() {
    return controller_.isInSceneMode.load();
}

TCVal PxFixtureHost::editAtPlaythreadTime() {
    return controller_.editAtPlaythreadTime();
}

void PxFixtureHost::showStatusText(const platform::PlString& text, FixtureStatusColor) {
    platform::PlLog(platform::PlLogLevel::Info, "status: " + text.str());
}
