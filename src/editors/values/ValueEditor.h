#pragma once
// One editor row: one parameter of one fixture, with its title, slider or
// pop-up, numeric, time and text fields, bump buttons, clear button, preset
// field and context menu. The row is connected once to the parameter's value
// model, sends every change as an edit event to the fixtures the operator
// has selected (absolute, relative or fanned), and is polled by its owner
// for what changed; it never observes the model.
//
// Main thread only. The row's own sources: ValueEditor.cpp (model, sending,
// summaries), ValueEditorActions.cpp (what each control does),
// ValueEditorConfig.cpp (connecting and building the controls) and
// ValueEditorDisplay.cpp (polling, titles, percent, tool tips, marks).

#include "control/serial/ValueEditorSerialCommand.h"
#include "editors/values/ValueProtocol.h"
#include "fixtures/DValueStatus.h"
#include "fixtures/EditingFadeMode.h"
#include "fixtures/FadeTiming.h"
#include "platform/foundation/Foundation.h"
#include "ui/pseudo/PseudoView.h"
#include "ui/text/VNumericTextField.h"

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

class CueValueController;
class DSelection;
class FixtureCell;
class FixtureTabView;
class QAction;
class QMenu;
class ValueEditEvent;
struct PexaLayerProgress;

namespace ui {
class DkHUDButton;
class DkHUDPopUpButton;
class DkHUDTextField;
class ValueEditorFormatter;
class VEditableTextField;
} // namespace ui

