#include "app/window/PxEditCommands.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

std::optional<PxEditCommand> PxEditCommandForTitle(std::string_view title) {
    if (title == "Cut") return PxEditCommand::Cut;
    if (title == "Copy") return PxEditCommand::Copy;
    if (title == "Paste") return PxEditCommand::Paste;
    return std::nullopt;
}

namespace {

// A text field never hands its clipboard commands on to the view around it.
template <class Edit>
bool TextEditCommand(Edit* edit, PxEditCommand command, bool perform, bool hasSelection, bool readOnly) {
    bool enabled = false;
    switch (command) {
    case PxEditCommand::Cut:
        enabled = hasSelection && !readOnly;
        break;
    case PxEditCommand::Copy:
        enabled = hasSelection;
        break;
    case PxEditCommand::Paste:
        enabled = !readOnly;
        break;
    }
    if (!enabled || !perform) return enabled;
    switch (command) {
    case PxEditCommand::Cut:
        edit->cut();
        break;
    case PxEditCommand::Copy:
        edit->copy();
        break;
    case PxEditCommand::Paste:
        edit->paste();
        break;
    }
    return true;
}

bool Dispatch(QWidget* focus, PxEditCommand command, bool perform) {
    for (QWidget* w = focus; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (auto* line = qobject_cast<QLineEdit*>(w)) {
            // A password is never copied out.
            const bool hidden = line->echoMode() != QLineEdit::Normal;
            return TextEditCommand(line, command, perform, line->hasSelectedText() && !hidden, line->isReadOnly());
        }
        if (auto* text = qobject_cast<QTextEdit*>(w))
            return TextEditCommand(text, command, perform, text->textCursor().hasSelection(), text->isReadOnly());
        if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
            return TextEditCommand(plain, command, perform, plain->textCursor().hasSelection(), plain->isReadOnly());
        if (auto* target = dynamic_cast<PxEditCommandTarget*>(w)) {
            const bool enabled = target->editCommandEnabled(command);
            if (enabled && perform) target->performEditCommand(command);
            return enabled;
        }
    }
    return false;
}

} // namespace

bool PxEditCommandEnabled(QWidget* focus, PxEditCommand command) {
    return Dispatch(focus, command, false);
}

bool PxPerformEditCommand(QWidget* focus, PxEditCommand command) {
    return Dispatch(focus, command, true);
}
