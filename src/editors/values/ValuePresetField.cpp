// The preset field: its idle picture with the hover glyphs, the press and
// release that act at once or open it for typing, the action word kept in
// front of the typed number, and the list of presets offered while typing.

#include "editors/values/ValuePresetField.h"

#include "editors/palettes/PxPaletteShowData.h"
#include "editors/values/ValueEditor.h"
#include "ui/cells/CellControls.h"
#include "ui/draw/Drawing.h"
#include "ui/pseudo/PseudoView.h"
#include "ui/image/ImageUtilCategory.h"
#include "ui/theme/DkThemePexa.h"
#include "ui/theme/PexaHelmarColorCategory.h"
#include "ui/windows/OverlayView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStringListModel>

namespace editors {

namespace {

// Shared by all preset fields: setMouseDownActionTag on one field overwrites it, so
// getPrevMouseDownActionTag answers with the latest action chosen in any of them.
int sPrevMouseDownActionTag = 0;
// The list preference outlives a single edit and is common to all fields. Choosing from the list,
// the gear and F5 can turn it on; Escape, an end of editing with movement 23 and deleting the list
// hint from the text turn it off.
bool sShowCompletionsAtStartup = false;
// Raised when a field takes the keyboard and dropped as soon as the mouse moves over, enters or
// leaves a field. While it is up, drawIdle treats the pointer as absent.
bool sHidingCursor = false;
bool sValuePresetTextViewIsKey = false;

constexpr double kIdleGlyphAlpha = 114.0 / 255.0;

struct Glyphs {
    QImage store, recall, unlink, reveal, del;
};

// The pictures are built on the first call and kept, so the fill colour is the one in force at
// that moment. Later theme changes do not reach them.
const Glyphs& TheGlyphs() {
    static const Glyphs g = [] {
        const platform::PlColorRef fill = PexaHelmarColorCategory::boxFillColor();
        const QString dots(QChar(0x2026));
        auto make = [&](const char* word) {
            return ui::ImageUtilCategory::imageWithCircledString(QString::fromLatin1(word) + dots, 10, fill);
        };
        return Glyphs{make("store"), make("recall"), make("unlink"), make("reveal"), make("DELETE")};
    }();
    return g;
}

QRectF CentredIn(const QSizeF& size, const QRectF& b) {
    return QRectF(b.x() + (b.width() - size.width()) / 2, b.y() + (b.height() - size.height()) / 2, size.width(),
                  size.height());
}

// The number a text reads as, when it is one.
std::optional<int> NumberOf(const QString& text) {
    // The whole text has to be the number apart from surrounding blanks: " 12" reads as 12, while
    // "12 Warm" and an empty text read as nothing.
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
    return n;
}

} // namespace

ValuePresetField::ValuePresetField(ValueEditor* row, QWidget* parent) : ui::VEditableTextField(parent), row_(row) {
    // Without tracking, moves arrive only with a button held, and the hover glyphs could not
    // follow the pointer.
    setMouseTracking(true);
    setAlignment(Qt::AlignCenter);
    // textEdited reports the user's edits but not setText, so text written by the formatter does
    // not come back through here.
    QObject::connect(this, &QLineEdit::textEdited, this, [this] {
        if (isEditing()) myCustomFormatText();
    });
    // Keeps the caret and selection out of the action word. With "store 12", a click inside
    // "store" ends up selecting "12", from position 6 to 8. The formatting_ flag stops the
    // correction from triggering itself and also keeps this handler quiet while other methods
    // replace the text.
    QObject::connect(this, &QLineEdit::cursorPositionChanged, this, [this](int, int) {
        if (formatting_ || !hasFieldEditor()) return;
        const QString word = myActionString();
        if (word.isEmpty()) return;
        const int start = hasSelectedText() ? selectionStart() : cursorPosition();
        const int end = hasSelectedText() ? selectionEnd() : cursorPosition();
        const auto [s, e] = allowedSelection(text(), word, start, end);
        if (s == start && e == end) return;
        formatting_ = true;
        if (e > s)
            setSelection(s, e - s);
        else
            setCursorPosition(s);
        formatting_ = false;
    });
}

ValuePresetField::~ValuePresetField() = default;

// Brings the gear in line with the editing state. It is made the first time an editor is open,
// then only moved and shown or hidden, so call this after anything that may open or close the
// editor or change the field's size.
void ValuePresetField::updateGear() {
    const bool editing = hasFieldEditor();
    if (editing && !gearButton_) {
        auto* gear = new ValuePresetButton(this);
        gear->setToolTip("Presets to choose from ('F5' key toggles list)");
        gear->onClicked = [this] {
            setShowingCompletions(true);
            showCompletionList();
        };
        gearButton_ = gear;
    }
    if (!gearButton_) return;
    const QRectF button = ValueEditor::clearButtonRect();
    gearButton_->setGeometry(width() - static_cast<int>(button.width()), 0, static_cast<int>(button.width()),
                             std::min(height(), static_cast<int>(button.height())));
    gearButton_->setVisible(editing);
}

// ---- Gear button ----

ValuePresetButton::ValuePresetButton(QWidget* parent) : ui::DkCellControl(parent) {
    setMouseTracking(true);
    cell_.setBezelStyle(ui::DkHUDButtonCell::kBezelTexturedRounded);
    cell_.setBordered(true);
    cell_.setShowsBorderOnlyWhileMouseInside(true);
    cell_.setBGButtonType(4096);
    cell_.setImage(ui::ImageUtilCategory::gearWithDownArrow());
    cell_.setImagePosition(ui::kImageOnly);
}

// Under the pointer the cell draws its own bezel. Otherwise a faint outline and a half-opaque gear
// are painted by hand, with the image centred in the cell's image rectangle at its
// device-independent size.
void ValuePresetButton::drawCell(QPainter& p, const QRectF& frame) {
    if (cell_.mouseInside()) {
        cell_.drawWithFrame(p, frame, cellView());
        return;
    }
    // Made once: the theme's slider track at half strength and its gradient
    // of the clear colour.
    static const QColor outline = [] {
        QColor c = ui::ToQColor(DkThemePexa::instance()->sliderTrackColor());
        c.setAlphaF(c.alphaF() * 0.5f);
        return c;
    }();
    static const ui::PlGradientRef fill = DkThemePexa::instance()->gradientWithColor(platform::PlColor::clearColor());
    p.save();
    // The half-pixel inset puts the one-unit outline on whole pixels instead of blurring it across
    // two.
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath box;
    box.addRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 4.5, 4.5);
    if (fill) fill->drawInBezierPath(p, box, 90);
    p.setPen(QPen(outline, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(box);
    const QImage& image = cell_.image();
    if (!image.isNull()) {
        const QRectF into = cell_.imageRectForBounds(frame);
        const QSizeF size = image.deviceIndependentSize();
        p.setOpacity(0.5);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.drawImage(QRectF(into.center().x() - size.width() / 2, into.center().y() - size.height() / 2, size.width(),
                           size.height()),
                    image);
    }
    p.restore();
}

void ValuePresetButton::cellActivated(const QPointF&) {
    if (onClicked) onClicked();
}

void ValuePresetButton::enterEvent(QEnterEvent* event) {
    if (cell_.mouseEntered()) update();
    ui::DkCellControl::enterEvent(event);
}

void ValuePresetButton::leaveEvent(QEvent* event) {
    if (cell_.mouseExited()) update();
    ui::DkCellControl::leaveEvent(event);
}

// ---- Status ----

uint16_t ValuePresetField::presetID(DValueStatus status, bool* broken) {
    const uint16_t n = static_cast<uint16_t>(status.presetPaletteNumber);
    if (broken) *broken = (n & 0x8000) != 0;
    return static_cast<uint16_t>(n & 0x7FFF);
}

uint16_t ValuePresetField::presetID(bool* broken) const {
    return presetID(status_, broken);
}

void ValuePresetField::updateFromStatus(DValueStatus status) {
    // The status is kept even during an edit, so presetID stays current, but the text is left
    // alone so that a tick cannot overwrite what the user is typing.
    status_ = status;
    if (isEditing()) return;
    setText(QString::number(presetID(status, nullptr)));
    update();
}

int ValuePresetField::integerValue() const {
    QString t = text();
    const QString word = myActionString();
    // The action word is cut off before reading, so "store 12" leaves " 12" and gives 12. Text
    // without a number, such as "store ", gives 0.
    if (!word.isEmpty() && t.startsWith(word)) t = t.mid(word.size());
    return NumberOf(t).value_or(0);
}

// ---- Action tags ----

void ValuePresetField::setMouseDownActionTag(int tag) {
    mouseDownActionTag_ = tag;
    sPrevMouseDownActionTag = tag;
}

int ValuePresetField::getPrevMouseDownActionTag() {
    return sPrevMouseDownActionTag;
}

// The word serves as the prefix in the editor and as the verb in the typing hint, and its length
// decides where the number starts: position 6 after "store", 7 after "DELETE". An unknown tag
// gives an empty string, which switches off prefixing, caret limits and completion.
QString ValuePresetField::actionStringForTag(int tag) {
    switch (tag) {
    case kPresetActionStore:
    case kPresetActionStoreFromRow: return "store";
    case kPresetActionReveal: return "reveal";
    case kPresetActionUnlink: return "unlink";
    case kPresetActionDelete: return "DELETE";
    case kPresetActionRecall: return "recall";
    default: return QString();
    }
}

// Store sits 2 units from the left edge and recall ends flush with the right edge, both centred
// vertically. drawIdle calls this on each paint, so the rectangles follow a resize.
void ValuePresetField::layoutGlyphRects() {
    const QRectF b(rect());
    const Glyphs& g = TheGlyphs();
    storeRect_ = CentredIn(g.store.size(), b);
    storeRect_.moveLeft(2);
    recallRect_ = CentredIn(g.recall.size(), b);
    recallRect_.moveRight(b.right() + 1 - 1);
    recallRect_.moveLeft(b.x() + b.width() - recallRect_.width());
}

// Modifiers win over position: Command first, then Option with or without Shift. With none of them
// held, the field splits at the store glyph's right edge, so the gap between the glyphs counts as
// recall. With a glyph 40 wide placed at 2, x = 41 stores and x = 42 recalls.
int ValuePresetField::tagForEvent(uint32_t modifierFlags, const QPointF& point) {
    cursorPt_ = point;
    // A click can arrive before the first paint has laid the glyphs out.
    if (storeRect_.isNull()) layoutGlyphRects();
    if (modifierFlags & kEventCommand) return kPresetActionReveal;
    if (modifierFlags & kEventOption) return (modifierFlags & kEventShift) ? kPresetActionDelete : kPresetActionUnlink;
    // The right edge itself belongs to recall.
    return point.x() < storeRect_.x() + storeRect_.width() ? kPresetActionStore : kPresetActionRecall;
}

// ---- Completions ----

void ValuePresetField::setShowingCompletions(bool on) {
    showingCompletions_ = on;
    sShowCompletionsAtStartup = on;
}

bool ValuePresetField::showCompletionsAtStartup() {
    return sShowCompletionsAtStartup;
}

void ValuePresetField::setShowCompletionsAtStartup(bool on) {
    sShowCompletionsAtStartup = on;
}

bool ValuePresetField::valuePresetTextViewIsKey() {
    return sValuePresetTextViewIsKey;
}

// Offers the row's presets and reports the entry whose number equals the one typed after the
// action word, or -1. With "store 12" the entry "12" is selected; if several entries match, the
// last one wins.
QStringList ValuePresetField::completionsForText(const QString& t, int* selected) const {
    QStringList list = row_ ? row_->completionsForPreset() : QStringList();
    const QString word = myActionString();
    QString typed;
    if (!word.isEmpty() && t.startsWith(word) && t.size() > word.size()) typed = t.mid(word.size());
    if (selected) {
        *selected = -1;
        if (const std::optional<int> n = NumberOf(typed))
            for (qsizetype i = 0; i < list.size(); ++i)
                if (NumberOf(list[i]) == n) *selected = static_cast<int>(i);
    }
    // The hints are added after the search, so the selected index still points at a real preset.
    // formatText strips them if they turn up in the field's text.
    if (list.isEmpty()) list << kPresetHintNoPresets;
    list << kPresetHintToggleList;
    return list;
}

// Puts a listed preset behind the action word, turning "12" into "store 12". Entries that are not
// a number from 1 to 4095 are refused with false and leave the text as it was, though the list
// preference has been turned on by then.
bool ValuePresetField::insertCompletion(const QString& entry, bool isFinal) {
    setShowingCompletions(true);
    const QString word = myActionString();
    const std::optional<int> n = NumberOf(entry);
    if (word.isEmpty() || !n || *n < 1 || *n > 4095) return false;
    // setText moves the caret, and the caret handler would otherwise step in halfway through the
    // replacement.
    formatting_ = true;
    setText(QString("%1 %2").arg(word).arg(*n));
    formatting_ = false;
    if (isFinal) completionEndEditing(16);
    return true;
}

void ValuePresetField::completionEndEditing(int movement) {
    // An end of editing reported while the editor is still being opened is ignored; acting on it
    // could commit a value nobody has typed.
    if (isSettingUpFieldEditor()) return;
    showingCompletions_ = false;
    if (movement == 23) sShowCompletionsAtStartup = false;
    // Movement 16 is the one that hands the field to the row for checking. Other movements just
    // close the list state.
    if (movement == 16 && row_) row_->isValidObject(this);
}

void ValuePresetField::showCompletionList() {
    if (!completer_) {
        completionModel_ = new QStringListModel(this);
        completer_ = new QCompleter(completionModel_, this);
        // The list is shown in full whatever has been typed; the typed number picks the current
        // entry instead of filtering the others out.
        completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
        // The completer is attached by hand and not through QLineEdit::setCompleter, so the
        // field's text changes only by way of the two handlers below.
        completer_->setWidget(this);
        // Moving through the list previews the number in the field without ending the edit;
        // activating an entry also commits it.
        QObject::connect(completer_, qOverload<const QString&>(&QCompleter::highlighted), this,
                         [this](const QString& e) { insertCompletion(e, false); });
        QObject::connect(completer_, qOverload<const QString&>(&QCompleter::activated), this,
                         [this](const QString& e) { insertCompletion(e, true); });
    }
    int selected = -1;
    completionModel_->setStringList(completionsForText(text(), &selected));
    showingCompletions_ = true;
    completer_->complete();
    if (selected >= 0 && completer_->popup())
        completer_->popup()->setCurrentIndex(completionModel_->index(selected));
}

// ---- Typing ----

PresetFieldText ValuePresetField::formatText(const QString& given, const QString& word, int linkedPreset,
                                             int selectionStart, int selectionLength) {
    PresetFieldText out;
    QString x = given;
    for (const char* hint : {kPresetHintToggleList, kPresetHintNoPresets}) {
        if (!x.contains(QString::fromLatin1(hint))) continue;
        x.remove(QString::fromLatin1(hint));
        out.changed = true;
        // This compares addresses, which works because the loop runs over the same constants.
        if (hint == kPresetHintToggleList) out.removedListHint = true;
    }
    out.text = x;
    out.selectionStart = selectionStart;
    out.selectionLength = selectionLength;
    if (word.isEmpty()) return out;

    std::optional<QString> wanted;
    // A linked preset overrides whatever the text says: with preset 7 linked, "0" becomes "store
    // 7". The caller passes a link only while the editor opens; otherwise typed digits would be
    // replaced by the old number.
    if (linkedPreset != 0) {
        wanted = QString("%1 %2").arg(word).arg(linkedPreset);
        if (x == *wanted) return out;
        out.changed = true;
    }
    if (x.startsWith(word + " ")) {
        if (!out.changed) return out;
    } else if (x.startsWith(word)) {
        out.text.clear();
        out.selectionStart = 0;
        out.selectionLength = 0;
        out.changed = true;
        return out;
    }
    const int noted = selectionLength;
    if (wanted) {
        out.text = *wanted;
        // If something was selected, the whole number becomes the selection, ready to be typed
        // over; otherwise the caret goes to the end.
        if (noted > 0) {
            out.selectionStart = static_cast<int>(word.size()) + 1;
            out.selectionLength = static_cast<int>(out.text.size()) - out.selectionStart;
        } else {
            out.selectionStart = static_cast<int>(out.text.size());
            out.selectionLength = 0;
        }
        return out;
    }
    const std::optional<int> n = NumberOf(x);
    if (n && *n != 0) {
        const QString fresh = QString("%1 %2").arg(word, x);
        if (fresh != out.text) {
            out.text = fresh;
            out.changed = true;
        }
        // The prefix pushes the digits to the right, so a selection moves along by the word and
        // its space: in "12" with the word "store", a selection at 0 moves to 6 and keeps its
        // length.
        const int shift = static_cast<int>(word.size()) + 1;
        out.selectionStart = noted > 0 ? selectionStart + shift : static_cast<int>(out.text.size());
        out.selectionLength = noted;
    } else {
        out.text = word + " ";
        out.changed = true;
        out.selectionStart = static_cast<int>(out.text.size());
        out.selectionLength = 0;
    }
    return out;
}

// Gives the nearest selection that leaves the word and its space alone. For "store 12", a start at
// 2 selects the whole number {6, 8}, and a caret at 5 moves to {6, 6}. Text too short to hold the
// word and a space is not restricted. Applying it to its own result changes nothing, so the caret
// handler settles.
std::pair<int, int> ValuePresetField::allowedSelection(const QString& t, const QString& word, int start, int end) {
    const int n = static_cast<int>(word.size());
    if (t.size() < n + 1) return {start, end};
    if (start < n && t.startsWith(word)) return {n + 1, static_cast<int>(t.size())};
    if (start < n + 1) return end > n ? std::pair<int, int>{n + 1, end} : std::pair<int, int>{n + 1, n + 1};
    return {start, end};
}

void ValuePresetField::myCustomFormatText() {
    if (formatting_) return;
    bool broken = false;
    // The link counts only while openForTyping has the set-up flag raised. The broken mark is read
    // but not used, so a broken link still offers its number.
    const int linked = isSettingUpFieldEditor() ? presetID(&broken) : 0;
    const int start = hasSelectedText() ? selectionStart() : cursorPosition();
    const int length = hasSelectedText() ? static_cast<int>(selectedText().size()) : 0;
    const PresetFieldText f = formatText(text(), myActionString(), linked, start, length);
    // Deleting the list hint from the text also means that the list stays closed the next time a
    // field opens.
    if (f.removedListHint) sShowCompletionsAtStartup = false;
    if (!f.changed && f.text == text()) return;
    formatting_ = true;
    if (f.text != text()) setText(f.text);
    if (f.selectionLength > 0)
        setSelection(f.selectionStart, f.selectionLength);
    else
        setCursorPosition(f.selectionStart);
    formatting_ = false;
}

void ValuePresetField::showTypingHint() {
    const QString word = myActionString();
    if (word.isEmpty() || PseudoView::livesInOffscreenWindow(this)) return;
    OverlayView* panel = OverlayView::addOverlayViewWithTitle(
        QString("Type in the number of the preset to %1, then press <return>").arg(word), this);
    if (!panel) return;
    QWidget* window = this->window();
    // The button keeps the window and not the field, so dismissing does not depend on this field
    // still existing.
    panel->addButtonWithTitle("Dismiss (Esc key)", 0, [window] { dismissOverlay(window); });
    panel->setShowsSuppressionButton(true);
}

void ValuePresetField::openForTyping() {
    // The flag has to stay up until the text is formatted: it lets the linked number in and makes
    // completionEndEditing ignore early calls. Preset 12 opens as "store 12" with "12" selected,
    // and an unlinked field goes from "0" to "store " with the caret at the end.
    setIsSettingUpFieldEditor(true);
    openFieldEditor();
    myCustomFormatText();
    setIsSettingUpFieldEditor(false);
    // Only the number is open to typing over.
    const QString word = myActionString();
    if (!word.isEmpty() && text().startsWith(word)) {
        const int from = static_cast<int>(word.size()) + 1;
        formatting_ = true;
        if (text().size() > from)
            setSelection(from, static_cast<int>(text().size()) - from);
        else
            setCursorPosition(static_cast<int>(text().size()));
        formatting_ = false;
    }
    showingCompletions_ = false;
    updateGear();
    // The list and the typing hint exclude each other: a user who works with the list gets it at
    // once, others are told what to type.
    if (sShowCompletionsAtStartup && mouseDownActionTag_ != kPresetActionReveal) {
        ValueEditor::services().displayPresetGridIfNeeded();
        showCompletionList();
    } else {
        showTypingHint();
    }
}

// ---- Mouse ----

void ValuePresetField::setMouseInside(bool inside, const QPointF& at) {
    cursorPt_ = at;
    if (inside == mouseInside_) return;
    mouseInside_ = inside;
    sHidingCursor = false;
    update();
}

void ValuePresetField::enterEvent(QEnterEvent* event) {
    setMouseInside(true, event->position());
    ui::VEditableTextField::enterEvent(event);
}

void ValuePresetField::leaveEvent(QEvent* event) {
    setMouseInside(false, cursorPt_);
    ui::VEditableTextField::leaveEvent(event);
}

void ValuePresetField::mouseMoveEvent(QMouseEvent* event) {
    sHidingCursor = false;
    cursorPt_ = event->position();
    // Picks up the pointer if it is already over the field and no enter event was handled.
    if (!mouseInside_ && rect().contains(event->position().toPoint())) mouseInside_ = true;
    update();
    ui::VEditableTextField::mouseMoveEvent(event);
}

// An idle field does nothing on the press but repaint; the action waits for the release. While
// editing, the press updates the action tag, and a reveal press is kept from the line edit so the
// caret and selection stay put.
void ValuePresetField::mousePressEvent(QMouseEvent* event) {
    if (isEditing()) {
        const int tag = tagForEvent(CurrentEventModifierFlags(), event->position());
        setMouseDownActionTag(tag);
        if (tag != kPresetActionReveal) QLineEdit::mousePressEvent(event);
    }
    update();
}

void ValuePresetField::mouseReleaseEvent(QMouseEvent* event) {
    if (!isEnabled()) return;
    if (isEditing()) {
        QLineEdit::mouseReleaseEvent(event);
        return;
    }
    update();
    const int tag = tagForEvent(CurrentEventModifierFlags(), event->position());
    const bool linked = presetID(nullptr) != 0;
    // Reveal acts at once even without a link, unlink and delete only when there is one. Without a
    // link those two open the editor like store and recall, so the user can type which preset is
    // meant.
    if (tag == kPresetActionReveal || (linked && (tag == kPresetActionUnlink || tag == kPresetActionDelete))) {
        setMouseDownActionTag(tag);
        if (row_) row_->actionProc(this);
        return;
    }
    // The tag has to be set before opening, since openForTyping reads it.
    setMouseDownActionTag(tag);
    openForTyping();
}

void ValuePresetField::contextMenuEvent(QContextMenuEvent* event) {
    if (!row_) return;
    // mapTo needs the row to be an ancestor of this field.
    if (QMenu* menu = row_->menuForEvent(mapTo(row_, event->pos()))) menu->popup(event->globalPos());
}

// ---- Keys and focus ----

void ValuePresetField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F5) {
        sShowCompletionsAtStartup = !showingCompletions_;
        if (sShowCompletionsAtStartup && hasFieldEditor())
            showCompletionList();
        else if (completer_ && completer_->popup())
            completer_->popup()->hide();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // Escape also drops the shared preference, so the next field opens without the list. This
        // happens before the base class handles the key.
        sShowCompletionsAtStartup = false;
        showingCompletions_ = false;
    }
    ui::VEditableTextField::keyPressEvent(event);
    // The key may have ended the edit, so the gear's visibility is worked out again.
    updateGear();
}

