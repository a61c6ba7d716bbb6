// The palette window: grids, selection, actions, context menu, export and
// import, the lazy refresh. Drags and drops are in PxPaletteDrops.cpp.

#include "editors/palettes/PxPaletteController.h"

#include "editors/palettes/PxPaletteShowData.h"
#include "platform/appkit/PlApplication.h"
#include "platform/appkit/PlFileChooser.h"
#include "platform/appkit/PlKeyModifiers.h"
#include "platform/foundation/PlLog.h"
#include "platform/foundation/PlNotificationCenter.h"
#include "platform/foundation/PlUserDefaults.h"
#include "ui/draw/Drawing.h"
#include "ui/theme/PexaHelmarColorCategory.h"
#include "ui/windows/DkThemePexaWindow.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <optional>
#include <cmath>

using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlString;

namespace {

// Ten columns by ten rows must equal kItemsPerBank: the cells are made by count, but raw indexes
// are worked out from columns and rows.
constexpr int kItemColumns = 10;
constexpr int kItemRows = 10;
constexpr int kBankColumns = 2;
constexpr int kBankRows = 10;
// Two columns of ten give 20 banks, and 20 banks of 100 items reach exactly the 2000 of
// kWindowItemBudget.
constexpr int kBanks = kBankColumns * kBankRows;
constexpr int kItemsPerBank = 100;
// The window reaches items 1 to 2000.
constexpr int kWindowItemBudget = 2000;
constexpr const char* kConsoleNotificationName = "OrvelConsoleFixtureControllerNotification";
constexpr int kInspectorNotificationType = 8;

// The interface file's numbers (window content and the four scroll views).
constexpr QSize kNibBase(650, 460);
constexpr QSize kNibItemGrid(455, 460);
constexpr QSize kNibBankGrid(95, 460);
constexpr QSize kNibClassStrip(52, 130);
constexpr QSize kNibActionStrip(50, 170);

// Returns the static pointer by reference, so callers can also assign through it. Nothing deletes
// the controller at program exit; destroySharedController() has to be called for that.
PxPaletteController*& Shared() {
    static PxPaletteController* shared = nullptr;
    return shared;
}

// One set of callbacks serves every controller. Code reads it at the moment of use and tests a
// callback before calling it, so an uninstalled one simply switches its feature off.
PxPaletteWindowServices& Services() {
    static PxPaletteWindowServices services;
    return services;
}

int ScrollerWidth() {
    return QApplication::style() ? QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 15;
}

// Notes the modifier keys and click count of the grid's last mouse-down
// (what the Part reads from the current event).
class GridEventTap final : public QObject {
public:
    explicit GridEventTap(QObject* parent) : QObject(parent) {}
    // An event filter runs before the grid handles the event, so the modifiers and click count are
    // already noted when the grid's action asks for them. Returning false lets the event go on to
    // the grid.
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            pressing = mouse->button() == Qt::LeftButton;
            // Qt sends the second press of a double click as MouseButtonDblClick in place of
            // MouseButtonPress, which is why both types share this branch.
            doubleClick = event->type() == QEvent::MouseButtonDblClick;
            modifiers = mouse->modifiers();
            at = mouse->position();
            break;
        }
        case QEvent::MouseButtonRelease:
            pressing = false;
            break;
        default:
            break;
        }
        return false;
    }
    bool pressing = false;
    bool doubleClick = false;
    Qt::KeyboardModifiers modifiers;
    QPointF at;
};

GridEventTap* TapOf(CGridView* grid) {
    return grid ? grid->findChild<GridEventTap*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

uint64_t FlagsOfQtModifiers(Qt::KeyboardModifiers m) {
    // Command is the Control key on this system and Option the Alt key.
    uint64_t flags = 0;
    if (m & Qt::ShiftModifier) flags |= kPaletteShiftMask;
    if (m & Qt::ControlModifier) flags |= kPaletteCommandMask;
    if (m & Qt::AltModifier) flags |= kPaletteOptionMask;
    if (m & Qt::MetaModifier) flags |= kPaletteControlMask;
    return flags;
}

// The same mapping as FlagsOfQtModifiers, but for the live keyboard state. currentModifierFlags()
// falls back on it when no grid press is held.
uint64_t FlagsOfPlatformBits(uint32_t bits) {
    uint64_t flags = 0;
    if (bits & platform::kShiftKeyModifier) flags |= kPaletteShiftMask;
    if (bits & platform::kCmdKeyModifier) flags |= kPaletteCommandMask;
    if (bits & platform::kOptionKeyModifier) flags |= kPaletteOptionMask;
    if (bits & platform::kControlKeyModifier) flags |= kPaletteControlMask;
    return flags;
}

// Masking with these four bits drops other flags, so that tests for an exact combination, such as
// "Shift and nothing else", can use plain equality.
constexpr uint64_t kFourKeys = kPaletteShiftMask | kPaletteControlMask | kPaletteOptionMask | kPaletteCommandMask;

// Lays the grids out again whenever the pane's content changes size.
class ResizeTap final : public QObject {
public:
    ResizeTap(PxPaletteController* controller, QObject* parent) : QObject(parent), controller_(controller) {}
    bool eventFilter(QObject*, QEvent* event) override {
        // Qt has already given the widget its new geometry when the resize event arrives, so
        // frameDidChange() reads the new width and height.
        if (event->type() == QEvent::Resize) controller_->frameDidChange();
        return false;
    }

private:
    PxPaletteController* controller_;
};

// The design's labels break lines at carriage returns, the grid's cells at
// line feeds.
QString CellText(QString text) {
    return text.replace('\r', '\n');
}

// A modifier key pressed or let go anywhere in the program turns the
// action strip, as the main controller's modifier changes do.
class ModifierTap final : public QObject {
public:
    // This filter has no parent, so the controller's destructor deletes it. Left alive, it would
    // call into a controller that is gone.
    explicit ModifierTap(PxPaletteController* controller) : controller_(controller) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // A held key repeats its press event. Skipping the repeats keeps a held modifier from
        // setting the action strip again and again.
        if (key->isAutoRepeat()) return false;
        Qt::KeyboardModifier changed;
        switch (key->key()) {
        case Qt::Key_Shift: changed = Qt::ShiftModifier; break;
        case Qt::Key_Control: changed = Qt::ControlModifier; break;
        case Qt::Key_Alt: changed = Qt::AltModifier; break;
        case Qt::Key_Meta: changed = Qt::MetaModifier; break;
        default: return false;
        }
        // The event's own modifier set may or may not count the key that caused it, so that key is
        // added on press and removed on release. With Ctrl held, pressing Shift gives Ctrl+Shift
        // and letting Shift go gives Ctrl.
        Qt::KeyboardModifiers now = key->modifiers();
        if (event->type() == QEvent::KeyPress)
            now |= changed;
        else
            now &= ~Qt::KeyboardModifiers(changed);
        controller_->flagsChanged(FlagsOfQtModifiers(now));
        return false;
    }

private:
    PxPaletteController* controller_;
};

// The first label line doubles as the cell's identity: the class strip and the action strip are
// both read by comparing this text. Changing a label there also means changing the comparison. A
// null cell or one without labels gives an empty string.
QString FirstLine(CGridCell* cell) {
    if (!cell) return {};
    const QStringList& lines = cell->labels();
    return lines.isEmpty() ? QString() : lines.front();
}

} // namespace

// ---- Formatter ----------------------------------------------------------------------------

QString LimitStrLenFormatter::stringForObjectValue(const PlObject& value) {
    // A value that is not a string shows as empty text.
    return value.isString() ? QString::fromStdString(value.asString().str()) : QString();
}

// ---- Class operations --------------------------------------------------------------------

PxPaletteController* PxPaletteController::paletteController() {
    // The first controller made becomes the shared one; a later one belongs to the caller.
    // Shared() is set after awakeFromNib(), so static methods such as update() do not reach this
    // controller while it is being built.
    auto* controller = new PxPaletteController;
    controller->awakeFromNib();
    if (!Shared()) Shared() = controller;
    return controller;
}

