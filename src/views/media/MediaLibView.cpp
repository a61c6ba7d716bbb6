/*
 * Shows one page of a media library as a grid of cells and turns clicks, drags and settings into
 * calls on the picker or edits of the page's dictionary. initWith takes the library dictionary and
 * connects the matrix's callbacks, selectMediaLibsPane makes one entry of "Pages" current, and
 * reloadCells builds the cells together with the table from file number to cell index. New
 * settings are written into currDict_ and the page is selected again, so the grid is always
 * rebuilt from the dictionary. Resizes only set flags, which the next paint works off in
 * viewWillDraw.
 */
#include "views/media/MediaLibView.h"

#include "fixtures/PxCueDragData.h"
#include "foundation/VLog.h"
#include "platform/archive/ColorArchive.h"
#include "platform/foundation/PlGeometry.h"
#include "ui/draw/Drawing.h"
#include "ui/theme/PexaHelmarColorCategory.h"
#include "views/media/MatrixView.h"
#include "views/media/MediaLibrary.h"
#include "views/media/MediaPageSettings.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QResizeEvent>
#include <QScrollArea>

#include <algorithm>
#include <cstdio>

using platform::PlArray;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlString;

namespace {

// Window width above which a five-column page is shown with ten columns; reloadCells and
// resizeEvent both test against it.
constexpr int kWideWindow = 1240;

// Reads a size kept as text: "{100, 95}" gives a width of 100 and a height of 95.
QSizeF SizeOf(const PlDictionary& page, const char* key) {
    const platform::PlSize s = platform::PlSizeFromString(page.stringForKey(key).str());
    return QSizeF(s.width, s.height);
}

} // namespace

// Passes the matrix's drag request on to the view. The plain reference stays valid because the
// view owns this object through delegate_.
class MediaLibView::Delegate final : public MatrixViewDelegate {
public:
    explicit Delegate(MediaLibView& view) : view_(view) {}
    bool matrixViewWriteItemsWithIndexes(MatrixView*, const std::vector<int>& indexes, QMimeData* pasteboard) override {
        return view_.writeItemsWithIndexes(indexes, pasteboard);
    }

private:
    MediaLibView& view_;
};

MediaLibView::MediaLibView(QWidget* parent) : QWidget(parent), delegate_(std::make_unique<Delegate>(*this)) {
    // The array starts as zeros and 0 is a real cell index, so without this fill every file number
    // would point at the first cell. -1 stands for no cell.
    lookupTable_.fill(-1);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The matrix keeps the size sizeToCells gives it; a resizable widget would be stretched to the
    // viewport instead.
    scroll_->setWidgetResizable(false);
    matrix_ = new MatrixView;
    // The scroll area takes ownership of the matrix here, which is why it is created without a
    // parent.
    scroll_->setWidget(matrix_);
    scroll_->setGeometry(rect());
    library_ = &MediaLibrary::instance();
}

// Defined here because unique_ptr needs the complete Delegate to delete it, and the header only
// declares the class.
MediaLibView::~MediaLibView() = default;

// Answers 0 when the view is itself the window, which reloadCells treats as a narrow one.
int MediaLibView::windowWidth() const {
    const QWidget* w = window();
    return w && w != this ? w->width() : 0;
}

