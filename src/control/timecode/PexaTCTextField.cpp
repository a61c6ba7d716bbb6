/*
 * Turns key presses, clicks and focus changes into edits of an eleven-character time text, two
 * digits per field, and shows the running time in it while nobody types. The Qt handlers wrap the
 * line edit in a LineEditView and pass it with tcEditInfo_ to two static filters, one for typed
 * text and one for selection moves. The filters keep no edit state of their own between keys: the
 * current field and whether the next digit starts afresh live in TCEditInfo. Return leads to
 * commit(), which parses the text, gives up the focus and hands the time to the callback;
 * setTime() does nothing while the field has focus.
 */
#include "control/timecode/PexaTCTextField.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegularExpression>

#include <cmath>
#include <utility>

namespace {

// Set while a filter changes the text itself, so that the change it makes is
// not filtered again.
bool sFilterIsEditing = false;

constexpr int kFieldCount = 4;

// These characters, when typed, move on to the next field. splitsIntoFourFields() also accepts the
// letters h, m, s and f inside a text, but typing one of those does not move the selection.
bool IsSeparator(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char('.') || c == QLatin1Char(':') ||
           c == QLatin1Char(';');
}

// The first frame number that is too large. The rate is rounded, so 29.97 gives 30 and frames run
// from 00 to 29; a rate that rounds to zero or less falls back to 30.
int FrameLimit() {
    const long rate = std::lround(gFPS.frameCount);
    return rate > 0 ? static_cast<int>(rate) : 30;
}

// A field starts at three times its index, so field 2 (seconds) covers characters 6 and 7. The
// digits must be exactly two characters, or the fields behind would shift and the text would no
// longer be 11 long.
void ReplaceField(PexaTCTextView& view, int field, const QString& digits) {
    sFilterIsEditing = true;
    view.replaceCharactersInRange({3 * field, 2}, digits);
    sFilterIsEditing = false;
}

} // namespace

// Counts separators only: any three of them pass, whatever stands between, since empty parts are
// kept. The filters therefore check the length of the text as well.
bool PexaTCTextField::splitsIntoFourFields(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[.:;, HhMmSsFf]"));
    return text.split(separators, Qt::KeepEmptyParts).size() == kFieldCount;
}

bool PexaTCTextField::textViewShouldChangeTextInRange(PexaTCTextView& view, PexaTCTextRange range,
                                                      const QString& replacement, TCEditInfo* info) {
    if (sFilterIsEditing) {
        sFilterIsEditing = false;
        return true;
    }
    const QString text = view.string();
    // A separator counts with the field before it: location 5 gives 5 / 3 = 1, the minutes.
    int field = range.location / 3;
    // Overwriting needs a selected pair, the full text and at most one typed character. Anything
    // else goes back to the text view as an ordinary edit.
    if (range.length != 2 || text.size() != 11 || replacement.size() > 1 || !splitsIntoFourFields(text)) return true;
    // Erasing writes 00 instead of removing characters, which keeps the length. The edit state can
    // stay as it is, because a following digit finds 0 to its left either way.
    if (replacement.isEmpty()) {
        ReplaceField(view, field, QStringLiteral("00"));
        view.setSelectedRange({3 * field, 2});
        return false;
    }
    if (3 * field + 1 >= text.size()) return true;

    const QChar c = replacement.at(0);
    // isDigit() also accepts the digits of other scripts; the bound keeps to ASCII.
    if (c.isDigit() && c.unicode() < 128) {
        const int d = c.digitValue();
        // The field's second digit moves to the tens and the new one follows. From a fresh hours
        // field, 1 gives 01 and 2 then gives 12; a further 5 would give 25, which is over 23, so
        // the field restarts as 05.
        const int first = info->editDone ? 0 : text.at(3 * field + 1).digitValue();
        int value = (first < 0 ? 0 : first) * 10 + d;
        const int maxHours = info->maxHours > 0 ? info->maxHours : 23;
        const bool tooBig = field == 0 ? value > maxHours : field == 3 ? value >= FrameLimit() : value > 59;
        if (tooBig) value = d;
        ReplaceField(view, field, QString::asprintf("%02d", value));
        info->currField = field;
        info->editDone = 0;
    } else if (IsSeparator(c)) {
        field = (field + 1) % kFieldCount;
        info->editDone = 1;
    }
    // Reached by digits, separators and refused characters alike, so a letter changes nothing and
    // the field stays selected.
    view.setSelectedRange({3 * field, 2});
    return false;
}