PxPaletteController* PxPaletteController::sharedController() {
    return Shared();
}

// Deleting a null pointer does nothing, so this may be called with no controller. The destructor
// clears Shared() as well when it is the shared controller that goes.
void PxPaletteController::destroySharedController() {
    delete Shared();
    Shared() = nullptr;
}

void PxPaletteController::installServices(PxPaletteWindowServices services) {
    Services() = std::move(services);
}

const PxPaletteWindowServices& PxPaletteController::services() {
    return Services();
}

// Makes the controller on first use. A window already on screen is only raised, without the fresh
// layout that show() would do and which would scroll the grids back to the top.
void PxPaletteController::showPaletteController() {
    PxPaletteController* c = Shared() ? Shared() : paletteController();
    if (!c) return;
    if (DkThemePexaWindow* w = c->separableController_->separateWindow(); w && w->isVisible()) {
        w->raise();
        w->activateWindow();
        return;
    }
    c->show(true, nullptr, QPointF());
}

// Walks the same path as a user's clicks: class first, then bank, then cell. Each step resets what
// the next one sets, so the order has to stay.
void PxPaletteController::revealItemForPaletteItemID(int itemID, int paletteClass) {
    PxPaletteController* c = Shared();
    if (!c) {
        showPaletteController();
        c = Shared();
    } else if (DkThemePexaWindow* w = c->separableController_->separateWindow()) {
        w->show();
        w->raise();
    } else if (!c->baseView()->isVisible()) {
        c->show(true, nullptr, QPointF());
    }
    if (!c) return;
    // The row numbers follow the cell order in setupGroupStripData(). An unknown class lands on
    // row 0, Preset.
    const int row = paletteClass == kPaletteClassPalette ? 1 : paletteClass == kPaletteClassGroup ? 2 : 0;
    c->groupStrip_->deselectAllCells();
    c->groupStrip_->selectCellAtColumnRow(0, row);
    // The null sender marks a call from code, which keeps the click handler from switching the
    // fade mode on for Preset. The handler also restores the class's remembered bank, which is
    // replaced below when an item is given.
    c->groupStripClicked(nullptr);
    if (itemID < 1) return;
    // Item numbers start at 1, hence the subtraction. Item 237 gives 236 / 100 = bank 2, and the
    // remainder 36 gives column 6, row 3. Item 100 still belongs to bank 0, as its last cell. Item
    // 2001 would give bank 20, which does not exist, and the method stops with only the class
    // changed.
    const int bank = (itemID - 1) / kItemsPerBank;
    if (bank >= kBanks) return;
    c->bankStrip_->deselectAllCells();
    // Banks run down the columns, so the row count divides here: bank 12 sits at column 1, row 2.
    // The item grid below runs along the rows and divides by its column count.
    c->bankStrip_->selectCellAtColumnRow(bank / kBankRows, bank % kBankRows);
    c->bankStripClicked(nullptr);
    const int raw = (itemID - 1) % kItemsPerBank;
    c->presetGrid_->deselectAllCells();
    c->presetGrid_->selectCellAtColumnRow(raw % kItemColumns, raw / kItemColumns);
    // Set after the two click handlers, because the class click may load a remembered item into
    // these fields. saveClassState() then records the revealed item over what the bank click
    // saved.
    c->activePalettePosition_ = itemID;
    c->activePaletteClass_ = paletteClass;
    c->saveClassState();
    c->updatePresetGrid();
}

// Does the work that notifications only mark as due, so several notices between two calls cost one
// refresh. Each flag is cleared before its work starts, so a notice raised during that work is
// kept for the next call.
void PxPaletteController::update() {
    PxPaletteController* c = Shared();
    if (!c) return;
    if (c->needPresetChangeUpdate_) {
        c->needPresetChangeUpdate_ = false;
        // The scroll positions are put back after the refresh, so that a change made elsewhere
        // does not move the view under the user.
        const int bankScroll = c->toBankScrollView_->verticalScrollBar()->value();
        const int gridScroll = c->toScrollView_->verticalScrollBar()->value();
        c->refreshAll();
        c->toBankScrollView_->verticalScrollBar()->setValue(bankScroll);
        c->toScrollView_->verticalScrollBar()->setValue(gridScroll);
    }
    if (c->needReloadInspectorWindow_) {
        c->needReloadInspectorWindow_ = false;
        c->postInspectorReload();
    }
    // Not while the grid's button is held: the click it ends may still need
    // the focus that its press ended.
    if (const GridEventTap* tap = TapOf(c->presetGrid_); !tap || !tap->pressing)
        c->mouseDownKeyboardFocus_ = PlDictionary();
}

void PxPaletteController::displayPresetGridIfNeeded() {
    PxPaletteController* c = Shared();
    if (!c || c->activeClassFromStrip() != kPaletteClassPreset) return;
    // The visible region is empty when the grid is hidden or fully covered, and drawing would then
    // be wasted. repaint() paints at once, whereas update() would wait for the event loop.
    if (c->presetGrid_->visibleRegion().isEmpty()) return;
    c->presetGrid_->repaint();
}

// Draws an item outside the window through a temporary cell, so neither a controller nor the
// grid's own cells are needed. A class without a colour is filled black.
void PxPaletteController::drawPaletteItemIDInFrame(QPainter& p, int itemID, int paletteClass, const QRectF& frame) {
    CGridCell cell;
    updateCell(cell, itemID, paletteClass, PxPaletteShowData::instance().titleForItemID(itemID, paletteClass));
    p.save();
    const QColor fill = colorForClass(paletteClass).value_or(Qt::black);
    p.fillRect(frame, fill);
    p.setPen(QPen(Qt::black, 2));
    // A pen two units wide is centred on its line, so moving the rectangle in by one keeps the
    // whole border inside the frame.
    p.drawRect(frame.adjusted(1, 1, -1, -1));
    CGridView::drawCell(p, cell, frame, Qt::white, 7, true, fill);
    p.restore();
}

void PxPaletteController::classFlagsChanged(uint64_t flags) {
    if (PxPaletteController* c = Shared()) c->flagsChanged(flags);
}

// Gives no colour for a class outside the three on the strip. Callers then keep the background
// they have, or choose their own as drawPaletteItemIDInFrame() does.
std::optional<QColor> PxPaletteController::colorForClass(int paletteClass) {
    static const QColor preset = QColor::fromRgbF(0.145f, 0.161f, 0.275f);
    static const QColor palette = QColor::fromRgbF(0.161f, 0.161f, 0.161f);
    static const QColor group = QColor::fromRgbF(0.09f, 0.173f, 0.122f);
    switch (paletteClass) {
    case kPaletteClassPreset: return preset;
    case kPaletteClassPalette: return palette;
    case kPaletteClassGroup: return group;
    default: return std::nullopt;
    }
}

// Exact, case-sensitive match on the label's first line. Text that matches nothing, an empty
// string included, counts as Preset.
int PxPaletteController::classForString(const QString& name) {
    static const std::pair<const char*, int> kNames[] = {
        {"Preset", 124}, {"Palette", 125}, {"Beam", 126},   {"Group", 137}, {"Macro", 141},
        {"Snaps", 148},  {"Effect", 133},  {"Dynamic", 104}, {"Stack", 105},
    };
    for (const auto& [n, k] : kNames)
        if (name == QLatin1String(n)) return k;
    return kPaletteClassPreset;
}

std::vector<std::unique_ptr<CGridCell>> PxPaletteController::setupGroupStripData() {
    struct Row {
        const char* label;
        int paletteClass;
        QString tip;
    };
    // The order of the rows is relied on by revealItemForPaletteItemID(), and the first label line
    // has to be a name classForString() knows.
    const Row rows[] = {
        // The keys in this desktop's words, broken where a narrow cell
        // would cut them.
        {"Preset\r\r\r", kPaletteClassPreset, "Ctrl+Y"},
        {"Palette\r\r\r", kPaletteClassPalette, "Shift+Y"},
        {"Group\r\r\r", kPaletteClassGroup, "Shift+\rCtrl+Y"},
    };
    std::vector<std::unique_ptr<CGridCell>> cells;
    for (const Row& r : rows) {
        auto cell = std::make_unique<CGridCell>();
        cell->setLabelsWithString(CellText(QString::fromLatin1(r.label)));
        cell->setBackgroundColor(colorForClass(r.paletteClass));
        cell->setToolTip(r.tip);
        cell->setTag(r.paletteClass);
        cells.push_back(std::move(cell));
    }
    return cells;
}

