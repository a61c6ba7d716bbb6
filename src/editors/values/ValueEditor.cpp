#include "editors/values/ValueEditor.h"

#include "app/PxOController.h"
#include "app/playback/PxUndoManager.h"
#include "editors/palettes/DPresetUtilization.h"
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
#include "foundation/VNSStringUtilCategory.h"
#include "platform/appkit/PlAlert.h"
#include "platform/appkit/PlKeyModifiers.h"
#include "fixtures/PresetNumbers.h"
#include "ui/cells/CellControls.h"
#include "ui/text/DkHUDTextField.h"
#include "ui/text/VEditableTextField.h"

#include <QMenu>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace editors {

namespace {

ValueEditorSelection* sSelection = nullptr;

std::vector<FixtureCell*> TargetList(FixtureCell* fixture, bool onTimeline) {
    return ValueEditor::selectedFixtureCells(fixture, onTimeline);
}

QString Localised2(double v) {
    return QString::asprintf("%0.2f", v);
}

// A whole number of millionths (below 9e18 in size) as "%f" writes its
// quotient: six decimals, a minus for a number below zero (none for a
// negative zero).
QString SixDecimals(double micro, bool negative) {
    char digits[32];
    char* const end = digits + sizeof digits;
    char* p = end;
    auto m = static_cast<uint64_t>(std::fabs(micro));
    for (int i = 0; i < 6; ++i, m /= 10) *--p = static_cast<char>('0' + m % 10);
    *--p = '.';
    do {
        *--p = static_cast<char>('0' + m % 10);
        m /= 10;
    } while (m != 0);
    if (negative) *--p = '-';
    return QString::fromLatin1(p, end - p);
}

// The number a value's text gives as a float, as QString::toFloat gives
// it: beyond a float's range it is an infinity.
float FloatOf(double d) {
    if (!std::isnan(d) && std::fabs(d) > std::numeric_limits<float>::max())
        return d < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

// A typed text may name any number: the integer fields take it within range.
int IntOf(double d) {
    if (std::isnan(d)) return 0;
    return static_cast<int>(
        std::clamp(d, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

} // namespace

GlobalLayoutInfo ValueEditor::sLayout;
int ValueEditor::sValueIsPercentIncrement = 0;
int ValueEditor::sSortEffectsIncrement = 1;
bool ValueEditor::sReEnableSliders = false;

uint32_t CurrentEventModifierFlags() {
    const uint32_t m = platform::CurrentKeyModifiers();
    uint32_t flags = 0;
    if (m & platform::kShiftKeyModifier) flags |= kEventShift;
    if (m & platform::kControlKeyModifier) flags |= kEventControl;
    if (m & platform::kOptionKeyModifier) flags |= kEventOption;
    if (m & platform::kCmdKeyModifier) flags |= kEventCommand;
    return flags;
}

void ValueEditor::installSelection(ValueEditorSelection* selection) {
    sSelection = selection;
}

std::vector<FixtureCell*> ValueEditor::selectedFixtureCells(FixtureCell* fixture, bool onTimeline) {
    if (!fixture) return {};
    if (sSelection) return sSelection->selectedFixtureCells(fixture, onTimeline);
    return {fixture};
}

ValueEditor::ValueEditor(const QRectF& frame, QWidget* parent) : PseudoView(parent) {
    setGeometry(frame.toRect());
}

ValueEditor::~ValueEditor() = default;

int ValueEditor::tagOf(const QObject* sender) {
    if (!sender) return 0;
    const QVariant v = sender->property("pxTag");
    return v.isValid() ? v.toInt() : 0;
}

void ValueEditor::setTag(QObject* control, int tag) {
    if (control) control->setProperty("pxTag", tag);
}

float ValueEditor::height() const {
    if (valueStatus_.isHidden()) return 0;
    if (valueType_ == kCueValueLibFile && !isOnTimeline_) return 50;
    return 25;
}

void ValueEditor::setVerticalPosition(float position, float x) {
    move(static_cast<int>(x), static_cast<int>(position));
}

// ---- Sending ----

float ValueEditor::fanForIndex(int index, int numEntries, int subID) {
    const float i = static_cast<float>(index);
    const float last = static_cast<float>(numEntries - 1);
    const float h = last * 0.5f;
    switch (subID) {
    case 1: return i / last;
    case 2: return (last - i) / last;
    case 3: return std::fabs(i - h) / h;
    case 4: return (h - std::fabs(i - h)) / h;
    case 5: return (i - h) / h;
    default: return 1.0f;
    }
}

bool ValueEditor::buildAndSendEditEvent(ValueEditEvent& event, int pbmode, FixtureCell* fixture, int controlIdent,
                                        bool isOnTimeline) {
    std::vector<FixtureCell*> list = TargetList(fixture, isOnTimeline);
    if (list.empty()) return false;
    if (isOnTimeline || std::find(list.begin(), list.end(), fixture) == list.end()) list = {fixture};
    event.setPbmode(pbmode);
    event.setPxFixId(fixture->pxFixId());
    event.setControlIdent(controlIdent);

    bool fan = false;
    if (list.size() >= 2 && (pbmode & kEditModeFanned)) {
        list = BuildFanList<FixtureCell>(
            list, fixture, [](FixtureCell* f) { return f->pxFixId(); },
            [](FixtureCell* f) { return f->isBackup() ? f->primaryServerCell() : nullptr; });
        fan = true;
    }

    bool openedEdit = false;
    if (event.presetAddParam() || event.presetDeleteParam() || event.selectiveRecallPreset()) {
        // Refused here, where it was typed: the fixtures and the palette
        // store would refuse it too, and nothing may look stored.
        const std::string refusal = PresetNumberRefusal(event.presetID());
        if (!refusal.empty()) {
            platform::PlAlertRequest alert;
            alert.title = "Preset number out of range";
            alert.text = refusal;
            alert.buttons = {"OK"};
            platform::PlAlertService::shared().runModal(alert);
            return false;
        }
    }
    if (event.presetDeleteParam()) {
        // Scenes that still refer to the parameter in that preset must be
        // unlinked first; the guard explains how and may select them. Then
        // the program may still ask the operator.
        std::vector<const void*> ids(list.begin(), list.end());
        DFuncFilter one;
        if (controlIdent >= 0 && controlIdent <= 255) one.SetParam(controlIdent);
        if (DPresetUtilization::warnIfUsed(static_cast<uint16_t>(event.presetID()), &ids, &one))
            event.setAborted(true);
        else if (!services().confirmPresetDelete(event.presetID(), controlIdent))
            event.setAborted(true);
        if (event.aborted()) return false;
        PxOController* controller = PxOController::instance();
        if (!controller || controller->isPreparedForApplyEdits() == 0) {
            PxUndoManager::safePrepareForApplyEdits();
            openedEdit = true;
        }
    }

    bool answer = false;
    const int n = static_cast<int>(list.size());
    for (int i = 0; i < n; ++i) {
        float factor = 1.0f;
        if (fan && n >= 2) {
            factor = fanForIndex(i, n, 1);
            if (event.editLib() || event.editFile()) factor *= static_cast<float>(n - 1);
        }
        event.setFanFactor(factor);
        const bool accepted = list[static_cast<std::size_t>(i)]->sendEditEvent(event);
        if (accepted && (n > 1 || (pbmode & kEditModeRelative))) answer = true;
    }
    if (openedEdit)
        PxUndoManager::safeApplyEdits(platform::PlString("Preset " + std::to_string(event.presetID()) +
                                                         " DELETE parameter(s)"));
    return answer;
}

bool ValueEditor::buildAndSendEditEvent(ValueEditEvent& event, int pbmode) {
    if (!toController) return false;
    const bool answer = buildAndSendEditEvent(event, pbmode, myFix, toController->controlIdent, isOnTimeline_);
    needsUpdateToolTip_ = needsUpdateToolTip_ || answer;
    return answer;
}

void ValueEditor::setNewValue(const QString& value, bool send, int pbmode) {
    currentValue = value;
    // One parse serves the field, the slider and the title.
    currentDouble_ = value.toDouble();
    currentFloat_ = FloatOf(currentDouble_);
    showCurrentValue(value, send, pbmode);
}

void ValueEditor::showPolledValue(float value) {
    // A float times a million is exact in a double (24 + 14 bits), so its
    // rounding to an integer (halves away from zero) is the six-decimal
    // rounding "%f" makes, and the quotient is the number the six-decimal
    // text parses back to.
    const double micro = std::round(static_cast<double>(value) * 1e6);
    if (!std::isfinite(micro) || std::fabs(micro) >= 9e18) {
        setNewValue(QString::asprintf("%f", value), false, 0);
        return;
    }
    const bool negative = value < 0;
    currentDouble_ = micro != 0 ? micro / 1e6 : negative ? -0.0 : 0.0;
    currentFloat_ = FloatOf(currentDouble_);
    currentValue = SixDecimals(micro, negative);
    showCurrentValue(currentValue, false, 0);
}

void ValueEditor::showCurrentValue(const QString& value, bool send, int pbmode) {
    changed_ = true;
    const auto show = [this](ui::DkHUDTextField* field, const QString& text) {
        if (!showingPolledValue_ || field->text() != text) field->showText(text);
    };
    // A polled integer that is still the one the field shows (and the field
    // still shows its text) leaves the field alone without formatting it.
    const auto showInteger = [this](ui::DkHUDTextField* field, ShownInteger& shown, int v, auto format) {
        if (showingPolledValue_ && shown.valid && shown.value == v && shown.percent == isPercent_ &&
            field->text() == shown.text)
            return;
        QString text = format(v);
        if (!showingPolledValue_ || field->text() != text) field->showText(text);
        shown = {v, isPercent_, std::move(text), true};
    };
    const auto plain = [](int n) { return QString::number(n); };
    if (isInteger_) {
        const int v = IntOf(currentDouble_);
        if (valueType_ == kCueValueLibFile) {
            if (toLibraryValue) showInteger(toLibraryValue, shownLibrary_, (v >> 8) & 0xFF, plain);
            if (toFileValue) showInteger(toFileValue, shownFile_, v & 0xFF, plain);
        } else if (toTextValue) {
            if (isPercent_ && toNumericValue && toNumericValue->formatter()) {
                auto* formatter = toNumericValue->formatter();
                showInteger(toTextValue, shownInteger_, v, [formatter](int n) {
                    return formatter->stringForObjectValue(QVariant(n)).value_or(QString::number(n));
                });
            } else {
                showInteger(toTextValue, shownInteger_, v, plain);
            }
        }
    } else if (valueType_ == kCueValueYesNo) {
        if (toPopUp) {
            const int index = currentDouble_ != 0 ? 1 : 0;
            if (!showingPolledValue_ || toPopUp->cell().indexOfSelectedItem() != index) {
                toPopUp->cell().selectItemAtIndex(index);
                toPopUp->update();
            }
        }
    } else if (toCustomValueEditor) {
        toCustomValueEditor->setCustomValue(platform::PlString(value.toStdString()));
    } else if (toTextValue) {
        show(toTextValue, value);
    }
    updateSliderAndSummaryString();

    if (send && toController) {
        if (isCustomValue_) {
            const int answer = toController->setCustomString(platform::PlString(value.toStdString()));
            if (toTextValue) {
                QPalette pal = toTextValue->palette();
                pal.setColor(QPalette::Text, answer < 0 ? QColor(Qt::red) : QColor(Qt::white));
                toTextValue->setPalette(pal);
            }
        } else {
            platform::PlRef<ValueEditEvent> e = ValueEditEvent::event();
            e->setEditValue(true);
            e->setAbsoluteValue(value.toFloat());
            buildAndSendEditEvent(*e, pbmode);
        }
    }

    if (hasSlottedValues_ && toController && toPopUp && valueType_ != kCueValueYesNo) {
        const QString title = QString::fromStdString(toController->updateValueRangeAndSummaryString().str());
        for (int i = 0; i < toPopUp->cell().numberOfItems(); ++i)
            if (toPopUp->cell().itemTitleAtIndex(i) == title) {
                toPopUp->cell().selectItemAtIndex(i);
                toPopUp->update();
                break;
            }
        if (hasActiveSetMods_ && myFix) myFix->updateActiveSetMods(toController, send);
    }
}

void ValueEditor::setFadeTimeToStore(const FadeTiming& given) {
    FadeTiming t = given;
    if (valueType_ == kCueValueTiming) {
        if (t.time >= 0.009 && t.time < 0.018) t.time = 0.01;
        if (t.delay >= 0.009 && t.delay < 0.018) t.delay = 0.01;
    }
    const bool counts =
        std::fabs(t.time - fadeTimeToStore_.time) >= 0.009 || std::fabs(t.delay - fadeTimeToStore_.delay) >= 0.009;
    fadeTimeToStore_.time = t.time;
    fadeTimeToStore_.delay = t.delay;
    if (!toTimeOrDelay) return;
    const bool delayMode = editingFadeMode_.type == 2;
    toTimeOrDelay->setText(Localised2(delayMode ? t.delay : t.time));
    if (counts) rebuildTimeToolTip();
}

void ValueEditor::rebuildTimeToolTip() {
    static const QString kEase = ". 'E' indicates ease in/ease out.";
    const bool delayMode = editingFadeMode_.type == 2;
    QString base;
    if (delayMode)
        base = "Delay before executing fade over time.  Delay + time = total time";
    else {
        base = toTimeOrDelay->toolTip();
        if (base.isEmpty())
            base = "Time in seconds to execute fade from previous value to goal. 'E' indicates ease in/ease out.";
    }
    const double time = fadeTimeToStore_.time, delay = fadeTimeToStore_.delay;
    if (time + delay < 0.01) {
        toTimeOrDelay->setToolTip(base);
        return;
    }
    QString tail;
    if (delayMode)
        tail = base;
    else if (const qsizetype at = base.indexOf(kEase); at >= 0)
        tail = base.mid(at);
    const double shown = delayMode ? delay : time;
    QString timecode;
    int frames;
    if (shown >= 0.009 && shown < 0.018) {
        timecode = "00:00:00:01";
        frames = 1;
    } else {
        timecode = QString::fromStdString(TCValToUserString(TCValWithDouble(shown)).str());
        // A typed time may be any number, past what an int of frames counts.
        frames = SaturatedInt<int>(shown / gFPS.frameDuration);
    }
    QString tip = QString("Timing value  %1 seconds = %2 = %3 raw frames%4")
                      .arg(toTimeOrDelay->text(), timecode)
                      .arg(frames)
                      .arg(tail);
    if (time > 0 && delay > 0) tip += QString("\nTotal delay + time: %1 seconds").arg(Localised2(time + delay));
    toTimeOrDelay->setToolTip(tip);
}

void ValueEditor::reshowModelValue(int pbmode) {
    if (!toController) return;
    showValueText(QString::asprintf("%f", toController->currentVal()), pbmode);
}

void ValueEditor::clear(uint32_t modifierFlags) {
    if (!toController) return;
    if (modifierFlags & kEventShift) {
        clearValueOnly();
        return;
    }
    if (modifierFlags & kEventCommand) {
        sendFadeTime(0, 0);
        return;
    }
    if (myFix) myFix->midiFeedbackClearButtonClicked(toController);
    for (FixtureCell* f : TargetList(myFix, isOnTimeline_)) f->clearControlIdent(toController->controlIdent);
    setFadeTimeToStore(toController->shownFadeTimeToStore());
    if (isCustomValue_)
        showValueText(QString(), kEditModeValue);
    else
        showValueText(QString::asprintf("%f", toController->currentVal()), kEditModeValue);
}

void ValueEditor::clearValueOnly() {
    if (!toController) return;
    setNewValue(QString::asprintf("%f", toController->defaultVal), true, kEditModeValue);
}

void ValueEditor::sendFadeTime(double time, double delay) {
    if (!toController) return;
    platform::PlRef<ValueEditEvent> e = ValueEditEvent::event();
    e->setEditTime(true);
    e->setEditDelay(true);
    e->setFadeTiming(FadeTiming{0, time, delay});
    buildAndSendEditEvent(*e, kEditModeValue);
}

// ---- Summaries ----

platform::PlString ValueEditor::getSummaryString() {
    if (!toController) return platform::PlString();
    return platform::PlString(toController->getSummaryString());
}

int ValueEditor::getIntValue() const {
    return IntOf(currentDouble_);
}

std::optional<QString> ValueEditor::getSummaryDetail(bool onlyWhenNotDefault) {
    if (onlyWhenNotDefault && !valueStatus_.nonHomeVal && !valueStatus_.nonZeroTime && !valueStatus_.nonZeroDelay)
        return std::nullopt;
    QString title = _rawTitle;
    if (toController && toController->activeName.length() > 0) {
        title.remove("Ctrl");
        title.remove(' ');
        title += " " + QString::fromStdString(toController->activeName.str());
    }
    title.replace("Effect ", "FX");
    QString line;
    const int v = getIntValue();
    if (valueType_ == kCueValueLibFile) {
        line = QString("Library: %1 File: %2").arg((v >> 8) & 0xFF).arg(v & 0xFF);
    } else {
        QString text;
        if (toPopUp)
            text = toPopUp->cell().itemTitleAtIndex(toPopUp->cell().indexOfSelectedItem());
        else if (valueType_ == kCueValueTiming)
            text = Localised2(fadeTimeToStore_.time);
        else if (isInteger_)
            text = QString::number(v);
        else
            text = currentValue;
        line = title + ": " + text;
    }
    if (fadeTimeToStore_.delay > 0) line += QString::asprintf(", D%0.1fs", fadeTimeToStore_.delay);
    if (fadeTimeToStore_.time > 0)
        line += fadeTimeToStore_.curve ? QString::asprintf(", E%0.1fs", fadeTimeToStore_.time)
                                       : QString::asprintf(", t%0.1fs", fadeTimeToStore_.time);
    return line;
}

QString ValueEditor::threeLineLabelFromCueDescription(const QString& description) {
    const QStringList lines = description.split(QRegularExpression("[\r\n]"));
    QStringList label;
    int taken = 0;
    auto shorten = [](const QString& word) {
        QString w = QString::fromStdString(
            VNSStringUtilCategory::trimToLength(platform::PlString(word.toStdString()), 7).str());
        if (w.size() > 7) w = w.left(7);
        return w;
    };
    for (const QString& raw : lines) {
        if (label.size() >= 3) break;
        ++taken;
        if (raw.isEmpty()) continue;
        if (raw.size() <= 6) {
            label << raw;
            continue;
        }
        QString line = raw;
        QString rest = line;
        const qsizetype before = line.size();
        line.replace(QRegularExpression("Library: ", QRegularExpression::CaseInsensitiveOption), "Lib:");
        if (line.size() != before) {
            rest = line;
            const qsizetype file = line.indexOf(" File:");
            if (file >= 0) {
                label << line.left(file);
                const QString after = line.mid(file);
                QString replaced = after;
                replaced.replace("File: ", "Fil:");
                if (replaced != after) {
                    const qsizetype fil = replaced.indexOf("Fil:");
                    rest = replaced.mid(fil);
                } else {
                    rest.clear();
                }
            }
        }
        if (label.size() >= 3) break;
        if (rest.size() > 6) {
            for (const QString& word : rest.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts)) {
                if (label.size() > 2) break;
                label << shorten(word);
            }
        } else if (!rest.isEmpty()) {
            label << rest;
        }
    }
    const int untaken = static_cast<int>(lines.size()) - taken;
    if (label.size() >= 3 && untaken > 0) {
        int plus = untaken;
        if (lines.last().contains('+')) plus += lines.last().mid(lines.last().indexOf('+')).toInt();
        label[2] = QString("+%1parms").arg(plus);
    }
    while (label.size() > 3) label.removeLast();
    QString out;
    for (const QString& l : label) out += l + "\r";
    for (qsizetype i = label.size(); i < 3; ++i) out += "\r";
    if (label.isEmpty()) out = "\r\r\r";
    return out;
}

} // namespace editors
