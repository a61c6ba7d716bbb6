/*
 * Builds the scene pane, stacking a find header, a hideable options strip, the scene table and an
 * info bar, and joins them with callbacks to the editor, the search, the list operations and the
 * clipboard. The constructor does this wiring and fills the table last; the destructor takes back
 * what was registered outside the pane. The row menu, the timeline's menu and the main menu all
 * end in menuAction, which picks the command by a numeric tag and reloads the table afterwards.
 * Which scene a command acts on comes from targetScene, so the right-clicked key has to be set or
 * cleared before a command runs. The show and resize handlers add nothing but debug log lines
 * about positions and sizes.
 */
#include "scenes/window/DScenesWindow.h"
#include "scenes/window/DScenesPrinting.h"

#include "app/window/PxMenus.h"
#include "foundation/OvLog.h"
#include "foundation/VNSStringUtilCategory.h"
#include "scenes/window/DScenesTimelineRow.h"
#include "platform/foundation/PlUserDefaults.h"
#include "ui/util/ViewUtil.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QVBoxLayout>

using platform::PlData;
using platform::PlString;

namespace {

enum class SeparatorIcon { Add, Remove, Choose };

// The separator buttons' pictures: the separator strip's three lines with a
// plus, a minus or the chooser's arrow, in the colour of their state.
QIcon SeparatorButtonIcon(SeparatorIcon kind, const QColor& colour) {
    QPixmap pixmap(18, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QPen(colour, 1));
    p.drawLine(1, 4, 11, 4);
    p.drawLine(3, 8, 9, 8);
    p.drawLine(5, 12, 7, 12);
    // Antialiasing is switched on after the three strip lines, so they are drawn without it and
    // the mark beside them with it.
    p.setRenderHint(QPainter::Antialiasing);
    // The minus is the horizontal stroke from 11 to 17 at height 8. The plus draws its vertical
    // stroke at 14 and then falls through to that same horizontal one, so the fallthrough must
    // stay and Remove must follow Add.
    switch (kind) {
    case SeparatorIcon::Add:
        p.drawLine(14, 5, 14, 11);
        [[fallthrough]];
    case SeparatorIcon::Remove:
        p.drawLine(11, 8, 17, 8);
        break;
    case SeparatorIcon::Choose: {
        QPainterPath arrow;
        arrow.moveTo(12, 7);
        arrow.lineTo(17, 7);
        arrow.lineTo(14.5, 10.5);
        arrow.closeSubpath();
        p.fillPath(arrow, colour);
        break;
    }
    }
    return QIcon(pixmap);
}

// Return in the search field: noted for the recall, then searched.
class SearchField : public QLineEdit {
public:
    SearchField(DScenesSearch& search, QWidget* parent) : QLineEdit(parent), search_(search) {}
    // The field gains or loses the keyboard (the options strip follows).
    std::function<void(bool)> focusChanged;

protected:
    // Return and the keypad's Enter are used up here and never reach QLineEdit, so the field's
    // returnPressed signal does not fire for them. Other keys go on to the base class, whose
    // textEdited signal keeps the search string current while typing.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            search_.noteReturn();
            search_.noteRecentSearch(text());
            search_.search(text());
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
    // The flag changes before the base class and the callback run, so whatever they set off
    // already sees the new focus state. The focus-out handler keeps the same order.
    void focusInEvent(QFocusEvent* event) override {
        search_.searchFieldHasFocus = true;
        QLineEdit::focusInEvent(event);
        if (focusChanged) focusChanged(true);
    }
    void focusOutEvent(QFocusEvent* event) override {
        search_.searchFieldHasFocus = false;
        QLineEdit::focusOutEvent(event);
        if (focusChanged) focusChanged(false);
    }

private:
    DScenesSearch& search_;
};

} // namespace