// Clears the bullet, background and focus ring first, because the same hundred cells are reused
// for other banks and classes. Whoever wants one of these must therefore set it after this call,
// as updatePresetGrid() does. The selection state is left alone, and the class argument is not
// used.
void PxPaletteController::updateCell(CGridCell& cell, int itemID, int, const PlString& title) {
    cell.setBulletImage(QImage(), QRectF());
    cell.setBackgroundColor(std::nullopt);
    cell.setYellowFocusRing(false);
    if (!title.isNil() && title.length() > 0) {
        // Outer line breaks go and the rest is padded to three lines below the number. Item 12
        // titled "\rWarm\rWash\r" becomes the lines "12", "Warm", "Wash" and an empty one. A title
        // of more than three lines keeps them all.
        QString text = QString::fromStdString(title.str());
        while (text.startsWith('\r')) text.remove(0, 1);
        while (text.endsWith('\r')) text.chop(1);
        QStringList lines = text.split('\r');
        while (lines.size() < 3) lines.push_back(QString());
        cell.setLabelsWithString(CellText(QString::number(itemID) + "\r" + lines.join('\r')));
        cell.setTextColor(std::nullopt);
    } else {
        // An item without a title still shows its number, in grey, so that free places can be told
        // from used ones.
        cell.setLabelsWithString(CellText(QString::number(itemID) + "\r\r\r"));
        cell.setTextColor(QColor(Qt::gray));
    }
}

// ---- Making the window --------------------------------------------------------------------

PxPaletteController::PxPaletteController() : separableController_(VSeparableController::create()) {}

PxPaletteController::~PxPaletteController() {
    // Notifications are cut off first, since their handlers hold a bare pointer to this
    // controller.
    platform::PlNotificationCenter::defaultCenter().removeObserver(this);
    if (Shared() == this) Shared() = nullptr;
    delete modifierTap_;
    for (CGridView* g : {bankStrip_, presetGrid_, groupStrip_, actionStrip_})
        if (g) {
            // The grids live until content_ is deleted further down. Without a data source they
            // cannot ask a half-destroyed controller for cells if something makes them draw in
            // between.
            g->setDataSource(nullptr);
            g->setPasteboardDelegate(nullptr);
        }
    if (separableController_) {
        // Taken out of its host view before the cleanup, so that the host no longer counts the
        // base view among its children.
        if (QWidget* base = baseView()) base->setParent(nullptr);
        separableController_->cleanup();
    }
    delete content_.data();
    // The menu is a child of the item grid and normally goes with content_ just above, so
    // lastMenu_ has to read null by then for this delete to do nothing.
    delete lastMenu_.data();
}

QWidget* PxPaletteController::baseView() const {
    return separableController_->getBaseView();
}

// Builds in a fixed order: grids, then their cells, then the first selections, then labels and
// titles, which are read from those selections, and the layout last, which needs the cell counts.
void PxPaletteController::awakeFromNib() {
    activePaletteClass_ = kPaletteClassPreset;
    auto& center = platform::PlNotificationCenter::defaultCenter();
    for (const char* name : {kPxPaletteChangedNotification, kChannelSelectionChanged, kValueEditorKeyboardFocus}) {
        // The name is copied into the closure, because the three notifications share one handler
        // that tells them apart by it.
        const std::string n = name;
        center.addObserver(this, name, PlObject(), [this, n](const platform::PlNotification& note) {
            handleNotification(n, note.userInfo());
        });
    }

    const int s = ScrollerWidth();
    // The nominal width without the two scroll bars and the gap of 2. With bars 15 wide this is
    // 650 - 32 = 618, the width windowWillResize() uses for its proportions.
    toBaseViewNibSize_ = QSize(kNibBase.width() - (2 * s + 2), kNibBase.height());
    toScrollViewNibSize_ = kNibItemGrid;
    toBankScrollViewNibSize_ = kNibBankGrid;
    toGroupStripScrollViewNibSize_ = kNibClassStrip;
    toActionStripScrollViewNibSize_ = kNibActionStrip;
    // A starting value, (455 - 15) / 10 = 44 with a 15 wide bar. The layout at the end of this
    // method replaces it with one worked out from the real width.
    tempCellWidth_ = (kNibItemGrid.width() - s) / double(kItemColumns);

    content_ = new QWidget;
    content_->setObjectName("PxPalette");
    content_->resize(kNibBase);
    // The scroll area takes ownership of its grid through setWidget(). The data source tells grids
    // apart by address, so until the returned pointer is stored in its member, the controller
    // reports no rows or columns for it.
    const auto makeGrid = [&](QScrollArea** area, const char* name) {
        *area = new QScrollArea(content_);
        (*area)->setObjectName(QString(name) + "Scroll");
        (*area)->setFrameShape(QFrame::NoFrame);
        (*area)->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        (*area)->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        auto* grid = new CGridView;
        grid->setObjectName(name);
        grid->setDataSource(this);
        grid->setGridColor(Qt::black);
        grid->borderHighlight = true;
        (*area)->setWidget(grid);
        return grid;
    };
    bankStrip_ = makeGrid(&toBankScrollView_, "bankStrip");
    presetGrid_ = makeGrid(&toScrollView_, "presetGrid");
    groupStrip_ = makeGrid(&toGroupStripScrollView_, "groupStrip");
    actionStrip_ = makeGrid(&toActionStripScrollView_, "actionStrip");

    // Bank strip: one empty cell per bank.
    bankStrip_->action = [this](CGridView& g) { bankStripClicked(&g); };
    for (int i = 0; i < kBanks; ++i) bankStripData_.push_back(std::make_unique<CGridCell>());

    // Item grid.
    presetGrid_->action = [this](CGridView& g) { presetGridClicked(&g); };
    presetGrid_->dimFirstTextLine = true;
    presetGrid_->setIsDraggable(false);
    presetGrid_->setAcceptsDrop(true);
    presetGrid_->setPasteboardDelegate(this);
    // Made a child of the grid, so it lives exactly as long as the widget it watches and can be
    // found again through that widget.
    presetGrid_->installEventFilter(new GridEventTap(presetGrid_));
    for (int i = 0; i < kItemsPerBank; ++i) {
        auto cell = std::make_unique<CGridCell>();
        // A placeholder from 0 to 99; updatePresetGrid() replaces it with the real item number
        // before this method ends.
        cell->setLabelAtLine(0, QString::number(i));
        presetGridData_.push_back(std::move(cell));
    }

    // Class strip.
    groupStrip_->action = [this](CGridView& g) { groupStripClicked(&g); };
    groupStripData_ = setupGroupStripData();

    // Action strip: a second click deselects.
    actionStrip_->secondClickDeselects = true;
    actionStrip_->action = [this](CGridView& g) { actionStripClicked(&g); };
    updateActionStrip();

    // Needed before the updates below: updateWindowTitle() leaves the title unchanged unless both
    // a class and a bank are selected.
    bankStrip_->selectCellAtColumnRow(0, 0);
    groupStrip_->selectCellAtColumnRow(0, 0);

    // One validator serves all the label fields, so it belongs to content_ and not to a single
    // field.
    auto* formatter = new LimitStrLenFormatter(7, content_);
    for (std::size_t i = 0; i < labels_.size(); ++i) {
        labels_[i] = new QLineEdit(content_);
        labels_[i]->setObjectName(QString("Label%1").arg(i + 1));
        labels_[i]->setValidator(formatter);
        // The interface file keeps them out of sight; nothing types in them yet.
        labels_[i]->hide();
    }

    separableController_->addContentView(content_);
    separableController_->setHeaderTitleString(QString());
    separableController_->getBaseView()->setLayoutController(this);
    const QColor background = ui::ToQColor(PexaHelmarColorCategory::floatingWindowColor());
    const QColor dim = ui::ToQColor(PexaHelmarColorCategory::dimTextColor());
    for (CGridView* g : {bankStrip_, presetGrid_, groupStrip_, actionStrip_}) {
        g->setBackgroundColor(background);
        g->setForegroundColor(Qt::white);
        g->setDimForegroundColor(dim);
    }
    QPalette pal = content_->palette();
    pal.setColor(QPalette::Window, background);
    content_->setPalette(pal);
    content_->setAutoFillBackground(true);
    content_->installEventFilter(new ResizeTap(this, content_));
    if (qApp) {
        modifierTap_ = new ModifierTap(this);
        qApp->installEventFilter(modifierTap_);
    }

    updateBankStrip();
    updatePresetGrid();
    updateWindowTitle();
    // Items start at 1, so -1 matches no cell and the window opens with no active item.
    activePalettePosition_ = -1;
    frameDidChange();
}

