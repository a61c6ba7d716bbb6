#pragma once

// The logging entry of the shared console code: static functions only.
//
// The level byte: bits 0 to 4 are the level (0 and 8 debug, 2 error,
// 3 connection events, 4 notes, 6 fatal, 7 detail); 0x80 marks a flood-checked
// text, 0x40 a console-state line keyed by its first four characters, and 0x20
// (with 0x40) a line that expires after 15 s.
//
// One line goes, after the flood check, to the system log (by its level), to
// the application log with a level letter, to the main window's status line
// (warnings and errors) and, once the queue record exists, to the model log.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class VChannelBits;

// Set by the process supervisor after a heartbeat time-out or an exception;
// connection events then reach the system log too.
extern std::atomic<bool> gHeartbeatTimeoutOccurred;
extern std::atomic<bool> gExceptionOccurred;

class VLog {
public:
    VLog() = delete;

    static void Log(unsigned char level, char const* text);
    // text1, a blank and text2, cut to 99 characters.
    static void Log(unsigned char level, char const* text1, char const* text2);
    // A text holding "%d" or "%x" is the format of the number; a text that
    // begins with "x" is followed by the number in eight upper-case hex digits,
    // any other by the number in decimal. Cut to 99 characters.
    static void Log(unsigned char level, char const* text, int number);
    // "%s %d %s %d", cut to 99 characters.
    static void Log(unsigned char level, char const* text1, int number1, char const* text2, int number2);
    // printf-style, at most 1023 characters.
    static void LogFmt(unsigned char level, char const* format, ...) __attribute__((format(printf, 2, 3)));
    // LogFmt at the error level 2.
    static void LogError(char const* format, ...) __attribute__((format(printf, 1, 2)));
    // printf-style over UTF-8 text, logged in Mac Roman; a text with a
    // character Mac Roman lacks arrives as a null text.
    static void LogUTF8(unsigned char level, char const* format, ...) __attribute__((format(printf, 2, 3)));

    // The set as 1-based ranges, "Ch: 1-3, 5, 10-11", in lines of about 95
    // characters (continuation lines start with three blanks).
    static void LogChannelBits(char const* caption, VChannelBits const& channels, unsigned char level);
    // Shortens the text in place to at most maximum characters.
    static void CompactString(char* text, int maximum);
    // True when the text is to be suppressed; now in milliseconds of the
    // runtime clock.
    static bool CheckFlood(unsigned char level, char const* text, uint64_t now);
    static void ResetFlood();

    // The main window's status line (null removes it). It is called from
    // whatever thread logs, with the text in UTF-8, and hands the text to the
    // main thread itself. Idle until the main window exists: headless, every
    // text it would show is already a line of the log.
    static void InstallStatusLine(std::function<void(const std::string& text)> show);
    // Where the "sSuppressVLog" user default is read from: the program reads
    // the platform's user defaults; the hook is for tests only. Read on the
    // first line.
    static void InstallSuppressSetting(std::function<bool()> read);
    // Forgets the once-per-run state (the setting read and the fatal line
    // shown), for tests.
    static void ResetRunState();
};
