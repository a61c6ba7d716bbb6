#pragma once
// The media picker: the window in which the operator chooses what a server
// layer plays. A strip of media tabs picks the subject (the tab table
// follows the server's profile type), a table lists the subject's folders,
// the file grid shows the selected folder; choosing a file recalls it on
// the layers selected in the browser as one edit; "Follow Updates" shows
// the folder and file the followed layer plays; the fetch button asks the
// media library for a server's thumbnails. One object for the run, main
// thread only.

#include "platform/foundation/Foundation.h"
#include "views/media/MediaLibView.h"

#include <QAbstractTableModel>
#include <QRect>

#include <QPoint>

#include <array>
#include <cstdint>
#include <memory>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class DkThemePexaWindow;
class VSeparableController;
class MatrixView;
class MediaLibrary;
class MediaLibView;
class QLabel;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTableView;

// A fixture as the picker sees it.
struct MediaPickerFixture {
    const void* id = nullptr; // the fixture itself; the host's key
    std::string name;
    std::string namePrefix;
    int pxFixId = 0;
    bool isLayer = false;
    bool hasParent = false;
    bool parentIsServer = false;
    int profileType = 8; // the server profile type stored on it
    std::uint32_t ipAddr = 0;
};

// One parameter's state as the picker reads it.
struct MediaPickerControl {
    int ident = -1;
    int valueType = 0;
    std::string name;
    int value = 0; // the current value truncated, as 16 bits
};

// What the picker asks of the program: the browser, the fixtures, the main
// controller's edit and its preferences.
class MediaPickerHost {
public:
    virtual ~MediaPickerHost() = default;
    // The layer or master shown in the browser's layer strip.
    virtual std::optional<MediaPickerFixture> currentShownFixtureCell() = 0;
    // The selected fixtures in selection order, backups replaced by primaries.
    virtual std::vector<MediaPickerFixture> selectedFixtureCells() = 0;
    virtual std::optional<MediaPickerFixture> fixtureWithName(const std::string& name) = 0;
    // The fixture's parameter of that name, or with that identifier.
    virtual std::optional<MediaPickerControl> controlByName(const MediaPickerFixture& f, const std::string& name) = 0;
    virtual std::optional<MediaPickerControl> controlByIdent(const MediaPickerFixture& f, int ident) = 0;
    virtual void prepareForApplyEdits() = 0;
    virtual void applyEdits() = 0;
    // recallPaletteItem with the item, the cue value name and the mode.
    virtual void recallPaletteItem(const MediaPickerFixture& f, const platform::PlDictionary& item,
                                   const platform::PlString& cueValName, int pbmode) = 0;
    virtual platform::PlString mediaLibraryAddr() = 0;
    virtual bool mediaWindowIsFloating() { return false; }
    virtual bool mediaAutoFollowWhenBrowsing() { return true; }
    virtual void showPaletteController() {}
    // The palette window: none made yet, made but put away, or on screen;
    // and putting it away.
    enum class PaletteWindow { Absent, Hidden, Shown };
    virtual PaletteWindow paletteWindow() { return PaletteWindow::Absent; }
    virtual void hidePaletteWindow() {}
    // Shows the palette window on a class (124 Preset, 125 Palette, 137
    // Group) with no item selected.
    virtual void revealPaletteClass(int /*paletteClass*/) {}
    // The editors' editing fade mode type (3: preset mode).
    virtual int editingFadeModeType() { return 0; }
    virtual void setEditingFadeModeType(int /*type*/) {}
    // The run loop is tracking an event (a drag, a slider).
    virtual bool isEventTracking() { return false; }
    // Where the fixture's panel proposes a floating window's top-left corner
    // on screen; none without a panel on screen.
    virtual std::optional<QPoint> floatingWindowOrigin(const MediaPickerFixture& /*fixture*/) { return std::nullopt; }
};

// Rows of a media tab table: the library flag, the title, the subject and
// the control name.
using MediaTabRow = std::array<const char*, 4>;
using MediaTabTable = std::vector<MediaTabRow>;

class MediaPicker final : public MediaLibViewClient {
public:
    // The picker, made on first use.
    static MediaPicker* instance();
    static MediaPicker* existingInstance();
    static void destroyInstance();
    static void installHost(MediaPickerHost* host);
    static MediaPickerHost* installedHost();
    static void updateRefFixture(const std::vector<std::string>& fixtureNames);
    static void updateProgress(float progress);

    static const MediaTabTable& mediaTabs_3_5();
    static const MediaTabTable& mediaTabsHalvor_3_5();
    static const MediaTabTable& mediaTabsBexi();
    static const MediaTabTable& tabTableForProfileType(int type);
    // What a folder row shows in its title column.
    static platform::PlString folderTitle(const platform::PlDictionary& folder);
    // "Clear %@" with one trailing "s" dropped.
    static QString clearButtonTitle(const QString& tabTitle);
    // A class cell of the group strip ("Preset", "Palette", "Group"; only its
    // first line counts): the palette window shows that class. fromSender:
    // clicked by the operator; only then does Preset switch the editors to
    // preset mode, while any other class leaves preset mode.
    static void groupStripClicked(const QString& label, bool fromSender);
    // The group strip's buttons, in class order.
    const std::vector<QPushButton*>& groupStripButtons() const { return groupStrip_; }
    QPushButton* palettesButton() const { return palettes_; }
    QPushButton* settingsButton() const { return settings_; }