// ---- Showing and layout --------------------------------------------------------------------

void PxPaletteController::show(bool separate, QWidget* view, QPointF origin) {
    // Opens the palette in its own window or docks it in the given view. With neither asked for,
    // only the layout is done again.
    if (separate) {
        separableController_->hideHeaderView(true);
        // Tall enough for three cell rows plus 2, the height of the class strip, and not below 44.
        const QSize smallest(200, std::max(44, cellHeightForWidth(tempCellWidth_) * 3 + 2));
        if (DkThemePexaWindow* window = separableController_->showInSeparateWindow(smallest, true)) {
            // The nominal size is enforced on the first opening only, so later openings do not
            // undo a smaller size the user has chosen.
            if (!frameObserved_) {
                frameObserved_ = true;
                window->resize(std::max(window->width(), kNibBase.width()),
                               std::max(window->height(), kNibBase.height()));
            }
            window->show();
            window->raise();
        }
    } else if (view) {
        separableController_->hideHeaderView(false);
        separableController_->showInRootView(view, origin);
        // A docked palette takes the full height of its host but keeps its own width.
        if (QWidget* base = baseView()) base->resize(base->width(), view->height());
    }
    frameDidChange();
}

void PxPaletteController::updateTempCellWidth(double windowWidth) {
    const int s = ScrollerWidth();
    // The width holds 14 cells: two for the banks, ten for the items, one each for the classes and
    // the actions. Two scroll bars and a gap of 2 come off first. At 650 wide with 15 wide bars
    // that is 618 / 14, about 44.14.
    tempCellWidth_ = (windowWidth - (2 * s + 2)) / 14.0;
}

// Takes a frame measured from the bottom edge and turns it into Qt's top-down coordinates. A strip
// with y = H - g and height g therefore starts at 0, the top. The nominal size passed in is not
// used.
void PxPaletteController::layoutScrollView(QScrollArea* view, CGridView* grid, QSize, const QRectF& yUp) {
    const double H = content_->height();
    const QRect frame = QRectF(yUp.x(), H - (yUp.y() + yUp.height()), yUp.width(), yUp.height()).toAlignedRect();
    view->setGeometry(frame);
    const int s = ScrollerWidth();
    // Cells are 12 wide to 11 high, so a width of 44.14 gives a height of about 40.46, and the ten
    // item rows make a grid 405 high.
    const double cellHeight = tempCellWidth_ / (12.0 / 11.0);
    const int rows = std::max(0, numberOfRowsInGridView(*grid));
    // The grid is narrower than its frame by one scroll bar, so a bar that appears does not cover
    // the cells.
    grid->resize(std::max(0, frame.width() - s), static_cast<int>(std::lround(rows * cellHeight)));
    view->verticalScrollBar()->setValue(0);
}

void PxPaletteController::frameDidChange() {
    // Resizes can arrive before the grids exist or after the content has gone, and there is
    // nothing to lay out then.
    if (!content_ || !presetGrid_) return;
    const int s = ScrollerWidth();
    const double w = content_->width();
    const double H = content_->height();
    updateTempCellWidth(w);
    const double c = tempCellWidth_;
    const double cellHeight = c / (12.0 / 11.0);
    layoutScrollView(toBankScrollView_, bankStrip_, toBankScrollViewNibSize_, QRectF(0, 0, 2 * c + s, H));
    const double gridX = 2 * c + s + 2;
    layoutScrollView(toScrollView_, presetGrid_, toScrollViewNibSize_, QRectF(gridX, 0, 10 * c + s, H));
    // From here 2 * c remain up to the right edge. Both narrow strips still reserve room for a
    // scroll bar: that of the class strip lies beneath the action strip, which was created later
    // and so is stacked above it, and that of the action strip falls outside the window.
    const double x3 = gridX + (10 * c + s);
    // Three rows plus 2 keep the frame a little higher than its grid, so no scroll bar is called
    // for: with cells 40.46 high the frame is 123 and the grid 121.
    const double g = std::floor(3 * cellHeight + 2);
    layoutScrollView(toGroupStripScrollView_, groupStrip_, toGroupStripScrollViewNibSize_,
                     QRectF(x3, H - g, c + s, g));
    const double a = std::floor(double(actionStripData_.size()) * cellHeight + 2);
    layoutScrollView(toActionStripScrollView_, actionStrip_, toActionStripScrollViewNibSize_,
                     QRectF(x3 + c + 1, H - a, c + s - 2, a));
}

QSize PxPaletteController::windowWillResize(QWidget*, QSize proposed) {
    updateTempCellWidth(proposed.width());
    const int s = ScrollerWidth();
    // The greatest height that keeps the nominal proportions at this width. With 15 wide bars, a
    // width of 650 gives 618 * 460 / 618 = 460, so a taller proposal is cut to 461. Lower heights
    // pass unchanged and the grids scroll.
    const double h = std::floor((proposed.width() - (2.0 * s + 2)) * toBaseViewNibSize_.height() /
                                std::max(1, toBaseViewNibSize_.width()));
    if (proposed.height() > h) return QSize(proposed.width(), static_cast<int>(h) + 1);
    return proposed;
}

// ---- Grid data source ---------------------------------------------------------------------

int32_t PxPaletteController::numberOfRowsInGridView(CGridView& grid) {
    // Grids are recognised by address. An unknown one gets 0, which makes rawIndexForColumnRow()
    // refuse every position in it.
    if (&grid == presetGrid_) return kItemRows;
    if (&grid == bankStrip_) return kBankRows;
    if (&grid == groupStrip_) return 3;
    if (&grid == actionStrip_) return static_cast<int32_t>(actionStripData_.size());
    return 0;
}

int32_t PxPaletteController::numberOfColumnsInGridView(CGridView& grid) {
    if (&grid == presetGrid_) return kItemColumns;
    if (&grid == bankStrip_) return kBankColumns;
    if (&grid == groupStrip_ || &grid == actionStrip_) return 1;
    return 0;
}

// Turns a position into an index into the cell vectors, or -1 when it lies outside the grid. Items
// count along the rows, so column 6, row 3 is 36; banks count down the columns, so column 1, row 2
// is 12. selectedBankIndex() and revealItemForPaletteItemID() rely on the same order.
int32_t PxPaletteController::rawIndexForColumnRow(CGridView& grid, int32_t column, int32_t row) {
    if (column < 0 || row < 0 || column >= numberOfColumnsInGridView(grid) || row >= numberOfRowsInGridView(grid))
        return -1;
    if (&grid == presetGrid_) return column + row * kItemColumns;
    if (&grid == bankStrip_) return row + column * kBankRows;
    return row;
}

