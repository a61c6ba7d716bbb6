// Connecting a row to its parameter: the controls each value type gets,
// where they sit, the right-click menu, the layout every row shares and the
// timeline layout preference.

#include "editors/values/ValueEditor.h"

#include "app/PxOController.h"
#include "app/window/PanelLayout.h"
#include "editors/values/ValueEditorSlider.h"
#include "editors/values/ValuePresetField.h"
#include "editors/values/ValueTextField.h"
#include "fixtures/CueRecord.h"
#include "fixtures/CueValueController.h"
#include "fixtures/FixtureCell.h"
#include "foundation/OvLog.h"
#include "foundation/SaturatedInt.h"
#include "platform/foundation/PlUserDefaults.h"
#include "profiles/VProfileValueRange.h"
#include "servers/PexaFormula.h"
#include "servers/PxPatchCommon.h"
#include "ui/cells/CellControls.h"
#include "ui/draw/Drawing.h"
#include "ui/text/DkHUDTextField.h"
#include "ui/text/VEditableTextField.h"
#include "ui/text/ValueEditorFormatter.h"
#include "ui/theme/PexaHelmarColorCategory.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace editors {

namespace {

// The bumper faces, drawn once: a rounded half-capsule pointing left or
// right, and the flat centre the fields sit on.
struct RowImages {
    QImage left, right, leftPressed, rightPressed, center, centerPressed, eye;
};

// Kind 0 is the left bumper, 1 the right one and 2 the flat centre without an arrow.
QImage Bumper(int kind, bool pressed) {
    QImage img(10, 25, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = pressed ? QColor(92, 92, 92) : QColor(70, 70, 70);
    QPainterPath path;
    const QRectF body(0, 4, 10, 17);
    if (kind == 2) {
        path.addRect(body);
    } else {
        // The rounded body reaches 6 points past the image on the inner side and the clip cuts
        // that off. The outer corners come out round while the inner edge stays straight against
        // the fields.
        path.addRoundedRect(kind == 0 ? body.adjusted(0, 0, 6, 0) : body.adjusted(-6, 0, 0, 0), 6, 6);
        p.setClipRect(QRectF(0, 0, 10, 25));
    }
    p.fillPath(path, fill);
    if (kind != 2) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 200, 200));
        QPolygonF arrow;
        if (kind == 0)
            arrow << QPointF(7, 9) << QPointF(3, 12.5) << QPointF(7, 16);
        else
            arrow << QPointF(3, 9) << QPointF(7, 12.5) << QPointF(3, 16);
        p.drawPolygon(arrow);
    }
    return img;
}

QImage Eye() {
    QImage img(16, 12, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(210, 210, 210), 1.2));
    p.drawEllipse(QRectF(1, 2, 14, 8));
    p.setBrush(QColor(210, 210, 210));
    p.drawEllipse(QRectF(6, 4, 4, 4));
    return img;
}

const RowImages& Images() {
    // The order has to match the members of RowImages, as they are filled by position. The images
    // are drawn at the first call and shared by the rows from then on.
    static const RowImages images{Bumper(0, false), Bumper(1, false), Bumper(0, true),  Bumper(1, true),
                                  Bumper(2, false), Bumper(2, true),  Eye()};
    return images;
}


// The slotted range's items, as the row's pop-up keeps them.
class PopUpCollector : public VProfilePopUpButton {
public:
    // The three lists grow together, one entry per call, because makePopUp() reads titles and
    // enabled by the same index. Separators and headings therefore take a place too, disabled and
    // with tag 0.
    bool hasItemWithTitle(const std::string& title) const override {
        for (const QString& t : titles)
            if (t.toStdString() == title) return true;
        return false;
    }
    void addItem(const std::string& title, int tag) override {
        titles << QString::fromStdString(title);
        tags.push_back(tag);
        enabled.push_back(true);
    }
    void addSeparatorItem() override {
        titles << QString();
        tags.push_back(0);
        enabled.push_back(false);
    }
    void addDisabledHeading(const std::string& title) override {
        titles << QString::fromStdString(title);
        tags.push_back(0);
        enabled.push_back(false);
    }
    QStringList titles;
    std::vector<int> tags;
    std::vector<bool> enabled;
};

} // namespace

