#pragma once

// The palette window: a strip of the three classes (Preset, Palette,
// Group), a strip of twenty banks, the hundred items of the selected bank
// and a short strip of actions. A click recalls, retitles or deletes an
// item, a context menu offers the same and export and import, and the item
// grid is a drag source and drop target for cue data, media items and other
// items. One shared controller serves the program; it lives in a detachable
// pane shown as a floating panel or inside another view. Notifications only
// set flags: the main controller's tick (update) does the refresh. Main
// thread only.

#include "platform/foundation/Foundation.h"
#include "ui/grid/CGridView.h"
#include "ui/windows/VSeparableController.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QValidator>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;
#include <QMenu>
class QScrollArea;

// Modifier masks of flagsChanged (the event's modifier flags).
inline constexpr uint64_t kPaletteShiftMask = 0x20000;
inline constexpr uint64_t kPaletteControlMask = 0x40000;
inline constexpr uint64_t kPaletteOptionMask = 0x80000;
inline constexpr uint64_t kPaletteCommandMask = 0x100000;

// The grid actions.
inline constexpr int kPaletteActionEdit = 5;
inline constexpr int kPaletteActionDelete = 11;
inline constexpr int kPaletteActionRecall = 27;

inline constexpr const char* kValueEditorKeyboardFocus = "kValueEditorKeyboardFocus";
inline constexpr const char* kChannelSelectionChanged = "Channel Selection Changed";

// A text field's formatter that lets no more than maxLength characters in.
class LimitStrLenFormatter final : public QValidator {
public:
    explicit LimitStrLenFormatter(int32_t maxLength, QObject* parent = nullptr)
        : QValidator(parent), maxLength(maxLength) {}
    // A string shows as itself, anything else as the empty string.
    static QString stringForObjectValue(const platform::PlObject& value);
    bool isPartialStringValid(const QString& partial) const { return partial.size() <= maxLength; }
    State validate(QString& input, int&) const override {
        return isPartialStringValid(input) ? Acceptable : Invalid;
    }
    int32_t maxLength;
};

// What the window asks of the program. Each part may be missing: the window
// then leaves that behaviour out (no scene mode means recalls from the
// context menu stay disabled).
struct PxPaletteWindowServices {
    std::function<bool()> isSceneMode;
    // The editors' editing fade mode type (3 is preset mode).
    std::function<int()> editingFadeModeType;
    std::function<void(int type)> setEditingFadeModeType;
    // The preset state of a cell (0 no selected fixture holds it, 1 held and
    // holding the focused parameter, 2 held without it) and its bullet; the
    // preset utilisation answers.
    std::function<int(int preset, int controlIdent)> presetState;
    std::function<QImage(int preset, int state, QRectF* rect)> bulletImage;
    // Asks the focused parameter editor (the keyboard focus dictionary) to
    // perform its preset action with the preset. An answer without text
    // means the editor declined; an error text means the parameter was not
    // found.
    std::function<std::optional<std::string>(const platform::PlDictionary& focus, int actionTag, int preset,
                                             std::string* error)>
        presetActionForFocus;
    std::function<void(const std::string& text, QColor colour)> statusText;

    // Drops: the drag's cue data by fixture name from the server browser
    // (adds "CueDataByFixName" and its ordered keys); the fixture the drag
    // came from (nil when it did not come from a fixture).
    std::function<platform::PlDictionary(const platform::PlDictionary& drag)> dragDictWithCueDataByFixName;
    std::function<platform::PlString()> dragSourceFixtureName;
    // A fixture's name as the show knows it (nil when there is none).
    std::function<platform::PlString(const platform::PlString& name)> resolveFixtureName;
    // The fixture's stored cue data (nil without), and whether it has children.
    std::function<platform::PlData(const platform::PlString& name)> storedCueDataOfFixture;
    std::function<bool(const platform::PlString& name)> fixtureHasChildren;
    // Inside the edit lock: the fixture stores the drag into the preset.
    std::function<bool(const platform::PlString& name, int preset, int dragType,
                       const platform::PlDictionary& drag)>
        updatePresetOfFixture;
    std::function<void(const std::function<void()>& block)> withEditLock;
    // Merges new palette cue data into existing data through a fixture of
    // the type; nil when no fixture of that type exists.
    std::function<platform::PlData(uint16_t fixType, const platform::PlData& existing,
                                   const platform::PlData& added)>
        mergeCueData;
    // Cue data without its preset references.
    std::function<platform::PlData(const platform::PlData& data)> removePresetReferences;
    // The value editor's three-line title of a description.
    std::function<QString(const QString& description)> threeLineLabel;
};