// The pointers are borrowed from the controller's vectors. Those of the action strip become
// invalid when updateActionStrip() rebuilds it, so they should not be kept across a refresh.
std::vector<CGridCell*> PxPaletteController::cellsForGridView(CGridView& grid) {
    const std::vector<std::unique_ptr<CGridCell>>* data = &grid == presetGrid_  ? &presetGridData_
                                                          : &grid == bankStrip_  ? &bankStripData_
                                                          : &grid == groupStrip_ ? &groupStripData_
                                                          : &grid == actionStrip_ ? &actionStripData_
                                                                                  : nullptr;
    std::vector<CGridCell*> out;
    if (data)
        for (const auto& cell : *data) out.push_back(cell.get());
    return out;
}

CGridCell* PxPaletteController::gridViewCellAtRawIndex(CGridView& grid, int32_t index) {
    const std::vector<CGridCell*> all = cellsForGridView(grid);
    if (index >= 0 && static_cast<std::size_t>(index) < all.size()) return all[static_cast<std::size_t>(index)];
    // An index past the end gives null for any grid, but for the action strip it is not logged.
    if (&grid != actionStrip_) platform::PlLog(platform::PlLogLevel::Debug, "out of bounds gridView index " + std::to_string(index));
    return nullptr;
}

CGridCell* PxPaletteController::gridViewCellAtColumnRow(CGridView& grid, int32_t column, int32_t row) {
    const int32_t raw = rawIndexForColumnRow(grid, column, row);
    return raw < 0 ? nullptr : gridViewCellAtRawIndex(grid, raw);
}

// ---- Selection ----------------------------------------------------------------------------

int PxPaletteController::selectedBankIndex() const {
    int32_t c, r;
    if (!bankStrip_ || !bankStrip_->selectedCellColumnRow(&c, &r)) return -1;
    return c * kBankRows + r;
}

// Reads the class from the label text, not from the cell's tag, and answers Preset while nothing
// is selected.
int PxPaletteController::activeClassFromStrip() {
    CGridCell* cell = groupStrip_->selectedCell();
    return cell ? classForString(FirstLine(cell)) : kPaletteClassPreset;
}

// The item number from the selected bank and cell: bank 2 and raw index 36 give 2 * 100 + 36 + 1 =
// 237. Without a selection in either grid the answer is -1.
int PxPaletteController::getCurrentPresetID() {
    int32_t c, r;
    const int bank = selectedBankIndex();
    if (bank < 0 || !presetGrid_->selectedCellColumnRow(&c, &r)) return -1;
    const int raw = rawIndexForColumnRow(*presetGrid_, c, r);
    return raw < 0 ? -1 : bank * kItemsPerBank + raw + 1;
}

// The same number for a cell that need not be selected, such as one under a right click. The
// selected bank still decides the hundred.
int PxPaletteController::getTargetPresetID(int rawIndex) {
    const int bank = selectedBankIndex();
    if (bank < 0 || rawIndex < 0 || rawIndex >= static_cast<int>(presetGridData_.size())) return -1;
    return bank * kItemsPerBank + rawIndex + 1;
}

void PxPaletteController::saveClassState() {
    ClassState state;
    int32_t c = 0, r = 0;
    if (bankStrip_->selectedCellColumnRow(&c, &r)) {
        state.bankCol = c;
        state.bankRow = r;
    }
    state.paletteItemID = activePalettePosition_;
    state.paletteClass = activePaletteClass_;
    // Filed under the class shown on the strip, so coming back to that class restores its bank and
    // active item. It must run after those fields have changed, not before.
    modeStateInfo_[activeClassFromStrip()] = state;
}

// ---- Refreshing ---------------------------------------------------------------------------

void PxPaletteController::refreshAll() {
    // The bank labels are set before the title, because updateWindowTitle() takes its second part
    // from them.
    updateBankStrip();
    updatePresetGrid();
    updateActionStrip();
    updateWindowTitle();
}

void PxPaletteController::updateBankStrip() {
    int budget = kWindowItemBudget;
    for (int i = 0; i < kBanks; ++i) {
        CGridCell& cell = *bankStripData_[static_cast<std::size_t>(i)];
        cell.setEnabled(true);
        cell.setLabelsWithString(CellText(QString("Bank %1\r\r\r").arg(i + 1)));
        // The budget is tested before this bank's hundred is taken off. Bank 20 still finds 100
        // left and stays enabled; a budget of 1950 would leave it 50 and switch it off.
        if (budget < kItemsPerBank) cell.setEnabled(false);
        budget -= kItemsPerBank;
    }
    if (const std::optional<QColor> colour = colorForClass(activeClassFromStrip()))
        bankStrip_->setBackgroundColor(*colour);
    bankStrip_->update();
}

QString PxPaletteController::windowTitle() const {
    return separableController_->headerTitle() ? separableController_->headerTitle()->text() : QString();
}

void PxPaletteController::updateWindowTitle() {
    CGridCell* classCell = groupStrip_->selectedCell();
    CGridCell* bankCell = bankStrip_->selectedCell();
    if (!classCell || !bankCell) return;
    QString title;
    // While a value field has the focus, the title becomes a prompt for what a click in the grid
    // will do: a field titled "Dim" gives "Selective Recall 'Dim' from Preset", or the storing
    // text when the action tag is 120.
    if (!valueEditorKeyboardFocus_.isNil()) {
        const PlString raw = valueEditorKeyboardFocus_.stringForKey("rawTitle");
        const QString name = raw.isNil() ? QString() : QString::fromStdString(raw.str());
        title = valueEditorKeyboardFocus_.intForKey("actionTag") == 120
                    ? QString("Selective Store '%1' into Preset").arg(name)
                    : QString("Selective Recall '%1' from Preset").arg(name);
    } else {
        const QStringList& lines = bankCell->labels();
        // A bank's second label line would take the place of its number. While it is blank the
        // first line is used, as in "Preset - Bank 3".
        const QString second = lines.size() > 1 ? lines[1].trimmed() : QString();
        // Both parts go into one arg() call, so a percent sign within the first is not taken for a
        // place marker of the second.
        title = QString("%1 - %2").arg(FirstLine(classCell), second.isEmpty() ? FirstLine(bankCell) : second);
    }
    separableController_->setHeaderTitleString(title);
    if (DkThemePexaWindow* w = separableController_->separateWindow()) w->setWindowTitle(title);
}

void PxPaletteController::updatePresetGrid() {
    const int k = activeClassFromStrip();
    presetGrid_->setIsDraggable(k == kPaletteClassPreset || k == kPaletteClassPalette || k == kPaletteClassGroup);
    const PxPaletteWindowServices& services = Services();
    const bool focused = !valueEditorKeyboardFocus_.isNil();
    const int controlIdent = focused ? valueEditorKeyboardFocus_.intForKey("controlIdent") : 0;
    const int linked = focused ? valueEditorKeyboardFocus_.intForKey("preset") : 0;
    const QColor preset = ui::ToQColor(PexaHelmarColorCategory::presetColor());
    // Worked out once, on the first call, and kept for all later refreshes.
    static const QColor kBlend3 = QColor::fromRgbF(preset.redF() * 0.7f, preset.greenF() * 0.7f, preset.blueF() * 0.7f);
    static const QColor kBlend6 = QColor::fromRgbF(preset.redF() * 0.4f, preset.greenF() * 0.4f, preset.blueF() * 0.4f);
    // With no bank selected the grid shows the first bank, not a negative item number.
    const int bank = std::max(0, selectedBankIndex());
    const PxPaletteShowData& store = PxPaletteShowData::instance();
    for (int raw = 0; raw < kItemsPerBank; ++raw) {
        CGridCell& cell = *presetGridData_[static_cast<std::size_t>(raw)];
        const int n = bank * kItemsPerBank + raw + 1;
        // State 2 is selected and 0 is not. The class is compared too, since item 12 exists in
        // every class and would otherwise light up in all of them.
        cell.setState(n == activePalettePosition_ && k == activePaletteClass_ ? 2 : 0);
        const PlString title = store.titleForItemID(n, k);
        updateCell(cell, n, k, title);
        // Bullets and focus marks are for stored presets. Other cells keep the plain look that
        // updateCell() has just given them.
        if (k != kPaletteClassPreset || title.isNil() || !services.presetState) continue;
        const int state = services.presetState(n, controlIdent);
        if (services.bulletImage) {
            QRectF rect;
            const QImage bullet = services.bulletImage(n, state, &rect);
            if (!bullet.isNull()) cell.setBulletImage(bullet, rect);
        }
        // With a field focused, a preset whose state is 1 for that control gets a ring and a
        // dimmed preset colour. The one the field names as its own preset is darker, at 0.4 of the
        // colour against 0.7.
        if (focused && state == 1) {
            cell.setBackgroundColor(n == linked ? kBlend6 : kBlend3);
            cell.setYellowFocusRing(true);
        }
    }
    if (const std::optional<QColor> colour = colorForClass(k)) {
        presetGrid_->setBackgroundColor(*colour);
        bankStrip_->setBackgroundColor(*colour);
    }
    presetGrid_->update();
}