void ValuePresetField::updateIsKey(bool key) {
    // Acts only on a change, so repeated focus events do not tell the fixture controller or the
    // row twice. The state is shared by all fields: it says that some preset field has the
    // keyboard, not which one.
    if (key == sValuePresetTextViewIsKey) return;
    sValuePresetTextViewIsKey = key;
    if (key) sHidingCursor = true;
    if (row_ && row_->fixtureController()) row_->fixtureController()->setValuePresetTextViewIsKey(key);
    if (!key && row_) row_->keyFocusEnding(this);
}

void ValuePresetField::focusInEvent(QFocusEvent* event) {
    ui::VEditableTextField::focusInEvent(event);
    // The base class runs first, and the key state is raised only if the focus is still here
    // afterwards.
    if (hasFocus()) updateIsKey(true);
}

void ValuePresetField::focusOutEvent(QFocusEvent* event) {
    // The completion list taking the keyboard is still this edit.
    if (completer_ && completer_->popup() && completer_->popup()->isVisible()) {
        // Goes straight to QLineEdit, skipping the editable field's own focus-out handling and
        // leaving the key state up, so the row is not told that the edit is over.
        QLineEdit::focusOutEvent(event);
        return;
    }
    showingCompletions_ = false;
    ui::VEditableTextField::focusOutEvent(event);
    updateGear();
    updateIsKey(false);
}

