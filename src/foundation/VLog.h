#pragma once

// The logging entry of the shared console code: static functions only.
//
// The level byte: bits 0 to 4 are the level (0 and 8 debug, 2 error,
// 3 connection events, 4 notes, 6 fatal, 7 detail); 0x80 marks a flood-checked
// text, 0x40 a console-state line keyed by its first four characters, and 0x20
// (with 0x40) a line that expires after 15 s.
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
};
