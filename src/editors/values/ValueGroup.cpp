// Value groups: the header line, the combined status of the members, the
// heights and layout of the panel and the timeline, the group menu and the
// colour well of a "Color" group.

#include "editors/values/ValueGroup.h"

#include "app/playback/PxUndoManager.h"
#include "editors/values/ValueEditor.h"
#include "editors/values/ValueTab.h"
#include "fixtures/CueValueController.h"
#include "fixtures/CueValueGroup.h"
#include "fixtures/FixtureCell.h"
#include "fixtures/FixtureServices.h"
#include "ui/cells/CellControls.h"
#include "ui/draw/Drawing.h"
#include "ui/text/DkHUDTextField.h"
#include "ui/theme/DkTheme.h"
#include "ui/theme/PexaHelmarColorCategory.h"

#include <QAction>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace editors {

namespace {

const QColor kPassthroughAllTitle(170, 120, 60);
const QColor kPassthroughAnyTitle(140, 105, 70);
const QColor kDefaultTitle(230, 230, 230);

// Works on a copy of the widget's palette, so the other colour roles stay as they are.
void SetTextColor(QWidget* w, const QColor& c) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Text, c);
    w->setPalette(pal);
}

// The font a little larger or smaller, whether it is sized in points or pixels.
QFont Resized(QFont f, double by) {
    // Qt reports -1 for the size a font was not set in, so one of the two branches applies. The
    // pixel branch drops any fraction of the step.
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() + by);
    else if (f.pixelSize() > 0)
        f.setPixelSize(f.pixelSize() + static_cast<int>(by));
    return f;
}

// A summary number as the parameter tree packs it.
uint16_t PackSummaryNumber(int n) {
    // The low bits hold the last three digits and bits 12 to 14 the thousands, so the form reaches
    // to 7999. The top bit marks an entry in use: 2345 becomes 345 with 2 in the thousands,
    // 0x2159, and is stored as 0xA159.
    const int packed = n < 1000 ? n : ((n % 1000) | ((n / 1000) << 12));
    return static_cast<uint16_t>(packed | 0x8000);
}

} // namespace

QString PassthroughTitleFor(FixtureCell* fixture) {
    PassthroughArtnetInfo info;
    // The info is read only when the fixture filled it in. An unknown state, or both protocols
    // enabled, gives the same title as Art-Net alone.
    const bool known = fixture && fixture->passthroughArtnetState(&info);
    return ValueEditor::passthroughArtnetString(known && info.enableSACN && !info.enableArtNet);
}

// ---- Colour well ----

ValueColorWell::ValueColorWell(QWidget* parent) : QWidget(parent) {
    // In a pseudo tree the well is drawn by the root and, once clicked,
    // stays on screen while its colour is picked.
    setProperty("pseudoControl", true);
    setProperty("pseudoEditingControl", true);
}

// Doesn't call onColorChanged, so the group can show its members' colour here without the change
// running back into the members.
void ValueColorWell::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

void ValueColorWell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Inset by half a pixel so that the one-pixel outline falls on whole pixels.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(20, 20, 20));
    p.setBrush(color_);
    p.drawRoundedRect(r, 3, 3);
}

void ValueColorWell::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The dialog is shown without blocking, has no buttons and deletes itself when closed: each
    // colour tried in it is applied at once. The well is the context of the connection, so a
    // dialog that outlives the well no longer calls into it.
    auto* dialog = new QColorDialog(color_, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QColorDialog::NoButtons);
    QObject::connect(dialog, &QColorDialog::currentColorChanged, this, [this](const QColor& c) {
        setColor(c);
        if (onColorChanged) onColorChanged(c);
    });
    dialog->show();
}

// ---- Group ----