// Binds the view to a library dictionary and shows the page stored in it. The client is not owned
// and may be null, so its uses test toMediaPicker_ first.
void MediaLibView::initWith(const PlDictionary& dictionary, MediaLibViewClient* client) {
    toMediaPicker_ = client;
    dictionary_ = dictionary;
    mediaLibs_ = dictionary.isNil() ? PlArray() : dictionary.arrayForKey("Pages");
    matrix_->action = [this](MatrixView* sender) { actionProc(sender); };
    matrix_->selectPreviousPane = [this] { selectPreviousPane(); };
    matrix_->selectNextPane = [this] { selectNextPane(); };
    matrix_->smartLiveUpdateOrBrowsing = [this](MatrixView* sender) {
        if (toMediaPicker_) toMediaPicker_->smartLiveUpdateOrBrowsing(sender);
    };
    // actionProc recalls a clicked cell only for a sender with tag 1.
    matrix_->setTag(1);
    matrix_->setDelegate(delegate_.get());
    matrix_->setIsCopyable(true);
    // A "Pages" key with nothing in it gets one new page. A dictionary without the key gets none
    // and ends in the empty grid below.
    if (!dictionary.isNil() && dictionary.containsKey("Pages") && mediaLibs_.count() == 0) {
        addNewMediaLibsPane();
        reloadCells();
    }
    if (mediaLibs_.isNil()) {
        // No pages: nothing is shown.
        currDict_ = nullptr;
        contents_ = nullptr;
        matrix_->removeAllCells();
        lookupTable_.fill(-1);
        return;
    }
    // selectMediaLibsPane stores the page as text, such as "3", and it is read back here as a
    // number.
    const int page = dictionary.objectForKey("CurrentPage").intValue();
    selectMediaLibsPane(page);
    if (toMediaPicker_) toMediaPicker_->selectRow(currPane_, false);
}

int MediaLibView::numberOfPanes() const { return mediaLibs_.isNil() ? 0 : static_cast<int>(mediaLibs_.count()); }

PlString MediaLibView::titleOfPane(int index) const {
    if (index < 0 || index >= numberOfPanes()) return nullptr;
    return mediaLibs_.objectAtIndex(static_cast<std::size_t>(index)).asDictionary().stringForKey("Title");
}

bool MediaLibView::isLoaded() const { return !dictionary_.isNil() && !mediaLibs_.isNil(); }

// Makes a page current, records it in the dictionary and rebuilds the grid. An index outside the
// pages selects the first: with three pages, both -1 and 3 show page 0.
void MediaLibView::selectMediaLibsPane(int index) {
    if (numberOfPanes() == 0) {
        currDict_ = nullptr;
        return;
    }
    if (index < 0 || index >= numberOfPanes()) index = 0;
    currPane_ = index;
    currDict_ = mediaLibs_.objectAtIndex(static_cast<std::size_t>(index)).asDictionary();
    isPexaGeneratedPageType_ = currDict_.objectForKey("LibraryType").intValue();
    // A non-zero "LibraryType" marks a page built from the catalogue. The check runs before
    // "Contents" is read below, so that entries it puts into the page are the ones shown.
    if (isPexaGeneratedPageType_ && library_)
        library_->checkPageForUpdates(currDict_, currDict_.stringForKey("LibrarySubject"));
    contents_ = currDict_.arrayForKey("Contents");
    if (currDict_.isNil()) return;
    if (toMediaPicker_) toMediaPicker_->selectRow(index, false);
    if (!dictionary_.isNil()) dictionary_.setObject(PlString(std::to_string(index)), "CurrentPage");
    reloadCells();
    matrix_->update();
    needsLayout_ = needsSizeToCells_ = false;
}

void MediaLibView::selectPreviousPane() {
    if (currPane_ > 0 && currPane_ - 1 < numberOfPanes()) selectMediaLibsPane(currPane_ - 1);
}

void MediaLibView::selectNextPane() {
    if (currPane_ + 1 < numberOfPanes()) selectMediaLibsPane(currPane_ + 1);
}

void MediaLibView::refreshCurrentPage() {
    if (currDict_.isNil() || !isPexaGeneratedPageType_) return;
    if (library_) library_->checkPageForUpdates(currDict_, currDict_.stringForKey("LibrarySubject"));
    selectMediaLibsPane(currPane_);
}

// Appends an empty page and selects it, creating the "Pages" array first when there is none. The
// default image is 20 lower than its cell, the same difference settingsDidEnd keeps.
void MediaLibView::addNewMediaLibsPane() {
    if (mediaLibs_.isNil()) {
        mediaLibs_ = PlArray::mutableArray();
        if (!dictionary_.isNil()) dictionary_.setObject(mediaLibs_, "Pages");
    }
    mediaLibs_.addObject(PlDictionary::mutableDictionaryWith({{"Title", PlString("New Media Library Folder")},
                                                              {"Contents", PlArray::mutableArray()},
                                                              {"CellSize", PlString("{100, 95}")},
                                                              {"CellImageSize", PlString("{100, 75}")}}));
    selectMediaLibsPane(numberOfPanes() - 1);
}