TimelineLayoutPrefs ValueEditor::sLayoutPrefs;
bool ValueEditor::sSnapshotInitialized = false;

QRectF ValueEditor::clearButtonRect() {
    return QRectF(gFixControlMargin + 92, 2, 25, 23);
}

// Reads the stored preference once, on first use, and answers from the static copy afterwards.
// Without a stored dictionary the defaults of TimelineLayoutPrefs stand.
TimelineLayoutPrefs ValueEditor::timelineLayoutPrefs() {
    if (!sSnapshotInitialized) {
        sSnapshotInitialized = true;
        const platform::PlDictionary d =
            platform::PlUserDefaults::standardUserDefaults()->dictionaryForKey(snapshotName());
        sLayoutPrefs = {};
        if (!d.isNil()) {
            sLayoutPrefs.clearButton = d.boolForKey("clearButton");
            sLayoutPrefs.bumpers = d.boolForKey("bumpers");
            sLayoutPrefs.bothNumericAndPopup = d.boolForKey("bothNumericAndPopup");
        }
    }
    return sLayoutPrefs;
}

void ValueEditor::setGlobalLayoutPrefs(const TimelineLayoutPrefs& prefs) {
    // Equality counts just after a load or an earlier set. Before that sLayoutPrefs holds mere
    // defaults, and skipping the write could leave a different stored preference in force.
    if (sSnapshotInitialized && prefs == sLayoutPrefs) return;
    sSnapshotInitialized = true;
    sLayoutPrefs = prefs;
    platform::PlDictionary d = platform::PlDictionary::mutableDictionary();
    d.setObject(platform::PlNumber::numberWithBool(prefs.clearButton), "clearButton");
    d.setObject(platform::PlNumber::numberWithBool(prefs.bumpers), "bumpers");
    d.setObject(platform::PlNumber::numberWithBool(prefs.bothNumericAndPopup), "bothNumericAndPopup");
    platform::PlUserDefaults::standardUserDefaults()->setObject(d, snapshotName());
}

// The tag goes to the cell and to the row's own record through setTag(). The button is a child of
// the row, so Qt deletes it with the row.
ui::DkHUDButton* ValueEditor::buttonWithFrame(const QRectF& frame, int tag) {
    auto* b = new ui::DkHUDButton(QString(), this);
    b->setGeometry(frame.toRect());
    b->cell().setBezelStyle(ui::DkHUDButtonCell::kBezelTexturedRounded);
    b->cell().setBordered(true);
    b->cell().setAlignment(2);
    if (tag == 107) {
        b->cell().setBGButtonType(4096);
        b->setToolTip(QString::fromUtf8(
            "Clear to default value & 0 time/delay.  \u2318-click clears time/delay only.  \u21e7-click clears value "
            "only.\nWhite '\u2022' indicates value not at default.  Blue '\u2022' delay.  Green '\u2022' time.  Red "
            "'\u2022' broken preset link."));
    }
    b->cell().setTag(tag);
    setTag(b, tag);
    b->onClicked = [this, b] { actionProc(b); };
    return b;
}

ValueTextField* ValueEditor::labelWithString(const QString& text, const QRectF& frame) {
    auto* label = new ValueTextField(this);
    label->setGeometry(frame.toRect());
    label->setText(text);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setFrame(false);
    label->setReadOnly(true);
    label->setDrawsBackground(false);
    label->setIgnoreMouseEvents(true);
    return label;
}

// A tag of 0 makes a field without an action. With another tag an entry reaches actionProc(),
// which picks the case by that tag.
ui::VNumericTextField* ValueEditor::numericField(const QRectF& frame, int tag) {
    auto* f = new ui::VNumericTextField(this);
    f->setGeometry(frame.toRect());
    f->setUsesArithmetic(true);
    f->setBackgroundImage(Images().center, rowColor_);
    f->setAlternateBackgroundImage(Images().centerPressed);
    f->setDelegate(this);
    f->setupDefaultDragSpeeds();
    setTag(f, tag);
    if (tag != 0) f->setAction([this](ui::VEditableTextField& field) { actionProc(&field); });
    return f;
}

