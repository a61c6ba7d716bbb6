#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// Collects what the loggers write while it lives (they write to standard
// output or standard error, depending on how far start-up has gone).
class LogCapture {
public:
    LogCapture() {
        std::fflush(stdout);
        std::fflush(stderr);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
    }
    ~LogCapture() { Text(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Everything written so far; ends the capture.
    const std::string& Text() {
        if (!done) {
            std::fflush(stdout);
            std::fflush(stderr);
            text = testing::internal::GetCapturedStdout();
            text += testing::internal::GetCapturedStderr();
            done = true;
        }
        return text;
    }
    // Whether some line ends with exactly this text.
    bool HasLine(const std::string& tail) {
        const std::string& t = Text();
        for (size_t at = t.find(tail); at != std::string::npos; at = t.find(tail, at + 1)) {
            size_t end = at + tail.size();
            if (end == t.size() || t[end] == '\n') return true;
        }
        return false;
    }
    bool Contains(const std::string& part) { return Text().find(part) != std::string::npos; }

private:
    std::string text;
    bool done = false;
};