void MediaLibView::setColour(const QColor& colour) {
    // A colour that cannot be archived is still drawn but not stored. reloadCells comes through
    // here too, so showing a page without a readable colour writes the default into it, and the
    // older text form is replaced by an archive.
    if (!currDict_.isNil()) {
        const platform::PlData archive = platform::ArchivedColor(platform::PlColor::colorWithCalibratedRed(
            colour.redF(), colour.greenF(), colour.blueF(), colour.alphaF()));
        if (!archive.isNil()) currDict_.setObject(archive, "Colour");
    }
    matrix_->setColour(colour);
}

void MediaLibView::settingsDidEnd(int returnCode, const PageSettings& settings) {
    if (returnCode != 1000 || currDict_.isNil()) return;
    // Read before the writes below, because the comparison at the end needs the former subject,
    // type and number.
    const PlString oldSubject = currDict_.stringForKey("LibrarySubject");
    const int oldType = currDict_.objectForKey("LibraryType").intValue();
    const int oldNumber = currDict_.intForKey("PageNumber");
    const int width = std::max(20, settings.cellWidth);
    const int height = std::max(20, settings.cellHeight);
    const auto size = [](int w, int h) { return PlString("{" + std::to_string(w) + ", " + std::to_string(h) + "}"); };
    currDict_.setObject(size(width, height), "CellSize");
    // The image gets the cell height less 20, and the floor of 20 above keeps that from going
    // negative: 95 gives 75, while 12 is raised to 20 and gives 0.
    currDict_.setObject(size(width, height - 20), "CellImageSize");
    currDict_.setObject(size(settings.columns, 1), "GridSize");
    currDict_.setObject(PlString(std::to_string(settings.subjectIndex)), "LibraryType");
    currDict_.setObject(PlString(settings.subjectTitle.toStdString()), "LibrarySubject");
    // A page of type 0 keeps the "PageNumber" it had, so the number does not count as changed for
    // it.
    if (settings.subjectIndex != 0) currDict_.setObject(PlNumber::numberWithInteger(settings.pageNumber), "PageNumber");
    // Shown again as a page is: another subject or page number is rebuilt
    // from the catalogue, not just redrawn with the old contents.
    const PlString newSubject = currDict_.stringForKey("LibrarySubject");
    if (oldType != settings.subjectIndex || oldNumber != currDict_.intForKey("PageNumber") ||
        oldSubject.isNil() != newSubject.isNil() || (!oldSubject.isNil() && !oldSubject.isEqual(newSubject)))
        currDict_.removeObjectForKey("Updated");
    selectMediaLibsPane(currPane_);
}

