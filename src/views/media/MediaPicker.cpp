// The media picker's window: the tab strip and its tables, the folder table,
// the file grid, the group strip and the buttons, and how a subject is loaded
// and shown.

#include "views/media/MediaPicker.h"

#include "ui/windows/VSeparableController.h"

#include "foundation/VLog.h"
#include "platform/foundation/PlLog.h"
#include "platform/foundation/PlNotificationCenter.h"
#include "platform/foundation/PlUserDefaults.h"
#include "foundation/colors/VNSColorCategory.h"
#include "ui/draw/Drawing.h"
#include "ui/image/CGImageUtil.h"
#include "ui/theme/PexaHelmarColorCategory.h"
#include "ui/windows/DkThemePexaWindow.h"
#include "ui/util/ViewUtil.h"
#include "views/media/MatrixView.h"
#include "views/media/MediaLibrary.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QCursor>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <functional>
#include <memory>

using platform::PlArray;
using platform::PlDictionary;
using platform::PlObject;
using platform::PlString;

namespace {

// The folder table: the row the file grid points at carries a white frame
// for a moment, and keys go on to the window (whose first stop is the hot-key
// manager) instead of moving the selection.
class MediaLibTable final : public QTableView {
public:
    // The row is held by reference to the picker's own member, so MediaPicker::setFlashRow need
    // only change the number and ask for a repaint. The member must outlive this table.
    explicit MediaLibTable(const int& flashRow) : flashRow_(flashRow) {}

    // The band of a row: its first cell, as wide as the visible part.
    QRect band(int row) const {
        // A row outside the model, such as the -1 that stands for no flash, gives an empty
        // rectangle, and painting then draws no frame.
        if (!model() || row < 0 || row >= model()->rowCount()) return {};
        const QRect cell = visualRect(model()->index(row, 0));
        return QRect(0, cell.y(), viewport()->width(), cell.height());
    }

    // Whether the pointer went 4 points or more (across plus down) with the
    // button held since the last press.
    bool mouseDragged() const { return mouseDragged_; }

protected:
    void keyPressEvent(QKeyEvent* event) override { event->ignore(); }
    void mousePressEvent(QMouseEvent* event) override {
        // The start point and the flag are set before the base class handles the press, because
        // the base may change the selection, and that runs the picker's code at once.
        startPt_ = event->position();
        mouseDragged_ = false;
        QTableView::mousePressEvent(event);
    }
    // A drag with the button held selects nothing on its way: the folder
    // that was pressed stays chosen, its files stay shown.
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & Qt::LeftButton)) return QTableView::mouseMoveEvent(event);
        const QPointF d = event->position() - startPt_;
        // The two distances are added, so 3 across and 1 down already count as a drag. The flag
        // stays set until the next press, even if the pointer returns to its start.
        if (std::fabs(d.x()) + std::fabs(d.y()) >= 4) mouseDragged_ = true;
        event->accept();
    }
    void paintEvent(QPaintEvent* event) override {
        // The rows are painted first, or they would cover the frame.
        QTableView::paintEvent(event);
        const QRect frame = band(flashRow_);
        if (frame.isEmpty()) return;
        QPainter p(viewport());
        p.setPen(QPen(Qt::white, 1));
        p.setBrush(Qt::NoBrush);
        // A one-pixel outline reaches one pixel past the rectangle's width and height. Taking one
        // off each keeps the right and bottom edges inside the band.
        p.drawRect(frame.adjusted(0, 0, -1, -1));
    }

private:
    const int& flashRow_;
    QPointF startPt_;
    bool mouseDragged_ = false;
};

// The folder name editor: a cancel command abandons the edit.
class FolderNameDelegate final : public QStyledItemDelegate {
public:
    explicit FolderNameDelegate(QTableView* table) : QStyledItemDelegate(table), table_(table) {}

protected:
    bool eventFilter(QObject* editor, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Qt reports the Command key as the control modifier on macOS, so there the second
            // form is Command-period.
            const bool cancel = key->key() == Qt::Key_Escape ||
                                (key->key() == Qt::Key_Period && (key->modifiers() & Qt::ControlModifier));
            auto* widget = static_cast<QWidget*>(editor);
            if (cancel) {
                // The editor is closed without committing its data, so the model is never asked to
                // store the text. Returning true keeps the key from going further.
                closeEditor(widget, QAbstractItemDelegate::RevertModelCache);
                table_->setFocus();
                return true;
            }
            // The key that ends the edit stays with the edit: it must not go
            // on to the window's hot keys.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // The text is committed while the editor is still open, then the editor is closed.
                // FolderModel::setData refuses the value, so the row shows its old title again.
                commitData(widget);
                closeEditor(widget, QAbstractItemDelegate::SubmitModelCache);
                table_->setFocus();
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(editor, event);
    }

private:
    QTableView* table_;
};

// Holds the one shared picker. It is empty until MediaPicker::instance() is called and again after
// destroyInstance(), and a later call to instance() makes a new one.
std::unique_ptr<MediaPicker>& Instance() {
    static std::unique_ptr<MediaPicker> picker;
    return picker;
}

// Returns a reference to the pointer so that installHost() can assign through it. The picker does
// not own the host, and the pointer may be null, so callers test it before use.
MediaPickerHost*& Host() {
    static MediaPickerHost* host = nullptr;
    return host;
}

platform::PlRef<platform::PlUserDefaults> Defaults() { return platform::PlUserDefaults::standardUserDefaults(); }

QString Q(const PlString& s) { return QString::fromStdString(s.str()); }

} // namespace