void PxPaletteController::updateActionStrip() {
    const int k = activeClassFromStrip();
    // Rebuilt for a new class only: a refresh keeps the chosen action.
    if (k == actionStripClass_ && !actionStripData_.empty()) {
        actionStrip_->update();
        return;
    }
    // This also tells groupStripClicked() which class was shown before, so that method has to read
    // it ahead of its refresh.
    actionStripClass_ = k;
    struct Row {
        const char* label;
        QString tip;
        int tag;
    };
    const Row rows[] = {
        {"Label\r\r\r", "Shift+\rclick", 0},
        {"Delete\r\r\r", "Alt+Shift+\rclick", 0},
        // Under two label lines the hint has one line of room, under three
        // only for the keys.
        {"Recall\rTiming\r\r", "Ctrl+click", 5},
        {"Recall\rVal &\rTiming\r", "Ctrl+Shift", 6},
    };
    // Destroys the old cells, so pointers to them taken earlier are no longer valid from here.
    actionStripData_.clear();
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        auto cell = std::make_unique<CGridCell>();
        // The first two actions exist for every class, the two timing recalls for Palette alone.
        if (i < 2 || k == kPaletteClassPalette) {
            cell->setLabelsWithString(CellText(QString::fromLatin1(rows[i].label)));
            cell->setToolTip(rows[i].tip);
            cell->setTag(rows[i].tag);
        } else {
            // The unused rows keep their places, so the strip's height and row numbers are the
            // same for every class. The third shows as an empty disabled cell and the last is
            // hidden.
            cell->setEnabled(false);
            cell->setHidden(i == std::size(rows) - 1);
        }
        actionStripData_.push_back(std::move(cell));
    }
    actionStrip_->deselectAllCells();
    actionStrip_->update();
}

// ---- Clicks -------------------------------------------------------------------------------

namespace {
// The grid's last clicked cell stays selected, every other cell not.
void SelectAlone(CGridView& grid) {
    // Fetched before the loop changes any state. If no cell is selected, all of them end up off.
    CGridCell* keep = grid.selectedCell();
    for (CGridCell* cell : grid.cells())
        if (cell && cell != keep) cell->setState(0);
    if (keep) keep->setState(2);
    grid.update();
}
} // namespace

// A forced value comes first, then the keys noted when the held grid press began, then the live
// keyboard. The middle step makes a click count with the keys it started with, even if one was let
// go since.
uint64_t PxPaletteController::currentModifierFlags() const {
    if (modifierOverride_) return *modifierOverride_;
    if (const GridEventTap* tap = TapOf(presetGrid_); tap && tap->pressing) return FlagsOfQtModifiers(tap->modifiers);
    return FlagsOfPlatformBits(platform::CurrentKeyModifiers());
}

bool PxPaletteController::isCurrentEventDoubleClick() const {
    const GridEventTap* tap = TapOf(presetGrid_);
    // True only while the button of the second press is still down.
    return tap && tap->pressing && tap->doubleClick;
}

void PxPaletteController::groupStripClicked(CGridView* sender) {
    // Read before refreshAll(), which rebuilds the action strip and overwrites this field with the
    // new class.
    const int previous = actionStripClass_;
    const int k = activeClassFromStrip();
    bankStrip_->deselectAllCells();
    bankStrip_->selectCellAtColumnRow(0, 0);
    const auto stored = modeStateInfo_.find(k);
    // A class visited before gets back its bank and active item. For a new one the search result
    // stays at the end, and the second half of this method gives it a starting state.
    if (stored != modeStateInfo_.end()) {
        bankStrip_->deselectAllCells();
        bankStrip_->selectCellAtColumnRow(stored->second.bankCol, stored->second.bankRow);
        activePalettePosition_ = stored->second.paletteItemID;
        activePaletteClass_ = stored->second.paletteClass;
    }
    SelectAlone(*groupStrip_);
    refreshAll();
    if (stored == modeStateInfo_.end()) {
        // First visit to this class: no active item, first bank. The state is saved so the next
        // visit finds it, and the second refresh removes the mark of the former class's item.
        activePalettePosition_ = -1;
        bankStrip_->deselectAllCells();
        bankStrip_->selectCellAtColumnRow(0, 0);
        activePaletteClass_ = k;
        saveClassState();
        refreshAll();
    }
    const PxPaletteWindowServices& services = Services();
    if (services.editingFadeModeType && services.setEditingFadeModeType) {
        // Leaving Preset turns mode 3 back to 0, whoever caused the change. Turning 3 on needs a
        // real click, shown by a sender, so revealing a preset from code does not switch the mode.
        if (previous == kPaletteClassPreset && k != kPaletteClassPreset && services.editingFadeModeType() == 3)
            services.setEditingFadeModeType(0);
        else if (sender && k == kPaletteClassPreset && services.editingFadeModeType() != 3)
            services.setEditingFadeModeType(3);
    }
    // Comes last, because the message carries activePaletteClass_.
    postInspectorReload();
}

void PxPaletteController::bankStripClicked(CGridView*) {
    SelectAlone(*bankStrip_);
    updatePresetGrid();
    updateWindowTitle();
    // A chosen Label action is dropped when the bank changes, while a chosen Delete stays. Asking
    // for Recall with tag 0 matches no cell and so just clears the strip.
    if (getRecallAction() == kPaletteActionEdit) setActionStripState(kPaletteActionRecall, 0);
    updateBankStrip();
    saveClassState();
}

void PxPaletteController::actionStripClicked(CGridView*) {
    CGridCell* clicked = actionStrip_->selectedCell();
    // The strip lets a second click switch a cell off. The clicked cell is then no longer in state
    // 2, and the strip is left with nothing chosen, which means a plain recall.
    if (clicked && clicked->state() == 2)
        SelectAlone(*actionStrip_);
    else
        actionStrip_->deselectAllCells();
}

// Recall is the answer for an empty strip and also for the two timing cells, whose first line is
// "Recall". getRecallPbmode() tells those two apart by their tags.
int PxPaletteController::getRecallAction() {
    for (CGridCell* cell : actionStrip_->cells()) {
        if (!cell || cell->state() != 2) continue;
        const QString first = FirstLine(cell);
        if (first == "Label") return kPaletteActionEdit;
        if (first == "Delete") return kPaletteActionDelete;
        return kPaletteActionRecall;
    }
    return kPaletteActionRecall;
}

void PxPaletteController::setActionStripState(int action, int tag) {
    actionStrip_->deselectAllCells();
    const std::vector<CGridCell*> cells = actionStrip_->cells();
    for (std::size_t i = 0; i < cells.size(); ++i) {
        CGridCell* cell = cells[i];
        if (!cell || cell->hidden() || !cell->enabled()) continue;
        const QString first = FirstLine(cell);
        // A tag other than 0 decides alone; otherwise the action is matched by label. Recall with
        // tag 0 has no cell of its own, so the strip stays cleared. Tag 5 outside the Palette
        // class finds nothing either, since those cells are disabled and were skipped above.
        const bool match = tag ? cell->tag() == tag
                               : (action == kPaletteActionEdit && first == "Label") ||
                                     (action == kPaletteActionDelete && first == "Delete");
        if (!match) continue;
        actionStrip_->selectCellAtColumnRow(0, static_cast<int32_t>(i));
        break;
    }
    actionStrip_->update();
}