    explicit MediaPicker(MediaLibrary* library = nullptr);
    ~MediaPicker() override;

    // ---- Window ----
    void show();
    // placingFrame: where the owner of the sender's row proposes a floating
    // window (its top-left corner on the screen). The window goes there the
    // first time a placing owner shows it, unless a frame was saved for it
    // (Shift held: all the same).
    void showMediaLibraryWindow(QObject* sender = nullptr, const std::string& editorRawTitle = {},
                                const std::optional<MediaPickerFixture>& editorFixture = std::nullopt,
                                const std::function<QRect(QWidget*)>& placingFrame = {});
    void showOrHideMediaLibraryWindow();
    void locateInMediaWindow();
    bool isVisible() const;
    QWidget* window() const;
    // The detachable pane the picker lives in (its window is the picker's).
    VSeparableController* separableController() const { return separable_.get(); }
    QPushButton* refreshButton() const { return refresh_; }
    QPushButton* closeButton() const { return close_; }
    QPushButton* clearButton() const { return clear_; }
    QPushButton* liveUpdateButton() const { return liveUpdate_; }
    MatrixView* mediaTabs() const { return tabs_; }
    MediaLibView* mediaLibView() const { return libView_; }
    QTableView* mediaLibTable() const { return table_; }
    QProgressBar* progressBar() const { return progress_; }
    void cleanup();
    // The preference that the media window floats above the others.
    void setFloating(bool floating);

    // ---- Tabs and libraries ----
    void updateMediaTabs();
    void mediaTabSelected();
    void selectTabWithTitle(const QString& title);
    void setClearButtonTitle(const QString& title);
    void refreshMediaLibraryWindow();
    void loadMediaLibrary(const platform::PlString& subject);
    platform::PlString mediaTabCueValName() override;
    // The subjects of the tab table in use, in tab order.
    QStringList pageSubjects() override;
    platform::PlDictionary mediaLibAtRow(int row) const;
    void updateRefControlIdent(const std::optional<MediaPickerFixture>& fixture);
    const MediaTabTable* mediaTabsArray() const { return mediaTabsArray_; }
    int refControlIdent() const { return refControlIdent_; }
    const std::string& refFixtureName() const { return refFixtureName_; }
    const std::string& refControlName() const { return refControlName_; }
    platform::PlDictionary currentMediaLib() const { return currentMediaLib_; }
    bool needsRefresh() const { return needsRefresh_; }

    // ---- Following, choosing and fetching ----
    bool isLiveUpdate() const { return liveUpdateState_ == 1; }
    int liveUpdateState() const { return liveUpdateState_; }
    void setLiveUpdateState(int state);
    void liveUpdateClicked();
    void smartLiveUpdateOrBrowsing(QObject* sender) override;
    void liveUpdate();
    void updateWithRawVal(int raw, const std::optional<MediaPickerControl>& control, const MediaPickerFixture& fixture);
    void showLib(int folder, int file);
    void updateRefFixtureNames(const std::vector<std::string>& fixtureNames);
    void handleModelNotification();
    void executeMediaLibEntry(const platform::PlDictionary& item) override;
    void clearClicked();
    void handleRemoteContentID(std::int32_t value);
    void refreshThumbnailsClicked(const platform::PlDictionary& request);
    void refreshThumbnails(bool flag);
    void dismissOverlay();
    static bool genThumbsChoice();

    // ---- Folder table ----
    void selectRow(int row, bool flash) override;
    int selectedRow() const;
    int flashRow() const { return flashRow_; }
    void endFlash();
    // -1: no row flashes.
    void setFlashRow(int row);
    QTableView* folderTable() const { return table_; }
    void reloadTable();

private:
    class FolderModel;
    void build();
    std::optional<MediaPickerFixture> shownFixture() const;
    std::string ipAddrString() const;
    void setWindowTitleFromLibrary();
    int selectedTabRow() const;
    void tableSelectionProposed(int row);

    MediaLibrary* library_;
    std::unique_ptr<VSeparableController> separable_;
    // The pane's separate window, which the pane owns.
    DkThemePexaWindow* window_ = nullptr;
    QString title_;
    MatrixView* tabs_ = nullptr;
    MediaLibView* libView_ = nullptr;
    QTableView* table_ = nullptr;
    FolderModel* model_ = nullptr;
    QSplitter* split_ = nullptr;
    QPushButton* liveUpdate_ = nullptr;
    QPushButton* settings_ = nullptr;
    QPushButton* refresh_ = nullptr;
    QPushButton* clear_ = nullptr;
    QPushButton* palettes_ = nullptr;
    QPushButton* close_ = nullptr;
    QProgressBar* progress_ = nullptr;
    std::vector<QPushButton*> groupStrip_;

    const MediaTabTable* mediaTabsArray_ = nullptr;
    platform::PlDictionary currentMediaLib_;
    std::string refFixtureName_;
    std::optional<MediaPickerFixture> refFixture_;
    std::string refControlName_;
    int refControlIdent_ = -1;
    bool tempForceUpdate_ = false;
    bool needsRefresh_ = false;
    int liveUpdateState_ = 1;
    bool restoringSplit_ = true;
    bool placed_ = false;
    // An earlier run saved the window's frame.
    bool frameWasSaved_ = false;
    int shows_ = 0;
    int flashRow_ = -1;
    bool selectingRow_ = false;
};