MediaPageSettingsSheet* MediaLibView::showSettingsSheet() {
    if (currDict_.isNil()) return nullptr;
    auto* sheet = new MediaPageSettingsSheet(currDict_, toMediaPicker_ ? toMediaPicker_->pageSubjects() : QStringList(),
                                             window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    // The page the sheet was opened on is the one it changes.
    const int pane = currPane_;
    // If another page has been selected meanwhile, the result is dropped, so settings made for
    // page 2 never land in page 4. The view is the connection's context, so the handler goes away
    // with it. The sheet can still be read here because closing it deletes it later, from the
    // event loop.
    QObject::connect(sheet, &QDialog::finished, this, [this, sheet, pane](int result) {
        if (pane != currPane_) return;
        settingsDidEnd(result == QDialog::Accepted ? 1000 : 0, sheet->settings());
    });
    // Returns at once; the outcome arrives through the handler above.
    sheet->open();
    return sheet;
}

void MediaLibView::contextMenuEvent(QContextMenuEvent* event) {
    if (currDict_.isNil()) return;
    QMenu menu(this);
    menu.addAction(QStringLiteral("Page Settings\u2026"), this, [this] { showSettingsSheet(); });
    menu.exec(event->globalPos());
}

QColor MediaLibView::storedColour(const PlDictionary& page) {
    const PlObject stored = page.isNil() ? PlObject() : page.objectForKey("Colour");
    if (stored.isNil()) return {};
    // Pages written before the colour was archived hold "#aarrggbb" text.
    if (const PlString text = stored.asString(); !text.isNil()) {
        const QColor colour(QString::fromStdString(text.str()));
        return colour.isValid() ? colour : QColor();
    }
    std::string why;
    const platform::PlColorRef colour = platform::UnarchivedColor(stored.asData(), &why);
    if (!colour) {
        VLog::LogFmt(0, "MediaLibView: the page's colour is unreadable (%s)", why.c_str());
        return {};
    }
    return ui::ToQColor(colour);
}

// Rebuilds the cells and the lookup table from currDict_ and contents_, and clears both pending
// flags at the end. Without a current page the grid and the table stay empty.
void MediaLibView::reloadCells() {
    matrix_->removeAllCells();
    matrix_->setIsCopyable(true);
    if (currDict_.isNil()) {
        lookupTable_.fill(-1);
        return;
    }
    matrix_->setMinCellSize(SizeOf(currDict_, "CellSize"));
    matrix_->setCellImageSize(SizeOf(currDict_, "CellImageSize"));
    const QColor stored = storedColour(currDict_);
    setColour(stored.isValid() ? stored : ui::ToQColor(PexaHelmarColorCategory::floatingWindowColor()));
    const QSizeF grid = SizeOf(currDict_, "GridSize");
    matrix_->setMatrixStyle(0);
    int columns = static_cast<int>(grid.width());
    const int width = windowWidth();
    // No usable column count means 5. Five becomes ten above the limit, and ten goes back to five
    // below it: a page stored with 5 gets 10 in a window 1300 wide, while one stored with 7 keeps
    // 7 at any width.
    if (columns <= 0) columns = 5;
    if (columns == 5 && width > kWideWindow) columns = 10;
    if (columns == 10 && (width < kWideWindow || !window() || window() == this)) columns = 5;
    matrix_->setGridColumns(columns);
    lookupTable_.fill(-1);
    const PlArray contents = contents_.isNil() ? PlArray() : contents_;
    for (std::size_t i = 0; i < contents.count(); ++i) {
        const PlDictionary entry = contents.objectAtIndex(i).asDictionary();
        // Entries that carry "SingleCueData" need no file number and get no slot in the lookup
        // table.
        if (!entry.containsKey("SingleCueData")) {
            const PlObject libFile = entry.objectForKey("LibFile");
            const std::string text = libFile.stringValue().str();
            if (!libFile.isString()) {
                VLog::LogFmt(6, "%s", "malformed Media Library: lib/file entry missing!");
            } else {
                // The text must have exactly two parts joined by a dot, and the second gives the
                // file number. "2.17" gives 17, and so does "2.f017x", since non-digits at both
                // ends are cut; "2" and "2.1.7" are refused.
                const std::size_t dot = text.find('.');
                std::string second = dot == std::string::npos ? std::string() : text.substr(dot + 1);
                const bool twoParts = dot != std::string::npos && second.find('.') == std::string::npos;
                while (!second.empty() && !(second.front() >= '0' && second.front() <= '9')) second.erase(0, 1);
                while (!second.empty() && !(second.back() >= '0' && second.back() <= '9')) second.pop_back();
                // At most eight digits pass, so stoi below cannot overflow an int.
                bool digits = !second.empty() && second.size() < 9;
                for (char ch : second) digits = digits && ch >= '0' && ch <= '9';
                if (!twoParts || !digits) {
                    VLog::LogFmt(6, "malformed Media Library: lib/file entry %s", text.c_str());
                } else {
                    const int file = std::stoi(second);
                    // The table has 256 slots, and the first entry with a file number keeps its
                    // slot; a later duplicate is only logged.
                    if (file >= 256)
                        VLog::LogFmt(6, "malformed Media Library lib/file entry %s (file # > 255)", text.c_str());
                    else if (lookupTable_[static_cast<std::size_t>(file)] != -1)
                        VLog::LogFmt(6, "malformed Media Library: duplicate lib/file %s ", text.c_str());
                    else
                        lookupTable_[static_cast<std::size_t>(file)] = static_cast<std::int16_t>(i);
                }
            }
        }
        // Malformed entries get a cell as well, so that cell positions keep matching entry
        // positions, which the lookup table stores.
        matrix_->insertCell(QString::fromStdString(entry.stringForKey("Title").str()), entry);
    }
    matrix_->fitCellsToGrid();
    matrix_->sizeToCells();
    needsLayout_ = needsSizeToCells_ = false;
}

// A negative number hands -1 to the matrix, and so does a file number without an entry, because
// its slot holds -1. A number above 255 answers false and leaves the selection alone.
bool MediaLibView::selectMatrixItemWithIdentifier(int n) {
    if (n < 0) return matrix_->selectMatrixItemAtIndex(-1);
    if (n > 255) return false;
    const int index = lookupTable_[static_cast<std::size_t>(n)];
    if (index >= 256) return false;
    return matrix_->selectMatrixItemAtIndex(index);
}

void MediaLibView::setNeedsLayout() {
    needsLayout_ = true;
    update();
}

// The full rebuild goes first and covers the lighter job, since reloadCells also fits and sizes
// the cells.
void MediaLibView::viewWillDraw() {
    if (needsLayout_)
        reloadCells();
    else if (needsSizeToCells_) {
        matrix_->fitCellsToGrid();
        matrix_->sizeToCells();
        needsSizeToCells_ = false;
    }
}

void MediaLibView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    scroll_->setGeometry(rect());
    const int width = windowWidth();
    // Only counts of 5 and 10 switch with the width. The cells wait for the next paint, so several
    // resizes in a row cost one rebuild.
    if (width > kWideWindow && matrix_->columns() == 5) {
        matrix_->setGridColumns(10);
        needsLayout_ = true;
    } else if (width <= kWideWindow && matrix_->columns() == 10) {
        matrix_->setGridColumns(5);
        needsLayout_ = true;
    } else {
        needsSizeToCells_ = true;
    }
    update();
}

