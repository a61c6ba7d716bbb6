// What each control and menu item of a row does: the action procedure with
// its edit lock and undo names, bump steps (modifier multipliers, timing
// channel steps, in and out frames), relative and fanned changes, and the
// encoder's target.

#include "editors/values/ValueEditor.h"

#include "app/PxOController.h"
#include "app/playback/PxUndoManager.h"
#include "editors/values/ValueEditorSlider.h"
#include "editors/values/ValueTextField.h"
#include "editors/values/ValuePresetField.h"
#include "editors/values/TimelineColumn.h"
#include "fixtures/CueRecord.h"
#include "fixtures/CueValueController.h"
#include "fixtures/FixtureCell.h"
#include "fixtures/TCVal.h"
#include "fixtures/ValueEditEvent.h"
#include "foundation/SaturatedInt.h"
#include "platform/foundation/PlUserDefaults.h"
#include "servers/PexaFormula.h"
#include "ui/cells/CellControls.h"
#include "ui/text/ValueEditorFormatter.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>

#include <cmath>
#include <cstdio>

namespace editors {

namespace {

// The tags whose action runs inside the edit lock.
bool OpensEditLock(int tag) {
    // Tags such as 116, 121, 123, 125, 128, 129, 139 and 140 are not in this list, so their
    // actions run without the lock. An action that is to record an undo step needs its tag here.
    return (tag >= 101 && tag <= 115) || (tag >= 117 && tag <= 120) || tag == 122 || tag == 124 || tag == 126 ||
           tag == 127 || tag == 130 || tag == 131 || (tag >= 201 && tag <= 203) || tag == 210 ||
           (tag >= 303 && tag <= 307) || tag == 350;
}

// Gives null for a button, a menu item or a free text field, and for a numeric field with another
// kind of formatter. actionProc() then takes the entry as absolute.
ui::ValueEditorFormatter* EditorFormatterOf(QObject* sender) {
    auto* field = dynamic_cast<ui::VNumericTextField*>(sender);
    return field ? dynamic_cast<ui::ValueEditorFormatter*>(field->formatter()) : nullptr;
}

const QString kTimelineIgnoresFadeTimeText = QStringLiteral(
    "Fade times play in scene mode: on the timeline a keyframe jumps to its value, or ramps to the next keyframe "
    "over the time between them");
const QString kTimelineIgnoresDelayText = QStringLiteral(
    "Delays play in scene mode: on the timeline a keyframe jumps to its value, or ramps to the next keyframe "
    "over the time between them");

// With the raw title Dimmer, "Manual Change %@" becomes "Manual Change 'Dimmer'". A name without
// the mark, such as "Manual Change 'File'", passes unchanged.
QString FillTitle(QString text, const QString& rawTitle) {
    return text.replace("%@", "'" + rawTitle + "'");
}

} // namespace

// The controls call this with themselves as sender, and the sender's tag picks the action. The
// lock is opened first, a typed delta is taken off the field's formatter, processPresetAction() or
// runAction() does the work, and the lock is closed under the undo name that came back. A path
// that leaves early has to see to the lock itself.
void ValueEditor::actionProc(QObject* sender) {
    int tag = tagOf(sender);
    // Decided from the tag as it arrived. The custom editor may turn the tag into 138, which is
    // not a locked one, and a test made after that would leave an opened lock without its close.
    const bool locked = OpensEditLock(tag);
    if (locked) PxUndoManager::safePrepareForApplyEdits();
    if (toCustomValueEditor && toCustomValueEditor->customActionProc(tag)) tag = 138;

    std::optional<float> relative;
    if (ui::ValueEditorFormatter* f = EditorFormatterOf(sender); f && f->isDelta) {
        relative = f->delta;
        // The field's next action (a bump's new value) is absolute again.
        f->resetDelta();
    }

    std::optional<QString> undo;
    if (tag >= 119 && tag <= 125) {
        // Cleared just before the call, so that true afterwards means this action has already let
        // go of the lock and nothing is left to close here.
        presetLockReleased_ = false;
        const QString result = processPresetAction(tag);
        if (!locked) return;
        if (!result.isEmpty()) {
            PxUndoManager::safeApplyEdits(platform::PlString(result.toStdString()));
        } else if (!presetLockReleased_) {
            // An edit that did nothing records no step.
            PxUndoManager::safeAbortEdits();
            // After an abort the play thread is released by a call of its own, here and for tag
            // 118 below. The apply path makes no such call.
            if (PxOController* c = PxOController::instance()) c->unlockPlaythreadApplyEdits();
        }
        return;
    }
    undo = runAction(tag, sender, relative);
    // Tag 118 returns no name when nothing was toggled, for instance on a timeline row. Its lock
    // is then aborted, so that no empty step lands in the undo history.
    if (tag == 118 && !undo) {
        if (locked) {
            PxUndoManager::safeAbortEdits();
            if (PxOController* c = PxOController::instance()) c->unlockPlaythreadApplyEdits();
        }
        return;
    }
    if (locked)
        PxUndoManager::safeApplyEdits(undo && !undo->isEmpty()
                                          ? platform::PlString(FillTitle(*undo, _rawTitle).toStdString())
                                          : platform::PlString());
}

// Carries out one tag and returns the text of its undo step, in which actionProc() fills in the
// row title for "%@". An empty optional means there is no name to record.
std::optional<QString> ValueEditor::runAction(int tag, QObject* sender, std::optional<float> relative) {
    const QString manual = "Manual Change %@";
    // numericFieldApplyDelta() sends a delta just when mod is 1 or 2. A typed delta has to be
    // relative in an absolute row too, so mod is 1 for the length of the step. The type is kept,
    // so the delta still lands on the value, time or delay being edited.
    auto forceRelative = [this](const std::function<void()>& step) {
        const EditingFadeMode saved = editingFadeMode_;
        if (editingFadeMode_.mod != 1 && editingFadeMode_.mod != 2) editingFadeMode_.mod = 1;
        step();
        editingFadeMode_ = saved;
    };
    switch (tag) {
    case 101: {
        if (!toPopUp || !toController) return manual;
        const int index = toPopUp->cell().indexOfSelectedItem();
        const QString title = toPopUp->cell().itemTitleAtIndex(index);
        // The sort entry is an ordinary item, known by its title with or without the check mark in
        // front. It stands for no value, so picking it flips the stored preference and then sets
        // the row's current value again.
        if (title == "<sort alphabetically>" || title == QString(QChar(0x2713)) + " <sort alphabetically>") {
            platform::PlRef<platform::PlUserDefaults> d = platform::PlUserDefaults::standardUserDefaults();
            d->setBool(!d->boolForKey("SortEffectsAlphabetically"), "SortEffectsAlphabetically");
            ++sSortEffectsIncrement;
            sortEffects();
            setNewValue(QString::asprintf("%f", toController->currentVal()), true, kEditModeValue);
            return manual;
        }
        // popUpTags runs parallel to the pop-up's items: with tags {0, 4, 9} the item at index 2
        // means slot 9. No selection (-1) or an index past the end falls back to slot 0.
        const int slot = index >= 0 && index < static_cast<int>(popUpTags.size())
                             ? popUpTags[static_cast<std::size_t>(index)]
                             : 0;
        bool isMacro = false;
        const platform::PlString value = toController->valueRangeAtIndex(static_cast<unsigned>(slot), isMacro);
        if (!value.isNil())
            setNewValue(QString::fromStdString(value.str()), true,
                        isMacro ? (kEditModeValue | kEditModeMacroStep) : kEditModeValue);
        return manual;
    }
    case 102: {
        if (relative) {
            forceRelative([&] { bumpDelta(*relative, false); });
            return manual;
        }
        auto* field = dynamic_cast<ui::VEditableTextField*>(sender);
        if (!field) return manual;
        // In percent display the text is not the raw value, so the formatter converts it. The
        // result is rounded and kept at 0 or above: 127.6 is sent as 128, -3 as 0.
        if (isPercent_ && field->formatter()) {
            QVariant raw;
            QString error;
            double v = 0;
            if (field->formatter()->getObjectValue(&raw, field->text(), &error))
                v = ui::VariantNumber(raw).value_or(0);
            const int rounded = std::max(0, static_cast<int>(std::lround(v)));
            setNewValue(QString::number(rounded), true, kEditModeValue);
        } else {
            setNewValue(field->text(), true, kEditModeValue);
        }
        return manual;
    }
    case 103:
    case 104: {
        auto* field = dynamic_cast<ui::VNumericTextField*>(sender);
        if (relative && field && toController) {
            // One value holds both numbers as library * 256 + file. For 773 the library field
            // starts from 3 and the file field from 5.
            const int value = SaturatedInt<int>(toController->currentVal());
            const float origin = static_cast<float>(field == toLibraryValue ? (value >> 8) & 0xFF : value & 0xFF);
            forceRelative([&] { numericFieldApplyDelta(*field, *relative, origin, kEditModeRelativeStart); });
            return manual;
        }
        platform::PlRef<ValueEditEvent> e = ValueEditEvent::event();
        e->setEditValue(true);
        if (tag == 103)
            e->setEditLib(true);
        else
            e->setEditFile(true);
        // What the fields show is read past their limits: a number no int
        // holds is the nearest one, and the pair is summed wide.
        const int lib = toLibraryValue ? SaturatedInt<int>(toLibraryValue->doubleValue()) : 0;
        const int file = toFileValue ? SaturatedInt<int>(toFileValue->doubleValue()) : 0;
        // In int arithmetic a library number above 8388607 would overflow when multiplied by 256.
        e->setAbsoluteValue(static_cast<float>(static_cast<double>(lib) * 256 + file));
        buildAndSendEditEvent(*e, kEditModeRelativeStart | kEditModeValue);
        return QString("Manual Change 'File'");
    }
    case 105:
        if (toSlider) setNewValue(QString::asprintf("%f", toSlider->doubleValue()), true, kEditModeValue);
        return manual;
    case 106: {
        if (!toTimeOrDelay) return manual + " timing";
        // An entry can switch the ease curve on here but not off. The menu item may be null, since
        // timing and snapping rows have none.
        if (ui::ValueEditorFormatter* f = EditorFormatterOf(toTimeOrDelay); f && f->addFlagEaseInEaseOut &&
                                                                             !fadeTimeToStore_.curve) {
            if (rightClickEaseItem) rightClickEaseItem->setChecked(true);
            fadeTimeToStore_.curve = 1;
        }
        // On the timeline a keyframe of a value jumps to it, or ramps to the
        // next keyframe over the time between them, whatever time it was
        // given; the field shows that timing again at the next poll. Said at
        // once, so that the time going back to the playing one is not taken
        // for a lost entry.
        const PxOController* controller = PxOController::instance();
        if (controller && !controller->isInSceneMode.load() && valueType_ != kCueValueTiming)
            showStatus(editingFadeMode_.type == 2 ? kTimelineIgnoresDelayText : kTimelineIgnoresFadeTimeText);
        if (relative) {
            forceRelative([&] { bumpDelta(*relative, false); });
            return manual + " timing";
        }
        const double t = toTimeOrDelay->doubleValue();
        platform::PlRef<ValueEditEvent> e = ValueEditEvent::event();
        // The one field shows either the delay (type 2) or the time, so one member is replaced and
        // the other two are carried over. A time edit also marks the curve as edited; a delay edit
        // does not.
        if (editingFadeMode_.type == 2) {
            e->setEditDelay(true);
            setFadeTimeToStore(FadeTiming{fadeTimeToStore_.curve, fadeTimeToStore_.time, t});
        } else {
            e->setEditTime(true);
            e->setEditEaseInEaseOut(true);
            setFadeTimeToStore(FadeTiming{fadeTimeToStore_.curve, t, fadeTimeToStore_.delay});
        }
        e->setFadeTiming(fadeTimeToStore_);
        buildAndSendEditEvent(*e, kEditModeValue);
        guessTimingDelta();
        return manual + " timing";
    }
    case 107:
        clear(CurrentEventModifierFlags());
        return manual + " clear";
    case 108:
        sendFadeTime(0, 0);
        return manual + " clear timing";
    case 109:
        clearValueOnly();
        return manual + " clear value only";
    case 110:
        if (toPopUp) setNewValue(QString(toPopUp->cell().indexOfSelectedItem() != 0 ? "1" : "0"), true, kEditModeValue);
        return manual;
    case 112:
    case 113:
        bumpDelta(tag == 112 ? -1.0f : 1.0f, true);
        if (valueType_ == kCueValueLibFile)
            return QString(tag == 112 ? "Manual Change 'File' decrement" : "Manual Change 'File' increment");
        return manual + (tag == 112 ? " decrement" : " increment");
    case 114:
    case 115:
        if (toLibraryValue && toController)
            numericFieldApplyDelta(
                *toLibraryValue, tag == 114 ? -1.0f : 1.0f,
                static_cast<float>((SaturatedInt<int>(toController->currentVal()) >> 8) & 0xFF),
                kEditModeRelativeStart);
        return manual;
    case 116:
        if (toFixtureController) toFixtureController->showMediaLibraryWindow(this);
        return std::nullopt;
    case 117: {
        if (!toController) return manual;
        // Clicking the unticked item arrives here with it ticked: eased is true, wasEased false,
        // and the curve becomes 1. Another sender leaves the tick alone, so eased is then still
        // the old state.
        const bool eased = rightClickEaseItem && rightClickEaseItem->isChecked();
        // A menu item checks itself when triggered: its state before the click decides.
        const bool wasEased = sender == rightClickEaseItem ? !eased : eased;
        const uint64_t curve = wasEased ? 0 : 1;
        if (rightClickEaseItem) rightClickEaseItem->setChecked(!wasEased);
        platform::PlRef<ValueEditEvent> e = ValueEditEvent::event();
        e->setEditEaseInEaseOut(true);
        e->setFadeTiming(FadeTiming{curve, toController->shownFadeTimeToStore().time, toController->shownFadeTimeToStore().delay});
        fadeTimeToStore_.curve = curve;
        buildAndSendEditEvent(*e, kEditModeValue);
        return manual + (wasEased ? " disable ease in/ease out timing" : " enable ease in/ease out timing");
    }
    case 118:
        if (!toController || isOnTimeline_ || !toggleSelectForUpdate()) return std::nullopt;
        return manual + " toggle select for update";
    // Through the fixtures, as the context menu and the groups do: every
    // selected fixture changes, and its stored pass-through settings with it.
    case 126:
        if (toController) {
            const bool on = (toController->updatePassthroughArtnet(valueStatus_.passthroughArtnetLive) & 0xFF) != 0;
            valueCommand(on ? kValueCommandPassthroughOff : kValueCommandPassthroughOn);
        }
        return manual + " toggle passthrough Artnet/sACN";
    case 127:
        valueCommand(kValueCommandCapturePassthrough);
        return manual + " Capture Artnet/sACN";
    case 128:
    case 129:
        copyOscPath(tag);
        return std::nullopt;
    case 138:
        return manual;
    case 139:
        sReEnableSliders = !sReEnableSliders;
        setEditingFadeMode(editingFadeMode_);
        return std::nullopt;
    case 140:
        setIsPercent(!isPercent_, _rawTitle);
        updateValueIsPercent();
        changed_ = true;
        reshowModelValue(0);
        return std::nullopt;
    case 303:
    case 350:
        return editAtPlayhead(tag);
    case 309:
    case 310:
        if (toFixtureController && toFixtureController->isTimelineRow()) toFixtureController->timelineAction(tag, this);
        return std::nullopt;
    default:
        std::printf("actionProc %d\n", tag);
        return std::nullopt;
    }
}

// Edits the row at the play head or deletes the keyframe there. Tag 350 deletes when the head
// stands on a keyframe and no Shift, Option or Command is held; tag 303 never deletes.
std::optional<QString> ValueEditor::editAtPlayhead(int tag) {
    PxOController* controller = PxOController::instance();
    if (!controller || !toController) return std::nullopt;
    const TCVal head = controller->safeReadPlayHeadTime();
    if (head.tcInt > 0x175959FF || head.tcDouble < 0 || head.tcDouble >= 86400) return std::nullopt;
    const uint32_t mods = CurrentEventModifierFlags();
    const UnpackedCue* current = toController->getCurrKeyframe();
    const bool atKeyframe = current && current->atKeyframe;
    if (tag == 350 && atKeyframe && !(mods & (kEventShift | kEventOption | kEventCommand))) {
        if (toFixtureController && toFixtureController->isTimelineRow()) toFixtureController->timelineAction(202, this);
        return QString("Delete %@ at playhead");
    }
    if (valueType_ == kCueValueTiming || snaps_) {
        setNewValue(QString::asprintf("%f", toController->currentVal()), true, kEditModeValue);
        return QString("Edit %@ at playhead");
    }
    int mode = kEditModeValue;
    // The curve starts at 0 so that one left from an earlier edit does not get into this keyframe.
    // With Option and Command both held, Option wins and the time stays as it was.
    fadeTimeToStore_.curve = 0;
    if (mods & kEventOption) {
        fadeTimeToStore_.curve = 1;
    } else if (mods & kEventCommand) {
        fadeTimeToStore_.time = 0;
        mode = 0x406;
    }
    platform::PlRef<ValueEditEvent> e = ValueEditEvent::event();
    e->setEditEaseInEaseOut(true);
    e->setFadeTiming(fadeTimeToStore_);
    buildAndSendEditEvent(*e, mode);
    showValueText(QString::asprintf("%f", toController->currentVal()), mode);
    return QString("Edit %@ at playhead");
}

// For a parameter named dimmer, tag 128 gives "/wy/selected/dimmer". Tag 129 gives
// "/wy/server1/layer2/dimmer" for sibling 2 under a parent with index 1,
// "/wy/server1/master/dimmer" for sibling 0, and "/wy/server1/dimmer" for a cell with index 1 and
// no parent.
bool ValueEditor::copyOscPath(int tag) {
    if (!toController || !myFix) return false;
    const platform::PlString name = myFix->oscParamString(toController->controlIdent);
    if (name.isNil() || name.length() == 0) return false;
    QString prefix;
    if (tag == 128) {
        prefix = "/wy/selected";
    } else if (FixtureCell* parent = myFix->parentCell()) {
        prefix = myFix->sibling() != 0 ? QString("/wy/server%1/layer%2").arg(parent->fixIndex()).arg(myFix->sibling())
                                       : QString("/wy/server%1/master").arg(parent->fixIndex());
    } else {
        prefix = QString("/wy/server%1").arg(myFix->fixIndex());
    }
    if (QClipboard* clip = QGuiApplication::clipboard()) {
        clip->clear();
        clip->setText(prefix + "/" + QString::fromStdString(name.str()));
    }
    return true;
}

// Picks the bump step from the precision of the time shown: 2.35 gives 0.01, 2.5 gives 0.1, 5
// gives 1.0, and 4 gives 0.1 because whole seconds count from 5 upwards.
void ValueEditor::guessTimingDelta() {
    if (!toTimeOrDelay) return;
    const double t = toTimeOrDelay->doubleValue();
    // Rounded, not cut off: 2.3 * 100 is a hair under 230 in binary, and truncating it to 229
    // would choose the 0.01 step.
    const long v = std::lround(t * 100);
    if (v % 10 != 0)
        timingBumpDelta_ = 0.01f;
    else if (v % 100 == 0 && t >= 5)
        timingBumpDelta_ = 1.0f;
    else
        timingBumpDelta_ = 0.1f;
}

// Moves to the neighbouring time of the timing channel. The steps run 0, 255, 1, 2 and so on to
// 254, so 255 sits between 0 and 1, and both ends hold. Neighbours that convert to the time
// already shown are skipped, so that a press changes the time. bumpDelta() calls this with
// toTimeOrDelay present.
void ValueEditor::timingChannelStep(float step) {
    const float old = static_cast<float>(fadeTimeToStore_.time);
    const float t = static_cast<float>(toTimeOrDelay->doubleValue());
    int n = CueValueController::ConvertTimingFloatToDmx(t);
    auto timeOf = [](int s) { return CueValueController::ConvertTimingDmxToFloat(static_cast<uint8_t>(s)); };
    if (step < 0) {
        if (n == 255)
            n = 0;
        else if (n == 1)
            n = 255;
        else if (n != 0)
            while (n > 1 && timeOf(n) == t) --n;
    } else {
        if (n == 255)
            n = 1;
        else if (n == 0)
            n = 255;
        else if (n != 254)
            while (n < 254 && timeOf(n) == t) ++n;
    }
    const float fresh = timeOf(n);
    setFadeTimeToStore(FadeTiming{fadeTimeToStore_.curve, fresh, fadeTimeToStore_.delay});
    // old was read before the store was overwritten, so old + change lands on the fresh time. A
    // difference under 0.01 passes the plain step on instead.
    const float change = std::fabs(fresh - old) >= 0.01f ? fresh - old : step;
    numericFieldApplyDelta(*toTimeOrDelay, change, old, kEditModeRelativeStart);
}

// Turns a direction or an amount into a change for the field being edited. Modes 1 and 2 aim at
// the time field and do nothing while it is hidden, so they cannot alter the value by mistake. A
// timing row aims at its time field in any mode.
void ValueEditor::bumpDelta(float s0, bool isBumpButton) {
    const int type = editingFadeMode_.type;
    const bool timeShown = toTimeOrDelay && !toTimeOrDelay->isHidden();
    const bool timeTarget = ((type == 1 || type == 2) && timeShown) || (valueType_ == kCueValueTiming && toTimeOrDelay);
    if (!timeTarget && (type == 1 || type == 2 || !toNumericValue || toNumericValue->isHidden())) return;

    if (timeTarget) {
        if (isBumpButton && valueType_ == kCueValueTiming) {
            timingChannelStep(s0);
            return;
        }
        float change = s0;
        // From a button just the sign of s0 counts: -1 at 2.5 s with a step of 0.1 asks for 2.4 s.
        // Other callers have their amount taken as it is.
        if (isBumpButton) change = s0 > 0 ? timingBumpDelta_ : s0 < 0 ? -timingBumpDelta_ : s0;
        const float origin = static_cast<float>(type == 2 ? fadeTimeToStore_.delay : fadeTimeToStore_.time);
        numericFieldApplyDelta(*toTimeOrDelay, change, origin, kEditModeRelativeStart);
        return;
    }

    if (!toController) return;
    float origin = toController->currentVal();
    if (toNumericValue == toFileValue && toFileValue) origin = static_cast<float>(SaturatedInt<int>(origin) & 0xFF);
    const uint32_t mods = CurrentEventModifierFlags();
    float m = 1;
    if ((mods & kEventShift) && (mods & kEventCommand))
        m = 300;
    else if (mods & kEventCommand)
        m = 30;
    else if (mods & kEventShift)
        m = 10;
    const float g = s0 < 0 ? -1.0f : 1.0f;
    auto* formatter = dynamic_cast<ui::ValueEditorFormatter*>(toNumericValue->formatter());
    const double F = formatter ? formatter->inFrameOutFrameFactor : 0;
    float change;
    if (F == 0) {
        change = m * s0;
    } else {
        const double fps = formatter->fileFPS_float > 1 ? formatter->fileFPS_float : 30;
        if (formula_ == kPexaFormulaFrames) {
            // The step is made in whole frames and converted back. With F = 3000 and 30 fps, frame
            // 10 plus one is 3000 * 11 / 30 = 1100, and the added 1 makes 1101; frame 0 stays at
            // 0. The change is the distance from the current value.
            const double frames = toNumericValue->text().toInt() + m * g;
            double v = F * frames / fps;
            if (v > 0.5) v += 1;
            change = static_cast<float>(v - toController->currentVal());
        } else {
            // u is the value distance of one frame, and the step is never under 1. Within one
            // frame of 0 or 65535 a step above 2 is rounded up whole and the remainder is left
            // alone.
            const float u = static_cast<float>(F / fps);
            float o = m * u;
            if (o < 1) o = 1;
            if (o > 2 && (u > origin || origin > 65535 - u)) {
                o = std::ceil(o);
            } else {
                if ((s0 < 0 && mEncoderRemainder_ > 0) || (s0 > 0 && mEncoderRemainder_ < 0)) {
                    if (o > 2) o = std::ceil(o);
                    mEncoderRemainder_ = 0;
                }
                // The fraction is carried between calls. With a step of 2.25 the first bump up
                // leaves 0.25 and moves 2.25; the second reaches 0.5, moves 2.75 and leaves 0.
                // Turning round clears the carry first, so that it does not count against the new
                // direction.
                mEncoderRemainder_ += (o - std::trunc(o)) * g;
                if (std::fabs(mEncoderRemainder_) >= 0.5f) {
                    o += 0.5f;
                    mEncoderRemainder_ -= 0.5f * g;
                }
            }
            change = g * o;
        }
    }
    const bool bumping = formula_ != 0 && (change == 1.0f || change == -1.0f);
    if (bumping) PexaFormulaIsBumping(true);
    numericFieldApplyDelta(*toNumericValue, change, origin, kEditModeRelativeStart);
    if (bumping) PexaFormulaIsBumping(false);
}

// With mod 1 or 2 an event carrying the bare delta is sent and origValue is not used. Otherwise,
// or for a field that is none of the three known ones, the field itself is set to origValue +
// delta.
void ValueEditor::numericFieldApplyDelta(ui::VNumericTextField& field, float delta, float origValue, int32_t pbmode) {
    const int mod = editingFadeMode_.mod;
    if (mod == 1 || mod == 2) {
        // Cleared before the event goes out and read after the row is shown again, so the tool tip
        // is rebuilt just when this edit asked for it.
        needsUpdateToolTip_ = false;
        const int base = mod == 2 ? 0xA006 : 0x2006;
        const bool known = &field == toNumericValue || &field == toTimeOrDelay || &field == toLibraryValue;
        if (known) {
            platform::PlRef<ValueEditEvent> e = ValueEditEvent::event();
            if (&field == toTimeOrDelay && editingFadeMode_.type == 1)
                e->setEditTime(true);
            else if (&field == toTimeOrDelay && editingFadeMode_.type == 2)
                e->setEditDelay(true);
            else if (&field == toTimeOrDelay && valueType_ == kCueValueTiming)
                e->setEditTime(true);
            else
                e->setEditValue(true);
            if (&field == toLibraryValue)
                e->setEditLib(true);
            else if (&field == toFileValue)
                e->setEditFile(true);
            e->setDelta(delta);
            PxUndoManager::safePrepareForApplyEdits();
            buildAndSendEditEvent(*e, base | pbmode);
            reshowModelValue(0);
            PxUndoManager::safeApplyEdits(platform::PlString(FillTitle("Manual Change %@", _rawTitle).toStdString()));
            if (needsUpdateToolTip_) {
                QColor color;
                const QString text = field.infobarToolTip(&color);
                field.setInfobarToolTip(text);
            }
            return;
        }
    }
    field.changeNumericValue(origValue + delta);
}

// Only the height in the row counts. The value and time fields are built on one line, so the value
// field wins there unless it is hidden. The slider hands over to the value field.
ui::VNumericTextField* ValueEditor::encoderTargetForY(double y) const {
    auto spans = [y](const QWidget* w) {
        return w && !w->isHidden() && w->height() > 0 && w->y() <= y && y <= w->y() + w->height();
    };
    for (ui::VNumericTextField* f : {toLibraryValue, toNumericValue, toTimeOrDelay})
        if (spans(f)) return f;
    if (toSlider && spans(toSlider)) return toNumericValue;
    return nullptr;
}

void ValueEditor::cancelEncoderTarget() {
    for (ui::VNumericTextField* f : {toLibraryValue, toNumericValue, toTimeOrDelay})
        if (f) f->cancelEncoderTarget();
}

QString ValueEditor::description() const {
    const QRect f = geometry();
    return QString("%1 ValueEditor {{%2, %3}, {%4, %5}}").arg(_rawTitle).arg(f.x()).arg(f.y()).arg(f.width()).arg(f.height());
}

void ValueEditor::hoverView(QWidget*, const QPoint& point, QInputEvent* event) {
    const Qt::CursorShape now = cursor().shape();
    // Only the three shapes set below are replaced; a cursor of another shape is left alone.
    if (now != Qt::OpenHandCursor && now != Qt::ClosedHandCursor && now != Qt::ArrowCursor) return;
    if (toLabel && point.x() <= toLabel->x() + toLabel->width()) {
        const auto* mouse = dynamic_cast<QMouseEvent*>(event);
        const bool pressed = mouse && mouse->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton;
        setCursor(pressed ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
    } else {
        setCursor(Qt::ArrowCursor);
    }
}

} // namespace editors