// WithInfoBar runs in the initialiser list, before the info bar exists. It just stores a callback
// that looks up the label when called, so nothing may report through showInfo until the label has
// been made further down.
DScenesWindow::DScenesWindow(DScenesViewController& editor, DScenesHost* host, platform::PlUserDefaults* defaults,
                             DScenesWindowServices services, QWidget* parent)
    : QWidget(parent), editor_(editor), host_(host), defaults_(defaults),
      ops_(editor, host, WithInfoBar(services)), search_(editor, defaults) {
    setObjectName("DScenesView");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(4, 2, 4, 2);
    disclosure_ = new QToolButton(header);
    disclosure_->setCheckable(true);
    disclosure_->setArrowType(Qt::RightArrow);
    auto* field = new SearchField(search_, header);
    field->focusChanged = [this](bool focus) { searchIsFirstResponder(focus); };
    searchField_ = field;
    searchField_->setPlaceholderText("Find");
    // The field's menu of recent searches.
    QAction* recents = searchField_->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                               QLineEdit::LeadingPosition);
    recents->setToolTip("Recent Searches");
    QObject::connect(recents, &QAction::triggered, this, [this] {
        // popup returns at once, so the menu is kept in a member; a local owner would destroy it
        // before it could be used. Asking again replaces the previous menu. The separator and
        // trigger menus are kept the same way.
        searchMenu_ = searchMenu();
        searchMenu_->popup(searchField_->mapToGlobal(QPoint(0, searchField_->height())));
    });
    separatorToggle_ = new QToolButton(header);
    separatorToggle_->setObjectName("separatorToggle");
    separatorChooser_ = new QToolButton(header);
    separatorChooser_->setObjectName("separatorChooser");
    separatorChooser_->setToolTip("Separators");
    for (QToolButton* b : {separatorToggle_, separatorChooser_}) {
        b->setAutoRaise(true);
        // Without this a click on either button could take the keyboard from the table, and the
        // table's isFirstResponder, which the clipboard and the menu commands ask, would then
        // answer no.
        b->setFocusPolicy(Qt::NoFocus);
    }
    headerLayout->addWidget(disclosure_);
    headerLayout->addWidget(searchField_, 1);
    headerLayout->addWidget(separatorToggle_);
    headerLayout->addWidget(separatorChooser_);
    QObject::connect(separatorToggle_, &QToolButton::clicked, this, [this] {
        // The same operation is called whether the button shows Insert or Remove; the refresh
        // after it brings the icon and tooltip in line with the scene's new state.
        ops_.insertSeparatorItem();
        updateSeparatorButtons();
    });
    QObject::connect(separatorChooser_, &QToolButton::clicked, this, [this] {
        separatorMenu_ = separatorMenu();
        separatorMenu_->popup(separatorChooser_->mapToGlobal(QPoint(0, separatorChooser_->height())));
    });
    layout->addWidget(header);

    optionsStrip_ = new QWidget(this);
    optionsStrip_->setFixedHeight(30);
    auto* optionsLayout = new QHBoxLayout(optionsStrip_);
    optionsLayout->setContentsMargins(4, 0, 4, 0);
    byCueNumber_ = new QCheckBox("Search by cue number", optionsStrip_);
    recallsScene_ = new QCheckBox("Recall scene found", optionsStrip_);
    optionsLayout->addWidget(byCueNumber_);
    optionsLayout->addWidget(recallsScene_);
    optionsLayout->addStretch(1);
    optionsStrip_->hide();
    layout->addWidget(optionsStrip_);

    table_ = new DScenesView(editor, ops_, this);
    layout->addWidget(table_, 1);
    infoBar_ = new QLabel(this);
    infoBar_->setMinimumHeight(18);
    layout->addWidget(infoBar_);

    editor_.setTableView(table_);
    // The data source and the search do not know each other: here the table's cells ask the search
    // about their text, and just below the search reads cell texts and the row count back from the
    // data source.
    table_->dataSource().searchText = [this](const QString& text, int column, int row) {
        return search_.searchText(text, column, row);
    };
    search_.cellText = [this](int column, int row) { return table_->dataSource().objectValue(column, row).text; };
    search_.rowCount = [this] { return table_->dataSource().rowCount(); };
    search_.closeOptionsStrip = [this] {
        // The flag is up for the length of this one call. It lets searchIsFirstResponder close the
        // strip although the disclosure button is still down, which a plain loss of focus must not
        // do.
        closingAfterRecall_ = true;
        searchIsFirstResponder(false);
        closingAfterRecall_ = false;
    };
    search_.showHit = [this](int row) {
        editor_.table().scrollRowToVisibleTwoThirds(row);
        table_->viewport()->update();
    };
    table_->contextMenuRequested = [this](const QPoint& at, int row) {
        // exec returns once the menu has closed, so a local owner is enough here, unlike the menus
        // shown with popup.
        if (auto menu = menuForRow(row)) menu->exec(at);
    };

    QObject::connect(disclosure_, &QToolButton::toggled, this, [this](bool on) { searchIsFirstResponder(on); });
    QObject::connect(byCueNumber_, &QCheckBox::toggled, this, [this](bool on) {
        // The setting is stored before the focus moves. Gaining focus runs searchIsFirstResponder,
        // which copies the stored settings back into both boxes, so in the other order the box
        // could jump back to its old state. The same holds for the recall box below.
        search_.setSearchByCueNumber(on);
        searchField_->setFocus();
    });
    QObject::connect(recallsScene_, &QCheckBox::toggled, this, [this](bool on) {
        search_.setSearchRecallsScene(on);
        searchField_->setFocus();
    });
    // textEdited reports typing but not setText, so code that fills the field itself has to set
    // searchString too, as the recent searches menu does. The repaint lets the cells show the new
    // text's matches.
    QObject::connect(searchField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        search_.searchString = text;
        table_->viewport()->update();
    });
    table_->hoverInfo = [this](const QString& text, bool warning) { ShowInfo(text, warning); };
    // Cut, copy and paste of the table's scenes, while the default allows.
    clipboardFixtures_ = services.clipboardFixtures;
    // A pasteboard of Qt's own kind stands in when the caller supplies none. The clipboard is
    // handed the object behind this member, not the shared pointer, so the member has to be set
    // before the clipboard is made and has to outlive it. The fixtures above are kept for the same
    // reason.
    pasteboard_ = services.pasteboard ? services.pasteboard : std::make_shared<DScenesQtPasteboard>();
    clipboard_ = std::make_unique<DScenesClipboard>(editor_, host_, clipboardFixtures_.get(), *pasteboard_, defaults_);
    clipboard_->setTableHasFocus([this] { return table_->isFirstResponder(); });
    // The command is ignored: Cut, Copy and Paste are enabled or disabled together.
    table_->editCommandAllowed = [this](PxEditCommand) { return clipboard_->menuItemsEnabled(); };
    table_->editCommand = [this](PxEditCommand command) {
        switch (command) {
        case PxEditCommand::Cut:
            clipboard_->cut();
            break;
        case PxEditCommand::Copy:
            clipboard_->copy();
            break;
        case PxEditCommand::Paste:
            clipboard_->paste();
            break;
        }
    };
    table_->windowKey = [this](QKeyEvent* event) {
        const std::optional<PxEditCommand> command = DScenesView::clipboardCommandForKey(event);
        // performEditCommand returns nothing, so whether the command is allowed is asked first. A
        // clipboard key that is not allowed gives false and is left for the table to handle as an
        // ordinary key.
        if (!command || !table_->editCommandEnabled(*command)) return false;
        table_->performEditCommand(*command);
        return true;
    };
    // The timeline's scene row opens this pane's menu and runs its commands.
    DScenesTimelineRow::installWindowHooks(
        this,
        [this](DScene* scene) {
            // The timeline gets a bare pointer while the member keeps ownership, so the pointer is
            // good until the next timeline menu replaces it.
            timelineMenu_ = menuForScene(scene, true);
            return timelineMenu_.get();
        },
        [this](int tag) { menuAction(tag); });
    // Find: anywhere in the window while the scene list shows.
    auto* findKey = new QShortcut(QKeySequence::Find, this, [this] { find(); });
    findKey->setContext(Qt::WindowShortcut);
    table_->rowsChanged = [this] { updateSeparatorButtons(); };
    table_->triggerMenuRequested = [this](const QPoint& at, int) {
        triggerMenu_ = triggerMenu();
        triggerMenu_->popup(at);
    };
    // The first load comes last, when the callbacks above are in place, so a change it reports
    // finds its listener.
    table_->reloadData();
}

