#pragma once
// The server browser strip: one tile per root fixture (servers, show
// controllers, serial devices) in the server strip, the shown server's
// masters and layers in the layer strip, and a header naming the shown
// server between them. It owns the application's channel selection (see
// BrowserSelection.h), answers it to the panels, the value editor and the
// OSC manager, takes the MIDI selection buttons and parameter triggers of
// the selected fixtures, and sends their feedback. Main thread unless said
// otherwise.

#include "app/PxOServices.h"
#include "control/osc/OscServices.h"
#include "fixtures/FixtureEditServices.h"
#include "fixtures/MidiProtocol.h"
#include "platform/runloop/RecursiveLock.h"
#include "views/browser/BrowserDrops.h"
#include "views/browser/BrowserSelection.h"
#include "views/browser/FPCollectionView.h"
#include "views/cells/BrowserDetailCell.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <mutex>
#include <vector>

class FixtureCell;
class QLabel;
class QPushButton;
class QScrollArea;

namespace browser {

class BrowserController;

// A tile's width for its pictures: 68 points for one, 136 for two; the
// width stays when the picture count did not change.
inline constexpr double kBrowserTileWidth = 68;
inline constexpr double kBrowserRowHeight = 60;
double BrowserTileWidthFor(double width, bool dual);

// One tile of either strip.
class BrowserCollectionViewItem final : public FPCollectionViewItem {
public:
    explicit BrowserCollectionViewItem(FixtureCell* fixture);
    // Titles the tile after its fixture again; the next tick redraws it.
    void setRepresentedObject();
    FixtureCell* fixture() const { return fixture_; }
    const QString& title() const { return title_; }
    bool isDualImage() const { return dual_; }
    // Whether the fixture's picture counter moved since the tile last took it.
    bool picturesMoved(int thumbCounter) const { return thumbCounter != thumbIncrement_; }
    // Takes the fixture's picture count; answers whether the size changed.
    bool updateDesiredSize(bool dualNow);
    // A display tick: answers whether the tile must be redrawn, given the
    // fixture's current counters. A size change answers false (the next
    // layout redraws it).
    bool updateDisplay(int thumbCounter, int statusCounter, bool dualNow, bool* sizeChanged = nullptr);
    // Whether the tile would draw otherwise than when this last answered
    // (its selection, its fixture's and server's state, a picture going
    // stale): what changes without a counter moving.
    bool lookChanged();
    QString toolTip() const override;
    // The cell that draws the tile.
    BrowserDetailCell& cell() { return cell_; }
    const BrowserDetailCell& cell() const { return cell_; }

private:
    FixtureCell* fixture_;
    QString title_;
    BrowserDetailCell cell_;
    bool dual_ = false;
    int thumbIncrement_ = -1;
    int statusIncrement_ = -1;
    BrowserDetailCell::Look look_;
    bool looked_ = false;
};

// The strip's container: server strip, header, layer strip side by side.
class BrowserView final : public QWidget {
public:
    explicit BrowserView(BrowserController& controller, QWidget* parent = nullptr);
    FPCollectionView& serverStrip() { return *servers_; }
    FPCollectionView& layerStrip() { return *layers_; }
    QScrollArea& serverScroll() { return *serverScroll_; }
    QScrollArea& layerScroll() { return *layerScroll_; }
    QWidget& header() { return *header_; }
    QLabel& nameLabel() { return *name_; }
    QLabel& layersLabel() { return *caption_; }
    QPushButton& addButton() { return *add_; }
    QPushButton& groupButton() { return *group_; }
    QPushButton& deleteButton() { return *delete_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    BrowserController& controller_;
    FPCollectionView* servers_;
    FPCollectionView* layers_;
    QScrollArea* serverScroll_;
    QScrollArea* layerScroll_;
    QWidget* header_;
    QLabel* name_;
    QLabel* caption_;
    QPushButton* add_;
    QPushButton* delete_;
    QPushButton* group_;
};

// What the browser asks of the running program; members left empty answer
// that nothing is there.
struct BrowserServices {
    platform::RecursiveLock* playthreadLock = nullptr;
    // The patched fixtures (roots and children), in patch order.
    std::function<std::vector<FixtureCell*>()> fixtures;
    // Moves whenever a fixture joins or leaves that list or takes another
    // index or parent; empty: the list is read again every tick.
    std::function<uint64_t()> fixturesGeneration;
    // Moves whenever the answer of a fixture's live server model can change
    // (servers found, lost or moved, the machine's interfaces changed);
    // empty: each server's model is looked up again every tick.
    std::function<uint64_t()> liveModelsGeneration;
    // Whether triggers may run on the play thread; *runs tells whether it
    // runs at all.
    std::function<bool(bool* runs)> allowTriggerOnPlayThread;
    std::function<bool()> isMainThread;
    // MIDI output of the feedback (nothing when not connected).
    std::function<bool()> midiFeedbackOn;
    std::function<int()> midiOutputIncrement;
    std::function<void(int control, int value, int channel)> outputCC;
    // OSC feedback: whether it is on, a refresh pending, and sending.
    std::function<bool()> oscFeedbackOn;
    std::function<bool()> oscRefresh;
    std::function<void(const std::string& path, float value)> sendOsc;
    // The fixture edits of a main-thread trigger.
    std::function<void()> prepareForApplyEdits;
    std::function<void()> applyEdits;
    // One undoable edit around the block, its undo record named (an empty
    // name leaves the record unnamed).
    std::function<void(const std::string& undoName, const std::function<void()>& block)> undoableEdit;
    // OSC feedback's caches brought up to date, at the end of every pass
    // with OSC feedback on.
    std::function<void()> refreshOscFeedbackCache;
    std::function<void(const QString& text, bool yellow)> statusText;
    // The same with the words `linkWords` of the text a link to the fan
    // editing help (null: the plain text goes out through statusText).
    std::function<void(const QString& text, bool yellow, const QString& linkWords)> fanHelpStatusText;
    std::function<void()> addFixture;
    std::function<uint64_t()> nowMs;
    // Which hold key modifies the editors' drags now (kHoldRelative,
    // kHoldFan or none).
    std::function<uint8_t()> editingHold;
    // A picture of the fixture's live server that arrived for the request
    // in the last 5 s while the server runs (a PexaImage), or nil; empty
    // asks the fixture's live server model.
    std::function<platform::PlObject(FixtureCell*, const PxReqV4&)> freshImageOf;
    // The add-server tip's buttons: the user manual and the tip of the day.
    std::function<void()> userManual;
    std::function<void()> tipOfTheDay;
};

// The status line's note on what relative and fan drags need, for the hold
// key and the number of selected channels; `show` clear leaves the line
// alone (an empty text clears it). `linkWords` (empty: none) are the words
// of the text that lead to the fan editing help.
struct BrowserEncoderNote {
    bool show = false;
    QString text;
    bool yellow = false;
    QString linkWords;
};
BrowserEncoderNote BrowserEncoderNoteFor(uint8_t hold, int selectedChannels);

class BrowserController final : public FPCollectionViewTarget,
                                public BrowserSelectionHost,
                                public OscBrowser,
                                public FixtureBrowserInterface,
                                public ExternalControlService {
public:
    explicit BrowserController(BrowserServices services);
    ~BrowserController() override;
    BrowserController(const BrowserController&) = delete;
    BrowserController& operator=(const BrowserController&) = delete;

    // The running program's browser, or null (headless, or before start-up).
    static BrowserController* instance();

    // The strip's widget, made on first use inside the parent.
    BrowserView& view(QWidget* parent = nullptr);
    bool hasView() const { return view_ != nullptr; }
    BrowserSelectionModel& model() { return model_; }

    // ---- Strips ----
    // Rebuilds both strips from the root fixtures in display order.
    void updateFixtures(const std::vector<FixtureCell*>& roots);
    std::vector<FixtureCell*> servers() const { return roots_; }
    void setRefreshNeeded() { refreshNeeded_ = true; }
    void setNeedsLayout() { layoutNeeded_ = true; }
    // The header's delete button: the selected server's delete dialog.
    void deleteFixture();
    // The add-server tip's buttons.
    void quickStartGuide();
    void dismissOverlay();
    // One display tick; answers how many tiles were marked for redrawing.
    int updateDisplay();
    double browserHeight() const;
    double browserHeightWithMargin() const { return browserHeight() + 2; }
    int layerRows() const { return layerRows_; }
    void performAdditionalLayout(FPCollectionView* view) override;

    // A newly arrived preview picture for the scene list (a PexaImage), or
    // nil: the first selected fixture's (its server's when it is a layer and
    // not its own picture is asked for), else the first master picture of
    // any server, unless a layer's own picture was asked for.
    platform::PlObject freshImage(bool ownPicture);
    // The same picture's bytes as they arrived (nil: none).
    platform::PlData freshImageData(bool ownPicture);
    // The fixture of the tile a drag out of one of the strips started on,
    // while that drag is under way (other receivers name a drop's source by it).
    FixtureCell* dragSourceFixture() const;

    // ---- Selection ----
    DSelection selection() const { return model_.selectionCopy(); }
    // Options: bit 0 keeps backups, bit 1 adds each server before its
    // children.
    std::vector<FixtureCell*> selectedFixtureCellsWithOptions(uint8_t options) const;
    std::vector<FixtureCell*> selectedParents() const;
    FixtureCell* firstSelectedFixtureCell() const;
    FixtureCell* currentShownFixtureCell() override;
    // The fixture whose values the remote controllers' parameter feedback
    // reports: the shown one in scene mode, else the first selected.
    FixtureCell* parameterFeedbackTarget();
    bool isFixtureShown(FixtureCell* fixture) const;
    void updateSelectedFixture(FixtureCell* fixture);
    void selectFixtureFromMenu(const std::string& title);
    void selectGroup(const std::vector<FixtureCell*>& fixtures, uint16_t paletteID);
    // The status line's note on what the held relative or fan key needs of
    // the selection (the panels ask as the key goes down).
    void updateEncoderWarnings();
    // The strip's tile index of a root fixture, or -1.
    int serverIndexOf(FixtureCell* fixture) const;

    // ---- Remote ----
    // The MIDI target of the selection buttons and the selected-fixture
    // triggers; the tasks hold it.
    MidiProtocol* midiTarget();
    platform::PlDictionary midiTaskForControlName(const platform::PlString& name, const platform::PlDictionary& item);
    // Any thread: a received value of one of the tasks.
    void midiControlParam(const platform::PlObject& value, const platform::PlDictionary& task);
    void midiTriggerMainThread(const platform::PlDictionary& task);
    void resetMidiFeedbackTasks(bool midi, bool osc);
    void updateMidiFeedbackTasks(bool midi, bool osc);

    // ---- What others call through their interfaces ----
    DChannelSpec shownChannelSpec() override { return model_.selectionCopy().currentShownChannelSpec; }
    // The fixtures an edit of the fixture's row goes to: the selected ones
    // of its kind when it is selected itself, else the fixture alone.
    std::vector<FixtureCell*> editTargetsFor(FixtureCell* fixture);
    void showDataLoaded() override;
    void updateTick() override;
    // While MIDI or OSC feedback goes out, every tick may have some to send.
    bool wantsSteadyTicks() override;
    // Any thread: the selected fixtures (with each server before its
    // children when asked).
    std::vector<FixtureCell*> selectedFixtureCells(bool includeServers) override;
    platform::PlArray midiFeedbackTasks() override { return midiFeedbackTasks_; }

    // ---- Collection view target ----
    void selectionChanged(FPCollectionView* view, const std::vector<int>& now, const std::vector<int>& old) override;
    void reselectItem(FPCollectionView* view, int index, QPointF pos) override;
    void drawItem(FPCollectionView* view, int index, QPainter& painter, const QRectF& frame) override;
    void contextMenu(FPCollectionView* view, int index, QPoint globalPos) override;
    bool writeItemsWithIndexes(FPCollectionView* view, const std::vector<int>& indexes, QMimeData& mime) override;
    // A tile's drag names the pressed tile's fixture as its source while it
    // runs, for receivers outside the strips.
    void dragStarted(FPCollectionView* view, int pressIndex) override;
    void dragEnded(FPCollectionView* view) override;
    Qt::DropAction validateDrop(FPCollectionView* view, const QMimeData& mime, QObject* source, int index) override;
    bool acceptDrop(FPCollectionView* view, const QMimeData& mime, QObject* source, int index) override;
    // The drag as the drop rules read it, and its dictionary. A drag that
    // started on a fixture elsewhere (a panel's cue row) has that fixture as
    // its source.
    BrowserDrag readDrag(const QMimeData& mime, QObject* source, platform::PlDictionary* dict) const;
    // Carries a drop's plan out on the fixtures, as one edit.
    bool performDrop(const BrowserDropPlan& plan, const platform::PlDictionary& dict);

    // ---- Selection host ----
    void showFixtureController(BrowserTileRef tile) override;
    void stripsChanged() override;
    void selectionChanged() override;

    // How many times the strips were rebuilt (tests).
    int rebuildCount() const { return rebuilds_; }

private:
    FixtureCell* fixtureFor(BrowserTileRef tile) const;
    BrowserTileRef tileFor(FixtureCell* fixture) const;
    void rebuildLayerStrip();
    void mirrorStrips();
    void triggerSelectedFixtures(int value, const platform::PlDictionary& task, bool onMainThread);
    void showHeader();
    // The header's name for the server the layer strip shows, fitted to
    // the label (only when the name or the label's size moved).
    void showHeaderName();
    void sendParameterFeedback(bool full);
    void addServerPrompt(uint64_t now);
    void showAddServerTip();
    void logTilePositions();
    void logServerTiles();
    // The tick's parts: the roots read again when the list may have
    // changed, and each server's live state taken from its model.
    void refreshRoots();
    bool rootChildCountsChanged() const;
    void refreshLiveStatus();
    void edit(const std::string& undoName, const std::function<void()>& block);

    BrowserServices services_;
    BrowserSelectionModel model_;
    // The window that holds the strip may take it down first.
    QPointer<BrowserView> view_;
    std::vector<FixtureCell*> roots_;
    std::vector<std::pair<FixtureCell*, int>> rootSignature_;
    // The fixture list's generation when it was last walked.
    uint64_t fixturesGeneration_ = 0;
    bool fixturesWalked_ = false;
    // Each root's live server model, looked up when the models' generation
    // or the root's location moved.
    struct LiveModel {
        const void* location = nullptr;
        uint32_t address = 0;
        platform::PlObject model;
    };
    std::vector<LiveModel> liveModels_;
    uint64_t liveModelsGeneration_ = 0;
    bool liveModelsValid_ = false;
    // Roots for the play thread's triggers.
    mutable std::mutex playRootsLock_;
    std::vector<FixtureCell*> playRoots_;
    int boundLayerServer_ = -2;
    // The header's name and label size the name's font size was fitted to.
    QString fittedName_;
    QSize fittedFrame_;
    int fittedSize_ = 15;
    // The name's bytes last shown, and the model's strips as last mirrored.
    std::string headerSource_;
    bool headerShown_ = false;
    uint64_t mirroredGeneration_ = 0;
    bool mirrored_ = false;
    int layerRows_ = 1;
    bool refreshNeeded_ = false;
    bool layoutNeeded_ = false;
    bool mirroring_ = false;
    bool showScrollers_ = false;
    bool inLayout_ = false;
    int rebuilds_ = 0;
    platform::PlObject midiTarget_;
    platform::PlArray midiFeedbackTasks_;
    uint64_t lastNoSelectionNotice_ = 0;
    // The add-server prompt.
    bool addButtonUsed_ = false;
    bool tipShown_ = false;
    uint64_t flashStart_ = 0;
    uint64_t lastFlash_ = 0;
    bool flashOn_ = false;
    std::vector<QPoint> loggedTilePositions_;
    std::vector<std::pair<std::string, QPoint>> loggedServerTiles_;
    // Where the strips stood and how they were laid out when the tiles
    // were last looked at for the log.
    struct StripsOnScreen {
        QPoint serverOrigin, layerOrigin;
        uint64_t serverLayout = 0, layerLayout = 0;
        int servers = -1, layers = -1;
        friend bool operator==(const StripsOnScreen&, const StripsOnScreen&) = default;
    };
    StripsOnScreen stripsOnScreen() const;
    StripsOnScreen tilePositionsAt_;
    QPoint serverTilesOrigin_;
    uint64_t serverTilesLayout_ = ~uint64_t{0};
    // What both tile lines are made of, short of reading the screen: while
    // nothing moved on it, no strip was laid out again and no fixture joined,
    // left or took another name, the tiles stand where they were logged.
    struct TileLinesKey {
        uint64_t geometry = 0, serverLayout = 0, layerLayout = 0, roots = 0, names = 0;
        int servers = -1, layers = -1;
        std::size_t rootCount = 0;
        friend bool operator==(const TileLinesKey&, const TileLinesKey&) = default;
    };
    std::optional<TileLinesKey> tileLinesKey_;
    bool suppressPanels_ = false;
    // The fixture's tile selected and shown, the strips as they are.
    void selectShownFixture(FixtureCell* fixture);
};

}  // namespace browser
