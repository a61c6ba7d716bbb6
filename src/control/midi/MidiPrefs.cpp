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
} // namespace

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
}
