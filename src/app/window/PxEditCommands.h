#pragma once
// The Edit menu's Cut, Copy and Paste go where the keyboard is: the focus
// widget of the window, or the nearest of its parents that takes them. A
// text field does its own; a view with clipboard commands of its own
// declares them through PxEditCommandTarget. Main thread only.

#include <optional>
#include <string_view>

class QWidget;

enum class PxEditCommand { Cut, Copy, Paste };

// The command an Edit menu item's title names ("Cut", "Copy", "Paste").
std::optional<PxEditCommand> PxEditCommandForTitle(std::string_view title);

class PxEditCommandTarget {
public:
    virtual ~PxEditCommandTarget() = default;
    // Whether the command's menu item is enabled while this view has the keys.
    virtual bool editCommandEnabled(PxEditCommand command) = 0;
    virtual void performEditCommand(PxEditCommand command) = 0;
};

// Whether the command would act, starting at `focus` (nullptr: nothing has
// the keys, so nothing does).
bool PxEditCommandEnabled(QWidget* focus, PxEditCommand command);
// Runs the command where it is enabled; answers whether something took it.
bool PxPerformEditCommand(QWidget* focus, PxEditCommand command);
