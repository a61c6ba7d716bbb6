#pragma once
// One page of a media library (one server folder of one subject) as a
// grid of media cells: the current page lives in the library dictionary,
// server-generated pages are rebuilt from the catalogue when it has been
// refreshed, the cells are indexed by file number so that a layer's media
// can be shown, a click recalls a file through the picker and a cell drags
// out as a media item. Main thread only.

#include "platform/foundation/Foundation.h"

#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdint>

class MatrixView;
class MediaLibrary;
class QScrollArea;

// What the file grid asks of the media picker.
class MediaLibViewClient {
public:
    virtual ~MediaLibViewClient() = default;
    virtual void selectRow(int row, bool flash) = 0;
    virtual void executeMediaLibEntry(const platform::PlDictionary& item) = 0;
    virtual void smartLiveUpdateOrBrowsing(QObject* sender) = 0;
    virtual platform::PlString mediaTabCueValName() = 0;
    // The catalogue subjects a page can be built from.
    virtual QStringList pageSubjects() { return {}; }
};

class MediaLibView : public QWidget {
public:
    explicit MediaLibView(QWidget* parent = nullptr);
    ~MediaLibView() override;

    void setLibrary(MediaLibrary* library) { library_ = library; }
    void initWith(const platform::PlDictionary& dictionary, MediaLibViewClient* client);

    void selectMediaLibsPane(int index);
    void selectPreviousPane();
    void selectNextPane();
    int numberOfPanes() const;
    platform::PlString titleOfPane(int index) const;
    platform::PlArray mediaLibs() const { return mediaLibs_; }
    bool isLoaded() const;
    void addNewMediaLibsPane();
    void reloadCells();
    // What the page's settings sheet holds when it closes.
    struct PageSettings {
        int cellWidth = 100, cellHeight = 95, columns = 5;
        QString subjectTitle;
        int subjectIndex = 0;
        int pageNumber = 0;
    };
    // 1000 (the sheet's OK) writes the settings into the shown page and
    // shows it again; any other code leaves the page alone.
    void settingsDidEnd(int returnCode, const PageSettings& settings);
    // Opens the shown page's settings sheet over the view's window; its OK
    // ends in settingsDidEnd with 1000, its Cancel with 0. Answers the
    // sheet (null without a shown page).
    class MediaPageSettingsSheet* showSettingsSheet();
    void refreshCurrentPage();
    bool selectMatrixItemWithIdentifier(int fileNumber);
    void setColour(const QColor& colour);
    // A page's background: its archived "Colour" (or the older hex text);
    // invalid when it has none or it cannot be read.
    static QColor storedColour(const platform::PlDictionary& page);
    void setNeedsLayout();
    void actionProc(MatrixView* sender);
    platform::PlString mediaTabCueValName();
    // The drag payload of the cell at the index; false when there is none.
    bool writeItemsWithIndexes(const std::vector<int>& indexes, class QMimeData* pasteboard);

    int currPane() const { return currPane_; }
    platform::PlDictionary currDict() const { return currDict_; }
    MatrixView* matrix() const { return matrix_; }
    int lookup(int fileNumber) const { return lookupTable_[static_cast<std::size_t>(fileNumber & 255)]; }
    long long tag() const { return theTag_; }
    void setTag(long long tag) { theTag_ = tag; }
    // Runs the pending rebuild or resize (what the next paint would do).
    void viewWillDraw();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    int windowWidth() const;

    MediaLibrary* library_ = nullptr;
    MediaLibViewClient* toMediaPicker_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    MatrixView* matrix_ = nullptr;
    class Delegate;
    std::unique_ptr<Delegate> delegate_;
    platform::PlDictionary dictionary_;
    platform::PlArray mediaLibs_;
    platform::PlDictionary currDict_;
    platform::PlArray contents_;
    int currPane_ = 0;
    int isPexaGeneratedPageType_ = 0;
    long long theTag_ = 0;
    std::array<std::int16_t, 256> lookupTable_{};
    bool needsLayout_ = false;
    bool needsSizeToCells_ = false;
};
