#pragma once

// The patch dialog in the running program: its host over the main
// controller (names, the fixture tree, adding from the dialog) and the
// fixture's request for its configuration dialog. Start-up installs both.

#include <string>

class PxOController;

namespace pxpatch {

// Installs the dialog's host over the controller and the configuration
// dialog opener; null takes both back.
void InstallPatchDialog(PxOController* controller);
bool PatchDialogInstalled();
// Opens the dialog's update sheet for the fixture of that name (nothing
// while no host is installed or no such fixture exists).
void ShowUpdateWindowForFixtureNamed(const std::string& name);

} // namespace pxpatch