ValueGroup::ValueGroup(const QRectF& frame, QWidget* parent) : PseudoView(parent) {
    setGeometry(frame.toRect());
    backgroundColor_ = ui::ToQColor(PexaHelmarColorCategory::boxFillColor());
    // Stays empty until setGroupTitle() fills it.
    toRightClickMenu = new QMenu("Value Tab Menu", this);

    toLabel = new ui::DkHUDTextField(this);
    toLabel->setGeometry(4, 0, 90, 25);
    toLabel->setFont(Resized(toLabel->font(), 2));
    toLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    toLabel->setFrame(false);
    toLabel->setReadOnly(true);
    toLabel->setDrawsBackground(false);
    toLabel->setIgnoreMouseEvents(true);
    SetTextColor(toLabel, ui::ToQColor(PexaHelmarColorCategory::dimTextColor()));
    setToolTip("Right-click for options.  Drag/drop to copy or selective store.");

    toClearButton = new ui::DkHUDButton(QString(), this);
    toClearButton->setGeometry(ValueEditor::clearButtonRect().translated(0, -2).toRect());
    toClearButton->cell().setBezelStyle(ui::DkHUDButtonCell::kBezelTexturedRounded);
    toClearButton->cell().setBordered(true);
    toClearButton->cell().setBGButtonType(4096);
    toClearButton->cell().setTag(107);
    // The same tag as the menu's "Clear All" entry, so both run the same command.
    ValueEditor::setTag(toClearButton, 107);
    toClearButton->setToolTip(QString::fromUtf8(
        "Clear All in group.  \u2318-click clears time/delay only.  \u21e7-click clears value only.\nWhite '\u2022' "
        "indicates value not at default.  Green '\u2022' time.  Blue '\u2022' delay."));
    toClearButton->onClicked = [this] { actionProc(toClearButton); };

    // QRect::right() is the last pixel inside, hence the 1; the 6 is the gap. A button at 200 and
    // 20 wide has its right at 219, and the summary starts at 226.
    const int x = static_cast<int>(toClearButton->geometry().right() + 1 + 6);
    summaryRect_ = QRectF(x, 4, width() - x, 25);
    addSubview(toLabel);
    addSubview(toClearButton);
}

// A well that is still a child of the group is deleted by Qt along with the other children; this
// handles the one that has another parent at the moment.
ValueGroup::~ValueGroup() {
    // A well still lent to the screen would outlive the group it edits.
    if (toColorWell && toColorWell->parentWidget() != this) delete toColorWell.data();
}

void ValueGroup::setFixtureController(FixtureProtocol* owner) {
    toFixtureController = owner;
    // Kept from this call on and not asked for again. Height, layout and drawing all depend on it,
    // so the controller has to be set before they are used.
    isOnTimeline_ = owner && owner->isOnTimeline();
}

FixtureCell* ValueGroup::fixture() const {
    return toFixtureController ? toFixtureController->getFixtureCell() : nullptr;
}

void ValueGroup::addMember(ValueProtocol* member) {
    if (!member) return;
    members.push_back(member);
    // The new member may have nothing to report, so the flag makes the next updateStatus() combine
    // the statuses anyway.
    statusStale_ = true;
    // A member without a view still counts for status and commands.
    if (QWidget* v = ViewOf(member)) {
        if (v->parentWidget() != this) v->setParent(this);
        addSubview(v);
    }
}

QAction* ValueGroup::menuItem(int tag) const {
    for (QAction* a : toRightClickMenu->actions())
        if (ValueEditor::tagOf(a) == tag) return a;
    // Also the answer before the menu has been filled, so callers check for null.
    return nullptr;
}