DScenesWindow::~DScenesWindow() {
    // The field loses the keyboard as the window goes: nothing is left to follow it.
    if (auto* field = dynamic_cast<SearchField*>(searchField_)) field->focusChanged = nullptr;
    DScenesTimelineRow::removeWindowHooks(this);
    // The table goes with this pane while the editor is merely referred to and may live on, so the
    // editor must let go of its pointer to the table here.
    editor_.setTableView(nullptr);
}

// Adds up the width at which the visible columns fit without scrolling sideways. Room for the
// vertical scroll bar is counted whether or not it is showing. With a frame of 1, a scroll bar of
// 15, no vertical header, no margins and columns of 40, 120 and 60, the answer is 2 + 15 + 220 =
// 237.
int DScenesWindow::widthForColumns() const {
    int width = 2 * table_->frameWidth() + table_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, table_);
    if (table_->verticalHeader()->isVisible()) width += table_->verticalHeader()->width();
    const int columns = table_->model() ? table_->model()->columnCount() : 0;
    for (int c = 0; c < columns; ++c)
        if (!table_->isColumnHidden(c)) width += table_->columnWidth(c);
    const QMargins margins = contentsMargins() + (layout() ? layout()->contentsMargins() : QMargins());
    return width + margins.left() + margins.right();
}

void DScenesWindow::updateSeparatorButtons() {
    if (!separatorToggle_) return;
    // Drawn in the header's own text colour; a disabled button greys it.
    const QColor active = separatorToggle_->palette().color(QPalette::ButtonText);
    // The toggle needs exactly one selected scene; with none or several this is null and the
    // button is disabled with its Insert face. The chooser does not depend on the selection, just
    // on whether the list has any separators.
    DScene* scene = editor_.firstAndOnlySelectedSceneInTable();
    // The test is for a nil separator, not for empty text.
    const bool has = scene && !scene->separator().isNil();
    separatorToggle_->setEnabled(scene != nullptr);
    separatorToggle_->setToolTip(has ? "Remove Separator" : "Insert Separator");
    separatorToggle_->setIcon(SeparatorButtonIcon(has ? SeparatorIcon::Remove : SeparatorIcon::Add, active));
    const bool any = ops_.anySeparators();
    separatorChooser_->setEnabled(any);
    separatorChooser_->setIcon(SeparatorButtonIcon(SeparatorIcon::Choose, active));
}