// The folder table's rows: the file grid's pages, column 0 the folder
// number, column 1 its title.
class MediaPicker::FolderModel final : public QAbstractTableModel {
public:
    FolderModel(MediaPicker& picker, QObject* parent) : QAbstractTableModel(parent), picker_(picker) {}
    int rowCount(const QModelIndex& parent = {}) const override {
        // A valid parent has no rows, as the table is flat. The grid may be null here: build()
        // gives the table this model before it makes the grid, and cleanup() clears the pointer.
        return parent.isValid() || !picker_.libView_ ? 0 : picker_.libView_->numberOfPanes();
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override {
        // A row out of range gives a nil folder and so an empty value; mediaLibAtRow does the
        // range check.
        const PlDictionary folder = picker_.mediaLibAtRow(index.row());
        if (folder.isNil()) return {};
        if (role == Qt::DisplayRole) {
            if (index.column() == 0) {
                // A folder without a page number shows a blank in the first column, not "000".
                if (!folder.containsKey("PageNumber")) return QString();
                return QString::asprintf("%03d", folder.intForKey("PageNumber"));
            }
            if (index.column() == 1) return Q(MediaPicker::folderTitle(folder));
        }
        // The second column shows the title without its leading number, so the tooltip is where
        // the whole title can be read.
        if (role == Qt::ToolTipRole && index.column() == 1) return Q(folder.stringForKey("Title"));
        // The editor starts from the folder's whole title.
        if (role == Qt::EditRole && index.column() == 1) return Q(folder.stringForKey("Title"));
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags f = QAbstractTableModel::flags(index);
        if (index.column() == 1) f |= Qt::ItemIsEditable;
        return f;
    }
    // Folder names are the server's: an edit that ends changes nothing.
    bool setData(const QModelIndex&, const QVariant&, int) override { return false; }
    void reload() {
        // A reset makes the view drop its selection and any open editor. Code that wants the same
        // folder chosen afterwards has to select it again, as loadMediaLibrary does by page
        // number.
        beginResetModel();
        endResetModel();
    }

private:
    MediaPicker& picker_;
};

// ---------------------------------------------------------------------------
// Class operations

MediaPicker* MediaPicker::instance() {
    if (!Instance()) Instance() = std::make_unique<MediaPicker>();
    return Instance().get();
}

MediaPicker* MediaPicker::existingInstance() { return Instance().get(); }

void MediaPicker::destroyInstance() { Instance().reset(); }

void MediaPicker::installHost(MediaPickerHost* host) { Host() = host; }

MediaPickerHost* MediaPicker::installedHost() { return Host(); }

// The first line of the button's label names a palette class. The palette window is brought up
// before the class is revealed in it, and an unknown name still shows that window but ends with a
// log line.
void MediaPicker::groupStripClicked(const QString& label, bool fromSender) {
    MediaPickerHost* host = Host();
    if (!host) return;
    host->showPaletteController();
    // Only the text before the first line break counts, with blanks trimmed, so a label "Group"
    // followed by a second line still means "Group".
    const QString name = label.section(QLatin1Char('\n'), 0, 0).trimmed();
    int paletteClass = 0;
    if (name == QLatin1String("Preset")) paletteClass = 124;
    else if (name == QLatin1String("Palette")) paletteClass = 125;
    else if (name == QLatin1String("Group")) paletteClass = 137;
    if (paletteClass == 0) {
        VLog::LogFmt(0, "MediaPicker group strip: no palette class named %s", name.toUtf8().constData());
        return;
    }
    host->revealPaletteClass(paletteClass);
    // A press on "Preset" sets mode 3, but only when it comes from the button itself. The other
    // two classes undo just that mode and leave any different mode as it is.
    if (paletteClass == 124) {
        if (fromSender) host->setEditingFadeModeType(3);
    } else if (host->editingFadeModeType() == 3) {
        host->setEditingFadeModeType(0);
    }
}

void MediaPicker::updateRefFixture(const std::vector<std::string>& fixtureNames) {
    // Uses the existing picker only; news about fixtures does not create one.
    if (MediaPicker* p = existingInstance()) p->updateRefFixtureNames(fixtureNames);
}

// Takes a fraction of the whole and shows it on a bar that runs to 1000, so 0.25 becomes 250. Zero
// or less hides the bar, and nothing happens when there is no picker.
void MediaPicker::updateProgress(float progress) {
    MediaPicker* p = existingInstance();
    if (!p || !p->progress_) return;
    if (progress <= 0) {
        p->progress_->hide();
    } else {
        p->progress_->show();
        p->progress_->setValue(static_cast<int>(progress * 1000));
    }
}

// Each row holds four texts: "1" if the folder number column is shown, the tab's title, the
// catalogue subject to load, and the name of the control the tab stands for. Several tabs may
// share a subject and differ only in the control, as the FX tabs do. The table is static because
// updateRefControlIdent tells tables apart by address.
const MediaTabTable& MediaPicker::mediaTabs_3_5() {
    static const MediaTabTable table = {
        {"1", "Textures", "Media", "Library"},
        {"0", "FX 1", "TexEffects", "Effect 1"},
        {"0", "FX 2", "TexEffects", "Effect 2"},
        {"0", "FX 3", "TexEffects", "Effect 3"},
        {"0", "FX 4", "TexEffects", "Effect 4"},
        {"0", "Transitions", "TexTransitions", "xFade Type"},
        {"1", "Objects", "Objects", "Object Library"},
        {"0", "Obj\nTransitions", "ObjTransitions", "Object xFade"},
    };
    return table;
}

// Has two FX tabs where the default table has four, no tab for object transitions, and "Object" as
// the control name of its last tab. Code that goes from a control to a tab must therefore search
// the table in use.
const MediaTabTable& MediaPicker::mediaTabsHalvor_3_5() {
    static const MediaTabTable table = {
        {"1", "Textures", "Media", "Library"},
        {"0", "FX 1", "TexEffects", "Effect 1"},
        {"0", "FX 2", "TexEffects", "Effect 2"},
        {"0", "Transitions", "TexTransitions", "xFade Type"},
        {"1", "Objects", "Objects", "Object"},
    };
    return table;
}

// With a single FX tab this is the shortest table, so a tab index kept from another table can lie
// past its end; selectedTabRow() checks for that.
const MediaTabTable& MediaPicker::mediaTabsBexi() {
    static const MediaTabTable table = {
        {"1", "Textures", "Media", "Library"},
        {"0", "FX 1", "TexEffects", "Effect 1"},
        {"0", "Transitions", "TexTransitions", "xFade Type"},
        {"1", "Objects", "Objects", "Object"},
    };
    return table;
}

const MediaTabTable& MediaPicker::tabTableForProfileType(int type) {
    // Only the low byte selects the table, so 268, which is 256 + 12, is treated as 12. Types not
    // listed get the default table.
    switch (type & 255) {
    case 10:
    case 11:
    case 12:
    case 13:
    case 17:
        return mediaTabsHalvor_3_5();
    case 14:
    case 15:
    case 18:
        return mediaTabsBexi();
    default:
        return mediaTabs_3_5();
    }
}

// Takes the page number off the front of a title, since the table shows it in its own column. For
// page 12, "012.Fire" becomes "Fire" and "012." becomes empty, while "013.Fire" does not start
// with the page's number and is returned whole.
PlString MediaPicker::folderTitle(const PlDictionary& folder) {
    const PlString title = folder.stringForKey("Title");
    if (!folder.containsKey("PageNumber")) return title;
    char number[32];
    std::snprintf(number, sizeof number, "%03d", folder.intForKey("PageNumber"));
    const std::string t = title.str();
    const std::string n = number;
    if (t.rfind(n, 0) != 0) return title;
    if (t.size() <= n.size() + 1) return PlString("");
    std::string rest = t.substr(n.size());
    // Only one dot is removed, and a blank after the number is kept, so "012 Fire" gives " Fire".
    if (!rest.empty() && rest.front() == '.') rest.erase(0, 1);
    return PlString(rest);
}

namespace {

// Runs its work whenever the widget it watches changes size.
class ResizeWatch final : public QObject {
public:
    // Becomes a child of the widget it watches, so it is deleted along with that widget and needs
    // no owner of its own.
    ResizeWatch(QWidget* watched, std::function<void()> work) : QObject(watched), work_(std::move(work)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) work_();
        // The event is only observed: returning false lets the widget handle its resize as usual.
        return false;
    }

private:
    std::function<void()> work_;
};

// A window's corner moved as little as it takes for the whole window to lie
// on the screen under the corner (the window's own screen when none is):
// a panel low on the screen must not put the picker's buttons below its edge.
QPoint OnScreen(const QPoint& corner, const QSize& size, QScreen* fallback) {
    // The corner decides which screen is used, even if most of the window would lie on another
    // one.
    QScreen* screen = QGuiApplication::screenAt(corner);
    if (!screen) screen = fallback ? fallback : QGuiApplication::primaryScreen();
    if (!screen) return corner;
    const QRect room = screen->availableGeometry();
    QRect frame(corner, size);
    // Right and bottom are corrected first, left and top last, so a window larger than the screen
    // keeps its top left corner in view. With a screen ending at 1919, a window 900 wide at 1500
    // would end at 2399 and is moved to 1020.
    if (frame.right() > room.right()) frame.moveRight(room.right());
    if (frame.bottom() > room.bottom()) frame.moveBottom(room.bottom());
    if (frame.left() < room.left()) frame.moveLeft(room.left());
    if (frame.top() < room.top()) frame.moveTop(room.top());
    return frame.topLeft();
}

} // namespace