void ValueGroup::setGroupTitle(const QString& title) {
    groupTitle_ = title;
    QString shown = title;
    // Only the label gets the shortened text: "Object Position" shows as "Obj Position". Menu,
    // undo names and find() keep the full title.
    if (title.size() > 12) {
        shown.replace("object ", "obj ");
        shown.replace("Object ", "Obj ");
    }
    toLabel->setText(shown);
    // Ten pixels a character, counted on the full title: 14 characters ask for 140.
    const int wanted = 10 * static_cast<int>(title.size());
    if (title.size() > 10 && toLabel->width() < wanted) {
        toLabel->resize(wanted, toLabel->height());
        // The label ends one pixel before the clear button: with the button at 130 and the label
        // at 4 it becomes 125 wide and ends at 129.
        if (toLabel->x() + toLabel->width() >= toClearButton->x())
            toLabel->resize(toClearButton->x() - 1 - toLabel->x(), toLabel->height());
    }

    // Clearing deletes the old actions, so a new title doesn't double the entries. Pointers to
    // them don't survive this, which is why they are looked up by tag through menuItem().
    toRightClickMenu->clear();
    auto add = [this](const QString& text, int tag) {
        QAction* a = toRightClickMenu->addAction(text);
        ValueEditor::setTag(a, tag);
        a->setData(tag);
        QObject::connect(a, &QAction::triggered, this, [this, a] { actionProc(a); });
        return a;
    };
    add(QString("Clear All in '%1' group").arg(title), 107);
    add("Clear timing only", 108);
    add("Clear values only", 109);
    QAction* pass = add(PassthroughTitleFor(fixture()), 126);
    pass->setCheckable(true);
    add("Capture Passthrough Value", 127);
    // Has to come after the two passthrough entries are added, as it finds them by tag.
    refreshPassthroughItems();

    if (shown == "Color") {
        // The well is 30 wide and ends 4 before the clear button: a button at 134 puts it from 100
        // to 130. The frame is kept because offscreenLayoutWillChange() needs it to put the well
        // back.
        toColorWellFrame = QRectF(toClearButton->geometry()).translated(-34, 0);
        toColorWellFrame.setWidth(30);
        toColorWellFrame.adjust(0, 3, 0, -3);
        // A title set again keeps the existing well.
        if (!toColorWell) {
            toColorWell = new ValueColorWell(this);
            toColorWell->setGeometry(toColorWellFrame.toRect());
            toColorWell->setColor(Qt::white);
            toColorWell->setToolTip("open advanced color window");
            toColorWell->onColorChanged = [this](const QColor& c) { colorChanged(c); };
            addSubview(toColorWell);
            toColorWell->show();
        }
    }
}

void ValueGroup::refreshPassthroughItems() {
    QAction* pass = menuItem(126);
    QAction* capture = menuItem(127);
    if (pass) {
        // A menu item has no mixed state: "some" shows as checked with a dash.
        pass->setChecked(valueStatus_.passthroughArtnetAll || valueStatus_.passthroughArtnetAny);
        QString text = PassthroughTitleFor(fixture());
        if (!valueStatus_.passthroughArtnetAll && valueStatus_.passthroughArtnetAny) text = "- " + text;
        pass->setText(text);
        pass->setVisible(enablePassthroughArtnet);
    }
    // Capturing needs an incoming value, so some member must pass through and the input must be
    // live.
    if (capture)
        capture->setVisible(enablePassthroughArtnet && valueStatus_.passthroughArtnetAny &&
                            valueStatus_.passthroughArtnetLive);
}

void ValueGroup::setSummary(const QString& summary) {
    summary_ = summary;
    // Packed entries have their top bit set, so a zero left here means unused.
    summarylist.fill(0);
    const QStringList parts = summary.split(',');
    std::size_t at = 0;
    // The piece before the first comma is skipped and at most 15 numbers are kept. "A,3,1200"
    // stores 0x8003 and 0x90C8. A piece that is not a number counts as 0 and is stored as 0x8000.
    for (qsizetype i = 1; i < parts.size() && at < 15; ++i) summarylist[at++] = PackSummaryNumber(parts[i].trimmed().toInt());
}

void ValueGroup::setCueValueGroup(CueValueGroup* node) {
    if (!node) return;
    // The disclosure button is made for the first node only; a later node reuses it.
    if (!toCueValueGroup) {
        disclosure = new ui::DkHUDButton(QString(), this);
        disclosure->setGeometry(node->depth > 1 ? 4 : 0, 6, 13, 13);
        disclosure->cell().setBezelStyle(ui::DkHUDButtonCell::kBezelDisclosure);
        disclosure->cell().setPushOnPushOffButton();
        disclosure->cell().setTag(141);
        disclosure->cell().setState(node->expanded ? 1 : 0);
        ValueEditor::setTag(disclosure, 141);
        disclosure->onClicked = [this] {
            // The cell flips its own state on the click.
            actionProc(disclosure);
        };
        addSubview(disclosure);
        // Takes back the two sizes the constructor added. Being inside this block, it happens once
        // and the font doesn't shrink with each new node.
        toLabel->setFont(Resized(toLabel->font(), -2));
        toLabel->move(disclosure->x() + disclosure->width(), toLabel->y());
    }
    toCueValueGroup = node;
    // Runs after the label was moved, because it fits the width to the label's place, and before
    // the well is tested, because it is what creates the well.
    setGroupTitle(QString::fromStdString(node->titleString().str()));
    // A colour group's timeline line follows its members' values.
    if (toColorWell) node->timelineTracksChanges = 1;
    setExpanded(node->expanded != 0);
}