PexaTCTextRange PexaTCTextField::textViewWillChangeSelection(PexaTCTextView& view, PexaTCTextRange,
                                                             PexaTCTextRange to, TCEditInfo* info) {
    const QString text = view.string();
    if ((text.size() != 11 && text.size() != 12) || !splitsIntoFourFields(text)) return to;
    // The clamp puts a caret behind a twelfth character (12 / 3 = 4) into the frames field.
    int field = std::clamp(to.location / 3, 0, kFieldCount - 1);
    if (to.location == 0 && to.length >= static_cast<int>(text.size())) {
        // Selecting the whole text is allowed, except while the editor opens: then the last
        // current field is selected instead.
        if (!info->isSettingUpFieldEditor) return to;
        field = info->currField;
    } else if (to.length == 0 && field == info->currField) {
        // An arrow key arrives as a caret at one edge of the selected field. With the minutes
        // selected at 3 and 4, Right gives 5 and steps to the seconds, Left gives 3 and steps to
        // the hours. Both directions wrap around.
        if (to.location == 3 * field + 2) {
            field = (field + 1) % kFieldCount;
            info->editDone = 1;
        } else if (to.location == 3 * field) {
            field = (field + kFieldCount - 1) % kFieldCount;
            info->editDone = 1;
        }
    }
    info->currField = field;
    return {3 * field, 2};
}

// The line edit seen through the filters' text interface.
class PexaTCTextField::LineEditView final : public PexaTCTextView {
public:
    explicit LineEditView(PexaTCTextField& field) : f_(field) {}
    QString string() const override { return f_.text(); }
    void replaceCharactersInRange(PexaTCTextRange range, const QString& text) override {
        QString t = f_.text();
        t.replace(range.location, range.length, text);
        // Setting the whole text loses the line edit's selection, which is why the filters select
        // a field after each replacement.
        f_.setText(t);
    }
    void setSelectedRange(PexaTCTextRange range) override { f_.selectRange(range); }

private:
    PexaTCTextField& f_;
};

PexaTCTextField::PexaTCTextField(QWidget* parent) : ui::VNumericTextField(parent) {
    setText(QStringLiteral("00:00:00:00"));
    awakeFromNib();
}

void PexaTCTextField::awakeFromNib() {
    tcEditInfo_.editDone = 1;
}

PexaTCTextRange PexaTCTextField::selection() const {
    // selectionStart() is -1 without a selection, so the caret needs its own case.
    if (hasSelectedText()) return {selectionStart(), static_cast<int>(selectedText().size())};
    return {cursorPosition(), 0};
}

void PexaTCTextField::selectRange(PexaTCTextRange range) {
    setSelection(range.location, range.length);
}

void PexaTCTextField::setTime(TCVal time) {
    if (hasFocus()) return;
    // Set on every display tick: only a new frame makes a text, and only
    // its digits that changed are drawn again, by the field itself.
    ShownFrame frame;
    frame.valid = TCValIsValid(time);
    if (frame.valid) frame.at = TCValToTime(time);
    frame.dropFrame = gFPS.dropFrame != 0;
    frame.frameCount = gFPS.frameCount;
    if (shownFrame_) {
        const ShownFrame& was = *shownFrame_;
        const bool sameFrame = was.valid == frame.valid && was.dropFrame == frame.dropFrame &&
                               was.frameCount == frame.frameCount &&
                               (!frame.valid || (was.at.hours == frame.at.hours && was.at.minutes == frame.at.minutes &&
                                                 was.at.seconds == frame.at.seconds && was.at.frames == frame.at.frames));
        // The text is compared too: an edit that was typed and then left without a commit is
        // overwritten even within the same frame.
        if (sameFrame && text() == was.text) return;
    }
    frame.text = QString::fromUtf8(TCValToUserString(time).UTF8String());
    if (text() != frame.text) showText(frame.text);
    shownFrame_ = std::move(frame);
}

void PexaTCTextField::commit() {
    const TCVal time = TCValFromUserString(platform::PlString(text().trimmed().toStdString()));
    // Text that does not read as a time keeps the focus and the typed digits, and the callback is
    // not called.
    if (!TCValIsValid(time)) return;
    tcEditInfo_.editDone = 1;
    // The edit ends with the jump, so that the field follows the time again.
    clearFocus();
    if (commit_) commit_(time);
}

void PexaTCTextField::setFillsBehindFromFilledParent(bool fills) {
    fillsBehindFromParent_ = fills;
    refreshFillBehind();
}

QColor PexaTCTextField::filledParentColour() const {
    for (const QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        // A style sheet's background is the style's to draw.
        if (w->testAttribute(Qt::WA_StyledBackground)) return {};
        // The nearest filling parent decides. If its brush is a pattern or translucent, no single
        // colour can stand for it and the search ends without one.
        if (w->autoFillBackground()) {
            const QBrush brush = w->palette().brush(w->backgroundRole());
            if (brush.style() != Qt::SolidPattern || !brush.isOpaque()) return {};
            return brush.color();
        }
        if (w->isWindow()) return {};
    }
    return {};
}