// The order of the tests settles overlaps. Ctrl+Alt+Shift meets the first test and means Recall,
// Alt+Shift means Delete, and Shift alone means Label. With no key held the last branch clears the
// strip, so letting a modifier go also drops an action chosen by mouse.
void PxPaletteController::flagsChanged(uint64_t flags) {
    const uint64_t m = flags & kFourKeys;
    const bool option = m & kPaletteOptionMask;
    const bool command = m & kPaletteCommandMask;
    const bool shift = m & kPaletteShiftMask;
    if (option && command) {
        setActionStripState(kPaletteActionRecall, 0);
    } else if (option && shift) {
        setActionStripState(kPaletteActionDelete, 0);
    } else if (m == kPaletteShiftMask) {
        setActionStripState(kPaletteActionEdit, 0);
    } else {
        int tag = 0;
        if (activeClassFromStrip() == kPaletteClassPalette) {
            if (m == kPaletteCommandMask) tag = 5;
            if (m == (kPaletteCommandMask | kPaletteShiftMask)) tag = 6;
        }
        setActionStripState(kPaletteActionRecall, tag);
    }
}

int PxPaletteController::getRecallPbmode() {
    const uint64_t flags = currentModifierFlags();
    const bool command = flags & kPaletteCommandMask;
    const bool shift = flags & kPaletteShiftMask;
    // Plain is 6, with Ctrl 78, with Ctrl and Shift 14. A chosen strip cell then adjusts this: tag
    // 5 sets 78, and tag 6 adds the bit 8, turning 6 into 14 and leaving 14 and 78 as they are.
    // Keys and strip therefore agree on the same numbers.
    int mode = command && shift ? 14 : command ? 78 : 6;
    for (CGridCell* cell : actionStrip_->cells()) {
        if (!cell || cell->state() != 2) continue;
        if (cell->tag() == 5) mode = 78;
        if (cell->tag() == 6) mode |= 8;
    }
    return mode;
}

void PxPaletteController::presetGridClicked(CGridView* sender) {
    const int n = getCurrentPresetID();
    if (n < 0) return;
    int32_t column = -1, row = -1;
    presetGrid_->selectedCellColumnRow(&column, &row);
    const int raw = rawIndexForColumnRow(*presetGrid_, column, row);
    SelectAlone(*presetGrid_);
    // The active item and class are set before any inspector message, because postInspector()
    // reads both from these fields.
    activePalettePosition_ = n;
    activePaletteClass_ = activeClassFromStrip();
    saveClassState();
    const uint64_t flags = currentModifierFlags();
    PxPaletteShowData& store = PxPaletteShowData::instance();
    switch (getRecallAction()) {
    case kPaletteActionEdit:
        postInspector(true, n);
        break;
    case kPaletteActionDelete:
        store.deletePaletteItemID(n, activePaletteClass_, false);
        postInspectorReload();
        break;
    default: {
        // Shift alone opens the inspector by force and plays nothing, even when the strip itself
        // does not say Label.
        const bool exactlyShift = (flags & kFourKeys) == kPaletteShiftMask;
        postInspector(isCurrentEventDoubleClick() || exactlyShift, n);
        // Without a sender the item is selected and shown but not recalled.
        if (!sender || exactlyShift) break;
        // The focus this very press found goes first: one announced since
        // came of the press itself.
        PlDictionary focus = valueEditorKeyboardFocus_;
        // The focus saved at the press counts only for the cell that was pressed. If it was saved
        // for raw index 36 and the click ends on 37, the current focus is used.
        if (!mouseDownKeyboardFocus_.isNil() && mouseDownKeyboardFocus_.objectForKey("mouseDownGridCell").isNumber() &&
            mouseDownKeyboardFocus_.intForKey("mouseDownGridCell") == raw)
            focus = mouseDownKeyboardFocus_;
        const PxPaletteWindowServices& services = Services();
        if (!focus.isNil() && services.presetActionForFocus) {
            // A focus without an action tag, or with 0, is treated as tag 124.
            const int tag = focus.intForKey("actionTag");
            std::string error;
            services.presetActionForFocus(focus, tag ? tag : 124, n, &error);
            if (!error.empty()) {
                if (services.statusText) services.statusText(error, QColor(Qt::yellow));
                // Leaves before the strip is cleared, so after an error the chosen action is still
                // in place for another try.
                return;
            }
        } else {
            store.recallPaletteItemID(n, activePaletteClass_, getRecallPbmode(), nullptr, 0);
        }
        break;
    }
    }
    // An action chosen on the strip serves for one click. If the keys are still held during the
    // press, the next line sets the strip again to match them.
    setActionStripState(kPaletteActionRecall, 0);
    if (const GridEventTap* tap = TapOf(presetGrid_); tap && tap->pressing) flagsChanged(flags);
    updatePresetGrid();
}

// ---- Context menu -------------------------------------------------------------------------

QMenu* PxPaletteController::gridViewMenuForEvent(CGridView& grid, const QPoint& at) {
    if (&grid != presetGrid_) return nullptr;
    // One menu exists at a time. The previous one goes here, together with the connections made
    // for it.
    delete lastMenu_.data();
    auto* menu = new QMenu(presetGrid_);
    menu->setTitle("Palette Options:");
    lastMenu_ = menu;
    CGridCell* cell = grid.cellForPoint(grid.yUpPoint(at));
    const int64_t raw = grid.indexFromDragTarget(cell);
    // A click beside the cells gives -1, and the menu comes back with its title and no entries.
    const int itemID = raw == kGridNotFound ? -1 : getTargetPresetID(static_cast<int>(raw));
    // Kept in the field because the chosen action runs later, when the click position is no longer
    // known.
    rightClickItemID_ = itemID;
    if (itemID < 0) return menu;
    const int k = activeClassFromStrip();
    const PlDictionary item = PxPaletteShowData::instance().__showDataForItemID(itemID, k);
    // Entries that act on an item are enabled only if something is stored there; the recalls also
    // need scene mode. A group gets no entries at all.
    const bool holdsData = !item.isNil() && item.count() > 0;
    const bool scenes = Services().isSceneMode && Services().isSceneMode();
    struct Entry {
        const char* title;
        int tag;
        bool enabled;
    };
    std::vector<Entry> entries;
    if (k == kPaletteClassPreset) {
        entries = {
            {"Edit Label\t\t\t\t\t\t\t\t<Shift+click>", 3, holdsData},
            {"Recall Preset for Selected Fixtures\t\t<click>", 4, holdsData && scenes},
            {"Delete Preset\t\t\t\t\t\t\t<Alt+Shift+click>", 1, holdsData},
            {"Delete Preset from Selected Fixtures ONLY", 2, holdsData},
        };
    } else if (k == kPaletteClassPalette) {
        entries = {
            {"Delete Item\t\t<Alt+Shift+click>", 1, holdsData},
            {"Edit Item\t\t\t\t<Shift+click>", 3, holdsData},
            {"Recall Value Only\t\t<click>", 4, holdsData && scenes},
            {"Recall Timing Only\t\t<Ctrl+click>", 5, holdsData && scenes},
            {"Recall Value & Timing\t<Ctrl+Shift+click>", 6, holdsData && scenes},
            {nullptr, 0, false},
            {"Export All To File", 7, true},
            {"Import All From File", 8, true},
        };
    }
    for (const Entry& e : entries) {
        if (!e.title) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromUtf8(e.title));
        action->setData(e.tag);
        action->setEnabled(e.enabled);
        // The menu is the context object, so the connection ends when the menu is deleted. The tag
        // is copied, because the entry list is gone by the time an action fires.
        QObject::connect(action, &QAction::triggered, menu, [this, tag = e.tag] { menuAction(tag); });
    }
    return menu;
}

