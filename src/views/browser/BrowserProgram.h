#pragma once
// The server browser in the running program: made at start-up with the
// main controller's lock, fixtures, edits and status line, the MIDI input's
// feedback output and the OSC manager's feedback; installed as the OSC
// manager's browser, the MIDI patch's target of the selection entries and
// one of the controller's per-tick services. Its strip goes into the main
// window's browser pane when there is a window.

#include "views/browser/BrowserController.h"

#include <memory>

class MidiControl;
class PxOController;
struct PxOServices;

namespace browser {

class BrowserProgram {
public:
    // Adds the browser to `services` (before the controller takes them).
    BrowserProgram(PxOController& controller, PxOServices& services, MidiControl* midi);
    ~BrowserProgram();
    BrowserProgram(const BrowserProgram&) = delete;
    BrowserProgram& operator=(const BrowserProgram&) = delete;

    BrowserController& controller() { return *browser_; }
    // Puts the strip at the top of the pane.
    void placeIn(QWidget* pane);
    bool oscInstalled() const;
    bool midiInstalled() const;
    bool fixturesInstalled() const;

private:
    std::unique_ptr<BrowserController> browser_;
    MidiControl* midi_;
};

}  // namespace browser
