#pragma once

#include "foundation/VLog.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

// What a piece of code wrote to standard output, where the application log
// goes: everything, and the texts of the log lines (without time and letter).
// The flood tables are emptied first, so that a text logged by an earlier
// test is not suppressed.
struct CapturedOutput {
    std::string all;
    std::vector<std::string> log;
};

inline CapturedOutput Capture(const std::function<void()>& code) {
    VLog::ResetFlood();
    testing::internal::CaptureStdout();
    code();
    CapturedOutput out;
    out.all = testing::internal::GetCapturedStdout();
    std::istringstream in(out.all);
    for (std::string line; std::getline(in, line);) {
        // "hh:mm:ss.mmm -x text"
        if (line.size() >= 16 && line[2] == ':' && line[5] == ':' && line[8] == '.' && line[12] == ' ' &&
            line[13] == '-')
            out.log.push_back(line.substr(16));
    }
    return out;
}

inline std::vector<std::string> CapturedLogLines(const std::function<void()>& code) {
    return Capture(code).log;
}

inline std::string CapturedStdout(const std::function<void()>& code) {
    return Capture(code).all;
}

inline int CountContaining(const std::vector<std::string>& lines, const std::string& text) {
    int n = 0;
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos) ++n;
    return n;
}