// Drops one final "s" to get a singular: "Textures" gives "Clear Texture", while "FX 1" is kept as
// it is.
QString MediaPicker::clearButtonTitle(const QString& tabTitle) {
    QString t = tabTitle;
    if (t.endsWith('s')) t.chop(1);
    return QStringLiteral("Clear %1").arg(t);
}

// ---------------------------------------------------------------------------
// Window

MediaPicker::MediaPicker(MediaLibrary* library) : library_(library ? library : &MediaLibrary::instance()) {
    // Without a library of its own the picker works on the shared one. The pointer is set before
    // this call, because build() already loads a subject from it.
    build();
}

MediaPicker::~MediaPicker() { cleanup(); }

// Creates the controls from top to bottom, then hands the finished pane to the separable
// controller, and only then fills tabs and folders. The order matters, as loading a subject writes
// to the grid, the table model and the title.
void MediaPicker::build() {
    separable_ = VSeparableController::create();
    auto* content = new QWidget;
    const QColor background = ui::ToQColor(PexaHelmarColorCategory::floatingWindowColor());
    QPalette pal = content->palette();
    pal.setColor(QPalette::Window, background);
    pal.setColor(QPalette::Base, background);
    pal.setColor(QPalette::Text, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::white);
    pal.setColor(QPalette::ButtonText, Qt::white);
    pal.setColor(QPalette::Button, QColor(58, 58, 58));
    content->setPalette(pal);
    content->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(6, 4, 6, 4);
    column->setSpacing(4);

    tabs_ = new MatrixView;
    tabs_->setMatrixStyle(1);
    tabs_->setFixedHeight(40);
    // Runs when a tab is chosen in the strip. Code that selects a tab through selectTabWithTitle()
    // calls refreshMediaLibraryWindow() itself afterwards.
    tabs_->action = [this](MatrixView*) { mediaTabSelected(); };
    // The tabs share the strip's width: a resized window lays them out again
    // (and the file grid with them).
    new ResizeWatch(tabs_, [this] {
        updateMediaTabs();
        if (libView_) libView_->setNeedsLayout();
    });
    column->addWidget(tabs_);

    auto* groupRow = new QHBoxLayout;
    for (const char* label : {"Preset", "Palette", "Group"}) {
        auto* b = new QPushButton(QString::fromUtf8(label));
        b->setFlat(true);
        // The label is captured as a pointer, which stays valid because it points to a string
        // literal. The handler is a class operation and needs no picker.
        QObject::connect(b, &QPushButton::clicked, [label] { groupStripClicked(QString::fromUtf8(label), true); });
        groupStrip_.push_back(b);
        groupRow->addWidget(b);
    }
    groupRow->addStretch();
    column->addLayout(groupRow);

    split_ = new QSplitter(Qt::Horizontal);
    table_ = new MediaLibTable(flashRow_);
    model_ = new FolderModel(*this, table_);
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    // A double click edits a folder's name in place; the editor has its own
    // undo, and Escape (or any cancel command) abandons the edit and gives
    // the table the keys again.
    table_->setEditTriggers(QAbstractItemView::DoubleClicked);
    table_->setItemDelegate(new FolderNameDelegate(table_));
    table_->horizontalHeader()->hide();
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setColumnWidth(0, 40);
    table_->setShowGrid(false);
    table_->setPalette(pal);
    // A new selection is the operator's proposal; the current row alone is
    // not: the table gives itself one when it takes the keyboard (as the
    // window comes to the front), and that is no browsing.
    QObject::connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged,
                     [this](const QItemSelection& selected, const QItemSelection&) {
                         // selectRow() sets the flag around its own change, so a selection made by
                         // code is not taken for the operator's. A selection that was merely
                         // cleared is ignored too.
                         if (!selectingRow_ && !selected.isEmpty()) tableSelectionProposed(selected.indexes().front().row());
                     });
    libView_ = new MediaLibView;
    libView_->setLibrary(library_);
    split_->addWidget(table_);
    split_->addWidget(libView_);
    // Extra width goes to the file grid; the folder table keeps its size when the window grows.
    split_->setStretchFactor(0, 0);
    split_->setStretchFactor(1, 1);
    split_->setSizes({200, 680});
    QObject::connect(split_, &QSplitter::splitterMoved, [this](int, int) {
        // Until show() has put back the stored position, moves are not saved, or the default split
        // could overwrite the operator's value before it was read.
        if (!restoringSplit_) Defaults()->setInteger(split_->sizes().value(0), "MediaSplitViewPosition");
        updateMediaTabs();
        libView_->setNeedsLayout();
    });
    column->addWidget(split_, 1);

    auto* buttons = new QHBoxLayout;
    liveUpdate_ = new QPushButton(QStringLiteral("Follow Updates"));
    // The settings button shows only its gear, drawn in the text colour 10
    // points in from each side; its menu ("Settings Menu") holds no items.
    settings_ = new QPushButton;
    settings_->setFixedSize(40, 40);
    settings_->setToolTip(QStringLiteral("Settings"));
    settings_->setAccessibleName(QStringLiteral("Settings"));
    {
        // The button is 40 by 40, so 10 off each side leaves a gear of 20 by 20.
        const QSize gear = settings_->size() - QSize(20, 20);
        const QImage image = ui::cgImageWithSVGResourceNamed("Gear", VNSColorCategory::defaultTextColor(), gear);
        if (!image.isNull()) {
            settings_->setIcon(QIcon(QPixmap::fromImage(image)));
            settings_->setIconSize(gear);
        } else {
            settings_->setText(QStringLiteral("Settings"));
        }
    }
    QObject::connect(settings_, &QPushButton::pressed, settings_, [button = settings_] {
        QMenu menu(QStringLiteral("Settings Menu"), button);
        if (!menu.isEmpty()) menu.exec(QCursor::pos());
    });
    refresh_ = new QPushButton(QStringLiteral("Fetch Thumbnails"));
    clear_ = new QPushButton(QStringLiteral("Clear"));
    palettes_ = new QPushButton(QStringLiteral("Palettes"));
    close_ = new QPushButton(QStringLiteral("Close"));
    progress_ = new QProgressBar;
    // The range has to match the factor of 1000 in updateProgress().
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setFixedWidth(140);
    progress_->hide();
    for (QPushButton* b : {liveUpdate_, settings_, refresh_, clear_, palettes_}) buttons->addWidget(b);
    buttons->addWidget(progress_);
    buttons->addStretch();
    buttons->addWidget(close_);
    column->addLayout(buttons);
    QObject::connect(liveUpdate_, &QPushButton::clicked, [this] {
        // A click moves the switch on from off or mixed, and off from on.
        setLiveUpdateState(liveUpdateState_ == 1 ? 0 : 1);
        liveUpdateClicked();
    });
    QObject::connect(refresh_, &QPushButton::clicked, [this] {
        platform::PlLog(platform::PlLogLevel::Info, "media picker: fetch button clicked");
        refreshThumbnails(true);
    });
    QObject::connect(clear_, &QPushButton::clicked, [this] { clearClicked(); });
    QObject::connect(palettes_, &QPushButton::clicked, [] {
        if (MediaPickerHost* host = Host()) host->showPaletteController();
    });
    QObject::connect(close_, &QPushButton::clicked, [this] {
        // Closing only hides the window. The picker, its tabs and its loaded pages stay, ready for
        // the next show.
        if (window_) window_->hide();
    });
    // The picker's pane; its separate window is made on the first show, so
    // a picker made for a fetch alone never puts a window on screen.
    content->resize(900, 560);
    separable_->addContentView(content);
    separable_->setHeaderTitleString(QStringLiteral("Media Picker"));
    separable_->hideHeaderView(true);

    // Loading: the default table and its first subject, the switch as the
    // operator left it.
    mediaTabsArray_ = &mediaTabs_3_5();
    // The tabs are filled before the first subject is loaded, because the methods that follow ask
    // which tab is selected.
    updateMediaTabs();
    loadMediaLibrary(PlString(mediaTabsArray_->front()[2]));
    // Both observers are registered under this picker, which lets cleanup() remove them with a
    // single call.
    for (const char* name : {"Display Filter Changed", "Channel Selection Changed"})
        platform::PlNotificationCenter::defaultCenter().addObserver(
            this, name, platform::PlObject(), [this](const platform::PlNotification&) { handleModelNotification(); });
    const PlString live = Defaults()->stringForKey("MediaPickerLiveUpdate");
    // Only the exact text "YES" turns the switch on. Other text turns it off, and with nothing
    // stored the state is left alone.
    if (!live.isNil()) setLiveUpdateState(live.str() == "YES" ? 1 : 0);
    setClearButtonTitle(QString::fromUtf8(mediaTabsArray_->front()[1]));
}