void PexaTCTextField::refreshFillBehind() {
    const QColor colour = fillsBehindFromParent_ ? filledParentColour() : QColor();
    if (colour == fillBehind_) return;
    const bool wasOpaque = fillBehind_.isValid();
    fillBehind_ = colour;
    // Opaque tells Qt not to paint the parents beneath, so the attribute must go as soon as there
    // is no colour to fill with, or old pixels would remain.
    setAttribute(Qt::WA_OpaquePaintEvent, colour.isValid());
    // Drawn over its parents again: they paint under it from now on.
    if (wasOpaque && !colour.isValid() && parentWidget()) parentWidget()->update(geometry());
    update();
}

bool PexaTCTextField::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::PaletteChange:
    case QEvent::Show:
        // A new parent or palette may give the field another colour behind.
        if (fillsBehindFromParent_) refreshFillBehind();
        break;
    default:
        break;
    }
    return ui::VNumericTextField::event(event);
}

void PexaTCTextField::paintEvent(QPaintEvent* event) {
    if (fillBehind_.isValid()) {
        // The colour the filled parent paints there, under the field's own
        // drawing, as the widget system paints it when the field is not
        // opaque.
        if (filledParentColour() != fillBehind_) refreshFillBehind();
        // Tested again because the refresh may just have dropped the colour.
        if (fillBehind_.isValid()) {
            // The painter must end before the base class paints, as a widget takes one active
            // painter at a time; hence the inner scope.
            QPainter p(this);
            for (const QRect& r : event->region()) p.fillRect(r, fillBehind_);
        }
    }
    ui::VNumericTextField::paintEvent(event);
}

void PexaTCTextField::keyPressEvent(QKeyEvent* event) {
    LineEditView view(*this);
    const int key = event->key();
    const bool plain = (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        commit();
        return;
    }
    if (plain && (key == Qt::Key_Left || key == Qt::Key_Right)) {
        const PexaTCTextRange from = selection();
        // The caret a plain line edit would collapse to: the right end of the selection for Right,
        // the left end for Left.
        const PexaTCTextRange caret{key == Qt::Key_Right ? from.location + from.length : from.location, 0};
        tcEditInfo_.isSettingUpFieldEditor = 0;
        const PexaTCTextRange to = textViewWillChangeSelection(view, from, caret, &tcEditInfo_);
        // An unchanged caret means the text is not in the four-field form, so the line edit
        // handles the key itself.
        if (to == caret) {
            ui::VNumericTextField::keyPressEvent(event);
            return;
        }
        selectRange(to);
        return;
    }
    QString replacement;
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete)
        replacement = QString();
    else if (plain && event->text().size() == 1 && event->text().at(0).isPrint())
        replacement = event->text();
    else {
        ui::VNumericTextField::keyPressEvent(event);
        return;
    }
    tcEditInfo_.maxHours = maxHours_ > 0 ? maxHours_ : 23;
    if (textViewShouldChangeTextInRange(view, selection(), replacement, &tcEditInfo_))
        ui::VNumericTextField::keyPressEvent(event);
}

void PexaTCTextField::mouseReleaseEvent(QMouseEvent* event) {
    ui::VNumericTextField::mouseReleaseEvent(event);
    if (!hasFocus()) return;
    LineEditView view(*this);
    // Cleared by the first release, so later clicks select the field they hit.
    if (std::exchange(clickOpensEntry_, false)) {
        // The click that opens the editor starts a new time at the hours,
        // wherever it landed: the operator types the whole time from there.
        tcEditInfo_.currField = 0;
        tcEditInfo_.editDone = 1;
        selectRange({0, 2});
        return;
    }
    // A click selects the field under it (a click is no arrow key, so it never
    // steps on from the current field).
    const PexaTCTextRange caret{cursorPositionAt(event->position().toPoint()), 0};
    // A copy with no current field is passed, so a caret on a field's edge cannot step: a click at
    // position 5 selects the minutes, not the seconds.
    TCEditInfo click = tcEditInfo_;
    click.currField = -1;
    click.isSettingUpFieldEditor = 0;
    const PexaTCTextRange to = textViewWillChangeSelection(view, selection(), caret, &click);
    if (to == caret) return;
    tcEditInfo_.currField = click.currField;
    tcEditInfo_.editDone = 1;
    selectRange(to);
}

void PexaTCTextField::focusInEvent(QFocusEvent* event) {
    ui::VNumericTextField::focusInEvent(event);
    if (!hasFocus()) return;
    // Assigned on each focus, so that entering by Tab also clears what an earlier press left.
    clickOpensEntry_ = event->reason() == Qt::MouseFocusReason;
    LineEditView view(*this);
    tcEditInfo_.isSettingUpFieldEditor = 1;
    const PexaTCTextRange all{0, static_cast<int>(text().size())};
    selectRange(textViewWillChangeSelection(view, all, all, &tcEditInfo_));
    tcEditInfo_.isSettingUpFieldEditor = 0;
}
