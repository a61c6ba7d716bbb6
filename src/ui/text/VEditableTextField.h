#pragma once
// A field that looks like a label until it is clicked, then edits in place
// inside a yellow rounded outline. On commit it can work out a typed
// calculation and normalise typed numbers; each edit keeps its own undo
// history (the line edit's), so undo inside the field never reaches the
// document's.

#include "ui/text/DkHUDTextField.h"
#include "ui/text/VNumberFormatter.h"

#include <QRectF>

#include <functional>
#include <memory>

namespace ui {

class VEditableTextField;

// What a controller may answer for the click-to-edit fields it owns.
class VEditableTextFieldDelegate {
public:
    virtual ~VEditableTextFieldDelegate() = default;
    virtual void rememberKeyFocus(VEditableTextField*) {}
    virtual void keyFocusEnding(VEditableTextField*) {}
    // An editing command typed in the field (see VEditableTextDelegate);
    // true when handled. The default applies the shared key rules.
    virtual bool doCommandBySelector(QWidget* control, VEditableTextField* editor, const QString& command);
    // The commit check when the field loses the keyboard; the default
    // commits the edit.
    virtual bool isValidObject(QWidget* control);
};

class VEditableTextField : public DkHUDTextField {
public:
    using Action = std::function<void(VEditableTextField&)>;

    explicit VEditableTextField(QWidget* parent = nullptr);

    // The computed text, or the very text given when there is nothing to
    // compute; a calculation is written to standard output as
    // "textViewArithmetic: <text> = <result>" and shown in the status line.
    static QString applyArithmetic(const QString& text);
    // Where computed results are shown in green. Stays idle until the main
    // window with its status line is built; the standard-output line is
    // written either way.
    static void InstallArithmeticStatus(std::function<void(const QString& line)> show);

    void setDelegate(VEditableTextFieldDelegate* delegate) { delegate_ = delegate; }
    VEditableTextFieldDelegate* delegate() const { return delegate_; }
    void setAction(Action action) { action_ = std::move(action); }
    bool hasAction() const { return static_cast<bool>(action_); }
    void setFormatter(std::shared_ptr<VNumberFormatter> formatter) { formatter_ = std::move(formatter); }
    VNumberFormatter* formatter() const { return formatter_.get(); }
    // Shows a styled value through the formatter (as the formatter styles
    // it; nothing when it has no text for it), or as it is without one.
    void setStyledObjectValue(const VStyledText& value);

    void setUsesArithmetic(bool on) { usesArithmetic_ = on; }
    bool usesArithmetic() const { return usesArithmetic_; }
    void setUsesOnDemandFormatter(bool on) { usesOnDemandFormatter_ = on; }
    void setDrawsBorder(bool on) { drawsBorder_ = on; update(); }
    bool drawsBorder() const { return drawsBorder_; }
    void setEditingAlignmentRect(const QRectF& r) {
        editingAlignmentRect_ = r;
        alignmentFollowsBounds_ = false;
        update();
    }
    QRectF editingAlignmentRect() const { return editingAlignmentRect_; }

    bool isEditing() const { return isEditing_; }
    bool hasFieldEditor() const { return fieldEditorOpen_; }
    void setIsSettingUpFieldEditor(bool on);
    bool isSettingUpFieldEditor() const { return isSettingUpFieldEditor_; }
    // Opens the editor as a click would (for keyboard moves between fields).
    void beginEditing();
    // Takes the editor's text as the field's value.
    virtual void validateEditing();
    // Ends the edit, the text returning to the last validated value; answers
    // whether an edit was open.
    virtual bool abortEditing();
    // The commit: calculation, number normalising, then the action.
    virtual void sendAction();
    void textViewArithmetic(VEditableTextField& sender);
    // Whether the open edit changed the text.
    bool editHasUndo() const { return isUndoAvailable(); }

    bool acceptsFirstResponder() const { return isEditing_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Subclasses format the text being edited here.
    virtual void myCustomFormatText() {}
    void openFieldEditor();
    void textDidEndEditing();
    // Draws the frame or the editing outline around the value band.
    void drawBorder(QPainter& p, bool editing);

    // The value's text before the open edit.
    const QString& validatedText() const { return validatedText_; }

    bool isEditing_ = false;
    bool fieldEditorOpen_ = false;

private:
    // True when the key was an editing command that was taken care of.
    bool handleCommandKey(QKeyEvent* event);

    bool drawsBorder_ = false;
    bool isSettingUpFieldEditor_ = false;
    bool usesArithmetic_ = false;
    bool usesOnDemandFormatter_ = false;
    bool alignmentFollowsBounds_ = true;
    QRectF editingAlignmentRect_;
    QString validatedText_;
    VEditableTextFieldDelegate* delegate_ = nullptr;
    Action action_;
    std::shared_ptr<VNumberFormatter> formatter_;
};

// The editing command a key stands for in a field ("insertNewline:",
// "insertTab:", "insertBacktab:", "cancelOperation:", "moveUp:",
// "moveDown:"), empty for other keys.
QString EditingCommandForKey(int key, Qt::KeyboardModifiers modifiers);

} // namespace ui
