// What a row shows and how it stays current: the poll its owner calls, the
// title over the slider, the percent choice and the numeric formatter, the
// effect order, tool tips and info-bar texts, field colours and the status
// marks of the clear button (also drawn for palette grid cells).

#include "editors/values/ValueEditor.h"

#include "ui/theme/FontSubstitution.h"

#include "app/PxOController.h"
#include "control/timecode/PexaTimeCodeInput.h"
#include "editors/palettes/PxPaletteShowData.h"
#include "editors/values/ValueEditorSlider.h"
#include "editors/values/ValuePresetField.h"
#include "editors/values/ValueTextField.h"
#include "fixtures/CueRecord.h"
#include "fixtures/CueValueController.h"
#include "fixtures/DStatusArray.h"
#include "fixtures/FixtureCell.h"
#include "foundation/SaturatedInt.h"
#include "platform/foundation/PlUserDefaults.h"
#include "servers/PexaFormula.h"
#include "servers/status/PexaObject.h"
#include "ui/cells/CellControls.h"
#include "ui/draw/Drawing.h"
#include "ui/text/DkHUDTextField.h"
#include "ui/text/VEditableTextField.h"
#include "ui/text/ValueEditorFormatter.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <map>

namespace editors {

namespace {

// Both PercentDict and WritePercentDict use this key, so changing it would leave the choices users
// have already saved unread.
constexpr const char* kPercentDefaultsKey = "sValuePercentDict";
constexpr const char* kSortKey = "SortEffectsAlphabetically";
// The title is also the item's identity: sortEffects finds the toggle row by comparing item titles
// with this string and its ticked form.
const QString kSortItem = "<sort alphabetically>";
// Built from kSortItem, so it must stay below it: constants in one source file are initialised in
// the order they are declared.
const QString kSortItemOn = QString(QChar(0x2713)) + " " + kSortItem;

// Text colours of the timing fields and of relative and fan moves.
const QColor kTimingText(110, 220, 110);
// Darker partner of the colour above, chosen by updateTextColorForField when the field reads
// exactly zero. The delay pair works the same way.
const QColor kTimingZeroText(70, 130, 70);
const QColor kDelayText(110, 170, 255);
const QColor kDelayZeroText(70, 100, 150);
const QColor kMoveFanText(255, 170, 60);
const QColor kMoveRelativeText(240, 220, 90);
const QColor kDefaultText(230, 230, 230);
// refreshStatus colours the row's labels with this when passthroughArtnetAll is set, and with the
// next one when only passthroughArtnetAny is.
const QColor kPassthroughAll(170, 120, 60);
const QColor kPassthroughAny(140, 105, 70);

// Null means not loaded yet. The map is shared by all rows and keyed by their untranslated titles,
// so rows with the same title share one choice.
std::map<QString, bool>* sValuePercentDict = nullptr;

// Loads the saved choices on first use and then answers from memory. The reference it returns is
// good only until resetForTests deletes the map.
std::map<QString, bool>& PercentDict() {
    if (!sValuePercentDict) {
        sValuePercentDict = new std::map<QString, bool>();
        const platform::PlDictionary d = platform::PlUserDefaults::standardUserDefaults()->dictionaryForKey(kPercentDefaultsKey);
        // With nothing saved yet the dictionary is nil and the map simply stays empty; isPercent
        // then adds its two defaults.
        if (!d.isNil())
            for (const auto& [key, value] : d.entries()) (*sValuePercentDict)[QString::fromStdString(key.str())] = value.boolValue();
    }
    return *sValuePercentDict;
}

// Saves the whole map each time, not just the entry that changed, so the map must be loaded first.
// Going through PercentDict sees to that.
void WritePercentDict() {
    platform::PlDictionary d = platform::PlDictionary::mutableDictionary();
    for (const auto& [title, on] : PercentDict()) d.setObject(platform::PlNumber::numberWithBool(on), title.toStdString());
    platform::PlUserDefaults::standardUserDefaults()->setObject(d, kPercentDefaultsKey);
}

// The marks' places in the mark image, and their colours.
constexpr QRectF kMarkRects[8] = {{0, 0, 22, 20}, {0, 0, 22, 20}, {0, 0, 22, 20}, {8, 0, 7, 7},
                                  {8, 13, 7, 6},  {15, 7, 7, 6},  {8, 7, 7, 6},   {0, 7, 7, 6}};

// The mark image: the coloured dots at their places (white value, blue
// delay, green time, red broken link, grey hidden).
const QImage& MarkImage() {
    // Drawn once, on the first call, and kept for the life of the program; DrawMarks copies its
    // dots from here.
    static const QImage image = [] {
        // The size has to match kMarkRects, whose rectangles are laid out within 22 by 20, and
        // DrawMarks sizes its own image from this one.
        QImage img(22, 20, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The first three entries stay invalid colours because marks 0 to 2 are button
        // backgrounds, not dots, and the loop below starts at 3.
        const QColor colours[8] = {{}, {}, {}, QColor(230, 40, 40), QColor(150, 150, 150), QColor(90, 150, 255),
                                   QColor(255, 255, 255), QColor(80, 210, 80)};
        for (int m = 3; m < 8; ++m) {
            // The platform's rectangles are y-up within the image.
            const QRectF r = kMarkRects[m];
            // Turns the y-up rectangle into Qt's y-down one. Mark 3 has y 0 and height 7, so its
            // top lands at 20 - 0 - 7 = 13, near the bottom; mark 4 has y 13 and height 6 and
            // lands at 1, near the top.
            const QRectF flipped(r.x(), img.height() - r.y() - r.height(), r.width(), r.height());
            p.setBrush(colours[m]);
            // The inset leaves a gap between neighbouring dots: a 7 by 6 cell yields a 4 by 4
            // circle.
            p.drawEllipse(flipped.adjusted(1.5, 1, -1.5, -1));
        }
        return img;
    }();
    return image;
}

// Paints the marks whose bits are set in `marks`, bit m standing for entry m of kMarkRects. Bits
// are taken from low to high, so the backgrounds (0 to 2) go down first and the dots (3 to 7) end
// up on top of them.
QImage DrawMarks(int marks, bool forGrid) {
    const QImage& source = MarkImage();
    QImage img(source.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel outline on pixel centres, so it stays crisp with
    // antialiasing on. The width follows the clear button, not the mark image.
    const QRectF R = QRectF(0, 0, ValueEditor::clearButtonRect().width() - 2, 20).adjusted(0.5, 0.5, -0.5, -0.5);
    for (int m = 0; m < 8; ++m) {
        if (!(marks & (1 << m))) continue;
        if (m >= 3 || forGrid) {
            if (m < 3 && forGrid && m != 0) continue;
            const QRectF r = kMarkRects[m];
            // The same flip as in MarkImage. The two must agree, or the copy would pick up the
            // wrong part of the source.
            const QRectF at(r.x(), img.height() - r.y() - r.height(), r.width(), r.height());
            // Source and target rectangle are the same, so each dot keeps the place it has in the
            // mark image.
            p.drawImage(at, source, at);
            continue;
        }
        if (m == 0) {
            QPainterPath path;
            path.addRoundedRect(R, 4.5, 4.5);
            QLinearGradient g(R.topLeft(), R.bottomLeft());
            g.setColorAt(0, QColor(90, 90, 90));
            g.setColorAt(1, QColor(55, 55, 55));
            p.fillPath(path, g);
            p.setPen(Qt::black);
            p.drawPath(path);
        } else {
            // Marks 1 and 2, a preset reference for the value or for the time, share this purple
            // gradient and differ only in where it is filled.
            QLinearGradient g(R.topLeft(), R.bottomLeft());
            g.setColorAt(0, QColor(120, 90, 170));
            g.setColorAt(1, QColor(80, 60, 120));
            if (m == 1) {
                // The value's band keeps 8 pixels clear at either side, which leaves the left end
                // to mark 2.
                p.fillRect(R.adjusted(8, 0, -8, 0), g);
            } else {
                QPainterPath path;
                path.addRoundedRect(QRectF(R.x(), R.y(), 9, R.height()), 4.5, 4.5);
                path.addRect(QRectF(R.x() + 6, R.y(), 3, R.height()));
                p.fillPath(path, g);
            }
        }
    }
    return img;
}

} // namespace

// Puts the state shared by all rows back to its starting values. Deleting the percent map makes
// the next PercentDict call read the saved defaults again.
void ValueEditor::resetForTests() {
    delete sValuePercentDict;
    sValuePercentDict = nullptr;
    sValueIsPercentIncrement = 0;
    // Starts at 1 because 0 has a meaning of its own: update skips the effect order for a row
    // whose own count is 0. A row that copied a 0 from here in sortEffects would never be sorted
    // again.
    sSortEffectsIncrement = 1;
    sReEnableSliders = false;
    sLayout = {};
    sLayoutPrefs = {};
    sSnapshotInitialized = false;
    installSelection(nullptr);
}

// ---- Polling ----

bool ValueEditor::update(const DSelection& selection) {
    // Without a controller nothing is read, and a pending changed_ stays set for a later call.
    if (!toController) return false;
    // Read once, before anything else, and stored only at the end. A change that arrives while
    // this pass runs gives a different count next time and is not lost.
    const int64_t c = toController->changeCount();
    if (valueType_ == kCueValueText) {
        if (c != status_increment) {
            // A negative status_increment makes the row show its text even if it equals
            // currentValue, as happens for an empty text on a row that has shown nothing yet.
            const platform::PlString text = toController->threadSafeCustomString();
            const QString shown = text.isNil() ? QString() : QString::fromStdString(text.str());
            // The change count moves with more than the text: a text the
            // row shows already is left as it is.
            if (shown != currentValue || status_increment < 0) {
                // The custom editor takes precedence; the plain text field is written only when
                // there is none.
                if (toCustomValueEditor)
                    toCustomValueEditor->setCustomValue(platform::PlString(shown.toStdString()));
                else if (toTextValue)
                    toTextValue->showText(shown);
                currentValue = shown;
                changed_ = true;
            }
        }
    } else {
        // 2. The shown value (a hidden parameter may show its hide value).
        float v = toController->currentVal();
        // The cast drops fractions, so a hide value that truncates to 0 counts as none and the
        // current value stays on show.
        if (valueStatus_.tempHide && static_cast<int>(toController->tempHideVal) != 0)
            v = static_cast<float>(static_cast<int>(toController->tempHideVal));

        // 3. Time lock.
        refreshTimeLock(c);

        // 4. Value. What the operator is typing into the field is not
        // overwritten (a playhead step moves every model's change count
        // within a few frames); the field shows the model again once the
        // edit ends.
        const bool typing = toTextValue && toTextValue->isEditing();
        // The skipped refresh has to be remembered here: status_increment is brought up to date at
        // the end of this pass regardless, so once the edit ends the counts may match and nothing
        // else would trigger it.
        if (typing && (std::fabs(v - currentFloat_) > 0.001f || c != status_increment)) {
            refreshAfterTyping_ = true;
        } else if (!typing && (std::fabs(v - currentFloat_) > 0.001f || c != status_increment || refreshAfterTyping_)) {
            // A change count moves on every frame of a playing show, most
            // often with the value the row shows already: nothing to do
            // unless the number or what the row shows for it moved.
            const bool shown = !refreshAfterTyping_ && !isActiveSetTarget_ && v == polledValue_ &&
                               currentValue == polledText_;
            // Read just above to force a redraw after typing, so it can be cleared only now.
            refreshAfterTyping_ = false;
            if (!shown) {
                // Raised only for the duration of showPolledValue, so code reached from there can
                // tell a polled value from other updates.
                showingPolledValue_ = true;
                showPolledValue(v);
                showingPolledValue_ = false;
                polledValue_ = v;
                // Taken after showPolledValue, which settles the text. If something else changes
                // currentValue later, the comparison above fails and the row is shown again even
                // though the number is the same.
                polledText_ = currentValue;
            }
            // This runs even when the value needed no redraw, since the active name can change on
            // its own. A nil or empty name falls back to the row's own title; a longer one is cut
            // to 15 characters.
            if (isActiveSetTarget_ && toLabel) {
                const platform::PlString active = toController->activeName;
                const QString title = active.isNil() || active.length() == 0
                                          ? _rawTitle
                                          : QString::fromStdString(active.str()).left(15);
                if (toLabel->text() != title) toLabel->setText(title);
            }
            if (!shown) changed_ = true;
        }
        // 5. Percent.
        if (valueIsPercentIncrement_ != sValueIsPercentIncrement && updateValueIsPercent())
            setNewValue(QString::asprintf("%f", v), false, 0);
        // 6. Effect order.
        if (sortEffectsIncrement_ != 0 && sortEffectsIncrement_ != sSortEffectsIncrement) sortEffects();

        // 7. Fade timing.
        const FadeTiming model = toController->shownFadeTimeToStore();
        // An exact comparison is fine here: the point is to notice any change in the model, not to
        // judge how large it is.
        if (model.curve != fadeTimeToStore_.curve || model.time != fadeTimeToStore_.time ||
            model.delay != fadeTimeToStore_.delay) {
            // The curve is taken over first, so whatever the menu item's check mark or
            // setFadeTimeToStore sets off already sees the new one.
            fadeTimeToStore_.curve = model.curve;
            if (rightClickEaseItem) rightClickEaseItem->setChecked(model.curve != 0);
            setFadeTimeToStore(model);
            changed_ = true;
        }

        // 8. Differences across the selection.
        const unsigned d = static_cast<unsigned>(toController->hasDifferentValuesForSelection(selection));
        // A bit mask. 0x1 stands for differing values, 0x2 for times and 0x4 for delays; 0x100 and
        // 0x200 tell apart the library and file halves of a value.
        if (d != hasDifferentValuesForSelection_) {
            hasDifferentValuesForSelection_ = d;
            // The plain font is captured once, before any italic is set. Read later, it could be
            // the italic one, and the field would never return to upright.
            if (!fontsMade_) {
                fontsMade_ = true;
                defaultFont_ = toNumericValue ? toNumericValue->font() : font();
            }
            QFont italic = defaultFont_;
            italic.setItalic(true);
            auto fontFor = [&](bool on) { return on ? italic : defaultFont_; };
            if (d & 0x1) {
                if (toLibraryValue) {
                    // With d = 0x101 the library differs and the file does not, so only the
                    // library field turns italic.
                    toLibraryValue->setFont(fontFor(d & 0x100));
                    if (toFileValue) toFileValue->setFont(fontFor(d & 0x200));
                } else if (toNumericValue) {
                    toNumericValue->setFont(italic);
                }
            } else {
                if (toNumericValue) toNumericValue->setFont(defaultFont_);
                if (toLibraryValue) toLibraryValue->setFont(defaultFont_);
            }
            if (toClearButton) {
                QFont f = toClearButton->cell().font();
                f.setItalic(d & 0x1);
                toClearButton->cell().setFont(f);
                toClearButton->QWidget::update();
            }
            // One field serves both time and delay, so the mode decides which bit counts: type 2
            // shows the delay, type 1 the time.
            if (toTimeOrDelay)
                toTimeOrDelay->setFont(fontFor((editingFadeMode_.type == 2 && (d & 0x4)) ||
                                               (editingFadeMode_.type == 1 && (d & 0x2))));
            // In this mode the row shows a summary of the selection's values, which can change
            // when the differences do.
            if (editingFadeMode_.type == 3) updateSliderAndSummaryString();
            changed_ = true;
        }
    }

    // 9. Selected for update in the one selected scene.
    if (valueType_ != kCueValueText && !isOnTimeline_ && toLabel) {
        // The mark is shown only while the scene editor has exactly one scene selected. Otherwise
        // it is 0, which also takes down a mark set earlier.
        const int p = toController->preEditFlags();
        const int mark = p != 0 && sceneEditorHasSingleSelection() ? p : 0;
        if (toLabel->preEditFlags() != mark) {
            // The file label copies the title label's mark, so comparing the title label alone is
            // enough.
            toLabel->setPreEditFlags(mark);
            if (toLabelFile) toLabelFile->setPreEditFlags(mark);
            changed_ = true;
        }
    }

    // 10. Status.
    if (refreshStatus()) changed_ = true;

    // 11. A preset's title may have changed in the store.
    if (editingFadeMode_.type == 3 && toValuePresetField &&
        valuePresetFieldIncrement_ != PxPaletteShowData::statusIncrement()) {
        // One count covers the whole palette store, so this costs a single comparison per poll
        // until something there changes.
        valuePresetFieldIncrement_ = PxPaletteShowData::statusIncrement();
        toValuePresetField->updateFromStatus(valueStatus_);
    }

    // 12. The create-keyframe button follows the keyframe at the playhead.
    if (isOnTimeline_ && toCreateKeyframe) refreshKeyframeButton();

    // changed_ can also be set between polls, for instance by setInOrOutFrame. It is handed to the
    // caller here and cleared, so each change is reported once.
    const bool answer = changed_;
    changed_ = false;
    // Must come last: the steps above and refreshTimeLock compare against the count of the
    // previous poll.
    status_increment = c;
    return answer;
}

// A lighter poll for the status alone. The answer is returned directly and not kept in changed_;
// the next update finds valueStatus_ already current and does not report the same change again.
bool ValueEditor::updateStatus(const DSelection&) {
    // The change count is left as it was: the next full update sees that
    // the model moved and shows it.
    return toController && refreshStatus();
}

// Reads the controller's status, stores it and redraws what depends on it, answering whether it
// moved. toController must not be null; both callers check it first.
bool ValueEditor::refreshStatus() {
    DValueStatus status = toController->valueStatus();
    // Masked before the comparison, so with passthrough switched off its changes neither count as
    // a change nor reach the labels, marks or tips.
    if (!enablePassthroughArtnet_) {
        status.passthroughArtnetAll = 0;
        status.passthroughArtnetAny = 0;
    }
    if (!(status == valueStatus_)) {
        const DValueStatus old = valueStatus_;
        // Stored before the calls below because updateToolTip reads the passthrough state from
        // valueStatus_, not from an argument.
        valueStatus_ = status;
        updateClearButton(toClearButton, status);
        // 0x7 << 8 is 0x700, bits 8 to 10. Title colour, tool tip and menu are redone only when
        // one of these flips; other status changes touch just the marks.
        const uint64_t passBits = 0x7ull << 8;
        if ((old.bits() ^ status.bits()) & passBits) {
            const QColor title = status.passthroughArtnetAll ? kPassthroughAll
                                 : status.passthroughArtnetAny ? kPassthroughAny
                                                               : kDefaultText;
            for (ValueTextField* label : {toLabel, toLabelFile})
                if (label) label->setTextColor(title);
            // An empty text asks for the standard tip. As this call comes from outside a title
            // refresh, it also brings the slider title up to date.
            updateToolTip(QString());
            // Shows or hides the menu entry tagged 127. It is a different entry from 126, whose
            // check mark updateToolTip keeps.
            if (toRightClickMenu)
                for (QAction* a : toRightClickMenu->actions())
                    if (tagOf(a) == 127) a->setVisible(status.passthroughArtnetAny && enablePassthroughArtnet_);
        }
        if (editingFadeMode_.type == 3 && toValuePresetField) toValuePresetField->updateFromStatus(status);
        return true;
    }
    return false;
}

// Brings the row in line with the sync stream and the global time lock. `c` is this poll's change
// count, and status_increment must still hold the last one's.
void ValueEditor::refreshTimeLock(int64_t c) {
    if (!toController->syncStreamManageable) return;
    // There may be no time code input; the counter then reads 0 and the lock shows as "No
    // (globally)".
    PexaTimeCodeInput* input = PexaTimeCodeInput::instance();
    const int counter = input ? input->globalTimeLockIncrement() : 0;
    const bool managed = toController->syncStreamManaged != 0;
    // Goes on if the managed state flipped, if the model's count moved or, for a time lock row
    // only, if the global lock's counter moved.
    if (syncStreamManaged_ == managed && c == status_increment && !(isTimeLock_ && globalTimeLockIncrement_ != counter))
        return;
    globalTimeLockIncrement_ = counter;
    PxOController* controller = PxOController::instance();
    const bool sceneMode = controller && controller->isInSceneMode.load();
    // Kept from before setSyncStreamManaged, so the moment of release can still be recognised
    // afterwards.
    const bool wasManaged = syncStreamManaged_;
    // The sync stream drives a managed value: its controls take no edits
    // until the stream lets go of it.
    setSyncStreamManaged(managed);
    // Controls come back only on the change from managed to unmanaged, and not in scene mode.
    if (wasManaged && !managed && !sceneMode) setControlsDisabled(false);
    // The text and the pop-up take turns: a managed row shows the global lock as plain text, an
    // unmanaged one the pop-up to choose from.
    if (isTimeLock_ && !sceneMode && toSyncStreamGlobal && toPopUp) {
        if (managed) {
            toSyncStreamGlobal->setText(input && input->globalTimeLock() ? "Yes (globally)" : "No (globally)");
            toSyncStreamGlobal->show();
            toPopUp->hide();
        } else {
            toSyncStreamGlobal->hide();
            toPopUp->show();
        }
    }
    // Set whenever the check above lets the call through. On a manageable row any move of the
    // change count therefore makes update answer true, even if nothing looks different.
    changed_ = true;
}

// ---- Slider title ----

void ValueEditor::updateSliderAndSummaryString() {
    // Rows with slotted values have neither a slider position nor a title to bring up to date.
    if (hasSlottedValues_) return;
    if (toSlider) {
        // The knob takes the double, while the title is worked out from the float.
        toSlider->setDoubleValue(currentDouble_);
        applyFormula(currentFloat_);
        return;
    }
    if (!toCustomTitleOnly) return;
    // The text was put there by setCustomTitleOnly or setInOrOutFrame, and a summary must not
    // overwrite it.
    if (hasSpecialSliderString_) {
        toCustomTitleOnly->show();
        return;
    }
    // A timing row shows a summary only in type 3; other rows do so in any mode but 0.
    const bool otherMode = valueType_ == kCueValueTiming ? editingFadeMode_.type == 3 : editingFadeMode_.type != 0;
    if (otherMode && toController) {
        toCustomTitleOnly->show();
        QString summary = QString::fromStdString(toController->updateValueRangeAndSummaryString().str());
        if (valueType_ == kCueValueTiming) summary += "s";
        setSliderTitle(summary, QString(), 16);
    }
}

// Turns the value into the slider's title: through the formula for ids from 2 up, otherwise as the
// plain number, with a percent sign if chosen. Titles for file frames come from setInOrOutFrame,
// so those rows are left alone.
void ValueEditor::applyFormula(float value) {
    if (hasSpecialSliderString_ || formula_ == kPexaFormulaFrames) return;
    if (formula_ >= 2) {
        // The formula gives the same title for the same number: worked out
        // again only for a new one.
        FormulaResult& r = formulaResult_;
        // NaN never equals itself, so without the second test a NaN value would be worked out
        // again on every call.
        if (r.formula != formula_ || !(r.input == value || (std::isnan(r.input) && std::isnan(value)))) {
            platform::PlString hint;
            const platform::PlString text = PexaFormulaApply(formula_, value, true, false, &hint);
            r.formula = formula_;
            r.input = value;
            // No text and empty text are kept apart: a nil result becomes nullopt, which removes
            // the title altogether.
            r.text = text.isNil() ? std::optional<QString>() : QString::fromStdString(text.str());
            r.hint = hint.isNil() ? QString() : QString::fromStdString(hint.str());
        }
        setSliderTitle(r.text, r.hint, 16);
        return;
    }
    // In mode 0 a row without a formula carries no slider title; nullopt also takes away one left
    // from another mode.
    if (editingFadeMode_.type == 0) {
        setSliderTitle(std::nullopt, QString(), 16);
        return;
    }
    // The field's text is already formatted, so the title agrees with it digit for digit. A row
    // without that field uses its current text.
    QString text = toNumericValue ? toNumericValue->text() : currentValue;
    if (isPercent_) text += "%";
    setSliderTitle(text, QString(), 16);
}

// Gives the title to the slider, or to the title-only widget if there is no slider, then passes on
// the formula's hint. nullopt removes the title. The two halves are independent: an unchanged
// title can still bring a new tip.
void ValueEditor::setSliderTitle(const std::optional<QString>& title, const QString& toolTip, int xOffset) {
    ValueEditorSlider* target = toSlider ? toSlider : toCustomTitleOnly;
    if (!target) return;
    // The title is styled only when it is a new one: most values leave the
    // text it shows as it was.
    const bool same = target->cell().customTitle().has_value() == title.has_value() &&
                      (!title || target->cell().customTitle()->text == *title) &&
                      target->cell().customTitleXoffset() == xOffset;
    if (!same) {
        // The interface's own face: an unnamed family left the choice to
        // the system, which drew the title in a serif face.
        if (!titleFontMade_) {
            titleFontMade_ = true;
            titleFont_ = ui::SystemFont(12);
            titleFont_.setPixelSize(12);
            // Both say their slant: neither takes one from the painter's font.
            titleFont_.setItalic(false);
            titleFontItalic_ = titleFont_;
            titleFontItalic_.setItalic(true);
        }
        // Bit 0x1 means the selected cells hold different values, which the title shows in italics
        // as the number field does.
        const QFont& font = hasDifferentValuesForSelection_ & 0x1 ? titleFontItalic_ : titleFont_;
        // A reading that follows the value is most often the last one's
        // text in the last one's style: only its text is given.
        static const QColor kReadingColour(Qt::white);
        const std::optional<SliderTitle>& shown = target->cell().customTitle();
        // Every style property given to a new title below is compared here; one added there must
        // be added here too. A left-aligned title from setCustomTitleOnly or one recoloured by
        // setInOrOutFrame fails the test and is styled afresh.
        const bool restyled = !title || !shown || shown->color != kReadingColour || shown->font != font ||
                              shown->alignment != Qt::AlignRight || !shown->elideMiddle ||
                              shown->wrapsCharacters || shown->letterSpacingPercent != 100;
        // Only where the old title and the new one are drawn: the track and
        // the knob under them stay as they are.
        const QRectF frame(target->rect());
        // Measured before the cell changes, since afterwards the old title's area can no longer be
        // found and traces of it could remain.
        const QRect before = target->cell().titleDrawingRect(frame);
        // A reading of the same width repaints only its characters that changed.
        QRect changed;
        if (!restyled) {
            // A copy is needed: `shown` refers to the cell's own title, and setCustomTitleText is
            // about to replace that text.
            const QString shownText = shown->text;
            const qreal shownWidth =
                target->cell().titleFromKeptGlyphs() ? target->cell().customTitleSize().width() : -1;
            target->cell().setCustomTitleText(*title);
            // Narrowing the repaint to changed characters works only if the title stays put; with
            // another offset every character moves.
            if (target->cell().customTitleXoffset() == xOffset)
                changed = target->cell().changedTitleRect(frame, shownText, shownWidth);
        } else {
            std::optional<SliderTitle> styled;
            if (title) {
                SliderTitle t;
                t.text = *title;
                t.color = kReadingColour;
                t.font = font;
                t.alignment = Qt::AlignRight;
                t.elideMiddle = true;
                styled = std::move(t);
            }
            target->cell().setCustomTitle(std::move(styled));
        }
        // Set only after the test above, which still needs the old offset.
        target->cell().setCustomTitleXoffset(xOffset);
        // An invalid rectangle means no narrower area is known, so the old and new title areas are
        // repainted together.
        if (changed.isValid()) {
            target->update(changed);
        } else {
            const QRect after = target->cell().titleDrawingRect(frame);
            target->update(before.united(after));
        }
        if (toSlider && toCustomTitleOnly) toCustomTitleOnly->update();
    }
    // The title follows every value; the tool tips only the formula's
    // hint, which most values leave as it was.
    if (!inToolTipRefresh_ && titleToolTip_ != toolTip) {
        titleToolTip_ = toolTip;
        // updateToolTip would otherwise call updateSliderAndSummaryString, which leads back here.
        // While the flag is up, neither side calls the other.
        inToolTipRefresh_ = true;
        updateToolTip(toolTip.isEmpty() ? QString() : toolTip);
        inToolTipRefresh_ = false;
    }
    if (toSlider && (!sliderTipSet_ || sliderTipGiven_ != toolTip)) {
        // Records that a tip was given at all. An empty hint equals the initial empty string, so
        // without this the standard slider tip would never be set.
        sliderTipSet_ = true;
        sliderTipGiven_ = toolTip;
        static const QString kSliderTip = QStringLiteral("Slider for rough control.  Drag *NUMERIC* field for fine control");
        const QString& tip = toolTip.isEmpty() ? kSliderTip : toolTip;
        if (toSlider->toolTip() != tip) toSlider->setToolTip(tip);
    }
}

// Shows a fixed text in place of a reading. The flag stays up afterwards, so applyFormula and
// updateSliderAndSummaryString leave the text alone until setInOrOutFrame lowers it.
void ValueEditor::setCustomTitleOnly(const QString& text) {
    hasSpecialSliderString_ = true;
    if (!toCustomTitleOnly) return;
    toCustomTitleOnly->show();
    // The height tells whether the widget has been laid out already. Without this test each call
    // would subtract the media picker's room again and the title would shrink every time.
    if (toCustomTitleOnly->height() != QWidget::height()) {
        // The picker's width plus a gap of 2: a picker 20 wide takes 22 off the title.
        const int pickerRoom = toMediaPicker ? toMediaPicker->width() + 2 : 0;
        toCustomTitleOnly->setGeometry(toCustomTitleOnly->x(), 0, toCustomTitleOnly->width() - pickerRoom,
                                       QWidget::height());
        toCustomTitleOnly->cell().setCustomTitleXoffset(1);
        toCustomTitleOnly->cell().setCustomTitleYoffset(2);
    }
    SliderTitle t;
    t.text = text;
    t.color = Qt::white;
    t.font = ui::SystemFont(12);
    t.font.setPixelSize(12);
    t.alignment = Qt::AlignLeft;
    t.elideMiddle = false;
    // Long texts break onto another line instead of losing their middle, as the readings in
    // setSliderTitle do.
    t.wrapsCharacters = true;
    // Texts over 50 characters are set 10 percent tighter to fit more in.
    if (text.size() > 50) t.letterSpacingPercent = 90;
    toCustomTitleOnly->cell().setCustomTitle(t);
    toCustomTitleOnly->update();
    if (toSlider) toSlider->update();
}

namespace {

// A 24.8 fixed-point time in seconds as timecode at the movie's rate.
QString I24_8ToTimecode(uint32_t time, float fps) {
    // The low 8 bits hold the fraction, so 256 is one second. At 30 FPS a time of 384 is 1.5
    // seconds and reads 00:00:01:15.
    const double seconds = time / 256.0;
    const int whole = static_cast<int>(seconds);
    // A rate below 1, including 0 for an unknown one, counts as 30.
    const double rate = fps >= 1 ? fps : 30;
    // Truncated, not rounded, so the frame part never reaches the rate itself.
    const int frames = static_cast<int>((seconds - whole) * rate);
    return QString::asprintf("%02d:%02d:%02d:%02d", whole / 3600, whole / 60 % 60, whole % 60, frames);
}

} // namespace

void ValueEditor::setInOrOutFrame(const PexaLayerProgress& r, bool valid, ValueEditor* outFrameEditor,
                                  ValueEditor* inFrameEditor) {
    // The percent setting depends on this flag only in mode 0, so only a flip there needs the
    // field laid out again.
    if (hasSpecialSliderString_ != valid) {
        hasSpecialSliderString_ = valid;
        if (editingFadeMode_.type == 0 && isPercent_) {
            // updateValueIsPercent does its layout only when the setting differs from the old one.
            // Clearing it first makes a saved "on" look new, so the field's width and formatter
            // are rebuilt for the new state.
            isPercent_ = false;
            updateValueIsPercent();
        }
    }
    // Fetched only now because updateValueIsPercent may just have installed a new formatter. Null
    // if the field has none of this type.
    auto* formatter = toNumericValue ? dynamic_cast<ui::ValueEditorFormatter*>(toNumericValue->formatter()) : nullptr;
    // Cleared first, so a rate from an earlier movie does not linger when this one gives none.
    if (formatter) formatter->fileFPS_float = 0;
    QString tip;
    if (valid) {
        const float f = r.fileFPS_float;
        const float rate = f >= 1 ? f : 30;
        if (formatter && f >= 1) formatter->fileFPS_float = f;
        const uint32_t n = i24_8toFrameCount(r.length, rate);
        // With 250 frames at 25 FPS this is 25 * 65536 / 250 = 6553.6. Fewer than two frames give
        // 0, the same value used when there is no movie.
        if (formatter) formatter->inFrameOutFrameFactor = n < 2 ? 0 : rate * 65536.0 / n;
        // Any row that is not inFrameEditor is treated as the out frame.
        const bool isIn = this == inFrameEditor;
        QString timecode = I24_8ToTimecode(isIn ? r.inPoint : r.outPoint, f);
        QString tail;
        if (f != 0) {
            // The out point lies just past the last frame shown, hence the 1 taken off: an out
            // point of 250 frames reads 249.
            const int count = isIn ? static_cast<int>(i24_8toFrameCount(r.inPoint, f))
                                   : static_cast<int>(i24_8toFrameCount(r.outPoint, f)) - 1;
            tail = QString::asprintf(" = %d file frames @ %0.2f FPS", count, f);
            timecode += QString::asprintf(" = %05d", count);
        }
        // Dims the title when at most one time unit lies between in and out. Adding on the left
        // avoids the wrap that subtracting unsigned values would risk if out were below in.
        bool dim = r.inPoint + 1 >= r.outPoint;
        if (outFrameEditor && inFrameEditor && outFrameEditor->toController && inFrameEditor->toController &&
            !(outFrameEditor->toController->currentVal() > inFrameEditor->toController->currentVal()))
            dim = true;
        sliderTitleDim_ = dim;
        tip = QString("%1 %2%3.\nEdit field entry examples: '200f' = 200 frames, '1m5s' = 1minute 5secs")
                  .arg(_rawTitle, timecode, tail);
        setSliderTitle(timecode, tip, 0);
        ValueEditorSlider* target = toSlider ? toSlider : toCustomTitleOnly;
        if (target && target->cell().customTitle()) {
            // setSliderTitle always draws its readings in white, so the colour is put on
            // afterwards. It works on a copy, which is then handed back to the cell.
            std::optional<SliderTitle> t = target->cell().customTitle();
            t->color = dim ? QColor(128, 128, 128) : QColor(230, 230, 230);
            target->cell().setCustomTitle(t);
        }
    } else {
        sliderTitleDim_ = false;
        setSliderTitle(std::nullopt, QString(), 16);
        // Drops the movie's factor along with its title, so the formatter does not go on
        // converting with it.
        if (formatter) formatter->inFrameOutFrameFactor = 0;
        tip = "In Frame / Out Frame must be entered as 0-65535 when no movie time feedback available";
    }
    if (toNumericValue) toNumericValue->setToolTip(tip);
    // The formatter's rate and factor may have changed although the number did not, so the field
    // is written again and the next update reports it.
    if (editingFadeMode_.type == 0 && isPercent_) {
        changed_ = true;
        reshowModelValue(0);
    }
}

bool ValueEditor::sliderTitleIsDim() const {
    return sliderTitleDim_;
}

// ---- Percent and formatter ----

bool ValueEditor::isPercent(const QString& title) {
    std::map<QString, bool>& d = PercentDict();
    // Both frame rows start out as percent. Only a missing entry is filled in, so a saved "off"
    // stays off. This happens even for a null title.
    if (!d.count("In Frame")) setIsPercent(true, "In Frame");
    if (!d.count("Out Frame")) setIsPercent(true, "Out Frame");
    if (title.isNull()) return false;
    // find instead of the index operator, which would add an entry for every title asked about.
    const auto it = d.find(title);
    return it != d.end() && it->second;
}

void ValueEditor::setIsPercent(bool on, const QString& title) {
    if (title.isNull()) return;
    // Other rows with this title learn of the change here: each compares its own count with this
    // one in update and runs updateValueIsPercent when they differ.
    ++sValueIsPercentIncrement;
    PercentDict()[title] = on;
    WritePercentDict();
}

// Applies the saved percent choice to the row: menu item, field width and formatter. True tells
// update that the value has to be written again in its new form.
bool ValueEditor::updateValueIsPercent() {
    // Copied before isPercent runs. If that call fills in the frame defaults, the shared count
    // moves on and this row checks once more at the next poll.
    valueIsPercentIncrement_ = sValueIsPercentIncrement;
    const bool old = isPercent_;
    // Only unsnapped 8 and 16 bit values can be shown as percent; everything else is forced off.
    if (snaps_ || (valueType_ != kCueValue8Bit && valueType_ != kCueValue16Bit)) {
        isPercent_ = false;
        return false;
    }
    isPercent_ = isPercent(_rawTitle);
    // Without a number field that has this formatter the percent form cannot be shown, whatever
    // was saved. The answer is true only if it had been on.
    if (!toNumericValue || !dynamic_cast<ui::ValueEditorFormatter*>(toNumericValue->formatter())) {
        isPercent_ = false;
        return old != isPercent_;
    }
    // Made on the first call that finds a menu and then kept, so its wording follows the formula
    // set at that time.
    if (!valueIsPercentItem && toRightClickMenu) {
        QString title = "Show Value as Percentage";
        if (formula_ == 2 || formula_ == 3 || formula_ == 4 || formula_ == 11)
            title = "Show Value as Multiplier";
        else if (formula_ == 5)
            title = "Show Value as Play Speed Multiplier";
        else if (formula_ == 6 || formula_ == 7 || formula_ == 8 || formula_ == 10)
            title = "Show Value as Degrees";
        else if (formula_ == 9)
            title = "Show Value as Distance from subject";
        else if (formula_ == 12)
            title = "Show Value as Frame Count\n (only when movie valid)";
        valueIsPercentItem = addMenuItem(title, 140);
        valueIsPercentItem->setCheckable(true);
    }
    if (valueIsPercentItem) valueIsPercentItem->setChecked(isPercent_);
    // Nothing below is needed if the choice stayed the same; the check mark above is refreshed
    // either way.
    if (old == isPercent_) return false;
    // Percent text needs more room: a 16 bit field grows from 46 to 55, an 8 bit one from 30 to
    // 46.
    int w = valueType_ == kCueValue16Bit ? (isPercent_ ? 55 : 46) : (isPercent_ ? 46 : 30);
    // The right edge is the fixed point, the symbol label's if there is one, so the field grows to
    // the left.
    const int right = toSymbolLabel ? static_cast<int>(toSymbolLabel->x() + toSymbolLabel->width())
                                    : toNumericValue->x() + toNumericValue->width();
    int width = w;
    if (isPercent_ && !(formula_ == kPexaFormulaFrames && !hasSpecialSliderString_) && toSymbolLabel)
        width = w - toSymbolLabel->width();
    // With the right edge at 100 and a symbol 9 wide, a 16 bit percent field starts at 45 and is
    // 46 wide, ending at 91 where the symbol begins.
    toNumericValue->setGeometry(right - w, toNumericValue->y(), width, toNumericValue->height());
    setEditingFadeMode(editingFadeMode_);
    toNumericValue->setEditingAlignmentRect(QRectF(1, 4, isPercent_ ? width - 2 : width - 4, 18));
    // Comes after isPercent_ is settled, since getNumericFormatter reads it.
    toNumericValue->setFormatter(getNumericFormatter());
    return true;
}

// Builds a fresh formatter from the row's present state. It replaces the old one as a whole, so a
// change of type, formula or percent choice needs a new call.
std::shared_ptr<ui::ValueEditorFormatter> ValueEditor::getNumericFormatter() {
    auto f = std::make_shared<ui::ValueEditorFormatter>();
    if (toNumericValue) {
        // The field's own limits go before the controller's. With neither present the formatter
        // keeps its defaults.
        f->minimum = std::round(toNumericValue->minVal);
        f->maximum = std::round(toNumericValue->maxVal);
    } else if (toController) {
        f->minimum = std::round(toController->minVal);
        f->maximum = std::round(toController->maxVal);
    }
    if (isPercent_ && !snaps_ && (valueType_ == kCueValue8Bit || valueType_ == kCueValue16Bit)) {
        // File frames are whole numbers; the other percent forms have decimals.
        f->allowsFloats = formula_ != kPexaFormulaFrames;
        // A new formatter knows neither the movie's rate nor its factor, which setInOrOutFrame
        // sets from the layer's progress.
        if (formula_ == kPexaFormulaFrames && toFixtureController) toFixtureController->refreshLayerProgress();
        // Without a formula the full range maps to 100: an 8 bit 255 gives 100.0 and 128 gives
        // 50.2.
        if (formula_ == 0 || formula_ == 1)
            f->multiplier = valueType_ == kCueValue8Bit ? 100.0 / 255 : 100.0 / 65535;
        else
            f->formula = formula_;
        if (f->allowsFloats) {
            // One 8 bit step is about 0.39 percent and one 16 bit step about 0.0015, so one and
            // three decimals keep neighbouring values apart.
            f->minimumFractionDigits = valueType_ == kCueValue8Bit ? 1 : 3;
            f->maximumFractionDigits = f->minimumFractionDigits;
        }
    } else {
        f->allowsFloats = false;
        f->maximumFractionDigits = 0;
        f->formula = 0;
    }
    return f;
}

// Rebuilds the effect pop-up in the order the user chose. The first two items keep their places;
// the others are ordered by tag or by title.
void ValueEditor::sortEffects() {
    // Taken before the early return, so a row without a pop-up is not asked again on every poll.
    sortEffectsIncrement_ = sSortEffectsIncrement;
    if (!toPopUp) return;
    const bool a = platform::PlUserDefaults::standardUserDefaults()->boolForKey(kSortKey);
    ui::DkHUDPopUpButtonCell& cell = toPopUp->cell();
    // Remembered by title, because the index changes with the order.
    const QString selected = cell.itemTitleAtIndex(cell.indexOfSelectedItem());
    std::vector<std::pair<QString, int>> taken;
    for (int i = 0; i < cell.numberOfItems(); ++i) {
        QString title = cell.itemTitleAtIndex(i);
        // The toggle row gets or loses its tick here, whichever form it had before.
        if (title == kSortItem || title == kSortItemOn) title = a ? kSortItemOn : kSortItem;
        // popUpTags runs parallel to the items; an item beyond its end counts as tag 0.
        taken.emplace_back(title, i < static_cast<int>(popUpTags.size()) ? popUpTags[static_cast<std::size_t>(i)] : 0);
    }
    std::vector<std::pair<QString, int>> out;
    for (std::size_t i = 0; i < taken.size() && i < 2; ++i) out.emplace_back(taken[i].first, 0);
    const std::vector<std::pair<QString, int>> rest(taken.begin() + std::min<std::size_t>(2, taken.size()), taken.end());
    if (!a) {
        // Takes the first item for each tag from 1 to 255. Items with tag 0 or above 255, and
        // repeats of a tag, drop out of the list.
        for (int tag = 1; tag <= 255; ++tag)
            for (const auto& item : rest)
                if (item.second == tag) {
                    out.push_back(item);
                    break;
                }
    } else {
        std::vector<QString> titles;
        for (const auto& item : rest)
            if (item.second != 0 && !item.first.isEmpty()) titles.push_back(item.first);
        // Compares character codes, so capitals sort before small letters: "Zoom" comes before
        // "blur".
        std::sort(titles.begin(), titles.end());
        titles.erase(std::unique(titles.begin(), titles.end()), titles.end());
        for (const QString& t : titles)
            for (const auto& item : rest)
                if (item.first == t) {
                    out.push_back(item);
                    break;
                }
    }
    cell.removeAllItems();
    // Cleared and refilled together with the cell's items, since a tag is found by its item's
    // index.
    popUpTags.clear();
    // Index 0 is chosen if the remembered title is no longer in the list.
    int select = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        cell.addItemWithTitle(out[i].first);
        popUpTags.push_back(out[i].second);
        if (out[i].first == selected) select = static_cast<int>(i);
    }
    cell.selectItemAtIndex(select);
    toPopUp->update();
}

// ---- Tool tips and colours ----

void ValueEditor::updateToolTip(const QString& text) {
    // Asked from elsewhere, the tips lose the formula's hint: the next
    // slider title gives it again.
    if (!inToolTipRefresh_) titleToolTip_.reset();
    // Empty unless the row has both a fixture and a controller; the tip then goes without its
    // location line.
    const QString location = myFix && toController
                                 ? QString::fromStdString(myFix->locationStringForController(toController).str())
                                 : QString();
    QAction* passthrough = nullptr;
    if (toRightClickMenu)
        for (QAction* a : toRightClickMenu->actions())
            if (tagOf(a) == 126) passthrough = a;
    QString tip;
    if (valueStatus_.passthroughArtnetAll || valueStatus_.passthroughArtnetAny) {
        // While ArtNet is passed through, the tip is reduced to the location, and a text given by
        // the caller is not shown.
        if (passthrough) passthrough->setChecked(true);
        tip = location;
    } else {
        tip = text.isEmpty() ? "Right-click for options.  Drag/drop to copy or selective store." : text;
        if (!location.isEmpty()) tip += "\n" + location;
        if (passthrough) passthrough->setChecked(false);
    }
    if (toLabel && toLabel->toolTip() != tip) toLabel->setToolTip(tip);
    if (toolTip() != tip) setToolTip(tip);
    // A call from outside also refreshes the slider title. The flag keeps setSliderTitle from
    // calling straight back.
    if (!inToolTipRefresh_) {
        inToolTipRefresh_ = true;
        updateSliderAndSummaryString();
        inToolTipRefresh_ = false;
    }
}

// Lists what the selected cells hold for this row, for the info bar. The answer is null unless the
// field is the number or time field, the row is off the timeline, and myFix is one of at least two
// selected cells with the same pxFixId.
QString ValueEditor::customInfobarToolTip(ui::VNumericTextField& field, QColor* color) {
    // An invalid colour tells the caller that no values differ.
    if (color) *color = QColor();
    if ((&field != toNumericValue && &field != toTimeOrDelay) || isOnTimeline_ || !myFix || !toController)
        return QString();
    std::vector<FixtureCell*> list;
    for (FixtureCell* f : selectedFixtureCells(myFix, false))
        if (f->pxFixId() == myFix->pxFixId()) list.push_back(f);
    if (std::find(list.begin(), list.end(), myFix) == list.end() || list.size() <= 1) return QString();
    needsUpdateToolTip_ = false;
    const bool timeField = &field == toTimeOrDelay;
    const bool delayMode = editingFadeMode_.type == 2;
    QString items, previous;
    int count = 0;
    bool truncated = false;
    for (FixtureCell* f : list) {
        CueValueController* c = f->getController(toController->controlIdent);
        // A cell without this controller is left out of both the list and the count.
        if (!c) continue;
        ++count;
        QString item;
        if (!timeField) {
            // Saturates a value outside int's range, where a plain cast would be undefined.
            const int v = SaturatedInt<int>(c->currentVal());
            // Splits the 16 bits into library and file: 515 is 0x0203 and reads "2/3".
            item = valueType_ == kCueValueLibFile ? QString("%1/%2").arg((v >> 8) & 0xFF).arg(v & 0xFF)
                                                  : QString::number(v);
        } else if (delayMode) {
            item = QString::asprintf("%0.2f", c->shownFadeTimeToStore().delay);
        } else {
            // An E in front marks a time that has a fade curve.
            item = QString::asprintf(c->shownFadeTimeToStore().curve ? "E%0.2f" : "%0.2f", c->shownFadeTimeToStore().time);
        }
        // Compares the written texts, so times that differ by less than the two decimals shown can
        // count as equal. It stands before the truncation test, so cells past the cut still set
        // the colour and the count.
        if (count > 1 && item != previous && color) *color = kMoveRelativeText;
        previous = item;
        if (truncated) continue;
        // Checked before adding, so the list may run past 119 characters by its last item before
        // the dots follow.
        if (items.size() > 119) {
            items += "...";
            truncated = true;
            continue;
        }
        items += count == 1 ? item : ", " + item;
    }
    QString text;
    if (count > 0)
        text = QString("%1 %2(s): ").arg(count).arg(timeField ? (delayMode ? "delay" : "time") : "value") + items;
    text += "\nItalics: differing values.  Hotkeys: hold down 'v' and drag to move relatiVe.  hold down 'f' and drag "
            "to Fan.  latch on w/ shift+scroll or control+scroll wheel.";
    return text;
}

// Picks a field's text colour from its role and value, then lets a relative or fan move override
// it.
void ValueEditor::updateTextColorForField(ui::VNumericTextField& field) {
    QColor colour;
    if (&field == toTimeOrDelay) {
        const double v = field.doubleValue();
        if (valueType_ == kCueValueTiming && v == 0)
            colour = kDefaultText;
        else if (editingFadeMode_.type == 2)
            colour = v != 0 ? kDelayText : kDelayZeroText;
        else if (editingFadeMode_.type == 1)
            colour = v != 0 ? kTimingText : kTimingZeroText;
    } else if (&field == toNumericValue || &field == toLibraryValue) {
        colour = kDefaultText;
    }
    // Comes last so that it wins over the colours above. A move has a colour only when at least
    // two cells are selected, since one cell has nothing to fan or move against.
    if ((editingFadeMode_.mod == 1 || editingFadeMode_.mod == 2) && myFix &&
        selectedFixtureCells(myFix, isOnTimeline_).size() >= 2)
        colour = editingFadeMode_.mod == 2 ? kMoveFanText : kMoveRelativeText;
    // A field with no colour chosen keeps its palette as it is.
    if (colour.isValid()) {
        QPalette pal = field.palette();
        pal.setColor(QPalette::Text, colour);
        field.setPalette(pal);
    }
}

QString ValueEditor::passthroughArtnetString(bool sacn) {
    return QString(QChar(0x2117)) + (sacn ? " Passthrough sACN" : " Passthrough ArtNet");
}

// ---- Status marks ----

int ValueEditor::getSubRects(std::array<QRectF, 8>& rects, bool hasClearButton, DValueStatus s) {
    // The order here defines the bit numbers and must match kMarkRects and the loop in DrawMarks.
    // The background, mark 0, applies only when there is no real button to draw it.
    const bool applies[8] = {!hasClearButton,
                             s.presetRefVal != 0,
                             s.presetRefTime != 0,
                             (s.presetPaletteNumber & 0x8000) != 0,
                             s.isHidden(),
                             s.nonZeroDelay != 0,
                             s.nonHomeVal != 0,
                             s.nonZeroTime != 0};
    int marks = 0;
    for (int m = 0; m < 8; ++m) {
        // Marks that do not apply get an empty rectangle, so all eight entries are always written.
        rects[static_cast<std::size_t>(m)] = applies[m] ? kMarkRects[m] : QRectF();
        if (applies[m]) marks |= 1 << m;
    }
    return marks;
}

// Looks up the image for this status, draws it on first need and puts it on the button if one is
// given. Without a button the image includes the background.
QImage ValueEditor::updateClearButton(ui::DkHUDButton* button, DValueStatus status) {
    static std::array<QImage, 256> cache;
    std::array<QRectF, 8> rects;
    const int m = getSubRects(rects, button != nullptr, status);
    // With no marks, or just the background, the lookup goes to slot 0, which is never drawn: the
    // result is a null image and the button shows no marks.
    QImage& entry = cache[static_cast<std::size_t>(m <= 1 ? 0 : m)];
    if (m > 1 && entry.isNull()) entry = DrawMarks(m, false);
    if (button) {
        button->cell().setImage(entry);
        button->update();
    }
    return entry;
}

QImage ValueEditor::bulletImageForPresetGrid(DValueStatus status, QRectF* rectToDraw) {
    // Kept apart from updateClearButton's cache because the same mask is drawn differently for the
    // grid.
    static std::array<QImage, 256> cache;
    std::array<QRectF, 8> rects;
    int m = getSubRects(rects, false, status);
    // The strip is given y-up, like kMarkRects: 7 to 14 holds the middle row of dots, and with a
    // broken link it reaches down to 0 to take in mark 3. It is filled in even if no image is
    // returned.
    if (rectToDraw)
        *rectToDraw = (m & 0x08) ? QRectF(0, 0, MarkImage().width(), 14) : QRectF(0, 7, MarkImage().width(), 7);
    // Bit 0 is always set here, as no button is passed, so this value means the status has nothing
    // to show.
    if (m == 0x01) return QImage();
    m &= ~0x80;
    QImage& entry = cache[static_cast<std::size_t>(m)];
    if (entry.isNull()) entry = DrawMarks(m, true);
    return entry;
}

} // namespace editors