void ValueGroup::setAlternatingRowColor(const QColor& color) {
    alternatingRowColor_ = color;
    setNeedsDisplay(true);
}

// The flag is set before the frame, since height() reads it, and is written back to the node. The
// members' views are not touched here: setVerticalPosition() shows or hides them.
void ValueGroup::setExpanded(bool expanded) {
    if (expanded == isExpanded_) return;
    isExpanded_ = expanded;
    if (toCueValueGroup) toCueValueGroup->expanded = expanded ? 1 : 0;
    if (disclosure) {
        disclosure->cell().setState(expanded ? 1 : 0);
        disclosure->update();
    }
    setFrame(QRect(pos(), QSize(width(), static_cast<int>(height()))));
    if (toFixtureController) toFixtureController->setSizeChanged();
}

void ValueGroup::setSummaryWarning(const std::optional<QString>& warning) {
    if (warning == summaryWarning_) return;
    summaryWarning_ = warning;
    // Only the warning's own area needs painting, not the whole group.
    setNeedsDisplayInRect(summaryRect_.toRect());
}

// ---- ValueProtocol ----

void ValueGroup::setEditingFadeMode(EditingFadeMode mode) {
    for (ValueProtocol* m : members) m->setEditingFadeMode(mode);
}

void ValueGroup::clear(uint32_t modifierFlags) {
    // Shift wins when both keys are held: the values are cleared and the timing stays.
    if (modifierFlags & kEventShift) {
        clearValueOnly();
    } else if (modifierFlags & kEventCommand) {
        sendFadeTime(0, 0);
    } else {
        for (ValueProtocol* m : members) m->clear(modifierFlags);
    }
}

void ValueGroup::clearValueOnly() {
    for (ValueProtocol* m : members) m->clearValueOnly();
}

void ValueGroup::sendFadeTime(double time, double delay) {
    for (ValueProtocol* m : members) m->sendFadeTime(time, delay);
}

void ValueGroup::findInDocumentation() {
    ValueEditor::lookUpInDocumentation(groupTitle_);
}

// Gives 0 for a group that was hidden, 25 for a collapsed one, and otherwise the header plus the
// members. Two members of 25 make 75 on the timeline and 33 + 2 * 26 = 85 in the panel.
float ValueGroup::height() const {
    // Hidden on purpose (a group not yet placed in a window is not).
    if (isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide)) return 0;
    if (!isExpanded_) return 25;
    float h = isOnTimeline_ ? 25 : 33;
    for (ValueProtocol* m : members) {
        // Measuring has a side effect: it shows hidden member views again. A nested group that was
        // hidden while this one was collapsed would otherwise report 0 and be missing from the
        // sum.
        if (QWidget* v = ViewOf(m); v && v->isHidden()) v->setHidden(false);
        h += m->height();
        if (!isOnTimeline_) h += 1;
    }
    return h;
}

// Stacks the members below the 25 header in the group's own coordinates, with the same one-pixel
// gap in the panel as height() counts; the two have to agree or the last member is cut off.
void ValueGroup::setVerticalPosition(float position, float x) {
    float y = 25;
    for (ValueProtocol* m : members) {
        QWidget* v = ViewOf(m);
        if (isOnTimeline_ && !isExpanded_) {
            if (v) v->hide();
            continue;
        }
        // Shown before its height is asked, as a hidden group reports 0.
        if (v) v->show();
        m->setVerticalPosition(y, 0);
        y += m->height();
        if (!isOnTimeline_) y += 1;
    }
    // The width stays; the height follows from the members just shown or hidden.
    setFrame(QRect(static_cast<int>(x), static_cast<int>(position), width(), static_cast<int>(height())));
}

void ValueGroup::setFrame(const QRect& frame) {
    // Comes before the geometry changes, so that a well lent to the screen is back in the group
    // first.
    offscreenLayoutWillChange();
    setGeometry(frame);
}

void ValueGroup::setVisible(bool visible) {
    offscreenLayoutWillChange();
    PseudoView::setVisible(visible);
}

void ValueGroup::offscreenLayoutWillChange() {
    willChangeOffscreenLayout();
    if (!toColorWell || toColorWell->parentWidget() == this) return;
    toColorWell->setParent(this);
    toColorWell->setGeometry(toColorWellFrame.toRect());
    addSubview(toColorWell);
    // Changing a widget's parent hides it, so it has to be shown again.
    toColorWell->show();
}

