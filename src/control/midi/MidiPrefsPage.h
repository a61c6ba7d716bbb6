#pragma once
// The MIDI page of the preferences window: MIDI on or off, the source and
// the feedback destination, the patch ("Default", for every server or for
// each one), the accepted channels, and the loaded patch as a table with an
// info line under it (hover texts, and the last control changes received
// while the page is up). Every change goes to the user defaults and to the
// MIDI input. Main thread only.

#include "ui/windows/DTableView.h"

#include <QWidget>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QStandardItemModel;

class MidiPrefsPage : public QWidget, private MouseHoverProtocol {
public:
    // `relaunchRequired`: turning MIDI off takes effect at the next start.
    explicit MidiPrefsPage(std::function<void()> relaunchRequired = {}, QWidget* parent = nullptr);
    ~MidiPrefsPage() override;

    // The page of the run once made (the preferences window makes it on
    // first view); null before.
    static MidiPrefsPage* current();

    // Reads the settings again, rebuilds the pop-ups and the table, and
    // hands the connection settings to the MIDI input.
    void updatePrefs();

    // The controls' actions.
    void midiEnabled(bool on);
    void inputDevice(int index);
    void outputFeedback(int index);
    void channelMatrix();
    void loadMidiPatchPopup(int index);

    QCheckBox* enabledCheckBox() const { return enabled_; }
    QWidget* settingsBox() const { return settingsBox_; }
    QComboBox* sourcePopUp() const { return source_; }
    QComboBox* feedbackPopUp() const { return feedback_; }
    QComboBox* patchPopUp() const { return patch_; }
    QCheckBox* channelCell(int i) const { return channels_[static_cast<std::size_t>(i)]; }
    DTableView* table() const { return table_; }
    QLabel* infoField() const { return info_; }

private:
    // The table's hover: a row's text on the info line, the resting text
    // when the pointer leaves.
    void showMouseHoverInfo(DTableView* table, QPoint point) override;
    void resetMouseHoverInfo(DTableView* table) override;
    void reloadTable();
    void showInfo();

    std::function<void()> relaunchRequired_;
    QCheckBox* enabled_ = nullptr;
    QWidget* settingsBox_ = nullptr;
    QComboBox* source_ = nullptr;
    QComboBox* feedback_ = nullptr;
    QComboBox* patch_ = nullptr;
    std::array<QCheckBox*, 16> channels_{};
    DTableView* table_ = nullptr;
    QStandardItemModel* rows_ = nullptr;
    QLabel* info_ = nullptr;
    bool filling_ = false;
};