// Takes the picker apart, and also runs from the destructor. Notifications are stopped first, so
// that none arrives while the window and the pane are going away.
void MediaPicker::cleanup() {
    platform::PlNotificationCenter::defaultCenter().removeObserver(this);
    if (window_) window_->hide();
    window_ = nullptr;
    if (separable_) {
        separable_->cleanup();
        separable_.reset();
    }
    // The widgets belong to the pane and are not deleted here. Clearing the pointers makes the
    // null tests elsewhere answer for them: selectedTabRow() and selectedRow() give -1 and
    // mediaLibAtRow() gives nil.
    tabs_ = nullptr;
    libView_ = nullptr;
    table_ = nullptr;
    model_ = nullptr;
    refControlName_.clear();
    refControlIdent_ = -1;
    refFixtureName_.clear();
    refFixture_.reset();
}

QWidget* MediaPicker::window() const { return window_; }

void MediaPicker::setFloating(bool floating) {
    // The pin and the preference are one setting: the pane's window keeps
    // it under "isAlwaysOnTop Media Picker".
    if (window_ && separable_) separable_->setIsAlwaysOnTop(floating);
}

bool MediaPicker::isVisible() const { return window_ && window_->isVisible(); }

void MediaPicker::show() {
    // After cleanup() there is no pane left to show, so the call does nothing.
    if (!separable_) return;
    // Whether an earlier run left the window a frame: read before the
    // window is made, as from then on it keeps its frame itself.
    if (!window_) frameWasSaved_ = !Defaults()->objectForKey("NSWindow Frame Media Picker").isNil();
    window_ = separable_->showInSeparateWindow(QSize(900, 560), Host() && Host()->mediaWindowIsFloating());
    if (!window_) return;
    // The pane names its window after itself; the picker's title says what
    // it shows.
    if (!title_.isEmpty()) window_->setTitle(title_);
    // Done on the first show only, when the splitter has a window around it. A stored 250 in a
    // splitter 884 wide gives 250 and 634, and the grid is given at least 100. The flag is cleared
    // even when nothing was stored, so that later drags are saved.
    if (restoringSplit_) {
        const int position = static_cast<int>(Defaults()->integerForKey("MediaSplitViewPosition"));
        if (position > 0) split_->setSizes({position, std::max(100, split_->width() - position)});
        restoringSplit_ = false;
    }
    table_->setFocus();
    // The strip may have a new width now that it sits in a window, so the tabs are shared out
    // again.
    updateMediaTabs();
    // Where the fetch button stands once the window is laid out and
    // mapped: a script that drives the window by pointer reads it here.
    RunWhenOnScreen(*window_, window_, [this] {
        // This work runs later than the call, and the window may have been hidden in the meantime.
        if (!refresh_ || !window_->isVisible()) return;
        const auto centre = [](const QWidget& w) {
            const QPoint at = w.mapToGlobal(w.rect().center());
            return std::to_string(at.x()) + "," + std::to_string(at.y());
        };
        std::string strip;
        for (QPushButton* b : groupStrip_) strip += ", " + b->text().toStdString() + " class at " + centre(*b);
        platform::PlLog(platform::PlLogLevel::Info, "media picker shown: '" + window_->windowTitle().toStdString() +
                                                        "', fetch button on screen at " + centre(*refresh_) + strip +
                                                        "; window at " + std::to_string(window_->x()) + "," +
                                                        std::to_string(window_->y()) + "; tab '" +
                                                        (tabs_->selectedCell() ? tabs_->selectedCell()->title.toStdString()
                                                                               : std::string()) +
                                                        "', switch '" + liveUpdate_->text().toStdString() + "'");
    });
}