// ---- Drawing ----

QString ValuePresetField::idleText() const {
    bool broken = false;
    const int n = presetID(&broken);
    const platform::PlString title = PxPaletteShowData::instance().titleForItemID(n, kPaletteClassPreset);
    const QString t = title.isNil() ? QString() : QString::fromStdString(title.str()).trimmed();
    if (n == 0 || t.isEmpty()) return n == 0 ? QString() : QString::number(n);
    const QStringList lines = t.split('\r', Qt::SkipEmptyParts);
    if (lines.size() == 1 && lines[0] == QString::number(n)) return QString::number(n);
    QString joined;
    for (const QString& l : lines) joined += " " + l;
    return QString::number(n) + joined;
}

void ValuePresetField::drawIdle(QPainter& p) {
    const QRectF B(rect());
    layoutGlyphRects();
    bool broken = false;
    const int n = presetID(&broken);
    const platform::PlString title = PxPaletteShowData::instance().titleForItemID(n, kPaletteClassPreset);
    QString t = title.isNil() ? QString() : QString::fromStdString(title.str());
    while (t.startsWith('\r')) t.remove(0, 1);
    while (t.endsWith('\r')) t.chop(1);
    const QColor preset = ui::ToQColor(PexaHelmarColorCategory::presetColor());
    const QColor dim = ui::ToQColor(PexaHelmarColorCategory::dimTextColor());
    const QString number = QString::number(n);
    const QRectF R = B.adjusted(2, 0, -2, 0);
    bool glyphsAllowed = false;

    auto frameRed = [&] {
        p.setPen(QPen(Qt::red, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(B.adjusted(0.5, 0.5, -0.5, -0.5));
    };
    if (!t.isEmpty() && n != 0) {
        p.fillRect(B, preset);
        if (broken) frameRed();
        const QStringList lines = t.split('\r');
        QFont f = font();
        p.setFont(f);
        if (lines.size() == 1 && lines[0] == number) {
            p.setPen(Qt::white);
            p.drawText(R, Qt::AlignLeft | Qt::AlignVCenter, number);
        } else {
            p.setPen(dim);
            p.drawText(R, Qt::AlignLeft | Qt::AlignVCenter, number);
            const QFontMetricsF fm(f);
            const qreal left = fm.horizontalAdvance(number);
            QString joined;
            for (const QString& l : lines) joined += " " + l;
            p.setPen(Qt::white);
            // The title stays on one line at full size if it fits beside the number; otherwise it
            // is split over two smaller lines, each cut with an ellipsis when too wide.
            if (fm.horizontalAdvance(joined) <= R.width() - left) {
                p.drawText(R.adjusted(left, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, joined);
            } else {
                QString first, second;
                int count = static_cast<int>(number.size());
                bool toSecond = false;
                for (const QString& l : lines) {
                    // The first line takes whole title lines up to 15 characters, counting the
                    // number and the added spaces. For 12 with "Warm", "Amber" and "Wash" the sums
                    // are 6, 12 and 17, so "Wash" goes below. After the first overflow everything
                    // goes below, which keeps the order.
                    if (!toSecond && count + first.size() + l.size() <= 15) {
                        first += l + " ";
                    } else {
                        toSecond = true;
                        second += l + " ";
                    }
                }
                (void)count;
                QFont small = f;
                small.setPointSizeF(11);
                p.setFont(small);
                const QRectF half(R.x() + left + 2, 0, R.width() - left - 2, B.height() / 2);
                p.drawText(half, Qt::AlignLeft | Qt::AlignVCenter,
                           QFontMetricsF(small).elidedText(first.trimmed(), Qt::ElideRight, half.width()));
                p.drawText(half.translated(0, B.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
                           QFontMetricsF(small).elidedText(second.trimmed(), Qt::ElideRight, half.width()));
                p.setFont(f);
            }
        }
    }
    // A broken link takes precedence over its title: this fill covers what was painted above and
    // leaves the dim number in a red frame.
    if (n != 0 && broken) {
        p.fillRect(B, preset);
        p.setPen(dim);
        p.drawText(R, Qt::AlignLeft | Qt::AlignVCenter, number);
        frameRed();
    } else if (n != 0 && !t.isEmpty()) {
    } else {
        p.fillRect(B, backgroundColor());
        glyphsAllowed = row_ ? row_->shouldDrawKeyModActions() : true;
    }

    const bool inside = mouseInside_ && rect().contains(cursorPt_.toPoint());
    // The pointer brings the glyphs up even over a title, which is first washed out with the
    // background colour so that they can be read.
    if (inside && !glyphsAllowed) {
        QColor overlay = backgroundColor();
        overlay.setAlphaF(0.7);
        p.fillRect(B, overlay);
        glyphsAllowed = true;
    }
    if (!glyphsAllowed) return;
    // While a preset field has the keyboard, idle fields stay free of glyphs, except the one under
    // the pointer once the mouse has moved.
    if (sValuePresetTextViewIsKey && !(inside && !sHidingCursor)) return;

    const Glyphs& g = TheGlyphs();
    const uint32_t mods = CurrentEventModifierFlags();
    const QRectF modRect = CentredIn(g.del.size(), B);
    auto draw = [&](const QImage& img, const QRectF& at, double alpha) {
        p.setOpacity(alpha);
        p.drawImage(at.topLeft(), img);
        p.setOpacity(1);
    };
    const double modAlpha = inside ? 1.0 : kIdleGlyphAlpha;
    // The order of these tests has to match tagForEvent, or the picture would promise a different
    // action from the one the click performs.
    if (mods & kEventCommand) {
        draw(g.reveal, QRectF(modRect.topLeft(), g.reveal.size()), modAlpha);
    } else if ((mods & kEventOption) && (mods & kEventShift)) {
        draw(g.del, QRectF(modRect.topLeft(), g.del.size()), modAlpha);
    } else if (mods & kEventOption) {
        draw(g.unlink, QRectF(modRect.topLeft(), g.unlink.size()), modAlpha);
    } else {
        // The glyph lights up only with the pointer on it, although a click anywhere to the left
        // of its right edge stores.
        draw(g.store, storeRect_, inside && storeRect_.contains(cursorPt_) ? 1.0 : kIdleGlyphAlpha);
        draw(g.recall, recallRect_, inside && recallRect_.contains(cursorPt_) ? 1.0 : kIdleGlyphAlpha);
    }
}

void ValuePresetField::paintEvent(QPaintEvent* event) {
    if (isEditing()) {
        ui::VEditableTextField::paintEvent(event);
        return;
    }
    QPainter p(this);
    drawIdle(p);
}

} // namespace editors