ValueProtocol* ValueGroup::find(const QString& title) {
    // Compares the group's own title and doesn't search the members.
    return title == groupTitle_ ? this : nullptr;
}

bool ValueGroup::update(const DSelection& selection) {
    CombinedStatus combined(valueStatus_);
    bool memberChanged = false;
    // A colour channel without a row counts as full.
    int red = 255, green = 255, blue = 255;
    bool sevenBit = false;
    for (ValueProtocol* m : members) {
        // Every member is updated, even after one has reported a change, and its status is read
        // after its update.
        if (m->update(selection)) memberChanged = true;
        combined.add(m->valueStatus());
        if (!toColorWell) continue;
        auto* row = dynamic_cast<ValueEditor*>(m);
        if (!row) continue;
        // One row with a default of 127 makes all three channels count as seven-bit.
        if (row->cueValueController() && row->cueValueController()->defaultVal == 127) sevenBit = true;
        const QString& t = row->rawTitle();
        if (t == "Red") red = row->getIntValue();
        else if (t == "Green") green = row->getIntValue();
        else if (t == "Blue") blue = row->getIntValue();
    }
    const DValueStatus status = combined.finish(memberDmxCount_, enablePassthroughArtnet);
    statusStale_ = false;

    if (toColorWell) {
        if (sevenBit) {
            // Stretches 0 to 127 over 0 to 255: 64 becomes 128 and 127 becomes 255. Larger values
            // stop at 255.
            auto scale = [](int v) { return v < 128 ? static_cast<int>(v * 255.0 / 127) : 255; };
            red = scale(red);
            green = scale(green);
            blue = scale(blue);
        }
        // Compared with the last values sent, not with the well's colour. A colour the operator
        // picked therefore stands, though the rows round it, until a channel moves.
        if (red != prevRed || green != prevGreen || blue != prevBlue) {
            prevRed = red;
            prevGreen = green;
            prevBlue = blue;
            toColorWell->setColor(QColor::fromRgbF(red / 255.0f, green / 255.0f, blue / 255.0f, 1));
        }
    }

    // takeStatus() stands first so that it runs even when a member changed; the other way round it
    // would be skipped.
    return takeStatus(status) || memberChanged;
}

// The lighter counterpart of update(): it combines statuses but reads no values, so the colour
// well keeps its colour.
bool ValueGroup::updateStatus(const DSelection& selection) {
    bool memberChanged = false;
    for (ValueProtocol* m : members)
        if (m->updateStatus(selection)) memberChanged = true;
    // Each member tells its own container of a new status once: with none
    // told, what they combine to stands.
    if (!memberChanged && !statusStale_) return false;
    statusStale_ = false;
    CombinedStatus combined(valueStatus_);
    for (ValueProtocol* m : members) combined.add(m->valueStatus());
    return takeStatus(combined.finish(memberDmxCount_, enablePassthroughArtnet)) || memberChanged;
}

bool ValueGroup::takeStatus(const DValueStatus& status) {
    // The result tells the caller whether something changed; an equal status leaves button, label
    // and menu alone.
    if (status == valueStatus_) return false;
    // Copied first, because the label colour is compared with the state before this one.
    const DValueStatus old = valueStatus_;
    valueStatus_ = status;
    ValueEditor::updateClearButton(toClearButton, status);
    if (old.passthroughArtnetAll != status.passthroughArtnetAll ||
        old.passthroughArtnetAny != status.passthroughArtnetAny) {
        SetTextColor(toLabel, status.passthroughArtnetAll   ? kPassthroughAllTitle
                              : status.passthroughArtnetAny ? kPassthroughAnyTitle
                                                            : kDefaultTitle);
    }
    // Reads valueStatus_, so it has to follow the assignment above.
    refreshPassthroughItems();
    return true;
}

