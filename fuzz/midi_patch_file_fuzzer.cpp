// A MIDI patch file and a custom patch file as the loader reads them: any
// bytes as a property list, taken as the patch file's top level and as the
// custom file's, loaded with both options against a stand-in target that
// answers a task for every control name, registered with a real MIDI input.
// Never a throw, a crash or a task outside the input's tables.

#include "control/midi/MIDI_Input.h"
#include "control/midi/MidiPatch.h"
#include "fixtures/MidiProtocol.h"
#include "platform/foundation/PlPropertyList.h"
#include "platform/midi/FakeMidiHardware.h"

#include <cstddef>
#include <cstdint>

namespace {

class AnyTarget final : public platform::PlBase, public MidiProtocol {
public:
    void midiControlParam(const platform::PlObject&, const platform::PlDictionary&) override {}
    platform::PlDictionary midiTaskForControlName(const platform::PlString& name,
                                                  const platform::PlDictionary& item) override {
        if (name.length() == 0) return nullptr;
        platform::PlDictionary t = platform::PlDictionary::mutableDictionaryWithDictionary(item);
        t.setObject(platform::PlObject(platform::PlRef<AnyTarget>(this)), "Target");
        return t;
    }
};

class Host final : public MidiPatchHost {
public:
    MidiProtocol* midiTargetForObject(const std::string& object) override {
        return object == "FixtureWithIndex" ? nullptr : target.get();
    }
    FixtureCell* fixtureWithIndexOneBased(int) override { return nullptr; }
    FixtureCell* fixtureWithName(const platform::PlString&) override { return nullptr; }
    void showStatusText(const platform::PlString&, FixtureStatusColor) override {}
    platform::PlRef<AnyTarget> target = platform::PlMake<AnyTarget>();
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static platform::FakeMidiHardware hw;
    static MIDI_Input* input =
        MIDI_Input::create(&hw, [](std::function<void()> fn) { fn(); }, [] { return MIDIConfig{}; });
    const platform::PlReadLimits limits{std::size_t(1) << 20, 32, std::size_t(1) << 16};
    const platform::PlObject top =
        platform::PlPropertyList::propertyListWithBytes(data, size, platform::PlMutability::Immutable, nullptr,
                                                        nullptr, limits);
    Host host;
    MidiPatchTable table;
    auto registrar = [](const platform::PlDictionary& task) { return input->addMidiTask(task); };
    for (const char* option : {"", "FixtureSpecific"}) {
        input->resetMidiTaskLists();
        table.loadMidiPatch("Default", option, top, top, host, registrar, nullptr);
        for (std::size_t r = 0; r < table.rows().size(); ++r)
            for (int c = 0; c < 4; ++c) (void)table.cell(r, c);
    }
    input->removeAllMidiTasksWithTarget(static_cast<const void*>(host.target.get()));
    return 0;
}
