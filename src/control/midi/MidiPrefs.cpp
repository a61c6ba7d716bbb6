#include "control/midi/MidiPrefs.h"

#include "control/midi/MidiPort.h"
#include "platform/foundation/PlUserDefaults.h"

#include <atomic>

using platform::PlNumber;
using platform::PlObject;
using platform::PlString;
using platform::PlUserDefaults;

namespace {
std::atomic<bool> sEnabled{true};
std::atomic<bool> sRead{false};
MidiPrefs::PatchLoader sLoader;
MidiPrefs::Page sPage;
} // namespace

MidiPatchTable& MidiPrefs::patchTable() {
    static MidiPatchTable table;
    return table;
}

MidiPatchInfoField& MidiPrefs::infoField() {
    static MidiPatchInfoField field;
    return field;
}

void MidiPrefs::installPatchLoader(PatchLoader loader) {
    sLoader = std::move(loader);
}

void MidiPrefs::loadMidiPatch(const PlString& name, const PlString& option) {
    if (sLoader) sLoader(name, option);
}

bool MidiPrefs::patchLoaderInstalled() {
    return static_cast<bool>(sLoader);
}

void MidiPrefs::installPage(Page page) {
    sPage = std::move(page);
}

void MidiPrefs::updateIfNeeded() {
    if (sPage.refresh) sPage.refresh();
}

void MidiPrefs::periodicUpdate() {
    if (!sPage.visible || !sPage.visible()) return;
    MIDI_Input* input = MIDI_Input::instance();
    if (!input) return;
    const MidiRawInputData cc = input->latestControlChange();
    const std::string before = infoField().text();
    infoField().learn(cc.bytes);
    if (infoField().text() != before && sPage.refresh) sPage.refresh();
}

MIDIConfig MidiPrefs::readUserDefaults() {
    auto defaults = PlUserDefaults::standardUserDefaults();
    const PlObject bits = defaults->objectForKey("MidiChannelBits");
    gMidiChannelMask.store(bits.isNil() ? 0xFFFF : static_cast<std::uint16_t>(bits.intValue() & 0xFFFF));
    PlObject enabled = defaults->objectForKey("MidiEnabled");
    if (enabled.isNil()) {
        defaults->setObject(PlNumber::numberWithBool(true), "MidiEnabled");
        enabled = PlNumber::numberWithBool(true);
    }
    MIDIConfig c;
    c.enabled = enabled.boolValue();
    sEnabled.store(c.enabled);
    sRead.store(true);
    const PlObject source = defaults->objectForKey("MIDISource");
    if (!source.isNil()) {
        const std::string text = source.asString().str();
        if (text == kMidiListenToAll)
            c.listenToAll = true;
        else
            c.sourceUniqueID = MidiUniqueIDFromPath(text);
    }
    const PlObject dest = defaults->objectForKey("MIDIDest");
    if (!dest.isNil()) c.destUniqueID = MidiUniqueIDFromPath(dest.asString().str());
    return c;
}

bool MidiPrefs::isMidiEnabled() {
    if (!sRead.load()) readUserDefaults();
    return sEnabled.load();
}

void MidiPrefs::setMidiEnabled(bool enabled) {
    auto defaults = PlUserDefaults::standardUserDefaults();
    defaults->setObject(PlNumber::numberWithBool(enabled), "MidiEnabled");
    defaults->synchronize();
    sEnabled.store(enabled);
    sRead.store(true);
    updateIfNeeded();
}
