// How a row's controls behave together: which fields show in value, time,
// delay and preset editing, the unit label, moving between fields and rows
// with the keyboard and telling the program which field has it, freezing
// the controls, the preset actions, selecting a parameter for update, the
// live part of the right-click menu and the pass-through value commands.

#include "editors/values/ValueEditor.h"

#include "app/PxOController.h"
#include "app/PxOServices.h"
#include "app/playback/PxUndoManager.h"
#include "app/window/NSApplicationEventCatcher.h"
#include "editors/palettes/PxPaletteShowData.h"
#include "editors/values/ValuePresetField.h"
#include "editors/values/ValueEditorSlider.h"
#include "editors/values/ValueGroup.h"
#include "editors/values/ValueTextField.h"
#include "fixtures/CueRecord.h"
#include "fixtures/CueValueController.h"
#include "fixtures/FixtureCell.h"
#include "fixtures/ValueEditEvent.h"
#include "foundation/OvLog.h"
#include "platform/foundation/PlNotificationCenter.h"
#include "ui/cells/CellControls.h"
#include "ui/draw/Drawing.h"
#include "ui/image/ImageUtilCategory.h"
#include "ui/text/VEditableTextDelegate.h"
#include "ui/theme/PexaHelmarColorCategory.h"
#include "ui/windows/OverlayView.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>