ui::DkHUDButton* ValueEditor::bumpButton(const QRectF& frame, int tag, bool left, const QString& toolTip) {
    auto* b = new ui::DkHUDButton(QString(), this);
    b->setGeometry(frame.toRect());
    b->setToolTip(toolTip);
    b->cell().setBezelStyle(ui::DkHUDButtonCell::kBezelShadowlessSquare);
    b->cell().setBordered(false);
    b->cell().setImage(left ? Images().left : Images().right);
    b->cell().setAlternateImage(left ? Images().leftPressed : Images().rightPressed);
    b->cell().setTag(tag);
    setTag(b, tag);
    b->onClicked = [this, b] { actionProc(b); };
    return b;
}

// A disabled slider serves as a mere title strip and starts hidden. For a library row it is made
// at y 25 and put at -6 when the two lines are swapped at the end of connectToModel().
void ValueEditor::addCustomTitleOnly(int x) {
    if (isOnTimeline_) return;
    toCustomTitleOnly = new ValueEditorSlider(this);
    toCustomTitleOnly->setGeometry(
        QRect(x, valueType_ == kCueValueTiming ? -4 : 25, sLayout.mainWidth - 6, 25));
    toCustomTitleOnly->setSliderEnabled(false);
    toCustomTitleOnly->cell().setShowsCustomTitleOnly(true);
    toCustomTitleOnly->hide();
}

// Needs toRightClickMenu to exist. Qt flips a checkable item before it emits triggered, so
// actionProc() sees the new tick; the ease action allows for that.
QAction* ValueEditor::addMenuItem(const QString& title, int tag) {
    QAction* a = toRightClickMenu->addAction(title);
    setTag(a, tag);
    a->setData(tag);
    QObject::connect(a, &QAction::triggered, this, [this, a] { actionProc(a); });
    return a;
}

// titles and enabled must be equally long. A second call replaces toPopUp but leaves the earlier
// pop-up as a child of the row, which is why the range loop hides it first.
void ValueEditor::makePopUp(const QStringList& titles, const std::vector<int>& tags, int tag,
                            const std::vector<bool>& enabled) {
    toPopUp = new ui::DkHUDPopUpButton(this);
    toPopUp->setGeometry(QRect(sLayout.controlsX, 2, sLayout.mainWidth, 25));
    toPopUp->setToolTip("slotted values");
    for (qsizetype i = 0; i < titles.size(); ++i)
        toPopUp->cell().addItemWithTitle(titles[i], enabled[static_cast<std::size_t>(i)]);
    toPopUp->cell().setTag(tag);
    setTag(toPopUp, tag);
    popUpTags = tags;
    toPopUp->onItemSelected = [this](int index) {
        // The item is selected before the action runs, because actionProc() takes no index and
        // asks the pop-up for its selection.
        toPopUp->cell().selectItemAtIndex(index);
        actionProc(toPopUp);
    };
}

// The bumpers are 10 wide, so reserveWidth is 2 * 10 + 46 = 66. The 46 are the time field's 38 and
// the unit label's 8.
void ValueEditor::loadImages() {
    const QImage& left = Images().left;
    sLayout.bumperWidth = left.isNull() ? 0 : left.width();
    sLayout.bumperHeight = left.isNull() ? 0 : left.height();
    sLayout.reserveWidth = 2 * sLayout.bumperWidth + 46;
}

void ValueEditor::connectToValue(const platform::PlDictionary& parameter, FixtureCell* source,
                                 FixtureProtocol* owner) {
    // 1. Owner, fixture, place.
    toFixtureController = owner;
    // The owner's fixture has priority over source, yet the model is looked up in source. Without
    // a source the model is null, and connectToModel() returns before it builds a control.
    myFix = owner ? owner->getFixtureCell() : source;
    isOnTimeline_ = owner && owner->isOnTimeline();
    rowColor_ = ui::ToQColor(PexaHelmarColorCategory::boxFillColor());

    // 2. The value model.
    connectToModel(parameter, source ? source->getController(parameter.intForKey("ID")) : nullptr);
}