// Answers only for a fixture whose parent is a server. Callers use the empty answer to skip
// fetching and following, so a fixture of another kind counts as none.
std::optional<MediaPickerFixture> MediaPicker::shownFixture() const {
    MediaPickerHost* host = Host();
    if (!host) return std::nullopt;
    std::optional<MediaPickerFixture> f = host->currentShownFixtureCell();
    if (f && !f->parentIsServer) return std::nullopt;
    return f;
}

std::string MediaPicker::ipAddrString() const {
    const std::optional<MediaPickerFixture> f = shownFixture();
    if (!f) return {};
    const std::uint32_t a = f->ipAddr;
    // The highest byte comes first: 0x01020304 is written with 1 at the start and 4 at the end.
    return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." + std::to_string((a >> 8) & 255) +
           "." + std::to_string(a & 255);
}

void MediaPicker::setWindowTitleFromLibrary() {
    // The title is kept as well as shown, because the window may not exist yet; show() applies it
    // when it does.
    title_ = Q(library_->windowTitle());
    if (window_) window_->setTitle(title_);
}

// Shows the window, then settles in turn the server, the tab, the place and the control to follow.
// A call from an editor's row passes that row's title and fixture; without them the selected tab
// and the shown fixture are used. The last part only runs when the host knows the control.
void MediaPicker::showMediaLibraryWindow(QObject*, const std::string& editorRawTitle,
                                         const std::optional<MediaPickerFixture>& editorFixture,
                                         const std::function<QRect(QWidget*)>& placingFrame) {
    show();
    const std::string address = ipAddrString();
    if (!address.empty() && library_->ipChanged(PlString(address))) {
        // refreshMediaLibraryWindow() clears this flag. If it is still set further down, no branch
        // has refreshed yet, and the refresh is made up for there.
        needsRefresh_ = true;
        library_->attemptURLwithIPaddress(PlString(address), false, false);
    }
    std::optional<MediaPickerFixture> follow;
    std::string followControl;
    const bool placing = editorFixture ? editorFixture->parentIsServer : shownFixture().has_value();
    if (editorFixture) {
        int row = -1;
        for (std::size_t i = 0; i < mediaTabsArray_->size(); ++i)
            if (editorRawTitle == (*mediaTabsArray_)[i][3]) row = static_cast<int>(i);
        // A title that matches no tab changes nothing: the present tab stays and no control is
        // followed. With the default table "Effect 2" is found at row 2 and selects "FX 2".
        if (row >= 0) {
            selectTabWithTitle(QString::fromUtf8((*mediaTabsArray_)[static_cast<std::size_t>(row)][1]));
            refreshMediaLibraryWindow();
            follow = editorFixture;
            followControl = editorRawTitle;
        }
    } else {
        // With no tab selected the first one is taken; otherwise the operator's tab is kept.
        if (selectedTabRow() < 0) selectTabWithTitle(QString::fromUtf8(mediaTabsArray_->front()[1]));
        refreshMediaLibraryWindow();
        if (const std::optional<MediaPickerFixture> shown = shownFixture()) {
            follow = shown;
            followControl = (*mediaTabsArray_)[static_cast<std::size_t>(std::max(0, selectedTabRow()))][3];
        }
    }
    if (needsRefresh_)
        refreshMediaLibraryWindow();
    else
        setWindowTitleFromLibrary();
    // The window stands where it was saved ("NSWindow Frame Media Picker",
    // restored when it was made), else at its default place, until the
    // first placing owner proposes a place: the owner of the row that asks,
    // else the shown layer's panel. Shift takes that place all the same.
    if (placing && !placed_) {
        // The chance to place the window is used up here, even if the window does not move because
        // it had a saved frame or no place was offered.
        placed_ = true;
        const bool shift = QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
        const std::optional<MediaPickerFixture> placer = editorFixture ? editorFixture : shownFixture();
        if (window_ && (!frameWasSaved_ || shift)) {
            std::optional<QPoint> corner;
            // When the caller supplies a placing function, it alone decides: a null rectangle
            // means no proposal, and the host is not asked instead.
            if (placingFrame) {
                if (const QRect frame = placingFrame(window_); !frame.isNull()) corner = frame.topLeft();
            } else if (placer && Host()) {
                corner = Host()->floatingWindowOrigin(*placer);
            }
            if (corner) {
                const QPoint at = OnScreen(*corner, window_->frameGeometry().size(), window_->screen());
                window_->move(at);
                platform::PlLog(platform::PlLogLevel::Debug,
                                "media picker placed at " + std::to_string(at.x()) + "," + std::to_string(at.y()) +
                                    (placer ? " for '" + placer->name + "'" : std::string()));
            }
        }
    }
    if (follow && Host()) {
        const std::optional<MediaPickerControl> control = Host()->controlByName(*follow, followControl);
        if (control) {
            // The fixture and the control's name are stored before the lookup, because
            // updateRefControlIdent() reads the name and may switch the tab table, which refreshes
            // the window from the stored fixture.
            refFixture_ = follow;
            refFixtureName_ = follow->name;
            refControlName_ = control->name.empty() ? followControl : control->name;
            updateRefControlIdent(refFixture_);
            liveUpdate();
            // Only the low 16 bits of the control's value are passed on as the raw value; the
            // control itself goes along with them.
            updateWithRawVal(control->value & 0xffff, control, *follow);
        }
    }
    // build() has already filled the table for the first show, so the rows are read again only
    // from the second one on.
    if (++shows_ > 1) model_->reload();
}

