#pragma once

// The heap on transparent huge pages. Every frame of the play thread walks
// megabytes of engine objects. The slab pools' objects lie on huge pages of
// their own; the rest (the lanes, run slots, status words, fixtures and
// frames) come from malloc, on 4 KiB pages: thousands of translation entries
// a frame, and on a virtual machine each miss walks two page tables.
// glibc's malloc puts its heap on huge pages only when its
// tunables say so (glibc.malloc.hugetlb=1), and it reads them once, before
// main: so the program, at its first instant, runs itself again with that
// tunable added to GLIBC_TUNABLES.
//
// Nothing is done where the environment already decides (any
// glibc.malloc.hugetlb setting is left as it is), in the second run (which
// kTunablesBefore marks), where the system has no transparent huge pages, or
// where the loader would drop the tunables (a set-user-ID start). The second
// run is started by the same file name as the first, so that the process
// keeps its name; where that name no longer leads to this program, nothing
// is done either. The second run puts GLIBC_TUNABLES back as it was (a
// set-user-ID start only drops the mark). A failed exec leaves the
// environment as it was and the program runs on as before.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Whether the kernel's transparent huge page mode (the contents of
// /sys/kernel/mm/transparent_hugepage/enabled) gives any.
bool HasTransparentHugePages(std::string_view thpModes);

// The GLIBC_TUNABLES the program should run with, given the current value
// (null when unset), the kernel's transparent huge page mode (the contents of
// /sys/kernel/mm/transparent_hugepage/enabled, empty when it cannot be read)
// and whether the start is a secure one; nothing when it should run as it is.
std::optional<std::string> HugePageHeapTunables(const char* current, std::string_view thpModes, bool secure);

// Whether GLIBC_TUNABLES (null when unset) puts malloc's heap on huge pages.
// Read through getenv: the loader cuts the environment's own copy short as
// it parses it.
bool TunablesPutHeapOnHugePages(const char* tunables);

// Where the first run leaves what GLIBC_TUNABLES held before it added its
// tunable, so that the second run can put it back: whatever the program
// starts (a relaunch, the desktop's opener, the system's tools) gets the
// environment the operator gave, not a tunable it never asked for.
inline constexpr const char* kTunablesBefore = "PX_GLIBC_TUNABLES_BEFORE";

// That value for GLIBC_TUNABLES as it was (null when unset): "-" for unset,
// else "=" and the value.
std::string TunablesMark(const char* before);

// Puts GLIBC_TUNABLES back as kTunablesBefore says and takes that away; a
// value of another shape only goes itself. Nothing without one.
void RestoreTunables();

// Whether this process's heap is on huge pages: its tunables said so when it
// started and the system has them.
bool HeapOnHugePages();

// Runs the program again as above, with argv as it came to main; returns
// only when it does not.
void RunOnHugePageHeap(char** argv);

} // namespace platform