// Builds the row's controls for one value model. The order matters: the layout needs the bumper
// sizes, the main area needs to know whether a pop-up exists, and freezing, the line swap and
// addSubview() walk the children, so they come after the controls are made. With no model the row
// stays empty.
void ValueEditor::connectToModel(const platform::PlDictionary& parameter, CueValueController* model) {
    toController = model;
    if (!toController) return;

    // 3, 4. Shared images and the row's state.
    loadImages();
    valueType_ = toController->controlType;
    isInteger_ = true;
    isCustomValue_ = false;
    changed_ = true;
    valueStatus_ = {};
    timingBumpDelta_ = 1.0f;
    snaps_ = toController->snap != 0;
    // The width also says what gets built: 46 gives a 16-bit number the whole space between the
    // bumpers, while a Yes/No row has 0 and, through isInteger_, no number field.
    numericWidth_ = 30;
    if (valueType_ == kCueValue16Bit) numericWidth_ = 46;
    if (valueType_ == kCueValueYesNo) {
        numericWidth_ = 0;
        isInteger_ = false;
    }
    if (valueType_ == kCueValueText) {
        numericWidth_ = 20;
        isCustomValue_ = true;
        isInteger_ = false;
    }

    // 5, 6. Titles and the menu.
    const platform::PlString name = parameter.stringForKey("Name");
    _fullTitleString = name.isNil() ? QString() : QString::fromStdString(name.str());
    toRightClickMenu = new QMenu("Value Editor Menu", this);
    const QString trimmed = QString::fromStdString(
        PxPatchCommon::trimParameterTitle(platform::PlString(_fullTitleString.isEmpty() ? "noname"
                                                                                        : _fullTitleString.toStdString()))
            .str());
    // The trimmed title serves the label, the formula lookup and the undo names; the full one
    // appears in the menu. An empty title becomes "noname" before trimming.
    _rawTitle = trimmed;
    int labelWidth = 90;
    // A long Yes/No title gets 8 points a character: 15 characters make the label 120 wide and
    // push the controls 30 to the right.
    if (valueType_ == kCueValueYesNo && trimmed.size() >= 13) labelWidth = 8 * static_cast<int>(trimmed.size());

    // 7. Display formula.
    formula_ = PexaFormulaForTitle(platform::PlString(trimmed.toStdString()), SaturatedInt<int>(toController->defaultVal),
                                   (valueType_ == kCueValue8Bit || valueType_ == kCueValue16Bit) && !snaps_);

    // 8. Title label.
    toLabel = labelWithString(trimmed, QRectF(2, 4, labelWidth + gFixControlMargin - 2, 19));
    if (trimmed.size() >= 13 && QFontMetricsF(toLabel->font()).horizontalAdvance(trimmed) >= toLabel->width()) {
        QFont f = toLabel->font();
        f.setStretch(90);
        toLabel->setFont(f);
    }
    updateToolTip(QString());

    // 9. Clear button and its menu items.
    toClearButton = buttonWithFrame(clearButtonRect(), 107);
    // With the usual label of 90 the button sits clear of it at margin + 92. A label of 120 would
    // run under it, so the button moves to margin + 121 and ends just before controlsX at margin +
    // 149.
    if (toClearButton->geometry().intersects(toLabel->geometry()))
        toClearButton->move(toLabel->x() + toLabel->width() + 1, toClearButton->y());
    addMenuItem(QString("Clear '%1' to default value & set time to 0").arg(_fullTitleString), 107);
    addMenuItem("Clear timing only", 108);
    addMenuItem("Clear value only", 109);

    // 10. The shared layout.
    sLayout.controlsX = gFixControlMargin + labelWidth + 2 + static_cast<int>(clearButtonRect().width()) + 2;
    sLayout.mainWidth = (gValueEditorViewWidth - sLayout.controlsX) - sLayout.reserveWidth;
    sLayout.presetFieldRect = QRectF(gValueEditorViewWidth - sLayout.reserveWidth, 0, sLayout.reserveWidth, 25);

    // 11. Value ranges.
    hasSlottedValues_ = hasActiveSetMods_ = isActiveSetTarget_ = false;
    // Each slotted range builds a pop-up of its own, and with several the last one stays visible.
    // Ranges of other types just contribute their set-mod flags.
    for (const platform::PlRef<VProfileValueRange>& range : toController->valueRanges) {
        if (!range) continue;
        if (range->hasActiveSetMods()) hasActiveSetMods_ = true;
        if (range->forActiveSetTarget()) isActiveSetTarget_ = true;
        if (range->type() == VProfileValueRange::kTypeSlotted) {
            hasSlottedValues_ = true;
            PopUpCollector items;
            range->addPopupMenuItems(&items);
            if (toPopUp) toPopUp->hide();
            makePopUp(items.titles, items.tags, 101, items.enabled);
        }
    }
    // "ffect" matches both Effect and effect. Such a pop-up gets the sort entry that actionProc()
    // recognises by its title.
    if (!toController->valueRanges.empty() && toPopUp && (trimmed.contains("ffect") || trimmed.contains("FX"))) {
        sortEffectsIncrement_ = 1;
        QStringList titles;
        std::vector<int> tags;
        std::vector<bool> enabled;
        for (int i = 0; i < toPopUp->cell().numberOfItems(); ++i) {
            titles << toPopUp->cell().itemTitleAtIndex(i);
            tags.push_back(popUpTags[static_cast<std::size_t>(i)]);
            enabled.push_back(true);
        }
        // The entry goes in behind the first item. Its tag is inserted at the same place, since
        // popUpTags must stay aligned with the items or every later item would pick its
        // neighbour's slot.
        titles.insert(1, "<sort alphabetically>");
        tags.insert(tags.begin() + 1, 0);
        enabled.insert(enabled.begin() + 1, true);
        toPopUp->cell().removeAllItems();
        for (qsizetype i = 0; i < titles.size(); ++i) toPopUp->cell().addItemWithTitle(titles[i]);
        popUpTags = tags;
        sortEffects();
    }

    // 12. Yes/No.
    if (valueType_ == kCueValueYesNo && !toPopUp) {
        hasSlottedValues_ = true;
        makePopUp({"No", "Yes"}, {0, 1}, 110, {true, true});
    }

    // 13, 14. The main area.
    const int bw = sLayout.bumperWidth, bh = sLayout.bumperHeight;
    // A pop-up takes the main area, so no slider or library field is made beside it. Custom text
    // rows get neither; their editor comes with the value field.
    if (!toPopUp) {
        if (!isCustomValue_ && valueType_ != kCueValueLibFile && valueType_ != kCueValueTiming) {
            toSlider = new ValueEditorSlider(this);
            toSlider->setGeometry(QRect(sLayout.controlsX, 0, sLayout.mainWidth - 6, 25));
            toSlider->setToolTip("Slider for rough control.  Drag *NUMERIC* field for fine control");
            toSlider->cell().setMaxValue(toController->maxVal);
            toSlider->cell().setMinValue(toController->minVal);
            toSlider->cell().setHomeVal(SaturatedInt<int64_t>(toController->defaultVal));
            toSlider->cell().setTag(105);
            setTag(toSlider, 105);
            // The number passed in is ignored, because the action reads the slider itself.
            toSlider->onValueChanged = [this](double) { actionProc(toSlider); };
            toSlider->onDisabledPress = [this] { educateUserAboutDisabledSlider(); };
        } else if (valueType_ == kCueValueLibFile) {
            toLibraryValue = numericField(QRectF(sLayout.controlsX, 3, 30, 19), 103);
            toLibraryValue->setEditingAlignmentRect(QRectF(1, 4, 26, 18));
            toLibraryValue->minVal = 0;
            toLibraryValue->maxVal = 255;
            toLibraryValue->setToolTip("Value entry");
            addCustomTitleOnly(sLayout.controlsX);
        }
    }
    if (valueType_ == kCueValueTiming) addCustomTitleOnly(sLayout.controlsX);

    // 15. Bump-left.
    const int bumpX = sLayout.controlsX + sLayout.mainWidth;
    toBumpLeft = bumpButton(QRectF(bumpX, 0, bw, bh), 112, true,
                            valueType_ == kCueValueTiming ? "Decrement to previous timing channel time" : "Decrement");

    // 16. Time field.
    if (valueType_ == kCueValueTiming || !isOnTimeline_) {
        toTimeOrDelay = numericField(QRectF(bumpX + bw, 0, 38, bh), 106);
        toTimeOrDelay->setEditingAlignmentRect(QRectF(1, 4, 34, 18));
        toTimeOrDelay->setToolTip(
            "Time in seconds to execute fade from previous value to goal. 'E' indicates ease in/ease out.");
        auto formatter = std::make_shared<ui::ValueEditorFormatter>();
        formatter->minimum = 0;
        formatter->maximum = valueType_ == kCueValueTiming ? 310 : 8191;
        formatter->isTiming = true;
        formatter->allowsFloats = true;
        formatter->minimumFractionDigits = 2;
        formatter->maximumFractionDigits = 2;
        toTimeOrDelay->setFormatter(formatter);
        toTimeOrDelay->minVal = 0;
        toTimeOrDelay->maxVal = *formatter->maximum;
    }

    // 17. Unit label.
    toSymbolLabel = new ui::VNumericTextField(this);
    toSymbolLabel->setGeometry(QRect(bumpX + bw + 38, 0, 8, bh));
    toSymbolLabel->setBackgroundImage(Images().center, rowColor_);
    toSymbolLabel->setEnabled(false);
    toSymbolLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    toSymbolLabel->setText("s");
    toSymbolLabel->setFrame(false);
    // Eight points hold the letter, not the 2 points a line edit keeps on
    // each side of its text as well: without them the "s" lost its right half.
    toSymbolLabel->setTextMargins(-2, 0, -2, 0);
    if (toTimeOrDelay) setFadeTimeToStore(toController->shownFadeTimeToStore());

    // 18. Value field.
    const int x0 = bumpX + bw + 46;
    if (isInteger_) {
        toNumericValue = numericField(QRectF(x0 - numericWidth_, 0, numericWidth_, bh),
                                      valueType_ == kCueValueLibFile ? 104 : 102);
        toNumericValue->setEditingAlignmentRect(QRectF(1, 4, numericWidth_ - 4, 18));
        toTextValue = toNumericValue;
        if (valueType_ == kCueValueLibFile) {
            // On a library row both pointers name the same field. bumpDelta() compares them to
            // know that the low byte alone is being edited.
            toFileValue = toNumericValue;
            toNumericValue->minVal = 0;
            toNumericValue->maxVal = 255;
        } else {
            toNumericValue->minVal = toController->minVal;
            toNumericValue->maxVal = toController->maxVal;
        }
        toNumericValue->homeVal = toController->defaultVal;
        const std::shared_ptr<ui::ValueEditorFormatter> formatter = getNumericFormatter();
        // The library and file fields share one formatter object, so a limit or a pending delta
        // set on it holds for both.
        toNumericValue->setFormatter(formatter);
        if (toLibraryValue) toLibraryValue->setFormatter(formatter);
        updateValueIsPercent();
        if (toNumericValue->maxVal <= 255 && hasSlottedValues_) toNumericValue->dragSpeedNormal = 0.15;
        toNumericValue->setToolTip("Value entry");
    } else if (isCustomValue_) {
        // One editor name is known. Any other is logged as an error, and the row then gets no
        // entry field.
        const platform::PlString custom = parameter.stringForKey("CustomValueEditor");
        if (!custom.isNil() && custom.length() > 0) {
            if (custom.str() == "ValueEditorSerialCommand") {
                toCustomValueEditor = std::make_unique<ValueEditorSerialCommand>(this, this);
                // The editor takes the place of the text field.
                toCustomValueEditor->comboBox()->setGeometry(
                    QRect(sLayout.controlsX, 0, gValueEditorViewWidth - sLayout.controlsX, bh));
            } else {
                OvLogAllowFlood(kOvLogError, "ERROR: invalid CustomValueEditor %s", custom.UTF8String());
            }
        } else {
            auto* text = new ui::VEditableTextField(this);
            const int w = gValueEditorViewWidth - sLayout.controlsX;
            text->setGeometry(QRect(sLayout.controlsX, 0, w, bh));
            text->setDrawsBorder(true);
            text->setEditable(true);
            text->setDelegate(this);
            text->setEditingAlignmentRect(QRectF(3, 4, w - 6, 18));
            toTextValue = text;
            setTag(text, 102);
            // This field is no VNumericTextField, so actionProc() finds no delta in it and its
            // text is sent as typed.
            text->setAction([this](ui::VEditableTextField& field) { actionProc(&field); });
        }
    }

    // 19. Bump-right.
    toBumpRight = bumpButton(QRectF(x0, 0, bw, bh), 113, false,
                             valueType_ == kCueValueTiming ? "Increment to next timing channel time" : "Increment");

    // 20. Initial display.
    setNewValue(isCustomValue_ ? QString() : QString::asprintf("%f", toController->currentVal()), false, 0);

    // 21. The library line.
    if (toLibraryValue) {
        toBumpLeftLibrary = bumpButton(QRectF(bumpX, 25, bw, bh), 114, true, "Decrement");
        toMediaPicker = buttonWithFrame(QRectF(sLayout.controlsX + sLayout.mainWidth - 27, 27, 27, 23), 116);
        toMediaPicker->cell().setImage(Images().eye);
        toMediaPicker->cell().setShowsBorderOnlyWhileMouseInside(isOnTimeline_);
        toMediaPicker->setToolTip("Media Picker.  Use to choose Media and/or show status changes.");
        toBumpRightLibrary = bumpButton(QRectF(x0, 25, bw, bh), 115, false, "Increment");
        toLibraryValue->setGeometry(toNumericValue->geometry().translated(0, 25));
        toLabelFile = labelWithString("File", QRectF(toLabel->geometry()));
        toLabel->move(toLabel->x(), toLabel->y() + 25);
        toClearButton->move(toClearButton->x(), toClearButton->y() + 25);
    }

    // 22. Preset field (its actions come with the preset field's own part).
    QRectF presetRect = sLayout.presetFieldRect;
    // The preset field belongs to the library line, so it goes to y 25 here and up with that line
    // in the swap.
    if (toLibraryValue) presetRect.moveTop(25);
    sLayout.presetFieldRect = presetRect;
    toValuePresetField = new ValuePresetField(this, this);
    toValuePresetField->setGeometry(presetRect.toRect());
    toValuePresetField->setBackgroundColor(rowColor_);
    toValuePresetField->setToolTip(QStringLiteral(
        "Edit preset reference.  Click to enter a preset # for selective 'store' or selective 'recall'.  Ctrl-click "
        "reveals in palette window.\nAlt-click unlinks from preset.  Alt-Shift-click DELETEs from preset data.   "
        "DELETE can cause Red '\u2022' broken preset link in scene."));
    toValuePresetField->setDrawsBorder(true);
    toValuePresetField->setEditable(true);
    toValuePresetField->setDelegate(this);
    {
        // Preset numbers are whole, from 0 to 4095. An entry arrives with tag 119, which
        // actionProc() passes on to processPresetAction().
        auto presets = std::make_shared<ui::VNumberFormatter>();
        presets->minimum = 0;
        presets->maximum = 4095;
        presets->allowsFloats = false;
        toValuePresetField->setFormatter(presets);
    }
    setTag(toValuePresetField, 119);
    toValuePresetField->setAction([this](ui::VEditableTextField& field) { actionProc(&field); });
    toValuePresetField->hide();

    // 23. Menu.
    if (valueType_ != kCueValueTiming && !snaps_) {
        rightClickEaseItem = addMenuItem("Ease In/Ease Out timing", 117);
        rightClickEaseItem->setCheckable(true);
        rightClickEaseItem->setChecked(toController->shownFadeTimeToStore().curve != 0);
    }
    addMenuItem(QString::fromUtf8("\t<shortcut: \u2318-click-label>"), 118);
    toRightClickMenu->addSeparator();
    addMenuItem(QString::fromUtf8("Preset Editing Mode\t\u2318Y"), 125);
    addMenuItem(QString::fromUtf8("Preset Reveal in Window\t<shortcut: \u2318-click-preset>"), 121);
    addMenuItem("Preset Unlink\t<shortcut: option-click-preset>", 122)->setEnabled(false);
    addMenuItem("Preset DELETE from Data\t<shortcut: option-shift-click-preset>", 123)->setEnabled(false);
    toRightClickMenu->addSeparator();
    QAction* passthrough = addMenuItem(passthroughArtnetString(false), 126);
    passthrough->setCheckable(true);
    passthrough->setChecked(valueStatus_.passthroughArtnetAll);
    addMenuItem("Capture Passthrough Value", 127)->setVisible(false);
    toRightClickMenu->addSeparator();
    addMenuItem("Copy OSC path to clipboard (selected)", 128);
    addMenuItem("Copy OSC path to clipboard (specific)", 129);

    // 24. Time lock.
    isTimeLock_ = _rawTitle == "TimeLock";
    if (isTimeLock_ && toPopUp) {
        toSyncStreamGlobal = new ui::DkHUDTextField(this);
        toSyncStreamGlobal->setGeometry(toPopUp->x(), toLabel->y(), toPopUp->width(), toLabel->height());
        toSyncStreamGlobal->setFont(toLabel->font());
        toSyncStreamGlobal->setReadOnly(true);
        toSyncStreamGlobal->setFrame(false);
        QPalette pal = toSyncStreamGlobal->palette();
        pal.setColor(QPalette::Text, QColor(128, 128, 128));
        toSyncStreamGlobal->setPalette(pal);
        toSyncStreamGlobal->hide();
    }

    // 25. In scene mode the sync-stream rows are reserved.
    PxOController* controller = PxOController::instance();
    // Has to come after the controls are built, since freezeForSceneMode() can only reach children
    // that exist.
    if (controller && controller->isInSceneMode.load() &&
        (toController->syncStreamManager || (toController->syncStreamManageable && isTimeLock_)))
        freezeForSceneMode();

    // 26. Library on top, file below.
    if (toLibraryValue) {
        // Swaps the two lines by 25 points: the clear button goes from 27 up to 2, the file field
        // from 0 down to 25. The title strip is skipped because it gets a fixed place of its own.
        for (QObject* o : children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (!w || w == toCustomTitleOnly) continue;
            w->move(w->x(), w->y() >= 25 ? w->y() - 25 : w->y() + 25);
        }
        if (toCustomTitleOnly) toCustomTitleOnly->move(toCustomTitleOnly->x(), -6);
    }

    // The controls join the owner's pseudo tree with the row.
    for (QObject* o : children())
        if (auto* w = qobject_cast<QWidget*>(o)) addSubview(w);

    toLabel->setSnaps(snaps_);
    if (toLabelFile) toLabelFile->setSnaps(snaps_);

    // 27. Timeline rows edit values and show as columns; panel rows show
    // the mode they have.
    if (isOnTimeline_) {
        layoutPrefs_ = {true, true, true};
        setEditingFadeMode(EditingFadeMode{0, 0});
        layoutTimeline();
    } else {
        setEditingFadeMode(services().globalEditingFadeMode());
    }
}

// Disables the controls in both kinds of row. A panel row hides them as well, while a timeline row
// keeps its place and shows a grey notice in the label instead.
void ValueEditor::freezeForSceneMode() {
    for (QObject* o : children()) {
        auto* w = qobject_cast<QWidget*>(o);
        // The row's menu is no control of it: a frozen row keeps offering it.
        if (!w || qobject_cast<QMenu*>(w)) continue;
        w->setEnabled(false);
        if (!isOnTimeline_) w->hide();
    }
    if (isOnTimeline_ && toLabel) {
        toLabel->setText("(Reserved for future use)");
        QPalette pal = toLabel->palette();
        pal.setColor(QPalette::Text, QColor(128, 128, 128));
        toLabel->setPalette(pal);
        toLabel->show();
    }
}

void ValueEditor::contextMenuEvent(QContextMenuEvent* event) {
    // menuForEvent() may give no menu, and then nothing opens. popup() returns at once, so the
    // chosen item arrives later through its triggered signal.
    if (QMenu* menu = menuForEvent(event->pos())) menu->popup(event->globalPos());
}

} // namespace editors
