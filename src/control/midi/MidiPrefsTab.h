#pragma once

// The "MIDI" tab of the preferences: MIDI on or off (which takes effect at
// the next start), the loaded patch's rows with their status, trigger and
// parameter, and the info field under them (what the last MIDI message
// learned). It registers itself as the MIDI settings' page, so scans and
// patch loads refresh it and the learning display runs while it is up.
// Main thread only.

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QTableWidget;

class MidiPrefsTab final : public QWidget {
public:
    explicit MidiPrefsTab(QWidget* parent = nullptr);
    ~MidiPrefsTab() override;

    // Reads the settings and the patch into the controls.
    void updatePrefs();
    // A change of the MIDI switch needs a relaunch; the preferences window
    // offers it when it closes.
    void setRelaunchRequiredHook(std::function<void()> hook) { relaunchRequired_ = std::move(hook); }

    QCheckBox* enabledBox() const { return enabled_; }
    QTableWidget* patchTable() const { return table_; }
    QLabel* infoField() const { return info_; }

private:
    QCheckBox* enabled_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* info_ = nullptr;
    std::function<void()> relaunchRequired_;
    bool updating_ = false;
};