void MediaLibView::paintEvent(QPaintEvent*) { viewWillDraw(); }

void MediaLibView::actionProc(MatrixView* sender) {
    if (sender && sender->tag() == 1) {
        if (toMediaPicker_ && matrix_->selectedCell()) toMediaPicker_->executeMediaLibEntry(matrix_->selectedCell()->dict);
        return;
    }
    std::printf("MediaLibView actionProc:%d\n", sender ? static_cast<int>(sender->tag()) : 0);
    std::fflush(stdout);
}

PlString MediaLibView::mediaTabCueValName() {
    return toMediaPicker_ ? toMediaPicker_->mediaTabCueValName() : PlString();
}

// Offers the first index as the drag and ignores the others. It answers false and leaves the
// pasteboard untouched for an empty list, an index without a cell, an entry that is no property
// list, or a failed encoding.
bool MediaLibView::writeItemsWithIndexes(const std::vector<int>& indexes, QMimeData* pasteboard) {
    if (indexes.empty()) return false;
    MatrixElement* cell = matrix_->cellAtIndex(indexes.front());
    if (!cell) return false;
    if (!cell->dict.isPropertyList()) return false;
    const PlDictionary copy = cell->dict.deepMutableCopy().asDictionary();
    PlDictionary payload = PlDictionary::mutableDictionaryWith({{"paletteItem", copy},
                                                                {"Index", PlNumber::numberWithInt(indexes.front())},
                                                                {"CueCount", PlNumber::numberWithInt(0)},
                                                                {"PxDragDataType", PlNumber::numberWithInt(kCueDragMediaItem)}});
    if (copy.containsKey("RawMediaLibItem")) {
        const PlString name = mediaTabCueValName();
        if (!name.isNil()) payload.setObject(name, "kMediaTabCueValName");
    }
    const platform::PlData data = PxCueDragData::encode(payload);
    if (data.isNil()) return false;
    // QByteArray copies the bytes, so the encoded data may go when this function returns.
    pasteboard->setData(QString("application/x-") + kPxOConsoleCueDataType,
                        QByteArray(reinterpret_cast<const char*>(data.bytes()), static_cast<int>(data.length())));
    return true;
}
