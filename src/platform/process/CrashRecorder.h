#pragma once
// What a crashing process can still do safely: everything here that is
// marked async-signal-safe calls only system calls and glibc's backtrace
// functions (primed before any crash), touches no heap, takes no lock and
// reads only what was laid out beforehand. A crash handler may call it from a
// signal on any thread, on the alternate signal stack.
//
// The crash record of one run is a crash folder with the raw stack trace
// ("backtrace.txt": a header line, backtrace_symbols_fd's lines, the return
// addresses and a copy of /proc/self/maps) and a crash-check file that names
// it. Everything that needs more (symbols, logs, settings, archives) is done
// at the next start from that record.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace platform {

// The signals a crash handler is installed for.
inline constexpr int kCrashSignalCount = 5;
extern const int kCrashSignals[kCrashSignalCount]; // SIGBUS, SIGSEGV, SIGABRT, SIGFPE, SIGILL

// Installs `handler` for the crash signals with an empty mask, on an
// alternate stack of `altStackBytes` taken from the heap and never freed (the
// calling thread's; other threads run the handler on their own stack), reset
// to the default action once delivered. False when the system refused.
bool InstallCrashSignalHandlers(void (*handler)(int), std::size_t altStackBytes = 131072);
// Async-signal-safe: the default action for every crash signal.
void ResetCrashSignalsToDefault();

// Async-signal-safe writes of a whole text (retried on short writes).
void SafeWrite(int fd, const char* text);
void SafeWrite(int fd, const char* text, std::size_t length);

class CrashRecorder {
public:
    CrashRecorder() = delete;

    // Lays out the folder that crash folders go in and the crash-check file,
    // primes the backtrace functions and takes the local time offset. Not in
    // a signal handler. False when a path is too long to keep.
    static bool Prepare(const std::string& rootFolder, const std::string& checkFile);
    // Takes the local time's offset from UTC again (daylight saving may have
    // begun); not in a signal handler.
    static void RefreshLocalTime();

    // Async-signal-safe from here on.
    static bool IsPrepared();
    // Makes the root folder when missing (its parent must exist); true when it exists.
    static bool EnsureRootFolder();
    static bool CheckFileExists();
    // Makes "<root>/<prefix><MMMdd_hh_mm_ss>" in local time (a suffix "_2"
    // to "_9" when that name is taken) and writes its path into `out`; false
    // when no folder could be made, `out` then naming the folder wanted.
    static bool MakeCrashFolder(const char* prefix, char* out, std::size_t outSize);
    // Writes "backtrace.txt" into the folder; `header` is its first line.
    static void WriteTrace(const char* folder, const char* header);
    // Writes the crash-check file, four fields "pid\nfolder\ntime\nscene"
    // with the time right-aligned in 64 characters, making its folder when
    // missing; flushed to disk and closed. False when it cannot be written.
    static bool WriteCheckFile(int pid, const char* folder, double secondsSince2001, std::int64_t sceneKey);
    // Seconds since 2001-01-01 UTC from the system's real-time clock.
    static double NowSince2001();

    // The time pattern of crash folder names for a moment at a UTC offset:
    // month abbreviation, day, 12-hour hour, minutes, seconds ("Mar05_03_07_09").
    static void FormatFolderTime(std::int64_t unixSeconds, long utcOffsetSeconds, char out[15]);
    // The time field of the crash-check file: up to three decimals, no
    // trailing zeros, right-aligned in 64 characters.
    static void FormatCheckTime(double seconds, char out[65]);
};

} // namespace platform