void MediaPicker::showOrHideMediaLibraryWindow() {
    // The picker and the palette window come and go together.
    MediaPickerHost* host = Host();
    // The state is read once, before anything is shown, so the choices below rest on what the
    // operator saw when the command was given.
    const MediaPickerHost::PaletteWindow palettes =
        host ? host->paletteWindow() : MediaPickerHost::PaletteWindow::Absent;
    const bool panel = window_ && window_->isPanel();
    const bool key = window_ && window_->isActiveWindow();
    // The picker is put away only if it is a panel or the active window, and the palette window is
    // not hidden. With the palettes hidden, the same command brings them back and leaves the
    // picker open.
    if (isVisible() && (panel || key) && palettes != MediaPickerHost::PaletteWindow::Hidden) {
        window_->hide();
        if (host && palettes == MediaPickerHost::PaletteWindow::Shown) host->hidePaletteWindow();
        platform::PlLog(platform::PlLogLevel::Info, palettes == MediaPickerHost::PaletteWindow::Shown
                                                        ? "media picker put away with the palette window"
                                                        : "media picker put away");
        return;
    }
    if (window_ && !panel && !key) {
        // A regular window behind others: the palettes first, the picker in
        // front of them.
        if (host) host->showPaletteController();
        showMediaLibraryWindow();
        return;
    }
    showMediaLibraryWindow();
    // Reached when the picker was not visible, or when only the palettes were hidden. Palettes
    // that are absent are not asked for.
    if (host && palettes != MediaPickerHost::PaletteWindow::Absent) host->showPaletteController();
}

