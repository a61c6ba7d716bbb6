#pragma once
// What the windows of the toolkit ask of the main controller and its
// neighbours, which are built later than the toolkit. The program installs
// them at start-up; without them drawing is always safe, start-up counts as
// complete and keys take their ordinary course.

#include <cstdint>
#include <functional>

class QKeyEvent;
class QWidget;

struct DkWindowServices {
    // Whether drawing is safe now (no quit, relaunch or document change under way).
    std::function<bool()> isSafeToDraw;
    // The start-up progress bits; 0x20 is start-up complete.
    std::function<uint32_t()> isFinishedLaunching;
    // The hot-key manager's first look at a key-down (true: it took the key).
    std::function<bool(QKeyEvent&, QWidget* firstResponder)> handleKeyDown;
    // The logical-focus tracker: forget the remembered keyboard focus, and
    // return editing to the remembered value field (Tab; true when it took it).
    std::function<void(QWidget* responder)> clearPrevKeyboardFocus;
    std::function<bool()> editPrevKeyboardFocus;
    // A detached pane's window joins the show document's windows.
    std::function<void(QWidget* window)> addWindowToDocument;
};

inline constexpr uint32_t kDkStartupCompleteBit = 0x20;

void InstallWindowServices(DkWindowServices services);
const DkWindowServices& WindowServices();

bool DkIsSafeToDraw();
bool DkStartupComplete();
