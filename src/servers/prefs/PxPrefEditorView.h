#pragma once
// The editor views the preference list shows in place of a selected row
// whose value is more than one field: the effect editor (five numbers), the
// string-list editor (an array of texts, its items chosen, typed, picked
// from the allowed values, added and removed) and the alignment-rectangle
// editor (an array of rectangles with colour, output, group, cross, line
// width and name). An edit changes the entry's value in place and reaches
// the server only when committed. Main thread only.

#include "platform/foundation/Foundation.h"
#include "servers/prefs/PxPrefEntries.h"

#include <QWidget>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class PxPrefEditorView : public QWidget {
public:
    // Control tags, as the one action method dispatches on them.
    enum Tag {
        kEffectLabel = 999,
        kItemPopUp = 1000,
        kItemField = 1001,
        kCommit = 1002,
        kAddRemove = 1003,
        kColourWell = 1004,
        kRhsPopUp = 1005,
        kGroupPopUp = 1006,
        kNameField = 1007,
        kCrossBox = 1008,
        kChoicePopUp = 1100,
        kNumber1 = 2001,
    };
    struct Hooks {
        // Sends the selected entry's value (the editor's setNewPrefValue:forKey:).
        std::function<void(const platform::PlObject& value)> send;
        // A remote command request for the alignment item's group and index.
        std::function<void(int group, int index)> remoteCommand;
    };

    PxPrefEditorView(pxprefs::EditorKind kind, Hooks hooks, QWidget* parent = nullptr);
    pxprefs::EditorKind kind() const { return kind_; }

    // Shows the entry (its value is edited in place).
    void setEntry(const platform::PlDictionary& entry);
    void loadEditValues();
    void commitEditValues();
    // Segment 0 removes the chosen item, another appends one; the index to
    // choose next (-1 for an empty array).
    int addOrRemoveEditItem(int segment);
    void actionProc(int tag);
    // The array of the entry, refilling the item pop-up; null for others.
    QComboBox* reloadArrayItemSelector();

    const platform::PlObject& selectedPrefValues() const { return values_; }
    const std::array<int, 8>& editorValues() const { return editorValues_; }
    QLineEdit* numberField(int i) const { return numbers_[static_cast<std::size_t>(i)]; }
    QComboBox* itemPopUp() const { return itemPopUp_; }
    QLineEdit* itemField() const { return itemField_; }
    QComboBox* choicePopUp() const { return choicePopUp_; }
    QPushButton* commitButton() const { return commit_; }
    QWidget* addRemoveControl() const { return addRemove_; }
    QLabel* effectLabel() const { return effectLabel_; }
    QLineEdit* nameField() const { return name_; }
    QCheckBox* crossBox() const { return cross_; }
    QComboBox* rhsPopUp() const { return rhs_; }
    QComboBox* groupPopUp() const { return group_; }
    QPushButton* colourWell() const { return colour_; }
    void setColour(const QColor& colour);
    QColor colour() const { return colourValue_; }
    // The commit button flashes while an edit waits to be sent.
    bool flashing() const { return flashing_; }

private:
    platform::PlArray array() const;
    int chosenItem() const;
    void startFlash();
    bool itemAllowed(const QString& text) const;

    pxprefs::EditorKind kind_;
    Hooks hooks_;
    platform::PlDictionary entry_;
    platform::PlObject values_;
    std::array<int, 8> editorValues_{};
    std::array<QLineEdit*, 8> numbers_{};
    QLabel* effectLabel_ = nullptr;
    QComboBox* itemPopUp_ = nullptr;
    QLineEdit* itemField_ = nullptr;
    QPushButton* commit_ = nullptr;
    QWidget* addRemove_ = nullptr;
    QComboBox* choicePopUp_ = nullptr;
    QLabel* choiceLabel_ = nullptr;
    QPushButton* colour_ = nullptr;
    QColor colourValue_ = Qt::white;
    QComboBox* rhs_ = nullptr;
    QComboBox* group_ = nullptr;
    QLineEdit* name_ = nullptr;
    QCheckBox* cross_ = nullptr;
    bool flashing_ = false;
    bool loading_ = false;
};
