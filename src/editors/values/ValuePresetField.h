#pragma once
// The preset field of an editor row: a click-to-edit field that shows the
// preset the row's value is linked to (number and title on the preset
// colour) and acts on presets. Under the pointer it shows "store" at its
// left and "recall" at its right, or with a modifier held "reveal"
// (Command), "unlink" (Option) or "DELETE" (Option-Shift). Reveal, and
// unlink or delete of a linked preset, act at once; anything else opens the
// field for typing a preset number, the chosen action word kept in front of
// it, with a list of the presets that fit. The row carries out the action.
// Main thread only.

#include "fixtures/DValueStatus.h"
#include "ui/cells/CellControls.h"
#include "ui/text/VEditableTextField.h"

#include <QPointer>
#include <QRectF>

#include <cstdint>
#include <functional>
#include <optional>

class QCompleter;
class QStringListModel;

namespace editors {

class ValueEditor;

inline constexpr int kPresetActionStore = 119;
inline constexpr int kPresetActionStoreFromRow = 120;
inline constexpr int kPresetActionReveal = 121;
inline constexpr int kPresetActionUnlink = 122;
inline constexpr int kPresetActionDelete = 123;
inline constexpr int kPresetActionRecall = 124;
inline constexpr int kPresetActionToggleMode = 125;

inline constexpr const char* kPresetHintToggleList = "'F5' key toggles list";
inline constexpr const char* kPresetHintNoPresets = "<No presets>";

// What the field editor's text becomes as the operator types.
struct PresetFieldText {
    QString text;
    // The selection afterwards (start, length); the caret alone when 0 long.
    int selectionStart = 0;
    int selectionLength = 0;
    bool changed = false;
    // The list hint was typed over: the list no longer opens by itself.
    bool removedListHint = false;
};

// The gear button at the right end of the preset field's editor. Under the
// pointer it is an ordinary HUD button; idle it is only a faint outline with
// the gear at half strength, so that it does not crowd the typed number.
class ValuePresetButton final : public ui::DkCellControl {
public:
    explicit ValuePresetButton(QWidget* parent = nullptr);
    ui::DkHUDButtonCell& cell() { return cell_; }
    ui::DkCell& baseCell() override { return cell_; }
    std::function<void()> onClicked;

protected:
    void drawCell(QPainter& p, const QRectF& frame) override;
    QSizeF naturalSize() const override { return cell_.cellSize(); }
    void cellActivated(const QPointF&) override;
    ui::CellViewKind viewKind() const override { return ui::CellViewKind::Button; }
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    ui::DkHUDButtonCell cell_;
};

class ValuePresetField : public ui::VEditableTextField {
public:
    explicit ValuePresetField(ValueEditor* row, QWidget* parent = nullptr);
    ~ValuePresetField() override;

    // Shows the status's preset number when not editing.
    void updateFromStatus(DValueStatus status);
    // The preset number (broken-link bit removed); `broken` tells the bit.
    static uint16_t presetID(DValueStatus status, bool* broken);
    uint16_t presetID(bool* broken) const;
    // The typed or shown preset number (the number after the action word).
    int integerValue() const;

    void setMouseDownActionTag(int tag);
    int mouseDownActionTag() const { return mouseDownActionTag_; }
    void clearMouseDownActionTag() { mouseDownActionTag_ = 0; }
    static int getPrevMouseDownActionTag();
    static QString actionStringForTag(int tag);
    QString myActionString() const { return actionStringForTag(mouseDownActionTag_); }
    // The action a press at `point` with these modifiers chooses.
    int tagForEvent(uint32_t modifierFlags, const QPointF& point);
    QRectF storeRect() const { return storeRect_; }
    QRectF recallRect() const { return recallRect_; }

    void setShowingCompletions(bool on);
    bool showingCompletions() const { return showingCompletions_; }
    static bool showCompletionsAtStartup();
    static void setShowCompletionsAtStartup(bool on);
    bool isEditingOrSettingUp() const { return isEditing() || isSettingUpFieldEditor(); }

    // The text rules of the field editor, alone: the editor holds `text`
    // with the selection (start, length); `linkedPreset` is the row's preset
    // number while the editor is being set up, else 0.
    static PresetFieldText formatText(const QString& text, const QString& word, int linkedPreset, int selectionStart,
                                      int selectionLength);
    // Where a selection may go: never inside the action word.
    static std::pair<int, int> allowedSelection(const QString& text, const QString& word, int start, int end);
    // The list offered while typing: the row's presets, a hint for none,
    // and the list hint last; `selected` the entry matching the typed number.
    QStringList completionsForText(const QString& text, int* selected) const;
    // A chosen list entry; false when nothing was inserted (hints, numbers
    // outside 1 to 4095).
    bool insertCompletion(const QString& entry, bool isFinal);
    // The completion list ended: `movement` 16 return, 23 cancel.
    void completionEndEditing(int movement);
    // Opens the field for typing as a release in it would.
    void openForTyping();
    // The text the idle field shows for the row's preset (tests read it).
    QString idleText() const;
    QCompleter* completer() const { return completer_; }
    bool mouseInside() const { return mouseInside_; }
    void setMouseInside(bool inside, const QPointF& at);

    // The gear button at the editor's right end: opens the list.
    ValuePresetButton* gearButton() const { return gearButton_; }

    // Shared field editor focus: whether a preset field edits right now.
    static bool valuePresetTextViewIsKey();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void myCustomFormatText() override;
    void layoutGlyphRects();
    void showCompletionList();
    void showTypingHint();
    void updateIsKey(bool key);
    void drawIdle(QPainter& p);
    // The gear shows while the field is typed in.
    void updateGear();

    ValueEditor* row_;
    int mouseDownActionTag_ = 0;
    bool mouseInside_ = false;
    QPointF cursorPt_;
    QRectF storeRect_;
    QRectF recallRect_;
    bool showingCompletions_ = false;
    bool formatting_ = false;
    DValueStatus status_;
    QCompleter* completer_ = nullptr;
    QStringListModel* completionModel_ = nullptr;
    ValuePresetButton* gearButton_ = nullptr;
};

} // namespace editors