void ValueGroup::valueCommand(int command) {
    if (command == kValueCommandPassthroughEnabled || command == kValueCommandPassthroughDisabled) {
        // The flag and the count below both go into the combined status, so it must be worked out
        // again even if no member reports a change.
        statusStale_ = true;
        enablePassthroughArtnet = command == kValueCommandPassthroughEnabled;
        memberDmxCount_ = 0;
        for (ValueProtocol* m : members) {
            m->valueCommand(command);
            auto* row = dynamic_cast<ValueEditor*>(m);
            // Counts the members that can take part in passthrough: a row needs a DMX address,
            // while a member that is not a row, such as a nested group, always counts. Three rows,
            // two of them with an address, and one nested group give 3.
            if (!row || (row->cueValueController() && row->cueValueController()->hasDmxAddress)) ++memberDmxCount_;
        }
    } else if (command >= kValueCommandPassthroughOn && command <= kValueCommandRefreshToolTip) {
        // Forwards a whole range of commands, so this relies on the order of their constants.
        for (ValueProtocol* m : members) m->valueCommand(command);
    }
    refreshPassthroughItems();
}

QMenu* ValueGroup::menuForEvent() {
    // The title depends on the fixture's protocol, which may have changed since the last status,
    // so it is read again as the menu opens.
    if (QAction* pass = menuItem(126)) pass->setText(PassthroughTitleFor(fixture()));
    refreshPassthroughItems();
    return toRightClickMenu;
}

void ValueGroup::contextMenuEvent(QContextMenuEvent* event) {
    if (QMenu* m = menuForEvent()) m->popup(event->globalPos());
}

// Wraps a command in one undo step for whatever target it is given. A tag without a case changes
// nothing, but the step is still closed, with an empty name.
void RunMembersMenuCommand(ValueProtocol& target, int tag) {
    PxUndoManager::safePrepareForApplyEdits();
    QString undo;
    switch (tag) {
    case 107:
        // The keys are read at the time of the click, so Shift or Command narrows what is cleared.
        target.clear(CurrentEventModifierFlags());
        undo = "Manual Change '%1' clear";
        break;
    case 108:
        target.sendFadeTime(0, 0);
        undo = "Manual Change '%1' clear timing";
        break;
    case 109:
        target.clearValueOnly();
        undo = "Manual Change '%1' clear value only";
        break;
    case 126:
        // With only some members passing through, the command turns all of them on; it turns them
        // off only when all are on.
        target.valueCommand(target.valueStatus().passthroughArtnetAll ? kValueCommandPassthroughOff
                                                                      : kValueCommandPassthroughOn);
        undo = "Manual Change '%1' toggle passthrough Artnet/sACN";
        break;
    case 127:
        target.valueCommand(kValueCommandCapturePassthrough);
        undo = "Manual Change '%1' Capture Artnet/sACN";
        break;
    default:
        break;
    }
    PxUndoManager::safeApplyEdits(undo.isEmpty() ? platform::PlString()
                                                 : platform::PlString(undo.arg(target.rawTitle()).toStdString()));
}

void ValueGroup::actionProc(QObject* sender) {
    const int tag = ValueEditor::tagOf(sender);
    if (tag == 141) {
        // The cell has already flipped its state on the click, so that state is the wanted one.
        // This opens no undo step.
        if (isOnTimeline_ && disclosure) setExpanded(disclosure->cell().state() != 0);
        return;
    }
    RunMembersMenuCommand(*this, tag);
}

void ValueGroup::colorChanged(const QColor& given) {
    const QColor rgb = given.toRgb();
    // Leaves before the undo step is opened, so that none stays open.
    if (!rgb.isValid()) return;
    PxUndoManager::safePrepareForApplyEdits();
    for (ValueProtocol* m : members) {
        auto* row = dynamic_cast<ValueEditor*>(m);
        if (!row) continue;
        const QString& t = row->rawTitle();
        double component;
        if (t == "Red") component = rgb.redF();
        else if (t == "Green") component = rgb.greenF();
        else if (t == "Blue") component = rgb.blueF();
        else continue;
        // The fraction is dropped: a component of 0.5 gives 127. A seven-bit row then takes 127 *
        // 127 / 255, which is 63, and full colour becomes 127.
        int c = static_cast<int>(component * 255);
        if (c < 0 || c > 255) c = 255;
        if (row->cueValueController() && row->cueValueController()->defaultVal == 127) c = static_cast<int>(c * 127.0 / 255);
        row->setNewValue(QString::number(c), true, 6);
    }
    // Closes the step opened above, so the rows changed by one pick are undone together.
    PxUndoManager::safeApplyEdits(platform::PlString(QString("Manual Change '%1'").arg(groupTitle_).toStdString()));
}