namespace editors {

namespace {

// Fallback that services() hands out while no other object is installed, so callers can use the
// returned reference without a null check.
ValueEditorServices sIdleServices;
ValueEditorServices* sServices = nullptr;
QString sLastStatus;

const QColor kDefaultTitleText(230, 230, 230);
const QColor kDisabledTitleText(128, 128, 128);

// Returns the first action carrying the tag. A null menu or an unknown tag gives null, so callers
// test the result before touching the item.
QAction* ItemWithTag(QMenu* menu, int tag) {
    if (!menu) return nullptr;
    for (QAction* a : menu->actions())
        if (ValueEditor::tagOf(a) == tag) return a;
    return nullptr;
}

// Without a controller the answer is false, so rows then behave as they do outside scene mode.
bool SceneMode() {
    PxOController* c = PxOController::instance();
    return c && c->isInSceneMode.load();
}

DScenesViewControllerService* SceneEditor() {
    PxOController* c = PxOController::instance();
    return c ? c->services().sceneEditor : nullptr;
}

// The scene editor answers when there is one. Otherwise the question goes to the installed
// services, so the check still works without a controller.
bool HasSingleSelectedScene() {
    DScenesViewControllerService* s = SceneEditor();
    return s ? s->firstAndOnlySelectedSceneInTable() != nullptr : ValueEditor::services().hasSingleSelectedScene();
}

bool SceneEditorAutoApplies() {
    DScenesViewControllerService* s = SceneEditor();
    return s ? s->isAutoApplyingEdits() : ValueEditor::services().isAutoApplyingEdits();
}

// The circled pictures of the select-for-update item, made once.
const QImage& SelectImage(bool revert) {
    // The lambda runs once, on the first call for either picture, because both statics are set up
    // before the choice at the end. The suppress flag is set through a static call and outlives
    // the drawing, so it is switched off again at once to keep it from affecting pictures made
    // later.
    static const QImage update = [] {
        ui::ImageUtilCategory::setSuppressFlipImageWithCircledString(true);
        QImage i = ui::ImageUtilCategory::imageWithCircledString("Select for update", 12,
                                                             PexaHelmarColorCategory::boxFillColor());
        ui::ImageUtilCategory::setSuppressFlipImageWithCircledString(false);
        return i;
    }();
    static const QImage back = [] {
        ui::ImageUtilCategory::setSuppressFlipImageWithCircledString(true);
        QImage i = ui::ImageUtilCategory::imageWithCircledString("Revert to scene", 12,
                                                             PexaHelmarColorCategory::boxFillColor());
        ui::ImageUtilCategory::setSuppressFlipImageWithCircledString(false);
        return i;
    }();
    return revert ? back : update;
}

} // namespace

// Set while processPresetAction opens a preset field for typing. It is shared by all rows, because
// opening one row's field can end the editing of another.
bool ValueEditor::sIsRecursing = false;

// Only the pointer is kept and nothing here deletes it, so the object must stay alive while
// installed. Passing null brings the idle services back.
void ValueEditor::installServices(ValueEditorServices* services) {
    sServices = services;
}

ValueEditorServices& ValueEditor::services() {
    return sServices ? *sServices : sIdleServices;
}

void ValueEditor::lookUpInDocumentation(const QString& title) {
    services().findInDocumentation(title);
}

// The text is remembered before the controller is looked up, so lastStatus() reports it even when
// there is no controller to show it.
void ValueEditor::showStatus(const QString& text) {
    sLastStatus = text;
    if (PxOController* c = PxOController::instance()) c->showStatusText(platform::PlString(text.toStdString()));
}

bool ValueEditor::sceneEditorHasSingleSelection() {
    return HasSingleSelectedScene();
}

const QString& ValueEditor::lastStatus() {
    return sLastStatus;
}

// ---- Modes ----

void ValueEditor::setEditingFadeMode(EditingFadeMode mode) {
    // 1. A preset field being typed in keeps its place.
    if (editingFadeMode_.type == 3 && mode.type == 3 && toValuePresetField &&
        toValuePresetField->isEditingOrSettingUp()) {
        // Going from preset mode to preset mode during typing only asks for a repaint. The full
        // pass below would refresh the field from valueStatus_ while the operator is still
        // entering a number.
        QWidget::update();
        return;
    }
    // 2.
    editingFadeMode_ = mode;
    hasDifferentValuesForSelection_ |= 0x80;
    willChangeOffscreenLayout();
    // Rows differ in which controls they have, so the helpers accept null and the mode branches
    // can name a control without checking for it first.
    auto show = [](QWidget* w, bool on) {
        if (w) w->setVisible(on);
    };
    auto showBumps = [&](bool on) {
        show(toBumpLeft, on);
        show(toBumpRight, on);
    };
    auto enableSlider = [this](bool on) {
        if (toSlider) toSlider->setSliderEnabled(on);
    };
    // Preset mode: the preset field alone, the slider usable.
    auto showPresetFieldOnly = [&] {
        showBumps(false);
        show(toTimeOrDelay, false);
        show(toSymbolLabel, false);
        show(toNumericValue, false);
        enableSlider(true);
        show(toValuePresetField, true);
        if (toValuePresetField) toValuePresetField->update();
    };
    const int bw = sLayout.bumperWidth;
    // Starts at the bumper's present place, so a branch that computes no new position leaves it
    // where it is when the move below runs.
    int bumpLeftX = toBumpLeft ? toBumpLeft->x() : 0;

    if (valueType_ == kCueValueTiming) {
        // 3. Fade-time rows edit their time in every mode but preset.
        if (mode.type == 3) {
            showPresetFieldOnly();
        } else {
            // Value and delay modes are both stored as type 1 here, so the text written at the end
            // is the fade time even when delay was asked for. The row's own mode therefore no
            // longer tells the global one, which is why getEditField asks the services for timing
            // rows.
            editingFadeMode_.type = 1;
            show(toValuePresetField, false);
            show(toNumericValue, false);
            showBumps(true);
            show(toSymbolLabel, true);
            show(toTimeOrDelay, true);
            if (toTimeOrDelay) toTimeOrDelay->update();
            updateSymbolLabel(true);
        }
    } else if (toNumericValue) {
        // 4.
        if (mode.type == 1 || mode.type == 2) {
            show(toValuePresetField, false);
            show(toNumericValue, false);
            // A snapping row has no fade time to show, so type 1 leaves it without field and
            // bumpers. In type 2 the same row still shows its delay.
            if (!toTimeOrDelay || (snaps_ && mode.type == 1)) {
                showBumps(false);
                show(toTimeOrDelay, false);
                updateSymbolLabel(false);
            } else {
                showBumps(true);
                show(toTimeOrDelay, true);
                updateSymbolLabel(true);
                // The left bumper sits directly against the visible field. With the time field at
                // x 100 and a bumper width of 12 it moves to 88; value mode does the same sum from
                // the numeric field.
                bumpLeftX = toTimeOrDelay->x() - bw;
            }
            // Sliders stay usable while times are edited when the operator asked for it.
            enableSlider(sReEnableSliders);
        } else if (mode.type == 3) {
            showPresetFieldOnly();
        } else {
            show(toValuePresetField, false);
            show(toTimeOrDelay, false);
            updateSymbolLabel(false);
            showBumps(true);
            show(toNumericValue, true);
            bumpLeftX = toNumericValue->x() - bw;
            // In value mode the slider follows the modifier: a mod of 1 or 2 turns it off, and
            // other values leave it usable.
            enableSlider(mode.mod != 1 && mode.mod != 2);
        }
        if (toBumpLeft) toBumpLeft->move(bumpLeftX, toBumpLeft->y());
        if (toBumpLeftLibrary) toBumpLeftLibrary->move(bumpLeftX, toBumpLeftLibrary->y());
        // The library controls need a stored type of exactly 0, while the value branch above also
        // takes in types outside 1 to 3.
        const bool valueMode = editingFadeMode_.type == 0;
        show(toBumpLeftLibrary, valueMode);
        show(toBumpRightLibrary, valueMode);
        show(toLibraryValue, valueMode);
    } else {
        // 5.
        showBumps(false);
        // A custom row's text field or editor spans the row to its end, over
        // where the time field and its unit stand: shown, they would lie
        // under it, half hidden and out of reach.
        if (valueType_ == kCueValueYesNo || isCustomValue_) {
            show(toTimeOrDelay, false);
            show(toSymbolLabel, false);
        }
    }

    // 6.
    if (toValuePresetField) toValuePresetField->update();
    if (toTimeOrDelay) {
        const bool delayMode = editingFadeMode_.type == 2;
        // The one field serves both time and delay, always with two decimals. A time of 1.5 with a
        // curve reads "E1.50", and a delay of 1.5 reads "1.50". The E is added only in type 1, so
        // the text prepared in value mode stays plain.
        QString text = QString::asprintf("%0.2f", delayMode ? fadeTimeToStore_.delay : fadeTimeToStore_.time);
        if (!delayMode && fadeTimeToStore_.curve && editingFadeMode_.type == 1) text.prepend('E');
        toTimeOrDelay->setText(text);
        updateTextColorForField(*toTimeOrDelay);
    }
    if (toNumericValue) toNumericValue->update();
    if (toLibraryValue) toLibraryValue->update();
    if (toValuePresetField) toValuePresetField->updateFromStatus(valueStatus_);
    if (toCustomTitleOnly) toCustomTitleOnly->hide();
    updateSliderAndSummaryString();
}

// Chooses the unit text and also tells the field beside it, through hasSymbolLabel, whether a unit
// is showing. The two must change together, so paths that hide the label clear the flag as well.
void ValueEditor::updateSymbolLabel(bool timing) {
    if (!toSymbolLabel) return;
    // Built on the first call and shared by all rows afterwards, with the point size taken from
    // the label that got here first. The captured pointer is used only during that one run.
    static const QFont sSymbolFont = [this] {
        QFont f("Lucida Grande");
        f.setPointSizeF(toSymbolLabel->font().pointSizeF());
        return f;
    }();
    toSymbolLabel->setFont(sSymbolFont);
    // The narrow rectangle suits the single letters and the degree sign. It is set again on every
    // call because the percent case below replaces it with a wider one.
    toSymbolLabel->setEditingAlignmentRect(QRectF(0, 4, 8, 18));
    QPalette pal = toSymbolLabel->palette();
    pal.setColor(QPalette::Text, kDefaultTitleText);
    auto hasLabel = [](ui::VNumericTextField* f, bool on) {
        if (f) f->hasSymbolLabel = on;
    };
    if (timing) {
        toSymbolLabel->show();
        toSymbolLabel->setText("s");
        toSymbolLabel->setPalette(pal);
        hasLabel(toTimeOrDelay, true);
        return;
    }
    // In value mode only percent rows carry a unit, and the formula then picks which sign stands
    // in place of the percent sign.
    if (!isPercent_) {
        toSymbolLabel->hide();
        hasLabel(toNumericValue, false);
        return;
    }
    toSymbolLabel->show();
    hasLabel(toNumericValue, true);
    switch (formula_) {
    case 2: case 3: case 4: case 5: case 9: case 11:
        toSymbolLabel->setText("x");
        break;
    case 6: case 7: case 8: case 10:
        toSymbolLabel->setText(QString(QChar(0x00B0)));
        break;
    case 12:
        // Formula 12 has a unit only together with the special slider string. Without it the label
        // shown just above is hidden again and the field's flag is taken back.
        if (hasSpecialSliderString_) {
            toSymbolLabel->setText("f");
        } else {
            toSymbolLabel->hide();
            hasLabel(toNumericValue, false);
        }
        break;
    default:
        // The remaining formulas get the small percent sign. It is drawn dimmed, in a rectangle 13
        // wide instead of 8 that starts 1.5 further left.
        toSymbolLabel->setText(QString(QChar(0xFE6A)));
        pal.setColor(QPalette::Text, ui::ToQColor(PexaHelmarColorCategory::dimTextColor()));
        toSymbolLabel->setEditingAlignmentRect(QRectF(-1.5, 4, 13, 18));
        break;
    }
    // Applied after the switch because the percent case changes the text colour in this local copy
    // of the palette.
    toSymbolLabel->setPalette(pal);
}

// ---- Freezing ----

void ValueEditor::setControlsDisabled(bool disabled) {
    // Keeps the request itself, which can differ from the outcome. With disabled false, a
    // time-locked row in scene mode still gets enable false, while controlsDisabled_ stays false.
    controlsDisabled_ = disabled;
    const bool passthrough = valueStatus_.passthroughArtnetAll || valueStatus_.passthroughArtnetAny;
    const bool enable = !disabled && (!SceneMode() || !isTimeLock_);
    if (toClearButton) toClearButton->setVisible(enable);
    for (QWidget* w : pseudoSubviews()) {
        // QWidget::setEnabled is not virtual, so a call through the plain pointer would always run
        // the QWidget version. The cast lets the cell class decide which one is called.
        if (auto* cell = dynamic_cast<ui::DkCellControl*>(w))
            cell->setEnabled(enable);
        else
            w->setEnabled(enable);
    }
    if (toSlider) toSlider->setSliderEnabled(enable);
    // Comes after the loop, so the unit label ends up disabled whatever the loop did to it.
    if (toSymbolLabel) toSymbolLabel->setEnabled(false);
    // A row with passthrough keeps its present title colour, so freezing or thawing it does not
    // paint over that.
    if (!passthrough && toLabel) toLabel->setTextColor(enable ? kDefaultTitleText : kDisabledTitleText);
}

// Turning management on freezes the row at once, except in scene mode, where only the flag is
// kept. Turning it off changes the flag alone; the controls stay as they are until
// setControlsDisabled(false) is called.
void ValueEditor::setSyncStreamManaged(bool managed) {
    syncStreamManaged_ = managed;
    if (managed && !SceneMode()) setControlsDisabled(true);
}

// ---- Keyboard ----

int ValueEditor::cmdTypeForSelector(const QString& command) {
    if (command == "insertLineBreak:" || command == "insertNewline:" || command == "insertNewlineIgnoringFieldEditor:" ||
        command == "insertParagraphSeparator:")
        return 1;
    if (command == "insertBacktab:" || command == "selectPreviousKeyView:") return 2;
    if (command == "insertTab:" || command == "selectNextKeyView:" || command == "insertTabIgnoringFieldEditor:")
        return 3;
    if (command == "cancelOperation:") return 4;
    return 0;
}

// Picks the field of the target row that should take the keyboard, or null if the row is to be
// skipped. The mode comes from this row, the one being left, and not from the target, so a walk
// through the rows stays in one kind of editing.
ui::VEditableTextField* ValueEditor::getEditField(ValueEditor* target, int cmdType) {
    if (!target) return nullptr;
    const EditingFadeMode mode = valueType_ == kCueValueTiming ? services().globalEditingFadeMode() : editingFadeMode_;
    auto usable = [](ui::VEditableTextField* f) { return f && f->isEnabled() && !f->isHidden(); };
    switch (mode.type) {
    case 3:
        return target->toValuePresetField && !target->toValuePresetField->isHidden() ? target->toValuePresetField
                                                                                      : nullptr;
    case 1:
    case 2:
        // Rows that snap are passed over in both time and delay editing.
        if (target->snaps_) return nullptr;
        return usable(target->toTimeOrDelay) ? target->toTimeOrDelay : nullptr;
    case 0:
        if (target->valueType_ == kCueValueTiming && usable(target->toTimeOrDelay)) return target->toTimeOrDelay;
        if (target->toNumericValue && target->toNumericValue->isEnabled()) {
            // Moving forward enters a row at its library field, and moving backward enters it at
            // the numeric value. A row with both is thus reached from the side the operator comes
            // from.
            if (cmdType == 3 && target->toLibraryValue) return target->toLibraryValue;
            return target->toNumericValue;
        }
        return nullptr;
    default:
        return nullptr;
    }
}

// Code 3 makes this act like arriving by Tab, so a row with a library field opens there in value
// mode. Only a row with an on-screen root can go through editPseudoView; otherwise the field
// starts editing by itself.
void ValueEditor::edit() {
    ui::VEditableTextField* field = getEditField(this, 3);
    if (!field) return;
    if (onscreenRoot(nullptr))
        editPseudoView(field);
    else
        field->beginEditing();
}

// Commits or cancels the current field, then for types 2 and 3 moves the keyboard on. A result of
// false leaves the command unhandled, while true means it was consumed, even if no other field
// could be found.
bool ValueEditor::doCommandBySelector(QWidget* control, ui::VEditableTextField* editor, const QString& command) {
    const int type = cmdTypeForSelector(command);
    if (type == 0) return false;
    auto* field = dynamic_cast<ui::VEditableTextField*>(control);
    if (type == 4) {
        if (field) field->abortEditing();
        return true;
    }
    if (field) {
        field->validateEditing();
        // The action is sent only while a field editor is open, so a command arriving after
        // editing has ended does not send the same value again.
        if (type >= 1 && type <= 3 && field->hasFieldEditor()) {
            field->sendAction();
            // The action may have reformatted the value; closing keeps it.
            const QString shown = field->text();
            field->abortEditing();
            if (field->text() != shown) field->setText(shown);
        }
    } else if (editor && type == 1 && editor->hasFieldEditor()) {
        editor->validateEditing();
        editor->sendAction();
        editor->abortEditing();
    }
    // Return ends here: the value is committed and the keyboard does not move to another row.
    if (type != 2 && type != 3) return true;

    // Library and file fields of one row come first.
    if (type == 3 && control == toLibraryValue && toFileValue && toFileValue->isEnabled()) {
        if (onscreenRoot(nullptr)) editPseudoView(toFileValue);
        else toFileValue->beginEditing();
        return true;
    }
    if (type == 2 && control == toFileValue && toLibraryValue && toLibraryValue->isEnabled()) {
        if (onscreenRoot(nullptr)) editPseudoView(toLibraryValue);
        else toLibraryValue->beginEditing();
        return true;
    }
    const std::vector<ValueEditor*> loop =
        toFixtureController ? toFixtureController->calculateKeyViewLoopForView(this) : std::vector<ValueEditor*>{};
    const int n = static_cast<int>(loop.size());
    int at = -1;
    for (int i = 0; i < n; ++i)
        if (loop[static_cast<std::size_t>(i)] == this) at = i;
    // Without a fixture controller the loop is empty, so the row is not found. The value has been
    // committed by now, so the key still counts as handled.
    if (at < 0) return true;
    const int step = type == 3 ? 1 : -1;
    for (int k = 1; k <= n; ++k) {
        // Wraps around at both ends. The extra n is needed because the C++ remainder can be
        // negative: from row 0 of 4 going back, -1 % 4 is -1, plus 4 is 3, the last row.
        ValueEditor* target = loop[static_cast<std::size_t>(((at + step * k) % n + n) % n)];
        if (target == this) continue;
        ui::VEditableTextField* f = getEditField(target, type);
        if (!f) continue;
        if (f == target->toValuePresetField) {
            // The action word of the previous press is carried to the next row, so a run of
            // numbers typed with Tab keeps doing the same thing, such as unlinking. It must be set
            // before the field opens.
            target->toValuePresetField->setMouseDownActionTag(ValuePresetField::getPrevMouseDownActionTag());
            if (target->onscreenRoot(nullptr)) target->editPseudoView(f);
            target->toValuePresetField->openForTyping();
        } else if (target->onscreenRoot(nullptr)) {
            target->editPseudoView(f);
        } else {
            f->beginEditing();
        }
        // The first row offering a field wins. If none does, the loop ends after one full round
        // and no field is opened.
        break;
    }
    return true;
}

// The delegate alone decides validity. The extra work is to treat this validation as the end of
// the field's focus, except while its editor is still being set up, when editing is only
// beginning.
bool ValueEditor::isValidObject(QWidget* control) {
    const bool answer = ui::VEditableTextDelegate::controlIsValidObject(control);
    auto* field = dynamic_cast<ui::VEditableTextField*>(control);
    if (field && !field->isSettingUpFieldEditor()) keyFocusEnding(field);
    return answer;
}

namespace {

// The field whose taking the keyboard was announced last. Its loss is
// announced once, however many ways the field's end of editing comes by
// (the commit, the validation, the field's own abort), and a field that
// is no longer the one announced ends nothing: every notice drops what a
// listener kept from the press that caused it.
QPointer<QWidget> sAnnouncedKeyFocus;

} // namespace

// Records the field as the logical focus under fixture name and title, kept apart for timeline and
// panel, then announces it. Rows with no control ident are neither recorded nor announced.
void ValueEditor::rememberKeyFocus(ui::VEditableTextField* field) {
    if (!toController || toController->controlIdent == 0) return;
    SafeLogicalFocus::instance().setValueEditorFocus(
        myFix ? myFix->fixtureName().str() : std::string(), _rawTitle.toStdString(), field,
        isOnTimeline_ ? SafeLogicalFocus::kValueEditorInTimeline : SafeLogicalFocus::kValueEditorInPanel);
    sAnnouncedKeyFocus = field;
    sendNotification(field, true);
}

void ValueEditor::keyFocusEnding(ui::VEditableTextField* field) {
    if (!toController || toController->controlIdent == 0) return;
    // The QPointer turns null when its widget is destroyed, so a new field that happens to get the
    // same address is not mistaken for the announced one.
    if (!field || sAnnouncedKeyFocus != field) return;
    // Cleared before the notice goes out, so a further call for the same field made while it is
    // being handled stops at the check above.
    sAnnouncedKeyFocus = nullptr;
    sendNotification(field, false);
}

// Gain and loss share one notification name. A gain carries the details of the row, while a loss
// is posted with an empty dictionary, so listeners must be ready for missing keys.
void ValueEditor::sendNotification(QWidget* field, bool active) {
    if (field && field == toValuePresetField) {
        QPoint offset;
        // Both gaining and losing focus on a preset field close the overlay of its window. A row
        // that is not on screen has no window to look in.
        if (PseudoRootView* root = onscreenRoot(&offset)) dismissOverlay(root->window());
    }
    platform::PlDictionary info;
    if (active) {
        info = platform::PlDictionary::mutableDictionary();
        // The tag tells listeners what the press was meant to do: the preset field passes on its
        // own, the numeric field sends 124, and other fields leave it at 0.
        int actionTag = 0;
        if (field && field == toValuePresetField)
            actionTag = toValuePresetField->mouseDownActionTag();
        else if (field && field == toNumericValue)
            actionTag = 124;
        info.setObject(platform::PlString(myFix ? myFix->fixtureName().str() : std::string()), "fixtureName");
        info.setObject(platform::PlString(_rawTitle.toStdString()), "rawTitle");
        info.setObject(platform::PlNumber::numberWithInt(myFix ? myFix->pxFixId() : 0), "pxFixId");
        info.setObject(platform::PlNumber::numberWithInt(toController ? toController->controlIdent : 0), "controlIdent");
        info.setObject(platform::PlNumber::numberWithInt(actionTag), "actionTag");
        info.setObject(platform::PlNumber::numberWithBool(isOnTimeline_), "isOnTimeline");
        info.setObject(platform::PlNumber::numberWithInt(ValuePresetField::presetID(valueStatus_, nullptr)), "preset");
    }
    platform::PlNotificationCenter::defaultCenter().postNotificationName("kValueEditorKeyboardFocus", platform::PlObject(),
                                                                         info);
}

// ---- Preset actions ----

QString ValueEditor::processPresetAction(int tag) {
    // Starts with the preset the row's status reports. A visible preset field overrides it, so a
    // number just typed counts before it is stored.
    int number = ValuePresetField::presetID(valueStatus_, nullptr);
    if (toValuePresetField && !toValuePresetField->isHidden()) number = toValuePresetField->integerValue();
    // Only the store tag is reinterpreted. With "unlink" chosen, typing 12 unlinks from preset 12.
    // With no such word, typing 0 also means unlink, and 12 recalls or stores depending on the
    // field's tag. Other tags go on unchanged.
    if (tag == kPresetActionStore) {
        // The field acts as its action word reads: a number typed after
        // "unlink" or "DELETE" does that, never a store.
        const int chosen = toValuePresetField ? toValuePresetField->mouseDownActionTag() : 0;
        if (chosen == kPresetActionReveal || chosen == kPresetActionUnlink || chosen == kPresetActionDelete)
            tag = chosen;
        else if (number == 0)
            tag = kPresetActionUnlink;
        else if (toValuePresetField && toValuePresetField->mouseDownActionTag() == kPresetActionRecall)
            tag = kPresetActionRecall;
        else
            tag = kPresetActionStoreFromRow;
    }
    return processPresetAction(tag, number);
}

// Carries out the action and returns a text describing it, such as "Preset 12 unlink" followed by
// the title. An empty result means no preset edit was completed: the tag only revealed or toggled,
// the edit was aborted, or there was no usable number.
QString ValueEditor::processPresetAction(int tag, int presetID) {
    if (tag == kPresetActionReveal) {
        if (presetID != 0)
            services().revealPreset(presetID);
        else
            showStatus("Warning: Cannot reveal preset.  Parameter is not active in a preset");
        return QString();
    }
    if (tag == kPresetActionToggleMode) {
        services().togglePresetEditingMode();
        return QString();
    }
    platform::PlRef<ValueEditEvent> e = ValueEditEvent::event();
    QString word;
    switch (tag) {
    case kPresetActionStore:
    case kPresetActionStoreFromRow:
        e->setPresetAddParam(true);
        word = "store";
        break;
    case kPresetActionUnlink:
        e->setUnlinkFromPreset(true);
        word = "unlink";
        break;
    case kPresetActionDelete:
        e->setPresetDeleteParam(true);
        word = "DELETE";
        break;
    case kPresetActionRecall:
        e->setSelectiveRecallPreset(true);
        word = "recall";
        break;
    default:
        return QString();
    }
    // Accepted numbers run from 1 to 4095. Both 0 and 4096 go to the part below, which sends no
    // edit.
    if (presetID > 0 && presetID <= 4095) {
        e->setPresetID(static_cast<uint16_t>(presetID));
        buildAndSendEditEvent(*e, kEditModeValue);
        // An aborted edit stops here, so the palette is not stored and nobody is told that presets
        // changed.
        if (e->aborted()) return QString();
        // Only storing saves the palette item. Unlink, delete and recall leave the flag unset and
        // go straight to the change notices.
        if (e->presetAddParam())
            PxPaletteShowData::instance().storePaletteItem(platform::PlDictionary(), presetID, kPaletteClassPreset);
        services().presetUtilizationChanged();
        platform::PlNotificationCenter::defaultCenter().postNotificationName(kPxPaletteChangedNotification);
        // The last two texts go in through one arg call, so a title that itself contains something
        // like %1 is inserted as it stands.
        return QString("Preset %1 %2 %3").arg(presetID).arg(word, _rawTitle);
    }
    // Unlink or delete without a usable number, in preset mode, opens the field so that the
    // operator can type one instead of showing a warning.
    if (editingFadeMode_.type == 3 && (tag == kPresetActionUnlink || tag == kPresetActionDelete) &&
        toValuePresetField) {
        // Opening the field can end another edit and lead back here. The inner call clears the
        // flag and returns at once, leaving the release of the lock to the outer one.
        if (sIsRecursing) {
            sIsRecursing = false;
            return QString();
        }
        sIsRecursing = true;
        // Set before typing begins, so the number entered is later read as unlink or delete by the
        // one-argument version and not as a store.
        toValuePresetField->setMouseDownActionTag(tag);
        if (onscreenRoot(nullptr)) editPseudoView(toValuePresetField);
        toValuePresetField->openForTyping();
        sIsRecursing = false;
        OvLogAllowFlood(kOvLogInfo, "done editPseudoView");
    } else {
        showStatus("Warning: No preset action was performed.  Parameter is not active in a preset");
    }
    // No edit was sent on this path, so the lock is released and the pending undo step dropped.
    // presetLockReleased_ records that this has already happened.
    if (PxOController* c = PxOController::instance()) c->unlockPlaythreadApplyEdits();
    PxUndoManager::safeAbortEdits();
    presetLockReleased_ = true;
    return QString();
}

QStringList ValueEditor::completionsForPreset() {
    if (!toController || toController->controlIdent == 0) return {};
    return services().completionsForControlIdent(toController->controlIdent, myFix ? myFix->pxFixId() : 0);
}

// ---- Select for update ----

bool ValueEditor::toggleSelectForUpdate() {
    if (!HasSingleSelectedScene()) {
        showStatus("Warning: Select a scene before selecting a parameter for update");
        return false;
    }
    const std::vector<FixtureCell*> list = selectedFixtureCells(myFix, false);
    if (list.empty()) return false;
    int flags = 0;
    // The flags of all cells are combined, so a mixed selection is cleared first. Cells with 0 and
    // 4 give 4, and every cell is sent 0; only if all are 0 are the six low bits, 63, set.
    for (FixtureCell* f : list) flags |= f->preEditFlagsForControlIdent(toController->controlIdent);
    int fresh = 0;
    if (flags == 0) {
        // Auto apply blocks only the setting of flags. Cells already flagged can still be cleared
        // while it is on.
        if (SceneEditorAutoApplies()) {
            showStatus("Warning: 'auto apply edits' is enabled.  Selecting a parameter for update has no effect.");
            return false;
        }
        fresh = 63;
    }
    platform::PlRef<ValueEditEvent> e = ValueEditEvent::event();
    e->setSetPreEditFlags(true);
    e->setPreEditFlags(fresh);
    buildAndSendEditEvent(*e, kEditModeValue);
    return true;
}

bool ValueEditor::processCommandClick(QWidget* control) {
    if ((control && control == toValuePresetField) || !toController || isOnTimeline_) return false;
    // The undo step has to be open before the toggle sends its event. A refused toggle therefore
    // has to close it again and release the lock, while a successful one applies it under the
    // row's title.
    PxUndoManager::safePrepareForApplyEdits();
    if (!toggleSelectForUpdate()) {
        PxUndoManager::safeAbortEdits();
        if (PxOController* c = PxOController::instance()) c->unlockPlaythreadApplyEdits();
        return false;
    }
    PxUndoManager::safeApplyEdits(
        platform::PlString(QString("Manual Change '%1' toggle select for update").arg(_rawTitle).toStdString()));
    return true;
}

// ---- Menu ----

QMenu* ValueEditor::menuForEvent(const QPoint& point) {
    // Over the slider a separate one-item menu takes the place of the usual one. It appears while
    // the slider is disabled, and also while the override is on, as otherwise there would be no
    // way to switch it off here.
    if (toSlider && (!toSlider->isSliderEnabled() || sReEnableSliders) && toSlider->geometry().contains(point)) {
        auto* menu = new QMenu(this);
        // This menu is built anew for each click and deletes itself on closing, unlike
        // toRightClickMenu, which is kept and only brought up to date below.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QAction* a = menu->addAction(sReEnableSliders ? "Disable value slider when editing time/delay"
                                                      : "I know what I'm doing.  I want to change the VALUE!  "
                                                        "Re-Enable value slider even when editing time/delay");
        setTag(a, 139);
        a->setData(139);
        QObject::connect(a, &QAction::triggered, this, [this, a] { actionProc(a); });
        return menu;
    }
    if (!toRightClickMenu) return nullptr;
    const int n = ValuePresetField::presetID(valueStatus_, nullptr);
    const bool presetMode = editingFadeMode_.type == 3;
    if (QAction* a = ItemWithTag(toRightClickMenu, 118)) {
        const bool flagged = toController && toController->preEditFlags() != 0;
        // Any flag on this row's own controller switches the picture from "Select for update" to
        // "Revert to scene".
        a->setIcon(QIcon(QPixmap::fromImage(SelectImage(flagged))));
        a->setVisible(!isOnTimeline_);
        a->setEnabled(HasSingleSelectedScene() && !SceneEditorAutoApplies());
    }
    // The command key sign for the shortcut hints. Qt menus put the text after a tab in the
    // shortcut column, so the hints line up there without being real key bindings.
    const QString cmd(QChar(0x2318));
    if (QAction* a = ItemWithTag(toRightClickMenu, 121)) {
        a->setVisible(!isOnTimeline_);
        a->setEnabled(true);
        a->setText(n ? QString("Preset %1 Reveal in Window\t<shortcut: %2-click-preset>").arg(n).arg(cmd)
                     : QString("Preset Reveal in Window\t<shortcut: %1-click-preset>").arg(cmd));
    }
    if (QAction* a = ItemWithTag(toRightClickMenu, 122)) {
        a->setVisible(!isOnTimeline_);
        // Unlink and DELETE can be chosen only in preset mode, while revealing a preset is offered
        // in the other modes too.
        a->setEnabled(presetMode);
        a->setText(n ? QString("Preset %1 Unlink\t<shortcut: option-click-preset>").arg(n)
                     : QString("Preset Unlink\t<shortcut: option-click-preset>"));
    }
    if (QAction* a = ItemWithTag(toRightClickMenu, 123)) {
        a->setVisible(!isOnTimeline_);
        a->setEnabled(presetMode);
        a->setText(n ? QString("Preset %1 DELETE from Data\t<shortcut: option-shift-click-preset>").arg(n)
                     : QString("Preset DELETE from Data\t<shortcut: option-shift-click-preset>"));
    }
    if (QAction* a = ItemWithTag(toRightClickMenu, 126)) a->setText(PassthroughTitleFor(myFix));
    return toRightClickMenu;
}