// Opens the picker and makes sure it follows updates. A switch that is already on is left alone,
// so repeated calls do not turn it off.
void MediaPicker::locateInMediaWindow() {
    showMediaLibraryWindow();
    if (liveUpdateState_ != 1) {
        setLiveUpdateState(1);
        liveUpdateClicked();
    }
}

// ---------------------------------------------------------------------------
// Tabs and libraries

int MediaPicker::selectedTabRow() const {
    const int index = tabs_ ? tabs_->indexOfSelectedCell() : -1;
    // After a change of table the strip may still hold the old cells for a moment. Index 6 of the
    // eight default tabs does not exist in a table of four, and gives -1 here instead of a read
    // past the end.
    if (index < 0 || !mediaTabsArray_ || index >= static_cast<int>(mediaTabsArray_->size())) return -1;
    return index;
}

// Rebuilds all cells of the strip, after a resize as well as after a change of table. The
// selection is carried over by title, since the same tab can have a different position in another
// table.
void MediaPicker::updateMediaTabs() {
    if (!tabs_ || !mediaTabsArray_) return;
    const int row = selectedTabRow();
    const QString remembered = QString::fromUtf8((*mediaTabsArray_)[static_cast<std::size_t>(std::max(0, row))][1]);
    // The title has to be read before the cells are removed, as the selected cell goes with them.
    QString selectedTitle = tabs_->selectedCell() ? tabs_->selectedCell()->title : remembered;
    if (row < 0) selectedTitle = QString::fromUtf8(mediaTabsArray_->front()[1]);
    tabs_->removeAllCells();
    const int count = static_cast<int>(mediaTabsArray_->size());
    // A strip 410 wide with four tabs gives (410 - 10) / 4 = 100 for each. The lower limit of 20
    // covers a strip that is still very narrow.
    const double width = std::max(20.0, static_cast<double>(tabs_->width() - 10) / count);
    // The one row of tabs is laid 5 px below the strip's top: cells of the
    // strip's full height would lose their last 5 px, and a two-line title
    // its last letters' feet.
    tabs_->setMinCellSize(QSizeF(width, tabs_->height() - 5));
    tabs_->setCellImageSize(QSizeF(width, 0));
    tabs_->setColour(ui::ToQColor(PexaHelmarColorCategory::floatingWindowColor()));
    tabs_->setGridColumns(count);
    for (const MediaTabRow& r : *mediaTabsArray_) tabs_->insertCell(QString::fromUtf8(r[1]), nullptr);
    tabs_->fitCellsToGrid();
    tabs_->sizeToCells();
    tabs_->selectItemWithTitle(selectedTitle);
    // The remembered title may be missing from the new table, for example "FX 3" in one with two
    // FX tabs; the first tab is then selected.
    if (tabs_->indexOfSelectedCell() < 0) tabs_->selectMatrixItemAtIndex(0);
}

void MediaPicker::mediaTabSelected() {
    refreshMediaLibraryWindow();
    if (tabs_->selectedCell()) setClearButtonTitle(tabs_->selectedCell()->title);
}

// Changes the tab and the clear button but loads nothing, so a caller that wants the folders to
// match has to refresh the window next.
void MediaPicker::selectTabWithTitle(const QString& title) {
    tabs_->selectItemWithTitle(title);
    if (tabs_->selectedCell()) setClearButtonTitle(tabs_->selectedCell()->title);
}

void MediaPicker::setClearButtonTitle(const QString& title) {
    clear_->setText(clearButtonTitle(title));
    clear_->setEnabled(true);
}

// Brings everything below the tabs in line with the selected row: folders, number column, control
// and title. With no selection the first row is used.
void MediaPicker::refreshMediaLibraryWindow() {
    if (!mediaTabsArray_ || !tabs_) return;
    const int row = std::max(0, selectedTabRow());
    const MediaTabRow& r = (*mediaTabsArray_)[static_cast<std::size_t>(row)];
    loadMediaLibrary(PlString(r[2]));
    table_->setColumnHidden(0, std::atoi(r[0]) == 0);
    // The name must be set before the next call, which looks the control up by it. That call may
    // switch to another tab table and come back here once more, and the second pass finds the
    // table already right.
    refControlName_ = r[3];
    updateRefControlIdent(refFixture_);
    setWindowTitleFromLibrary();
    needsRefresh_ = false;
}