void ValueGroup::hoverView(QWidget*, const QPoint& point, QInputEvent* event) {
    const Qt::CursorShape now = cursor().shape();
    // Another shape was set by someone else and is left alone.
    if (now != Qt::OpenHandCursor && now != Qt::ClosedHandCursor && now != Qt::ArrowCursor) return;
    if (point.x() <= toLabel->x() + toLabel->width()) {
        // An event that is not a mouse event, or none at all, gives the open hand.
        const auto* mouse = dynamic_cast<QMouseEvent*>(event);
        const bool pressed = mouse && mouse->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton;
        setCursor(pressed ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
    } else {
        setCursor(Qt::ArrowCursor);
    }
}

QString ValueGroup::description() const {
    const QRect f = geometry();
    return QString("%1 ValueGroup {{%2, %3}, {%4, %5}}").arg(groupTitle_).arg(f.x()).arg(f.y()).arg(f.width()).arg(f.height());
}

void ValueGroup::cleanup() {
    // Nested groups and rows are cleaned up while the list still holds them; the list is emptied
    // afterwards so that nothing reaches them through this group.
    for (ValueProtocol* m : members)
        if (auto* v = dynamic_cast<PseudoView*>(m)) v->cleanup();
    members.clear();
    if (toColorWell) delete toColorWell.data();
    backgroundImg_ = QImage();
    PseudoView::cleanup();
}

void ValueGroup::drawRect(QPainter& p, const QRect& dirty) {
    const QRectF bounds(rect());
    if (isOnTimeline_) {
        // An invalid row colour means none was set, and the group's own background is used.
        p.fillRect(dirty, alternatingRowColor_.isValid() ? alternatingRowColor_ : backgroundColor_);
        DkTheme::drawUnderline(p, QRectF(bounds.x(), bounds.bottom() - 1, bounds.width(), 1), dirty);
        // Expanded, the header gets its own line at y 24, right above the first member.
        if (isExpanded_) DkTheme::drawUnderline(p, QRectF(bounds.x(), 24, bounds.width(), 1), dirty);
    } else if (!dynamic_cast<ValueTab*>(pseudoSuperview())) {
        // Inside a tab page the tab paints the background.
        if (!isExpanded_) {
            p.fillRect(dirty, ui::ToQColor(PexaHelmarColorCategory::normalSolidFill()));
        } else {
            // The box below the header, with 2 left free on the left and at the bottom: a group of
            // 200 by 100 has it from 2 to 200 across and from 24 to 98 down.
            const QRectF inner(bounds.x() + 2, bounds.y() + 24, bounds.width() - 2, bounds.height() - 26);
            // Most repaints of a member fall inside the box, where a plain fill gives the same
            // result without the picture.
            if (inner.contains(QRectF(dirty))) {
                p.fillRect(dirty, backgroundColor_);
            } else {
                // The box with its shadow is painted once per size and then copied from, only in
                // the dirty part.
                if (backgroundImg_.size() != size()) {
                    backgroundImg_ = QImage(size(), QImage::Format_ARGB32_Premultiplied);
                    backgroundImg_.fill(Qt::transparent);
                    QPainter b(&backgroundImg_);
                    b.setRenderHint(QPainter::Antialiasing);
                    b.fillRect(bounds, ui::ToQColor(PexaHelmarColorCategory::normalSolidFill()));
                    QPainterPath box;
                    box.addRoundedRect(inner.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
                    // The shadow goes first, so that the box covers all of it but the two-pixel
                    // edge.
                    b.fillPath(box.translated(2, 2), QColor(150, 150, 150));
                    b.fillPath(box, backgroundColor_);
                    b.setPen(QPen(ui::ToQColor(PexaHelmarColorCategory::darkStrokeColor()), 1));
                    b.drawPath(box);
                }
                p.drawImage(dirty, backgroundImg_, dirty);
            }
        }
    }
    if (summaryWarning_ && summaryRect_.intersects(QRectF(dirty))) {
        p.setPen(QColor(255, 200, 60));
        p.drawText(summaryRect_, Qt::AlignLeft | Qt::AlignVCenter, *summaryWarning_);
    }
    PseudoView::drawRect(p, dirty);
}

} // namespace editors