void ValueEditor::valueCommand(int command) {
    // The range test relies on the passthrough commands being numbered in one unbroken run. They
    // go to the selected cells, and an empty selection or missing controller returns before the
    // menu items are refreshed.
    if (command >= kValueCommandPassthroughOn && command <= kValueCommandCapturePassthrough) {
        if (!toController) return;
        const std::vector<FixtureCell*> list = selectedFixtureCells(myFix, isOnTimeline_);
        if (list.empty()) return;
        for (FixtureCell* f : list) f->valueCommand(command, toController->controlIdent);
    } else if (command == kValueCommandPassthroughEnabled) {
        enablePassthroughArtnet_ = true;
    } else if (command == kValueCommandPassthroughDisabled) {
        enablePassthroughArtnet_ = false;
    } else if (command == kValueCommandRefreshToolTip) {
        updateToolTip(QString());
    }
    // Runs after the cell commands and the local ones alike, so a change to the enabled flag shows
    // in the menu at once. Item 127 needs passthrough to be both present and live.
    if (QAction* a = ItemWithTag(toRightClickMenu, 126)) a->setVisible(enablePassthroughArtnet_);
    if (QAction* a = ItemWithTag(toRightClickMenu, 127))
        a->setVisible(valueStatus_.passthroughArtnetAny && valueStatus_.passthroughArtnetLive);
}

void ValueEditor::educateUserAboutDisabledSlider() {
    // The disabled slider swallows the drag itself until the button goes up.
    QApplication::beep();
}

// ---- Lookup ----

ValueProtocol* ValueEditor::find(const QString& title) {
    // The match is exact, including upper and lower case, and is made against the raw title, while
    // the documentation search uses the full one.
    return title == _rawTitle ? this : nullptr;
}

void ValueEditor::findInDocumentation() {
    services().findInDocumentation(_fullTitleString);
}

bool ValueEditor::shouldDrawKeyModActions() {
    // A row without a fixture controller has no one to ask and draws the key hints.
    return toFixtureController ? toFixtureController->shouldDrawKeyModActions() : true;
}

ValueTextField* ValueEditor::getLabelView() const {
    return toLabel;
}

} // namespace editors