// Shows the pages of a subject and tries to keep the same folder chosen. If the library has none
// and a server's fixture is shown, it asks for the thumbnails and tries once more. If that fails
// as well, the folders shown before stay in place.
void MediaPicker::loadMediaLibrary(const PlString& subject) {
    PlDictionary answer = library_->palettesForSubject(subject);
    if (answer.isNil() && shownFixture()) {
        refreshThumbnails(false);
        answer = library_->palettesForSubject(subject);
    }
    if (answer.isNil()) return;
    std::optional<int> pageNumber;
    // The number is remembered and not the row, as a folder can stand at a different row in the
    // new list. It has to be read before the reload drops the selection.
    const PlDictionary selected = mediaLibAtRow(selectedRow());
    if (!selected.isNil() && selected.containsKey("PageNumber")) pageNumber = selected.intForKey("PageNumber");
    // The view works on its own copy, so filling or changing its pages does not alter the
    // library's answer.
    currentMediaLib_ = answer.deepMutableCopy().asDictionary();
    // The grid is set up before the model is reloaded, because the model takes its rows from the
    // grid's panes.
    libView_->initWith(currentMediaLib_, this);
    model_->reload();
    if (pageNumber) {
        const PlArray pages = currentMediaLib_.arrayForKey("Pages");
        for (std::size_t i = 0; i < pages.count(); ++i)
            if (pages.objectAtIndex(i).asDictionary().intForKey("PageNumber") == *pageNumber) {
                selectRow(static_cast<int>(i), false);
                // selectRow() leaves the pane alone when the row was selected already, so the pane
                // is also set here. If no page has the remembered number, nothing is selected.
                libView_->selectMediaLibsPane(static_cast<int>(i));
                break;
            }
    }
}

// Lists each subject once, in tab order: the eight rows of the default table give five subjects,
// since the four FX tabs share one.
QStringList MediaPicker::pageSubjects() {
    QStringList out;
    const MediaTabTable& table = mediaTabsArray_ ? *mediaTabsArray_ : mediaTabs_3_5();
    for (const MediaTabRow& row : table) {
        const QString subject = QString::fromUtf8(row[2]);
        if (!subject.isEmpty() && !out.contains(subject)) out.push_back(subject);
    }
    return out;
}

// Gives the control name of the selected tab, and null with no selection; unlike a refresh, it
// does not fall back to the first tab.
PlString MediaPicker::mediaTabCueValName() {
    const int row = selectedTabRow();
    if (row < 0) return nullptr;
    return PlString((*mediaTabsArray_)[static_cast<std::size_t>(row)][3]);
}

// Table rows and grid panes share one numbering, which is why the grid's count is the limit.
// Callers may pass -1 for no row and get nil.
PlDictionary MediaPicker::mediaLibAtRow(int row) const {
    if (!libView_ || row < 0 || row >= libView_->numberOfPanes()) return nullptr;
    return libView_->mediaLibs().objectAtIndex(static_cast<std::size_t>(row)).asDictionary();
}

// Finds the ident of the control that the selected tab stands for, and first switches to the tab
// table that suits the fixture's profile. The ident stays -1 without a fixture, for one that is
// not a layer, or when the host finds no such control.
void MediaPicker::updateRefControlIdent(const std::optional<MediaPickerFixture>& fixture) {
    refControlIdent_ = -1;
    if (!fixture) return;
    if (fixture->hasParent) {
        const MediaTabTable& table = tabTableForProfileType(fixture->profileType);
        // Comparing addresses is enough, as each table is a single static object. Once the table
        // has been switched this test fails, which ends the repeated call below.
        if (&table != mediaTabsArray_) {
            mediaTabsArray_ = &table;
            updateMediaTabs();
            refreshMediaLibraryWindow();
            return updateRefControlIdent(fixture);
        }
    }
    if (fixture->isLayer) {
        if (refControlName_.empty()) refControlName_ = "Library";
        if (MediaPickerHost* host = Host())
            if (const std::optional<MediaPickerControl> c = host->controlByName(*fixture, refControlName_))
                refControlIdent_ = c->ident;
    }
}

// ---------------------------------------------------------------------------
// Folder table

int MediaPicker::selectedRow() const {
    // Returns -1 for no selection, and also after cleanup(), when the table is gone.
    if (!table_ || !table_->selectionModel()) return -1;
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

// Runs for a choice the operator made in the table. Selections made by selectRow() do not come
// through here, so they are not reported as browsing.
void MediaPicker::tableSelectionProposed(int row) {
    smartLiveUpdateOrBrowsing(table_);
    libView_->selectMediaLibsPane(row);
}

// Selects a folder on behalf of the code and scrolls to it, with a white frame for half a second
// if asked. A row outside the model is ignored.
void MediaPicker::selectRow(int row, bool flash) {
    if (!table_ || row < 0 || row >= model_->rowCount()) return;
    if (flash) {
        setFlashRow(row);
        // The table is the timer's context, so the call is dropped if the table is deleted before
        // the half second is over.
        QTimer::singleShot(500, table_, [this] { endFlash(); });
    }
    if (row != selectedRow()) {
        // The flag stays set only while the selection changes, which happens within the call; the
        // handler made in build() sees it and does nothing. The pane is moved separately just
        // below.
        selectingRow_ = true;
        table_->selectRow(row);
        selectingRow_ = false;
        if (libView_->currPane() != row) libView_->selectMediaLibsPane(row);
    }
    table_->scrollTo(model_->index(row, 0));
}

void MediaPicker::endFlash() { setFlashRow(-1); }

void MediaPicker::setFlashRow(int row) {
    auto* table = static_cast<MediaLibTable*>(table_);
    // The old band is marked for repainting before the number changes and the new one after it;
    // otherwise the old frame would stay on screen. With -1 the band is empty and nothing is
    // marked.
    if (table) table->viewport()->update(table->band(flashRow_));
    flashRow_ = row;
    if (table) table->viewport()->update(table->band(flashRow_));
}

// The reload also clears the selection, and nothing here puts it back.
void MediaPicker::reloadTable() { model_->reload(); }