// Each item's title is also its command: choosing it hands the whole title to editTrigger as the
// new trigger text. If the scene's cue number reads "12", the first item is "MIDI Show Control: GO
// 12 <cue # from scene name>"; with cue number 0 the number is left out. Rewording a title
// therefore changes what the editor receives. Without a single selected scene the menu comes back
// empty.
std::unique_ptr<QMenu> DScenesWindow::triggerMenu() {
    auto menu = std::make_unique<QMenu>("Contextual Menu");
    DScene* scene = editor_.firstAndOnlySelectedSceneInTable();
    if (!scene) return menu;
    const QString fromName = QStringLiteral("<cue # from scene name>");
    const DSceneMapEntry* entry = editor_.engine().sceneMapEntry(scene);
    const DScenesViewController::LastMidi last = editor_.lastMidi();
    auto text = [](const platform::PlString& s) { return QString::fromStdString(s.str()); };
    const QString nameCue = entry && entry->cueNum != 0
                                ? QStringLiteral("GO %1 %2").arg(text(VNSStringUtilCategory::stringFromCueSpec(entry->cueNum)), fromName)
                                : QStringLiteral("GO %1").arg(fromName);
    const QString none = QStringLiteral("<none>");
    const struct {
        QString title;
        bool enabled;
    } items[] = {
        {QStringLiteral("MIDI Show Control: %1").arg(nameCue), true},
        {QStringLiteral("Latest Received MIDI Show Control: %1")
             .arg(last.showControlCue ? "GO " + text(VNSStringUtilCategory::stringFromCueSpec(last.showControlCue)) : none),
         last.showControlCue != 0},
        {QStringLiteral("Latest Received MIDI Control Change: %1")
             .arg(last.controlChange <= 65279 ? QStringLiteral("CC %1").arg(last.controlChange) : none),
         last.controlChange <= 65279},
        {QStringLiteral("Latest Received MIDI Note On: %1").arg(last.noteOn >= 0 ? QStringLiteral("NT %1").arg(last.noteOn) : none),
         last.noteOn >= 0},
        {QStringLiteral("MIDI Show Control Cue: GO"), true},
        {QStringLiteral("MIDI Control Change: CC"), true},
        {QStringLiteral("MIDI Note On: NT"), true},
        {QStringLiteral("No Trigger"), true},
    };
    for (const auto& item : items) {
        QString shown = item.title;
        // Qt takes a single ampersand in a menu title as a shortcut mark, so it is doubled for
        // display. The action keeps its own copy of the undoubled title, because the editor needs
        // the plain text and the items array is gone by the time the menu is used.
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* action = menu->addAction(shown, [this, title = item.title] {
            editor_.editTrigger(platform::PlString(title.toStdString()));
            table_->reloadData();
        });
        action->setEnabled(item.enabled);
    }
    QAction* first = menu->actions().front();
    first->setCheckable(true);
    // The tick shows that the scene's trigger takes its cue number from the scene name; it is
    // found by the same marker text that the first item's title carries.
    first->setChecked(scene->trigger().containsString("<cue # from scene name>"));
    return menu;
}

std::unique_ptr<QMenu> DScenesWindow::separatorMenu() {
    auto menu = std::make_unique<QMenu>("Separators");
    for (const auto& [title, sortIndex] : ops_.separatorMenuItems()) {
        QString text = QString::fromStdString(title);
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // The item passes on the separator's sort index, not its place in the menu, so leaving out
        // or reordering items would not send the choice to the wrong one.
        QAction* item = menu->addAction(text, [this, at = sortIndex] { ops_.separatorItemChosen(at); });
        item->setData(static_cast<qlonglong>(sortIndex));
    }
    return menu;
}

std::unique_ptr<QMenu> DScenesWindow::searchMenu() {
    auto menu = std::make_unique<QMenu>("Search Menu");
    QAction* title = menu->addAction("Recent Searches");
    // The data numbers tell the menu's parts apart: 1000 for the heading and the separator, 1001
    // for each remembered text and 1002 for Clear.
    title->setData(1000);
    title->setEnabled(false);
    for (const QString& text : search_.recentSearches()) {
        QAction* item = menu->addAction(text, [this, text] {
            searchField_->setText(text);
            // setText does not emit textEdited, so the search string is set by hand before the
            // search runs.
            search_.searchString = text;
            search_.search(text);
        });
        item->setData(1001);
    }
    menu->addSeparator()->setData(1000);
    menu->addAction("Clear", [this] { search_.clearRecentSearches(); })->setData(1002);
    return menu;
}

void DScenesWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Where the first row lies once laid out and mapped: a script that
    // drives the table by pointer reads it here.
    RunWhenOnScreen(*this, this, [table = QPointer<DScenesView>(table_)] {
        if (!table || table->dataSource().rowCount() == 0) return;
        const QRect first = table->visualRect(table->dataSource().index(0, DScenesTableDataSource::kName));
        const QPoint at = table->viewport()->mapToGlobal(first.center());
        platform::PlLog(platform::PlLogLevel::Debug, platform::PlFormat("scene table on screen at %d,%d, rows %d high",
                                                                        at.x(), at.y(), first.height()));
    });
    // A zero timer puts this off until the event loop runs again, after the show event has been
    // handled. The pointer is checked because the pane may be gone by then.
    QTimer::singleShot(0, this, [pane = QPointer<DScenesWindow>(this)] {
        if (pane) pane->LogPaneSize();
    });
    // And where the Edit menu's title sits on the menu bar above, and its
    // clipboard items once it opens.
    RunWhenOnScreen(*this, this, [this, main = QPointer<QMainWindow>(qobject_cast<QMainWindow*>(window()))] {
        // The pointer is null when the pane's top-level window is not a QMainWindow, or once that
        // window has been deleted; the Edit menu is then not logged.
        if (!main || !main->menuBar()) return;
        for (QAction* top : main->menuBar()->actions()) {
            if (top->text() != QStringLiteral("Edit") || !top->menu()) continue;
            const QPoint at = main->menuBar()->mapToGlobal(main->menuBar()->actionGeometry(top).center());
            platform::PlLog(platform::PlLogLevel::Debug, platform::PlFormat("Edit menu on screen at %d,%d", at.x(), at.y()));
            // The title's position is logged at each showing of the pane, but the menu is
            // connected just once. Without the flag every further showing would add another
            // handler and repeat the lines logged when the menu opens.
            if (editMenuWatched_) continue;
            editMenuWatched_ = true;
            QMenu* edit = top->menu();
            QObject::connect(edit, &QMenu::aboutToShow, this, [this, edit] {
                // What the clipboard items will act on, as the menu opens.
                if (table_ && table_->selectionModel()) {
                    std::string rows;
                    // Rows are logged counting from 1, so selected rows 0 and 2 appear as "1,3".
                    for (const QModelIndex& row : table_->selectionModel()->selectedRows())
                        rows += (rows.empty() ? "" : ",") + std::to_string(row.row() + 1);
                    platform::PlLog(platform::PlLogLevel::Debug,
                                    platform::PlFormat("Edit menu opens, scene rows selected: %s",
                                                       rows.empty() ? "none" : rows.c_str()));
                }
                // aboutToShow comes before the menu is on screen, so the items' positions are read
                // later, once the menu itself is showing.
                RunWhenOnScreen(*edit, edit, [edit] {
                    for (QAction* item : edit->actions()) {
                        const QString title = item->text();
                        if (title != QStringLiteral("Cut") && title != QStringLiteral("Copy") && title != QStringLiteral("Paste"))
                            continue;
                        const QPoint c = edit->mapToGlobal(edit->actionGeometry(item).center());
                        platform::PlLog(platform::PlLogLevel::Debug,
                                        platform::PlFormat("Edit menu item '%s' on screen at %d,%d",
                                                           title.toStdString().c_str(), c.x(), c.y()));
                    }
                });
            });
        }
    });
    RunWhenOnScreen(*this, this, [toggle = QPointer<QToolButton>(separatorToggle_)] {
        if (!toggle) return;
        const QPoint at = toggle->mapToGlobal(toggle->rect().center());
        platform::PlLog(platform::PlLogLevel::Debug, platform::PlFormat("separator button on screen at %d,%d", at.x(), at.y()));
    });
}

void DScenesWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Changes of height alone are not logged, as the question is whether the columns fit across.
    if (isVisible() && event->size().width() != event->oldSize().width()) LogPaneSize();
}

void DScenesWindow::LogPaneSize() {
    // Where the pane lies and what its columns need, for a script that
    // checks the table fits.
    const QPoint at = mapToGlobal(QPoint(0, 0));
    platform::PlLog(platform::PlLogLevel::Debug,
                    platform::PlFormat("scene pane at %d,%d, %d by %d, its columns need %d", at.x(), at.y(), width(),
                                       height(), widthForColumns()));
}

DScenesWindowServices DScenesWindow::WithInfoBar(DScenesWindowServices services) {
    // The caller's callback is copied out before it is replaced. Had the new one read
    // services.showInfo instead, the caller's function would be lost. The info bar is updated
    // first, then the caller's callback runs if there is one.
    auto userInfo = services.showInfo;
    services.showInfo = [this, userInfo](const std::string& text, bool warning) {
        ShowInfo(QString::fromStdString(text), warning);
        if (userInfo) userInfo(text, warning);
    };
    return services;
}

void DScenesWindow::ShowInfo(const QString& text, bool warning) {
    infoText_ = text;
    infoBar_->setText(text);
    infoBar_->setStyleSheet(warning ? "color: yellow" : "");
}

// ---- Find ----

void DScenesWindow::find() {
    searchIsFirstResponder(true);
}

