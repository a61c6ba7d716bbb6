#pragma once
// Facts about this process and its user that the supervisor needs, read from
// the kernel rather than from the environment where the two can differ.

#include "platform/foundation/Sanitizers.h"

#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// The program file of this process (/proc/self/exe); empty when unreadable.
std::string CurrentExecutablePath();
// The folder of a path ("/a/b/c" gives "/a/b"; "/a" gives "/").
std::string FolderOfPath(const std::string& path);
// The arguments this process was started with, argv[0] first, as the kernel
// keeps them (/proc/self/cmdline).
std::vector<std::string> CurrentProcessArguments();
// The arguments after the first that begin with "-", in order: what a
// relaunched copy is given again.
std::vector<std::string> DashArguments(const std::vector<std::string>& arguments);

// Whether a process of that ID exists (a zombie counts); errno-style reason
// in *error (0 when it simply does not exist) when the test itself fails.
bool ProcessExists(pid_t pid, int* error = nullptr);
// The real user ID that owns the process, or -1 when it cannot be read.
long ProcessOwner(pid_t pid);
// The command name of one process, as the process table lists it; empty
// when there is no such process.
std::string ProcessCommand(pid_t pid);

// One process of the system's process table: its ID and its command name,
// cut to the width the system keeps (kProcessCommandWidth characters).
struct ProcessTableEntry {
    pid_t pid = 0;
    std::string command;
};
inline constexpr std::size_t kProcessCommandWidth = 15;
// Every process the system lists, in the order it lists them; 0, or the
// error number when the table cannot be read. A process that ends while the
// table is read is left out.
int ReadProcessTable(std::vector<ProcessTableEntry>& table);

// True while the calling thread is the process's initial thread.
bool IsInitialThread();

// Whether the general heap is glibc's malloc. A sanitizer's build has an
// allocator of its own, which keeps freed blocks in a quarantine of its own;
// glibc's arenas are then never used.
inline constexpr bool kHeapIsGlibcMalloc = !kAddressSanitizer && !kThreadSanitizer;

// Hands the heap's free pages back to the system: after a stretch that
// builds much and throws much of it away (a show opened), the general heap
// keeps the room it grew to, and the process would hold it as resident
// memory until the same room is asked for again. Any thread, any number at
// once; nothing where the heap is not glibc's.
void ReleaseFreeHeapMemory();

} // namespace platform