class PxPaletteController final : public CGridViewDataSource, public CGridViewDelegate,
                                  public VSeparableLayoutProtocol {
public:
    ~PxPaletteController() override;
    PxPaletteController(const PxPaletteController&) = delete;
    PxPaletteController& operator=(const PxPaletteController&) = delete;

    // ---- Class operations (the shared controller) ----
    // Makes a controller; the first made becomes the shared one.
    static PxPaletteController* paletteController();
    static PxPaletteController* sharedController();
    // Tests and the program's end: the shared controller goes.
    static void destroySharedController();
    static void installServices(PxPaletteWindowServices services);
    static const PxPaletteWindowServices& services();
    // Shows the window (made on first use) and selects the class, bank and
    // cell of the item; items below 1 select only the class.
    static void revealItemForPaletteItemID(int itemID, int paletteClass);
    // The floating palette window (made on first use).
    static void showPaletteController();
    static void update();
    static void displayPresetGridIfNeeded();
    static int cellHeightForWidth(double width) { return static_cast<int>(width / (12.0 / 11.0)); }
    static void drawPaletteItemIDInFrame(QPainter& p, int itemID, int paletteClass, const QRectF& frame);
    static void classFlagsChanged(uint64_t flags);
    static std::optional<QColor> colorForClass(int paletteClass);
    static int classForString(const QString& name);
    static std::vector<std::unique_ptr<CGridCell>> setupGroupStripData();
    static void updateCell(CGridCell& cell, int itemID, int paletteClass, const platform::PlString& title);

    // ---- Instance operations ----
    // separate: a floating panel with its header hidden; else the pane goes
    // into the view at the y-up origin, header shown.
    void show(bool separate, QWidget* view, QPointF origin);
    void flagsChanged(uint64_t flags);
    void presetGridClicked(CGridView* sender);
    void bankStripClicked(CGridView* sender);
    void groupStripClicked(CGridView* sender);
    void actionStripClicked(CGridView* sender);
    void menuAction(int tag);
    void exportToFile();
    void importFromFile();
    int getRecallAction();
    int getRecallPbmode();
    int getCurrentPresetID();
    int getTargetPresetID(int rawIndex);
    void setActionStripState(int action, int tag);
    void frameDidChange();
    QSize windowWillResize(QWidget* window, QSize proposed) override;

    // The modifier flags a click reads (the event's, or the keyboard's now).
    void setCurrentModifierFlags(std::optional<uint64_t> flags) { modifierOverride_ = flags; }
    uint64_t currentModifierFlags() const;

    // ---- Grid data source ----
    int32_t numberOfRowsInGridView(CGridView& grid) override;
    int32_t numberOfColumnsInGridView(CGridView& grid) override;
    CGridCell* gridViewCellAtColumnRow(CGridView& grid, int32_t column, int32_t row) override;
    std::vector<CGridCell*> cellsForGridView(CGridView& grid) override;
    CGridCell* gridViewCellAtRawIndex(CGridView& grid, int32_t index) override;
    int32_t rawIndexForColumnRow(CGridView& grid, int32_t column, int32_t row);

    // ---- Drags and drops ----
    bool gridViewWriteItemsWithIndexes(CGridView& grid, const std::vector<int64_t>& indexes,
                                       QMimeData& pasteboard) override;
    Qt::DropActions gridViewValidateDrop(CGridView& grid, const QMimeData& info, int64_t proposedIndex,
                                         uint64_t proposedOperation) override;
    bool gridViewAcceptDrop(CGridView& grid, const QMimeData& info, int64_t index, uint64_t operation) override;
    QMenu* gridViewMenuForEvent(CGridView& grid, const QPoint& at) override;
    void storePalette(const platform::PlDictionary& item, int64_t rawIndex, uint64_t dropOperation);
    void copy(int sourceItemID, int64_t rawIndex, const platform::PlDictionary& item, uint64_t dropOperation);

    // ---- Parts, for the program and tests ----
    VSeparableController& separableController() const { return *separableController_; }
    QWidget* baseView() const;
    CGridView* bankStrip() const { return bankStrip_; }
    CGridView* presetGrid() const { return presetGrid_; }
    CGridView* groupStrip() const { return groupStrip_; }
    CGridView* actionStrip() const { return actionStrip_; }
    QLineEdit* label(int i) const { return labels_.at(static_cast<std::size_t>(i)); }
    QMenu* lastMenu() const { return lastMenu_; }
    int activePalettePosition() const { return activePalettePosition_; }
    int activePaletteClass() const { return activePaletteClass_; }
    int rightClickItemID() const { return rightClickItemID_; }
    double tempCellWidth() const { return tempCellWidth_; }
    QString windowTitle() const;
    const platform::PlDictionary& valueEditorKeyboardFocus() const { return valueEditorKeyboardFocus_; }
    bool needsRefresh() const { return needPresetChangeUpdate_; }
    // The bank index selected (column × 10 + row), −1 when none.
    int selectedBankIndex() const;

private:
    PxPaletteController();
    void awakeFromNib();
    void handleNotification(const std::string& name, const platform::PlDictionary& userInfo);
    void refreshAll();
    void updateBankStrip();
    void updatePresetGrid();
    void updateActionStrip();
    void updateWindowTitle();
    void saveClassState();
    void postInspector(bool force, int itemID);
    void postInspectorReload();
    void layoutScrollView(QScrollArea* view, CGridView* grid, QSize nibSize, const QRectF& rect);
    void updateTempCellWidth(double windowWidth);
    int activeClassFromStrip();
    bool isCurrentEventDoubleClick() const;
    int bankForItem(int itemID) const;

    struct ClassState {
        int bankRow = 0;
        int bankCol = 0;
        int paletteItemID = -1;
        int paletteClass = 124;
    };

    std::unique_ptr<VSeparableController> separableController_;
    QPointer<QWidget> content_;
    QScrollArea* toScrollView_ = nullptr;
    QScrollArea* toBankScrollView_ = nullptr;
    QScrollArea* toGroupStripScrollView_ = nullptr;
    QScrollArea* toActionStripScrollView_ = nullptr;
    QSize toBaseViewNibSize_, toScrollViewNibSize_, toBankScrollViewNibSize_, toGroupStripScrollViewNibSize_,
        toActionStripScrollViewNibSize_;
    double tempCellWidth_ = 0;
    CGridView* bankStrip_ = nullptr;
    CGridView* presetGrid_ = nullptr;
    CGridView* groupStrip_ = nullptr;
    CGridView* actionStrip_ = nullptr;
    std::array<QLineEdit*, 3> labels_{};
    std::vector<std::unique_ptr<CGridCell>> bankStripData_, presetGridData_, groupStripData_, actionStripData_;
    std::map<int, ClassState> modeStateInfo_;
    int activePalettePosition_ = -1;
    int activePaletteClass_ = 124;
    int rightClickItemID_ = -1;
    bool needPresetChangeUpdate_ = false;
    bool needReloadInspectorWindow_ = false;
    platform::PlDictionary valueEditorKeyboardFocus_;
    platform::PlDictionary mouseDownKeyboardFocus_;
    std::optional<uint64_t> modifierOverride_;
    QPointer<QMenu> lastMenu_;
    bool frameObserved_ = false;
    int actionStripClass_ = 0;
    QObject* modifierTap_ = nullptr;
};