// Opens and closes the options strip. Gaining focus opens it and presses the disclosure button.
// Losing focus to the table or to a box in the strip finds the button still down and changes
// nothing, so the strip stays usable. Releasing the button closes it, and so does a recall by
// search, which releases the button itself.
void DScenesWindow::searchIsFirstResponder(bool focus) {
    // Setting the focus at the end calls back into this method through the field's focusChanged;
    // the flag turns that inner call away.
    if (inSearchFocus_) return;
    inSearchFocus_ = true;
    {
        // Signals are blocked because the boxes' toggled handlers store the setting and pull the
        // focus back to the search field, which must not happen when the boxes are merely brought
        // up to date.
        const QSignalBlocker a(byCueNumber_), b(recallsScene_);
        byCueNumber_->setChecked(search_.searchByCueNumber());
        recallsScene_->setChecked(search_.searchRecallsScene());
    }
    if (focus && !findDisclosed_) {
        findDisclosed_ = true;
        optionsStrip_->show();
        const QSignalBlocker block(disclosure_);
        disclosure_->setChecked(true);
        disclosure_->setArrowType(Qt::DownArrow);
    } else if (!focus && !disclosure_->isChecked()) {
        findDisclosed_ = false;
        optionsStrip_->hide();
        disclosure_->setArrowType(Qt::RightArrow);
    } else if (!focus && findDisclosed_ && closingAfterRecall_) {
        // A recall by search closes the strip whatever the button says.
        findDisclosed_ = false;
        optionsStrip_->hide();
        const QSignalBlocker block(disclosure_);
        disclosure_->setChecked(false);
        disclosure_->setArrowType(Qt::RightArrow);
    }
    if (focus) searchField_->setFocus(Qt::OtherFocusReason);
    inSearchFocus_ = false;
}

// ---- Commands ----

void DScenesWindow::setRightClickedSceneKey(const PlString& key) {
    if (!key.isNil() && editor_.sceneForKey(key)) {
        rightClickedSceneKey_ = key;
        table_->setRightClickTargetRow(editor_.rowOfScene(key));
    } else {
        rightClickedSceneKey_ = PlString();
        table_->setRightClickTargetRow(kSceneNotFound);
    }
}

// When there is a timeline row it decides, given the right-clicked scene and whether the table has
// the keyboard. Otherwise the right-clicked scene wins over the selection, and the selection
// counts only when it is a single scene.
DScene* DScenesWindow::targetScene() {
    DScene* rightClicked = rightClickedSceneKey_.isNil() ? nullptr : editor_.sceneForKey(rightClickedSceneKey_);
    if (DScenesTimelineRow* row = DScenesTimelineRow::current()) return row->targetScene(rightClicked, table_->isFirstResponder());
    return rightClicked ? rightClicked : editor_.firstAndOnlySelectedSceneInTable();
}

// Tags 220, 221 and 303 work without a scene; the rest need a target. Tags 309 and 310 further
// depend on the time selected in the timeline, not on the target's. A target the engine's map has
// no entry for counts as having no valid time, so 301 is disabled for it.
bool DScenesWindow::isTagEnabled(int tag) {
    if (tag == 220 || tag == 221 || tag == 303) return true;
    DScene* target = targetScene();
    if (!target) return false;
    const DSceneMapEntry* entry = editor_.engine().sceneMapEntry(target);
    const bool validTime = entry && DSceneTimeIsValid(entry->tcVal);
    switch (tag) {
    case 201:
        return target->hasImage();
    case 202:
    case 301:
    case 305:
    case 306:
    case 308:
        return validTime;
    case 309:
    case 310:
        return DSceneTimeIsValid(editor_.timelineSelectedTCVal);
    default:
        return (tag >= 201 && tag <= 212) || (tag >= 301 && tag <= 310);
    }
}

