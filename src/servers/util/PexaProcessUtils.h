#pragma once

// Finding running processes by name in the system's process table (the
// local server daemon, the server application), and reading a number typed
// with simple units or arithmetic.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/types.h>

// Results of GetAllPIDsForProcessName.
enum : int {
    kPIDsFound = 0,
    kPIDsNone = -1,
    kPIDsMissingArgument = -2,
    kPIDsTableUnreadable = -3,
    kPIDsNoMemory = -4,
    kPIDsTooMany = -5,
};

// The processes whose command name equals the name (within the width the
// system keeps of a command name), in table order, at most `capacity` of
// them. The array, count and error number are cleared first.
int GetAllPIDsForProcessName(const char* name, pid_t* pids, std::size_t capacity, std::size_t* count,
                             int* error);
// The first such process, or -1 when there is none or on any error.
pid_t GetPIDForProcessName(const char* name);
// How many (looked up with room for 8), or -1 when none or on any error,
// more than 8 included.
int CountPIDsForProcessName(const char* name);

// One process looked for by name again and again (the local server daemon,
// every status pass). Reading the whole table costs a file read for every
// process of the system, most of what an idle program spent; so a process
// once found is confirmed by its own entry alone, and the table is read again
// only when none is known, at most once every `rescan`, or at once when the
// known one has gone (it may have been started again).
class NamedProcessWatch {
public:
    explicit NamedProcessWatch(std::string name, std::chrono::nanoseconds rescan = std::chrono::seconds(30));
    // The process, or -1 when there is none.
    pid_t pid();

private:
    std::string name_;
    std::uint64_t rescanNanos_;
    pid_t known_ = -1;
    bool scanned_ = false;
    std::uint64_t lastScan_ = 0;
};

// A typed value: "5'6" feet and inches (inches below 12 only), "3*4", "10/4";
// anything else gives the control's own number.
double doubleValueWithUnits(const std::string& text, double controlValue);
