// OSC packets from the network: the decoder over any bytes, every address
// component it yields matched as a control-name pattern against the names a
// layer offers, and each message then taken by the OSC manager as from a
// client: the address dispatch, the fixture handlers of a media server with
// its layers and masters, the menu and scene handlers, and a play-thread
// frame that sends the feedback the values caused. Never a throw, a read
// past the packet, a runaway match or a number converted out of its range.

#include "control/osc/OscCodec.h"
#include "fixtures/OscNameMatcher.h"

#include "control/osc/OscTestSupport.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace {

const char* const kNames[] = {"opacity",   "intensity", "library",
                              "file",      "effect1",   "effect1ratio",
                              "positionx", "scalexyz",  "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab"};

void MatchComponents(const std::string& path) {
    std::size_t at = 0;
    while (at <= path.size()) {
        const std::size_t slash = path.find('/', at);
        const std::string_view part =
            std::string_view(path).substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        if (const auto m = OscNameMatcher::compile(OscNameMatcher::patternText(part)))
            for (const char* name : kNames) {
                m->matches(name);
                m->matchesPrefix(name);
            }
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
}

// The media server of the fixture tests, built once: building it for every
// input would leave little time for the messages.
osctest::OscRig& Rig() {
    static osctest::OscRig* rig = new osctest::OscRig();
    return *rig;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Rig();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    osctest::OscRig& rig = Rig();
    OscPlaythreadMgr& mgr = OscPlaythreadMgr::instance();
    OscDecodePacket({data, size}, platform::PlString("127.0.0.1"), [&](const platform::PlDictionary& m) {
        MatchComponents(m.stringForKey("path").str());
        (void)m.arrayForKey("values").count();
        (void)mgr.coreProcessOscMessage(m);
    });
    rig.host.runPlaythreadFrame();
    rig.host.DropQueue();
    rig.host.status.clear();
    rig.handler.asked.clear();
    rig.host.alerts.clear();
    // What the stand-ins record would otherwise grow for the whole run.
    fixturetest::EditRig& edit = *rig.edit;
    edit.undo.undoStack.clear();
    edit.undo.redoStack.clear();
    edit.scenes.selected.clear();
    edit.scenes.recalled.clear();
    edit.palette.items.clear();
    for (fixturetest::TestController* c :
         {static_cast<fixturetest::TestController*>(&edit.controller), &edit.rig.controller}) {
        c->statusTexts.clear();
        c->alerts.clear();
        c->editsApplied.clear();
        c->groupRenames.clear();
    }
    return 0;
}