void DScenesWindow::menuAction(int tag, const QString& title) {
    // Noted before any command runs, since the timeline calls below may move the keyboard and tag
    // 301 needs to know where it was.
    const bool tableHadFocus = table_->isFirstResponder();
    DScene* target = targetScene();
    DScenesTimelineRow* row = DScenesTimelineRow::current();
    const Qt::KeyboardModifiers keys = QApplication::keyboardModifiers();
    const uint32_t flags = ((keys & Qt::ShiftModifier) ? DScenesTimelineRow::kShiftFlag : 0) |
                           ((keys & Qt::ControlModifier) ? DScenesTimelineRow::kCommandFlag : 0) |
                           ((keys & Qt::AltModifier) ? DScenesTimelineRow::kOptionFlag : 0);
    // The same three tags that isTagEnabled lets through without a scene. Commands can arrive
    // without that check, and most cases below use the target unconditionally.
    if (!target && tag != 220 && tag != 221 && tag != 303) {
        if (host_) host_->showStatusText("No scene selected", true);
        return;
    }
    auto edit = [&](const std::function<void()>& change) {
        // The archive for undo has to be taken before the change, or undo would restore the
        // changed scene. The engine is then brought up to date before the undo step is recorded.
        const PlData earlier = target->archivedData();
        change();
        editor_.engine().update(target, editor_.scenes());
        editor_.addSceneUndo(14, target, earlier);
    };
    switch (tag) {
    case 201:
        edit([&] { target->setImageData(PlData()); });
        break;
    case 202:
        edit([&] { target->setTimecode(PlString()); });
        break;
    case 203:
        editor_.performDeleteScene(target);
        break;
    case 210:
        ops_.updatePreview(target, true);
        break;
    case 211:
        ops_.beginChoosingLinkDestination(target);
        table_->setIsChoosingLinkDestination(true);
        break;
    case 212:
        // Deleting a link goes through the choosing of a destination: the choice is begun for the
        // scene and ended at once with no row. The table is not put into its choosing state, as no
        // click is awaited.
        ops_.beginChoosingLinkDestination(target);
        ops_.finishChoosingLinkDestination(kSceneNotFound);
        break;
    case 220:
        if (table_->model()) PrintSceneTableWithDialog(*table_->model(), QStringLiteral("Scenes"), this);
        break;
    case 221: {
        const bool on = !(defaults_ && defaults_->boolForKey("kRecallPreviousSceneOnTimecodeRestart"));
        editor_.engine().setRecallPreviousSceneOnTimecodeRestart(on);
        if (!on) editor_.engine().setUnstableStartTime(-1.0);
        if (defaults_) {
            defaults_->setObject(platform::PlNumber::numberWithBool(on), "kRecallPreviousSceneOnTimecodeRestart");
            defaults_->synchronize();
        }
        const std::string text = std::string("Preference ") + (on ? "ON" : "OFF") +
                                 ": Recall Previous Scene on Timecode Start/Restart";
        OvLogAllowFlood(kOvLogInfo, "%s", text.c_str());
        if (host_) host_->showStatusText(PlString(text));
        break;
    }
    case 302:
        editor_.selectSceneWithKey(target->key(), true);
        break;
    case 303: {
        TCVal at = host_ ? host_->safeReadPlayHeadTime() : kTCValInvalid;
        if (row) at = row->queryTimecode(at, nullptr);
        // With neither a host nor a timeline row the time stays invalid, and no scene is added.
        if (!DSceneTimeIsValid(at)) break;
        // addScene takes no row, so the place is left for it beforehand through this static
        // setter. The time is given to the scene afterwards, and only if one was really added.
        DScenesListOperations::setSceneInsertionRow(InsertionRowForTime(at));
        if (DScene* added = ops_.addScene()) editor_.setTCValForScene(at, added, true, PlString());
        break;
    }
    case 304: {
        TCVal at = host_ ? host_->safeReadPlayHeadTime() : kTCValInvalid;
        if (row) at = row->queryTimecode(at, target);
        if (DSceneTimeIsValid(at)) editor_.setTCValForScene(at, target, true, PlString());
        break;
    }
    case 301:
        if (row) {
            row->timelineSelectScene(target->tcVal(), flags);
            row->revealInTimeline(target->tcVal(), 0);
            // The operator goes on with the timeline's keys.
            if (tableHadFocus) row->focusTimeline();
        }
        break;
    case 305:
    case 306:
    case 307: {
        if (!row) break;
        // With a valid time selected in the timeline and the keyboard elsewhere than in the table,
        // the nudge moves what is already selected there. Otherwise the target scene is selected
        // first, so that it is the one moved.
        if (!DSceneTimeIsValid(editor_.timelineSelectedTCVal) || table_->isFirstResponder())
            row->timelineSelectScene(target->tcVal(), flags);
        int step = tag == 305 ? -1 : 1;
        const int fps = static_cast<int>(gFPS.frameCount);
        // The title outranks the modifier keys, and "second" is tested before "frames". At 25
        // frames a second, tag 305 with a title naming a second gives -1 * 25 = -25 frames; with
        // "frames" it gives -10. With neither word, Shift and Control together move a second,
        // Shift alone 10 frames, and no key 1 frame. The timeline's own menu passes no title, so
        // there the keys decide.
        if (title.contains(QStringLiteral("second")))
            step *= fps;
        else if (title.contains(QStringLiteral("frames")))
            step *= 10;
        else if ((flags & DScenesTimelineRow::kShiftFlag) && (flags & DScenesTimelineRow::kCommandFlag))
            step *= fps;
        else if (flags & DScenesTimelineRow::kShiftFlag)
            step *= 10;
        // The nudge may leave the old pointer stale, so the scene is looked up again by its key.
        // Its map entry is read after the move too, so the timeline reveals the new time.
        const PlString key = target->key();
        row->nudgeSelectedCues(step);
        target = editor_.sceneForKey(key);
        if (const DSceneMapEntry* e = target ? editor_.engine().sceneMapEntry(target) : nullptr)
            row->revealInTimeline(e->tcVal, e->duration);
        break;
    }
    case 308: {
        // The notification carries the scene's own timecode, while the reveal uses the time and
        // duration of the engine's map entry and is skipped without a timeline row or an entry.
        const TCVal at = target->tcVal();
        platform::PlDictionary info = platform::PlDictionary::mutableDictionaryWith(
            {{"NotificationType", platform::PlNumber::numberWithInt(7)},
             {"Time", platform::PlNumber::numberWithLongLong(at.tcInt)}});
        platform::PlNotificationCenter::defaultCenter().postNotificationName(
            "OrvelConsoleFixtureControllerNotification", platform::PlObject(), info);
        if (const DSceneMapEntry* e = row ? editor_.engine().sceneMapEntry(target) : nullptr)
            row->revealInTimeline(e->tcVal, e->duration);
        break;
    }
    case 309:
    case 310:
        if (row) row->nextTimelineScene(tag == 309);
        break;
    default:
        break;
    }
    // Printing and the preference leave the scenes alone, and after a delete the target pointer
    // must not be used. For the other tags the target is asked for again instead of reusing the
    // old pointer, since the command may have changed which scene it is.
    if (tag != 220 && tag != 221 && tag != 203) {
        if (DScene* still = targetScene()) editor_.engine().update(still, editor_.scenes());
        editor_.cleanupMultiSelection();
    }
    table_->reloadData();
}

