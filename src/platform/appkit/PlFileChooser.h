#pragma once
// Open and save panels. Like alerts, the program asks the shared service:
// the window system's panels, a stand-in that declines (no window system),
// or a script in tests.

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct PlFileChooserRequest {
    std::string title;
    std::string directory;     // where the panel starts; empty for the default
    std::string suggestedName; // save panels
    std::string extension;     // without the dot; a save adds it when missing
    bool save = true;
    // An open panel that chooses one folder (save is then ignored).
    bool folder = false;
};

class PlFileChooser {
public:
    virtual ~PlFileChooser() = default;
    // The chosen absolute path, or nothing when the operator cancelled.
    virtual std::optional<std::string> choose(const PlFileChooserRequest& request) = 0;

    static PlFileChooser& shared();
    static void setShared(PlFileChooser* chooser);
    // Appends ".extension" to a save path that lacks it.
    static std::string withExtension(const std::string& path, const std::string& extension);
};

// Declines every panel, with a log line.
class PlDecliningFileChooser : public PlFileChooser {
public:
    std::optional<std::string> choose(const PlFileChooserRequest& request) override;
};

// Answers in order; an empty optional is a cancel. No answer left: cancel.
class PlScriptedFileChooser : public PlFileChooser {
public:
    std::optional<std::string> choose(const PlFileChooserRequest& request) override;
    void answer(std::optional<std::string> path);
    std::vector<PlFileChooserRequest> shown() const;

private:
    mutable std::mutex lock_;
    std::deque<std::optional<std::string>> answers_;
    std::vector<PlFileChooserRequest> shown_;
};

class PlQtFileChooser : public PlFileChooser {
public:
    std::optional<std::string> choose(const PlFileChooserRequest& request) override;
};

} // namespace platform