void PxPaletteController::menuAction(int tag) {
    PxPaletteShowData& store = PxPaletteShowData::instance();
    const int n = rightClickItemID_;
    switch (tag) {
    case 1:
    case 2:
        // Both delete entries share this call; tag 2 sets the last argument, for deleting from the
        // selected fixtures only.
        store.deletePaletteItemID(n, activePaletteClass_, tag == 2);
        postInspectorReload();
        break;
    case 3:
        postInspector(true, n);
        break;
    case 4:
    case 5:
    case 6: {
        // The menu names these the click's recalls (<click>, <⌘-click>,
        // <⌘⇧-click>): they play with the click's modes.
        static constexpr int kModes[] = {6, 78, 14};
        // Tags 4, 5 and 6 pick modes 6, 78 and 14, the numbers getRecallPbmode() gives for a click
        // plain, with Ctrl and with Ctrl+Shift. They must change together.
        store.recallPaletteItemID(n, activePaletteClass_, kModes[tag - 4], nullptr, 0);
        break;
    }
    case 7:
        exportToFile();
        break;
    case 8:
        importFromFile();
        refreshAll();
        if (content_) content_->update();
        postInspectorReload();
        break;
    default:
        break;
    }
}

// ---- Export and import --------------------------------------------------------------------

namespace {
// Export and import start from the same remembered file. Its folder and name are offered again, or
// the name "Palette" when none is remembered.
platform::PlFileChooserRequest PaletteFileRequest(bool save) {
    platform::PlFileChooserRequest request;
    request.title = save ? "Export Palette" : "Import Palette";
    request.extension = "plist";
    request.save = save;
    const PlString last = platform::PlUserDefaults::standardUserDefaults()->stringForKey("LastPaletteFile");
    if (!last.isNil() && last.length() > 0) {
        request.directory = last.stringByDeletingLastPathComponent().str();
        request.suggestedName = last.lastPathComponent().str();
    } else {
        request.suggestedName = "Palette";
    }
    return request;
}
} // namespace

void PxPaletteController::exportToFile() {
    // A cancelled dialog gives no path and nothing is written. A failed export is reported in
    // yellow on the status line, if that callback is installed.
    if (const std::optional<std::string> path = platform::PlFileChooser::shared().choose(PaletteFileRequest(true))) {
        std::string error;
        if (!PxPaletteShowData::instance().exportToFile(PlString(*path), &error) && Services().statusText)
            Services().statusText("Cannot export the palettes: " + error, QColor(Qt::yellow));
    }
}

void PxPaletteController::importFromFile() {
    if (const std::optional<std::string> path = platform::PlFileChooser::shared().choose(PaletteFileRequest(false)))
        PxPaletteShowData::instance().importFromFile(PlString(*path));
}

// ---- Notifications ------------------------------------------------------------------------

void PxPaletteController::handleNotification(const std::string& name, const PlDictionary& userInfo) {
    // Only marks the work; update() does it later, so a burst of notices leads to one redraw.
    needPresetChangeUpdate_ = true;
    // For presets, each of the three observed notices makes the inspector reload. For palettes and
    // groups only a change of the stored data does.
    if (activePaletteClass_ == kPaletteClassPreset ||
        ((activePaletteClass_ == kPaletteClassPalette || activePaletteClass_ == kPaletteClassGroup) &&
         name == kPxPaletteChangedNotification))
        needReloadInspectorWindow_ = true;
    // A left press on a cell of the grid ended the focus: the press is
    // current while the field commits, before the grid itself sees it, when
    // the field sits in another window (the click commits it first).
    std::optional<QPointF> pressedAt;
    // The grid's own record of the press comes first. The application's current event is the
    // fallback for when the grid has not yet seen the press.
    if (const GridEventTap* tap = TapOf(presetGrid_); tap && tap->pressing) pressedAt = tap->at;
    if (!pressedAt && presetGrid_) {
        const QEvent* current = platform::PlApplication::currentEvent();
        auto* receiver = qobject_cast<QWidget*>(platform::PlApplication::currentEventReceiver());
        if (current && receiver &&
            (current->type() == QEvent::MouseButtonPress || current->type() == QEvent::MouseButtonDblClick)) {
            const auto* mouse = static_cast<const QMouseEvent*>(current);
            if (mouse->button() == Qt::LeftButton && receiver->window() == presetGrid_->window()) {
                // The press may be on its way to another widget of this window, so its global
                // position is mapped to the grid and tested against the grid's area.
                const QPointF at = presetGrid_->mapFromGlobal(mouse->globalPosition());
                if (presetGrid_->rect().contains(at.toPoint())) pressedAt = at;
            }
        }
    }
    // The focus the press found lasts through every notice the press
    // causes: the field it commits may act at once and open itself again
    // for another action, and that is no focus the click was meant for.
    if (!pressedAt) mouseDownKeyboardFocus_ = PlDictionary();
    if (name != kValueEditorKeyboardFocus) return;
    // Must run before the focus is replaced below, because it saves the outgoing one. Pressing raw
    // cell 36 while a field is focused ends that focus; the copy keeps it, marked with 36, for
    // presetGridClicked() to use. A copy already held is kept, so the first notice of a press
    // wins.
    if (pressedAt && mouseDownKeyboardFocus_.isNil() && !valueEditorKeyboardFocus_.isNil()) {
        CGridCell* cell = presetGrid_->cellForPoint(presetGrid_->yUpPoint(*pressedAt));
        const int64_t raw = presetGrid_->indexFromDragTarget(cell);
        if (raw != kGridNotFound) {
            // A deep copy that can be changed, since the cell index is added to it and the
            // original must not gain that key.
            mouseDownKeyboardFocus_ = PlDictionary::cast(valueEditorKeyboardFocus_.deepMutableCopy());
            mouseDownKeyboardFocus_.setObject(PlNumber::numberWithLongLong(raw), "mouseDownGridCell");
        }
    }
    // A missing or empty dictionary means that no field has the focus. Otherwise a copy is kept,
    // so later changes by the sender do not reach this window.
    valueEditorKeyboardFocus_ =
        userInfo.isNil() || userInfo.count() == 0 ? PlDictionary() : PlDictionary::cast(userInfo.copy());
    if (!valueEditorKeyboardFocus_.isNil())
        platform::PlLog(platform::PlLogLevel::Debug,
                        "palette window sees the keyboard focus: '" +
                            valueEditorKeyboardFocus_.stringForKey("rawTitle").str() + "' of '" +
                            valueEditorKeyboardFocus_.stringForKey("fixtureName").str() + "'");
}

// Sends an item's stored data to whoever observes the console notification. The data is looked up
// by the given number within the active class, so that class has to be set first. Force is sent as
// 1 for an edit and 0 for a mere selection.
void PxPaletteController::postInspector(bool force, int itemID) {
    const PlDictionary item = PxPaletteShowData::instance().showDataForItemID(itemID, activePaletteClass_);
    PlDictionary info = PlDictionary::mutableDictionary();
    info.setObject(PlNumber::numberWithInt(kInspectorNotificationType), "NotificationType");
    info.setObject(PlNumber::numberWithInt(force ? 1 : 0), "Force");
    info.setObject(item, "CueInfo");
    info.setObject(PlNumber::numberWithInt(activePalettePosition_), "paletteItemID");
    info.setObject(PlNumber::numberWithInt(activePaletteClass_), "paletteClass");
    platform::PlNotificationCenter::defaultCenter().postNotificationName(kConsoleNotificationName, PlObject(), info);
}

// Carries the class but no item data, and asks the observer to read the show data again. Used
// after deletes, imports and class changes, when data sent earlier may be out of date.
void PxPaletteController::postInspectorReload() {
    PlDictionary info = PlDictionary::mutableDictionary();
    info.setObject(PlNumber::numberWithInt(kInspectorNotificationType), "NotificationType");
    info.setObject(PlNumber::numberWithInt(1), "ReloadFromShowData");
    info.setObject(PlNumber::numberWithInt(activePaletteClass_), "paletteClass");
    platform::PlNotificationCenter::defaultCenter().postNotificationName(kConsoleNotificationName, PlObject(), info);
}
