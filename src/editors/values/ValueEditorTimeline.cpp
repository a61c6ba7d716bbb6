// A row beside the keyframe timeline: its columns, the timeline layout
// preference applied as differences, the keyframe buttons and the row's
// underline.

#include "editors/values/ValueEditor.h"

#include "editors/values/TimelineColumn.h"
#include "editors/values/ValueEditorSlider.h"
#include "editors/values/ValueTextField.h"
#include "fixtures/CueRecord.h"
#include "fixtures/CueValueController.h"
#include "fixtures/UnpackedCue.h"
#include "ui/cells/CellControls.h"
#include "ui/text/DkHUDTextField.h"
#include "ui/theme/DkTheme.h"

#include <QPainter>

#include <algorithm>

namespace editors {

namespace {

// The tag goes on the cell and, through ValueEditor::setTag, on the widget as well. The click
// closure keeps plain pointers to the row and the button, which holds because the row is passed as
// the button's parent. The button is not a subview yet; the caller adds it.
ui::DkHUDButton* KeyframeButton(ValueEditor* row, QChar title, const QString& tip, int tag, int type, int x, int w) {
    auto* b = new ui::DkHUDButton(QString(title), row);
    b->setGeometry(x, 0, w, 25);
    b->setToolTip(tip);
    b->cell().setBezelStyle(ui::DkHUDButtonCell::kBezelShadowlessSquare);
    b->cell().setButtonType(ui::DkHUDButtonCell::kMomentaryChangeButton);
    b->cell().setBordered(true);
    b->cell().setShowsBorderOnlyWhileMouseInside(true);
    b->cell().setBGButtonType(type);
    b->cell().setTag(tag);
    ValueEditor::setTag(b, tag);
    b->onClicked = [row, b] { row->actionProc(b); };
    return b;
}

void Move(QWidget* w, int dx) {
    if (w) w->move(w->x() + dx, w->y());
}

} // namespace

// The order of the pushes is a contract: label 0, clear button 1, main 2, numeric 3, keyframe
// buttons 4. layoutTimeline() addresses the columns by these indexes and takes the last one for
// the keyframe buttons, so a column inserted here shifts its indexes too.
void ValueEditor::buildTimelineColumns() {
    auto single = [this](QWidget* w) {
        timelineColumns_.push_back(std::make_unique<TimelineColumn>(TimelineColumn::columnWithSingleControl(w)));
    };
    single(toLabel);
    single(toClearButton);

    // Beside the timeline the pop-up sits lowered into the row like the keyframe lane.
    if (toPopUp) toPopUp->cell().setBackgroundStyle(ui::DkHUDPopUpButtonCell::kBackgroundStyleLowered);
    auto main = std::make_unique<TimelineColumn>(TimelineColumn::columnWithWidth(sLayout.mainWidth));
    for (QWidget* w : {static_cast<QWidget*>(toSlider), static_cast<QWidget*>(toPopUp),
                       static_cast<QWidget*>(toSyncStreamGlobal), static_cast<QWidget*>(toMediaPicker)})
        if (w) main->addControl(w);
    timelineColumns_.push_back(std::move(main));

    // Room for two bumpers and 46 for the field between them: a bumper width of 12 gives a column
    // of 70.
    auto numeric = std::make_unique<TimelineColumn>(TimelineColumn::columnWithWidth(2 * sLayout.bumperWidth + 46));
    if (toLibraryValue) {
        numeric->addControl(toBumpLeftLibrary);
        numeric->addControl(toLibraryValue);
        numeric->addControl(toBumpRightLibrary);
    }
    numeric->addControl(toBumpLeft);
    numeric->addControl(valueType_ == kCueValueTiming ? static_cast<QWidget*>(toTimeOrDelay)
                                                      : static_cast<QWidget*>(toNumericValue));
    numeric->addControl(toSymbolLabel);
    numeric->addControl(toBumpRight);
    // Read before the column is moved into the list, because numeric is null after that.
    const int right = numeric->xPosition() + numeric->width();
    timelineColumns_.push_back(std::move(numeric));

    const int w = sLayout.bumperWidth;
    const int createType = snaps_ || valueType_ == kCueValueTiming ? 128 : 256;
    // Remembered so that refreshKeyframeButton() compares with what the button really shows and
    // can skip an unchanged one.
    keyframeButtonType_ = createType;
    // The three buttons stand edge to edge from the numeric column's end: with right at 300 and a
    // width of 12 they start at 300, 312 and 324.
    toPrevKeyframe = KeyframeButton(this, QChar(0xFF1C), "Select previous keyframe", 310, 64, right, w);
    toCreateKeyframe = KeyframeButton(this, keyframeSymbolChar_, "Create keyframe", 350, createType, right + w, w);
    toNextKeyframe = KeyframeButton(this, QChar(0xFF1E), "Select next keyframe", 309, 64, right + 2 * w, w);
    auto keys = std::make_unique<TimelineColumn>(TimelineColumn::columnWithWidth(0));
    for (ui::DkHUDButton* b : {toPrevKeyframe, toCreateKeyframe, toNextKeyframe}) {
        keys->addControl(b);
        addSubview(b);
    }
    timelineColumns_.push_back(std::move(keys));
}

// Applies the difference between the wanted preferences and layoutPrefs_, the ones already
// applied. Most moves are relative, so a second call with unchanged preferences must move nothing,
// and each block below runs only when its own preference flipped.
void ValueEditor::layoutTimeline() {
    willChangeOffscreenLayout();
    if (!columnsBuilt_) {
        columnsBuilt_ = true;
        buildTimelineColumns();
    }
    // The indexes 1 to 4 are used below without further checks.
    if (timelineColumns_.size() < 5) return;
    TimelineColumn& clearColumn = *timelineColumns_[1];
    TimelineColumn& mainColumn = *timelineColumns_[2];
    TimelineColumn& numericColumn = *timelineColumns_[3];
    const TimelineLayoutPrefs prefs = timelineLayoutPrefs();
    auto moveColumnsFrom = [this](std::size_t first, int dx) {
        for (std::size_t i = first; i < timelineColumns_.size(); ++i)
            timelineColumns_[i]->setXPosition(timelineColumns_[i]->xPosition() + dx);
    };

    if (prefs.clearButton != layoutPrefs_.clearButton) {
        if (toClearButton) toClearButton->setVisible(prefs.clearButton);
        // Hiding closes the gap by the column's width and showing opens it by the same width, so
        // the two cancel out.
        const int dx = prefs.clearButton ? clearColumn.width() : -clearColumn.width();
        // The columns built right of the clear button move; deciding by
        // their place now would leave a pad-justified column behind when
        // the button comes back.
        moveColumnsFrom(2, dx);
    }

    if (prefs.bumpers != layoutPrefs_.bumpers) {
        for (ui::DkHUDButton* b : {toBumpLeft, toBumpRight, toBumpLeftLibrary, toBumpRightLibrary})
            if (b) b->setVisible(prefs.bumpers);
        for (ui::VNumericTextField* f : {toNumericValue, toLibraryValue, toTimeOrDelay, toSymbolLabel})
            if (f) {
                f->setBackgroundImage(QImage(), std::nullopt);
                f->setAlternateBackgroundImage(QImage());
            }
        QWidget* anchor = valueType_ == kCueValueTiming ? static_cast<QWidget*>(toTimeOrDelay)
                                                        : static_cast<QWidget*>(toNumericValue);
        if (anchor) {
            // Read before the loop, since the anchor is itself one of the controls that move;
            // comparing with its live position would change the test halfway through.
            const int from = anchor->x();
            const int dx = prefs.bumpers ? sLayout.bumperWidth : -sLayout.bumperWidth;
            // The left bumpers keep their place, and the field with what lies right of it closes
            // up over them or makes room again: with a bumper width of 12, a field at 100 goes to
            // 88 and back.
            for (QWidget* w : numericColumn.controls())
                if (w != toBumpLeft && w != toBumpLeftLibrary && w->x() >= from) Move(w, dx);
        }
    }

    if (prefs.bothNumericAndPopup != layoutPrefs_.bothNumericAndPopup) {
        const bool on = prefs.bothNumericAndPopup;
        if (toSlider) toSlider->setVisible(on);
        if (toPopUp) {
            // A row with a pop-up shows the pop-up alone when the preference is off. Its bumpers
            // need both preferences, otherwise this block would bring back bumpers that the block
            // above has just hidden.
            if (toNumericValue) toNumericValue->setVisible(on);
            if (toBumpLeft) toBumpLeft->setVisible(on && prefs.bumpers);
            if (toBumpRight) toBumpRight->setVisible(on && prefs.bumpers);
        }
        // The numeric column slides over the place of the hidden main column, or back out of it.
        numericColumn.setXPosition(numericColumn.xPosition() + (on ? mainColumn.width() : -mainColumn.width()));
        numericColumn.setLeftJustify(!on);
        if (toLibraryValue && toLabelFile && toFileValue) {
            // Read after the numeric column was shifted, because the label and the file field are
            // placed from it: a library field at 100, 40 wide, puts the label at 140 and the file
            // field at 180. The bumpers and the symbol label then follow the file field, so it has
            // to move first.
            const QRect lib = toLibraryValue->geometry();
            toLabelFile->setGeometry(lib.x() + lib.width(), toLabelFile->y(), lib.width(), toLabelFile->height());
            toFileValue->move(lib.x() + 2 * lib.width(), lib.y());
            if (toBumpLeft) toBumpLeft->move(toFileValue->x(), lib.y());
            if (toBumpRight) toBumpRight->move(toFileValue->x() + toFileValue->width(), lib.y());
            if (toSymbolLabel) toSymbolLabel->move(toFileValue->x() - toSymbolLabel->width(), lib.y());
            resize(width(), 25);
        }
        moveColumnsFrom(4, on ? numericColumn.width() : -numericColumn.width());
    }
    if (prefs != layoutPrefs_) {
        // The media picker button ends the main column; with the slider
        // hidden the numeric column lies over that place, so the button
        // follows the numeric column's fields instead.
        auto rightEdge = [](const TimelineColumn& column) {
            // Hidden controls don't count, and a column with nothing shown gives 0.
            int edge = 0;
            for (QWidget* w : column.controls())
                if (w && !w->isHidden()) edge = std::max(edge, w->x() + w->width());
            return edge;
        };
        if (toMediaPicker) {
            const int x = prefs.bothNumericAndPopup ? mainColumn.xPosition() + mainColumn.width() - toMediaPicker->width()
                                                    : rightEdge(numericColumn);
            toMediaPicker->move(x, toMediaPicker->y());
        }
        // The keyframe buttons follow the last control shown left of them:
        // moving them by the columns' widths alone left them over the value
        // field once the columns closed up.
        int edge = 0;
        // The last column holds the keyframe buttons themselves and is left out. This runs after
        // the media picker was moved, so that its new place counts.
        for (std::size_t i = 0; i + 1 < timelineColumns_.size(); ++i)
            for (QWidget* w : timelineColumns_[i]->controls())
                if (w && !w->isHidden()) edge = std::max(edge, w->x() + w->width());
        // An absolute position, which replaces the relative shifts made above for this column.
        // With no control shown there is nothing to follow and those shifts stand.
        if (edge > 0) timelineColumns_.back()->setXPosition(edge);
    }
    // Stored last, as the comparisons above need the old preferences.
    layoutPrefs_ = prefs;
}

// Off a keyframe, or without one, the button keeps the symbol and type set first. On a keyframe
// the type tells its timing: a time of 2 with a curve gives 512, the same without a curve 256, and
// no time or delay 128.
void ValueEditor::refreshKeyframeButton() {
    QChar symbol(0xFF0B);
    int type = 256;
    if (const UnpackedCue* k = toController->getCurrDrawKeyframe(); k && k->atKeyframe) {
        symbol = QChar(0xFF0D);
        const bool timed = k->timing.time > 0 || k->timing.delay > 0;
        type = timed ? (k->timing.curve ? 512 : 256) : 128;
    }
    // Overrides the choice above, by the same rule buildTimelineColumns() uses for the first type.
    if (snaps_ || valueType_ == kCueValueTiming) type = 128;
    // An unchanged button is neither repainted nor reported through changed_.
    if (symbol == keyframeSymbolChar_ && type == keyframeButtonType_) return;
    keyframeSymbolChar_ = symbol;
    keyframeButtonType_ = type;
    toCreateKeyframe->cell().setTitle(QString(symbol));
    toCreateKeyframe->cell().setBGButtonType(type);
    toCreateKeyframe->update();
    changed_ = true;
}

void ValueEditor::drawRect(QPainter& p, const QRect& rect) {
    PseudoView::drawRect(p, rect);
    // The line takes the bottom pixel row, y 24 in a row 25 high, and is drawn after the base
    // class so that it stays on top.
    if (isOnTimeline_) DkTheme::drawUnderline(p, QRectF(0, height() - 1, width(), 1), QRectF(rect));
}

} // namespace editors
