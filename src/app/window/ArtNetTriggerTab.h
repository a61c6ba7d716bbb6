#pragma once
// The "ArtNet Trigger" tab of the preferences window: Art-Net or sACN on,
// the input universe and first channel, the precision of the fractional
// scene digits, and the help text for that precision. The rules live in
// ArtNetTrigger::actionProc; the tab only shows what it answers.

#include "app/netdmx/ArtNetTrigger.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTextEdit;

class ArtNetTriggerTab final : public QWidget {
public:
    explicit ArtNetTriggerTab(QWidget* parent = nullptr);
    // The controls as the stored settings show them.
    void updatePrefs();
    // A control changed: the rules are applied and the controls follow.
    void actionProc(ArtNetTrigger::Control sender);

    QCheckBox* artnetBox() const { return artnet_; }
    QCheckBox* sacnBox() const { return sacn_; }
    QLineEdit* universeField() const { return universe_; }
    QLineEdit* channelField() const { return channel_; }
    QComboBox* digitsMenu() const { return digits_; }
    QTextEdit* helpText() const { return help_; }

private:
    void show(const ArtNetTrigger::TabState& state);

    QCheckBox* artnet_ = nullptr;
    QCheckBox* sacn_ = nullptr;
    QLineEdit* universe_ = nullptr;
    QLineEdit* channel_ = nullptr;
    QComboBox* digits_ = nullptr;
    QTextEdit* help_ = nullptr;
    bool updating_ = false;
};