namespace editors {

class ValuePresetField;
class ValueEditor;
class ValueEditorSlider;
class ValueTextField;
class TimelineColumn;

// The layout every row shares; rewritten by each connect.
struct GlobalLayoutInfo {
    int mainWidth = 0;
    int controlsX = 0;
    int bumperWidth = 0;
    int bumperHeight = 0;
    int reserveWidth = 0;
    QRectF presetFieldRect;
};

// Which optional controls timeline rows show.
struct TimelineLayoutPrefs {
    bool clearButton = false;
    bool bothNumericAndPopup = false;
    bool bumpers = false;
    friend bool operator==(const TimelineLayoutPrefs&, const TimelineLayoutPrefs&) = default;
};

// The owner of rows: the fixture panel or a fixture's timeline block.
class FixtureProtocol {
public:
    virtual ~FixtureProtocol() = default;
    virtual FixtureCell* getFixtureCell() = 0;
    virtual bool isOnTimeline() = 0;
    // The panel's tab view, whose items show the tab pages (null: none).
    virtual FixtureTabView* tabView() { return nullptr; }
    virtual void refreshLayerProgress() {}
    // Owners that are timeline rows answer true and take the row's
    // keyframe commands (next, previous, delete at playhead).
    virtual bool isTimelineRow() { return false; }
    virtual void timelineAction(int /*tag*/, ValueEditor* /*row*/) {}
    virtual void showMediaLibraryWindow(ValueEditor* /*row*/) {}
    // A member's height changed: the owner lays its rows out again.
    virtual void sizesChanged() {}
    // A group row opened or closed: an owner that keeps a list of the shown
    // rows (the timeline block) rebuilds it; the others only lay out again.
    virtual void setSizeChanged() { sizesChanged(); }
    // The rows the keyboard walks with Tab, in order (the row's own among them).
    virtual std::vector<ValueEditor*> calculateKeyViewLoopForView(ValueEditor* /*row*/) { return {}; }
    // The shared preset field editor took or gave up the keyboard.
    virtual void setValuePresetTextViewIsKey(bool /*isKey*/) {}
    // Whether idle preset fields may show their action glyphs.
    virtual bool shouldDrawKeyModActions() { return true; }
    // Where a floating window opened for one of the rows (the media picker)
    // is first placed, in screen coordinates; its top-left corner goes to
    // the rectangle's. Empty: the window stays where it is.
    virtual QRect getFrameForFloatingWindow(QWidget* /*window*/) { return {}; }
};

// What the rows need of the hot-key manager, the palette window and the
// preset utilisation. The program installs the hot-key manager's mode and
// switch, the palette window's reveal and the store's warning before a
// used preset loses a parameter (ValueEditorProgramServices); the preset
// completions answer as idle (none offered) until the preset utilisation
// gives them. Tests install fakes.
class ValueEditorServices {
public:
    virtual ~ValueEditorServices() = default;
    virtual void togglePresetEditingMode() {}
    // The mode every row edits in.
    virtual EditingFadeMode globalEditingFadeMode() { return {}; }
    virtual void findInDocumentation(const QString& /*title*/) {}
    virtual void revealPreset(int /*presetID*/) {}
    // The palette window shows its preset grid while a preset list is open.
    virtual void displayPresetGridIfNeeded() {}
    // Preset numbers offered while typing in a preset field.
    virtual QStringList completionsForControlIdent(int /*controlIdent*/, int /*pxFixId*/) { return {}; }
    // A preset's use changed (stored, unlinked, deleted).
    virtual void presetUtilizationChanged() {}
    // The scene editor's single selected scene exists, and whether it takes
    // edits in automatically.
    virtual bool hasSingleSelectedScene() { return false; }
    virtual bool isAutoApplyingEdits() { return false; }
    // A parameter is about to be deleted from a preset's data; false keeps
    // it (the operator, warned that scenes or fixtures still use the
    // preset, declined).
    virtual bool confirmPresetDelete(int /*presetID*/, int /*controlIdent*/) { return true; }
};

// The fixtures an edit goes to, as the server browser selected them.
class ValueEditorSelection {
public:
    virtual ~ValueEditorSelection() = default;
    // The selected fixtures of the fixture's type when the fixture itself is
    // selected, else the fixture alone; empty when there is nothing to edit.
    virtual std::vector<FixtureCell*> selectedFixtureCells(FixtureCell* fixture, bool onTimeline) = 0;
};

// The fan list of an edit: the fixtures of the row's type in list order,
// each backup replaced by its primary, every fixture at most once. Written
// over any fixture-like type so that the rules can be checked alone.
template <class F, class TypeOf, class PrimaryOf>
std::vector<F*> BuildFanList(const std::vector<F*>& list, F* rowFixture, TypeOf typeOf, PrimaryOf primaryOf) {
    std::vector<F*> fan;
    auto holds = [](const std::vector<F*>& v, F* f) {
        for (F* g : v)
            if (g == f) return true;
        return false;
    };
    for (F* f : list) {
        if (typeOf(f) != typeOf(rowFixture)) continue;
        F* primary = primaryOf(f);
        F* target = primary ? primary : f;
        // Two selected backups of one primary that is not selected itself
        // would otherwise give the primary two fan steps.
        if (primary && holds(list, primary)) continue;
        if (holds(fan, target)) continue;
        fan.push_back(target);
    }
    return fan;
}

// The modifier flags of the current event as the rows read them.
inline constexpr uint32_t kEventShift = 0x20000;
inline constexpr uint32_t kEventControl = 0x40000;
inline constexpr uint32_t kEventOption = 0x80000;
inline constexpr uint32_t kEventCommand = 0x100000;
uint32_t CurrentEventModifierFlags();

class ValueEditor : public PseudoView,
                    public ValueProtocol,
                    public ui::VNumericTextFieldDelegate,
                    public SerialCommandRow {
public:
    explicit ValueEditor(const QRectF& frame, QWidget* parent = nullptr);
    ~ValueEditor() override;

    // ---- Class-wide ----
    static float fanForIndex(int index, int numEntries, int subID);
    static bool buildAndSendEditEvent(ValueEditEvent& event, int pbmode, FixtureCell* fixture, int controlIdent,
                                      bool isOnTimeline);
    static QString threeLineLabelFromCueDescription(const QString& description);
    // The server browser's selection. It stays idle in the program (each
    // edit reaches the row's own fixture) until the browser is built; null
    // goes back to that.
    static void installSelection(ValueEditorSelection* selection);
    // Null goes back to the idle answers.
    static void installServices(ValueEditorServices* services);
    static ValueEditorServices& services();
    static void lookUpInDocumentation(const QString& title);
    // The status-line text rows show their warnings with.
    static void showStatus(const QString& text);
    // The last warning shown (tests read it).
    static const QString& lastStatus();
    // The scene editor has exactly one scene selected.
    static bool sceneEditorHasSingleSelection();
    // The fixtures an edit of the fixture's row goes to.
    static std::vector<FixtureCell*> selectedFixtureCells(FixtureCell* fixture, bool onTimeline);
    static GlobalLayoutInfo globalLayoutInfo() { return sLayout; }
    static QRectF clearButtonRect();
    static const char* snapshotName() { return "ValueEditorTimelineLayoutPrefs"; }
    static TimelineLayoutPrefs timelineLayoutPrefs();
    static void setGlobalLayoutPrefs(const TimelineLayoutPrefs& prefs);
    static bool isPercent(const QString& title);
    static void setIsPercent(bool on, const QString& title);
    static int valueIsPercentIncrement() { return sValueIsPercentIncrement; }
    static int sortEffectsIncrementNow() { return sSortEffectsIncrement; }
    static bool reEnableSliders() { return sReEnableSliders; }
    // The status marks: 8 rectangles and the mark set (bit per mark).
    static int getSubRects(std::array<QRectF, 8>& rects, bool hasClearButton, DValueStatus status);
    static QImage updateClearButton(ui::DkHUDButton* button, DValueStatus status);
    static QImage bulletImageForPresetGrid(DValueStatus status, QRectF* rectToDraw);
    static QString passthroughArtnetString(bool sacn);
    // Back to a run that has read no preference (tests).
    static void resetForTests();

    // ---- Connecting (once) ----
    void connectToValue(const platform::PlDictionary& parameter, FixtureCell* source, FixtureProtocol* owner);
    // The rest of the connect, once the model is known (also for a model
    // that belongs to no fixture, which then sends nothing).
    void connectToModel(const platform::PlDictionary& parameter, CueValueController* model);

    // ---- Geometry ----
    float height() const override;
    bool isExpanded() const { return false; }
    void setVerticalPosition(float position, float x) override;

    // ---- Sending ----
    bool buildAndSendEditEvent(ValueEditEvent& event, int pbmode);
    void setNewValue(const QString& value, bool send, int pbmode);
    // The model's number as the poll shows it: the value "%f" gives it and
    // its parse back, made from the number without either.
    void showPolledValue(float value);
    void setFadeTimeToStore(const FadeTiming& timing);
    void clear(uint32_t modifierFlags) override;
    void clearValueOnly() override;
    void sendFadeTime(double time, double delay) override;

    // ---- Actions ----
    // Every control and menu item of the row lands here with its tag.
    void actionProc(QObject* sender);
    void bumpDelta(float step, bool isBumpButton);
    void numericFieldApplyDelta(ui::VNumericTextField& field, float delta, float origValue, int32_t pbmode) override;
    void guessTimingDelta();
    ui::VNumericTextField* encoderTargetForY(double y) const;
    void cancelEncoderTarget();
    QString description() const;
    // The title is the handle by which the panel drags a parameter.
    void hoverView(QWidget* currentHoverView, const QPoint& point, QInputEvent* event) override;

    // ---- Polling and display ----
    bool update(const DSelection& selection) override;
    bool updateStatus(const DSelection& selection) override;
    void updateSliderAndSummaryString();
    void applyFormula(float value);
    void setSliderTitle(const std::optional<QString>& title, const QString& toolTip, int xOffset);
    void setCustomTitleOnly(const QString& text);
    // An in or out point of the layer's movie (sent to both rows whenever
    // the layer's progress or file changes); `valid`: the movie's timing is
    // known.
    void setInOrOutFrame(const PexaLayerProgress& progress, bool valid, ValueEditor* outFrameEditor,
                         ValueEditor* inFrameEditor);
    bool hasSpecialSliderString() const { return hasSpecialSliderString_; }
    // Whether the title over the slider is drawn dim.
    bool sliderTitleIsDim() const;
    bool updateValueIsPercent();
    std::shared_ptr<ui::ValueEditorFormatter> getNumericFormatter();
    void sortEffects();
    void updateToolTip(const QString& text);
    QString customInfobarToolTip(ui::VNumericTextField& field, QColor* color) override;
    void updateTextColorForField(ui::VNumericTextField& field) override;
    void setEditingFadeMode(EditingFadeMode mode) override;

    // ---- Fields, modes and menus ----
    void updateSymbolLabel(bool timing);
    void setControlsDisabled(bool disabled);
    void setSyncStreamManaged(bool managed);
    static int cmdTypeForSelector(const QString& command);
    // The field of `target` a keyboard move of this row's lands on.
    ui::VEditableTextField* getEditField(ValueEditor* target, int cmdType);
    void edit();
    bool doCommandBySelector(QWidget* control, ui::VEditableTextField* editor, const QString& command) override;
    bool isValidObject(QWidget* control) override;
    void rememberKeyFocus(ui::VEditableTextField* field) override;
    void keyFocusEnding(ui::VEditableTextField* field) override;
    void sendNotification(QWidget* field, bool active);
    // The result text of a preset action ("Preset 5 store 'Dimmer'"), empty
    // when nothing was done.
    QString processPresetAction(int tag);
    QString processPresetAction(int tag, int presetID);
    QStringList completionsForPreset();
    bool processCommandClick(QWidget* control);
    // The menu for a right click at a point of the row.
    QMenu* menuForEvent(const QPoint& point);
    // In scene mode a row of a time-locked stream takes no edits.
    void freezeForSceneMode();
    void valueCommand(int command) override;
    void educateUserAboutDisabledSlider();
    ValueProtocol* find(const QString& title) override;
    void findInDocumentation() override;
    bool shouldDrawKeyModActions();
    ValueTextField* getLabelView() const;
    bool passthroughMenuEnabled() const { return enablePassthroughArtnet_; }

    // ---- Timeline columns ----
    void layoutTimeline();
    const std::vector<std::unique_ptr<TimelineColumn>>& timelineColumns() const { return timelineColumns_; }
    TimelineLayoutPrefs layoutPrefs() const { return layoutPrefs_; }
    void drawRect(QPainter& painter, const QRect& rect) override;

    // ---- Summaries ----
    platform::PlString getSummaryString();
    platform::PlString getSummaryValue() override { return platform::PlString(currentValue.toStdString()); }
    int getIntValue() const;
    std::optional<QString> getSummaryDetail(bool onlyWhenNotDefault);

    // ---- SerialCommandRow ----
    platform::PlString fullTitleString() override { return platform::PlString(_fullTitleString.toStdString()); }
    void setNewValue(const platform::PlString& value, bool send, int pbmode) override {
        setNewValue(QString::fromStdString(value.str()), send, pbmode);
    }

    // ---- Accessors ----
    CueValueController* cueValueController() const { return toController; }
    FixtureProtocol* fixtureController() const { return toFixtureController; }
    // The owner, when it is known only after the connect.
    void setFixtureController(FixtureProtocol* owner) { toFixtureController = owner; }
    FixtureCell* fixture() const { return myFix; }
    DValueStatus valueStatus() const override { return valueStatus_; }
    QString rawTitle() const override { return _rawTitle; }
    bool isOnTimeline() const override { return isOnTimeline_; }
    int valueType() const { return valueType_; }
    const QString& currentValueText() const { return currentValue; }
    const FadeTiming& fadeTimeToStore() const { return fadeTimeToStore_; }
    EditingFadeMode editingFadeMode() const { return editingFadeMode_; }
    float timingBumpDelta() const { return timingBumpDelta_; }
    bool isPercentShown() const { return isPercent_; }
    int formula() const { return formula_; }
    bool needsUpdateToolTip() const { return needsUpdateToolTip_; }
    bool isHidden() const { return valueStatus_.isHidden(); }
    bool isTimeLock() const { return isTimeLock_; }
    bool syncStreamManaged() const { return syncStreamManaged_; }

    // The controls (null when the row has none).
    ValueTextField* toLabel = nullptr;
    ValueTextField* toLabelFile = nullptr;
    ui::DkHUDButton* toClearButton = nullptr;
    ValueEditorSlider* toSlider = nullptr;
    ValueEditorSlider* toCustomTitleOnly = nullptr;
    ui::DkHUDPopUpButton* toPopUp = nullptr;
    ui::VNumericTextField* toNumericValue = nullptr;
    ui::VEditableTextField* toTextValue = nullptr;
    ui::VNumericTextField* toLibraryValue = nullptr;
    ui::VNumericTextField* toFileValue = nullptr;
    ui::DkHUDButton* toBumpLeft = nullptr;
    ui::DkHUDButton* toBumpRight = nullptr;
    ui::DkHUDButton* toBumpLeftLibrary = nullptr;
    ui::DkHUDButton* toBumpRightLibrary = nullptr;
    ui::DkHUDButton* toMediaPicker = nullptr;
    ui::VNumericTextField* toTimeOrDelay = nullptr;
    ui::VNumericTextField* toSymbolLabel = nullptr;
    ValuePresetField* toValuePresetField = nullptr;
    ui::DkHUDButton* toPrevKeyframe = nullptr;
    ui::DkHUDButton* toCreateKeyframe = nullptr;
    ui::DkHUDButton* toNextKeyframe = nullptr;
    ui::DkHUDTextField* toSyncStreamGlobal = nullptr;
    std::unique_ptr<ValueEditorSerialCommand> toCustomValueEditor;
    QMenu* toRightClickMenu = nullptr;
    QAction* rightClickEaseItem = nullptr;
    QAction* valueIsPercentItem = nullptr;
    // The tag of each pop-up item (slot position, or 0 for the fixed items).
    std::vector<int> popUpTags;

    // The tag a control or menu item carries.
    static int tagOf(const QObject* sender);
    static void setTag(QObject* control, int tag);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    friend class ValueEditorTestAccess;

    // Connect steps.
    void loadImages();
    ui::DkHUDButton* buttonWithFrame(const QRectF& frame, int tag);
    ValueTextField* labelWithString(const QString& text, const QRectF& frame);
    ui::VNumericTextField* numericField(const QRectF& frame, int tag);
    ui::DkHUDButton* bumpButton(const QRectF& frame, int tag, bool left, const QString& toolTip);
    void addCustomTitleOnly(int x);
    QAction* addMenuItem(const QString& title, int tag);
    void makePopUp(const QStringList& titles, const std::vector<int>& tags, int tag, const std::vector<bool>& enabled);

    // Action helpers.
    std::optional<QString> runAction(int tag, QObject* sender, std::optional<float> relative);
    void timingChannelStep(float step);
    std::optional<QString> editAtPlayhead(int tag);
    bool copyOscPath(int tag);
    void showValueText(const QString& text, int pbmode) { setNewValue(text, false, pbmode); }
    void rebuildTimeToolTip();

    // The model's value shown again without sending.
    void reshowModelValue(int pbmode);
    void refreshTimeLock(int64_t changeCount);
    // The model's status taken over; true when it changed.
    bool refreshStatus();

    static GlobalLayoutInfo sLayout;
    static int sValueIsPercentIncrement;
    static int sSortEffectsIncrement;
    static bool sReEnableSliders;
    static TimelineLayoutPrefs sLayoutPrefs;
    static bool sSnapshotInitialized;

    CueValueController* toController = nullptr;
    FixtureCell* myFix = nullptr;
    FixtureProtocol* toFixtureController = nullptr;
    bool isOnTimeline_ = false;

    int valueType_ = 0;
    QString currentValue;
    // currentValue as a number, kept with it: the poll compares it every time.
    float currentFloat_ = 0;
    double currentDouble_ = 0;
    // What the poll last showed: the model's number and the text it became.
    // A tick whose model value is the one already shown formats nothing.
    float polledValue_ = std::numeric_limits<float>::quiet_NaN();
    QString polledText_;
    // The integer a field was last shown by the poll and the text it became:
    // a value moving within one step leaves the field's text as it is
    // without formatting it again.
    struct ShownInteger {
        int value = 0;
        bool percent = false;
        QString text;
        bool valid = false;
    };
    ShownInteger shownInteger_, shownLibrary_, shownFile_;
    // What setNewValue does once the number is known.
    void showCurrentValue(const QString& value, bool send, int pbmode);
    // The formula's last input and what it gave for it: the slider's title
    // follows the value without working the formula out again.
    struct FormulaResult {
        int formula = -1;
        float input = 0;
        std::optional<QString> text;
        QString hint;
    };
    FormulaResult formulaResult_;
    // Set while the poll shows the model's value: the fields are written
    // only where their text differs, so that an unchanged row neither lays
    // its text out again nor repaints.
    bool showingPolledValue_ = false;
    // The hint the slider title last handed to the tool tips.
    std::optional<QString> titleToolTip_;
    // The hint the slider's own tip was last made from: a title that
    // follows every value leaves the tip alone without building it again.
    QString sliderTipGiven_;
    bool sliderTipSet_ = false;
    // The reading's face, upright and italic, looked up once.
    QFont titleFont_;
    QFont titleFontItalic_;
    bool titleFontMade_ = false;
    // A model change came while the operator typed into the field: shown once the edit ends.
    bool refreshAfterTyping_ = false;
    bool isInteger_ = false;
    bool isCustomValue_ = false;
    bool snaps_ = false;
    int formula_ = 0;
    bool isPercent_ = false;
    bool hasSlottedValues_ = false;
    bool hasSpecialSliderString_ = false;
    FadeTiming fadeTimeToStore_;
    EditingFadeMode editingFadeMode_;
    DValueStatus valueStatus_;
    unsigned hasDifferentValuesForSelection_ = 0;
    bool enablePassthroughArtnet_ = true;
    bool hasActiveSetMods_ = false;
    bool isActiveSetTarget_ = false;
    bool changed_ = false;
    bool needsUpdateToolTip_ = false;
    float mEncoderRemainder_ = 0;
    float timingBumpDelta_ = 1.0f;
    QString _rawTitle;
    QString _fullTitleString;
    int numericWidth_ = 30;
    QColor rowColor_;
    int64_t status_increment = -1;
    int valueIsPercentIncrement_ = 0;
    int sortEffectsIncrement_ = 0;
    bool inToolTipRefresh_ = false;
    bool syncStreamManaged_ = false;
    bool sliderTitleDim_ = false;
    bool isTimeLock_ = false;
    int globalTimeLockIncrement_ = -1;
    QFont defaultFont_;
    bool fontsMade_ = false;
    std::vector<std::unique_ptr<TimelineColumn>> timelineColumns_;
    TimelineLayoutPrefs layoutPrefs_{true, true, true};
    bool columnsBuilt_ = false;
    bool controlsDisabled_ = false;
    bool presetLockReleased_ = false;
    int valuePresetFieldIncrement_ = -1;
    QChar keyframeSymbolChar_ = QChar(0xFF0B);
    int keyframeButtonType_ = 0;
    static bool sIsRecursing;

    bool toggleSelectForUpdate();
    void buildTimelineColumns();
    void refreshKeyframeButton();
};

} // namespace editors