void DScenesWindow::mainMenuAction(int tag, const QString& title) {
    // A key left from an earlier right click would otherwise win over the selection, and a main
    // menu command would act on the wrong scene.
    setRightClickedSceneKey(PlString());
    menuAction(tag, title);
}

std::unique_ptr<QMenu> DScenesWindow::menuForRow(int row) {
    return menuForScene(row >= 0 ? editor_.sceneAtRow(row) : nullptr, false);
}

// Finds a row for a new scene by time, relative to the selected one. Take scenes at times 100, 200
// and 300 in rows 2, 5 and 8, and a new time of 250. With row 3 selected, the earlier neighbour's
// row 5 lies below it and is returned. With row 9 selected, the later neighbour's row 8 lies above
// it and gives 7. With row 6 selected neither fits and the answer is kSceneNotFound. Neighbours
// marked out of order are passed over.
std::int64_t DScenesWindow::InsertionRowForTime(TCVal at) {
    const DSceneMap* map = editor_.engine().sceneMap();
    const DScene* selected = editor_.firstAndOnlySelectedSceneInTable();
    const std::int64_t selectedRow = selected ? selected->sortIndex() : kSceneNotFound;
    if (!map || map->lastSceneIdxWithTimecode < 0) return kSceneNotFound;
    int i = 0;
    // Leaves i at the first entry later than the given time. An equal time counts as earlier, so a
    // new scene at 200 has the existing scene at 200 as its earlier neighbour. An entry without a
    // valid time ends the walk.
    while (i <= map->lastSceneIdxWithTimecode && i < map->count() &&
           DSceneTimeIsValid(map->entries[static_cast<std::size_t>(i)].tcVal) &&
           map->entries[static_cast<std::size_t>(i)].tcVal.tcInt <= at.tcInt)
        ++i;
    if (i >= 1) {
        const DSceneMapEntry& before = map->entries[static_cast<std::size_t>(i - 1)];
        if (before.sortIndex > selectedRow && !before.outOfOrder) return before.sortIndex;
    }
    if (i <= map->lastSceneIdxWithTimecode && i < map->count()) {
        const DSceneMapEntry& after = map->entries[static_cast<std::size_t>(i)];
        if (DSceneTimeIsValid(after.tcVal) && after.sortIndex < selectedRow && !after.outOfOrder)
            return after.sortIndex - 1;
    }
    return kSceneNotFound;
}

std::unique_ptr<QMenu> DScenesWindow::menuForScene(DScene* scene, bool fromTimeline) {
    // Cleared first, so that a menu opened where there is no scene does not leave the previous one
    // as target. The new key is set before the items are built, because isTagEnabled finds its
    // scene through it at the end.
    setRightClickedSceneKey(PlString());
    auto menu = std::make_unique<QMenu>("right click menu");
    if (!scene) return menu;
    setRightClickedSceneKey(scene->key());
    auto add = [&](int tag, const QString& title, bool checkable) {
        QAction* action = menu->addAction(title, [this, tag, title] { menuAction(tag, title); });
        action->setData(tag);
        action->setCheckable(checkable);
    };
    add(301, "Select in Timeline", false);
    add(302, fromTimeline ? "Recall <double click>" : "Recall", false);
    // Then the Scene menu's own commands, titled and grouped as there; the
    // selection, recall and link commands this menu words for itself are
    // not repeated, and a group left empty leaves no separator behind.
    bool groupBreak = false;
    for (const PxMenuItemSpec& item : PxMenuTable()) {
        if (item.menu != "Scene") continue;
        // The break is remembered across skipped items. If a group starts with tag 301, which is
        // left out, the separator goes before the next item of the group that is added; if none
        // is, it merges with the next group's break.
        groupBreak = groupBreak || item.startsGroup;
        if (item.tag == 0 || item.tag == 301 || item.tag == 302 || item.tag == 211 || item.tag == 212) continue;
        if (groupBreak) menu->addSeparator();
        groupBreak = false;
        add(item.tag, QString::fromUtf8(item.title.data(), static_cast<qsizetype>(item.title.size())), item.checkable);
    }
    menu->addSeparator();
    if (scene->linkUniqueID() != kNoSceneID) add(212, "Delete Link", false);
    add(211, "Link To Scene", false);
    for (QAction* action : menu->actions()) {
        // Separators carry no data, so they read as tag 0 and come out disabled. Since the whole
        // menu is rebuilt each time, the tick of tag 221 follows the stored preference as it
        // stands now.
        const int tag = action->data().toInt();
        action->setEnabled(isTagEnabled(tag));
        if (tag == 221) action->setChecked(defaults_ && defaults_->boolForKey("kRecallPreviousSceneOnTimecodeRestart"));
    }
    return menu;
}
