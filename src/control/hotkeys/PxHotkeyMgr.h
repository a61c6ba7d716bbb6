#pragma once
// The program's keyboard and menu hub. It screens key presses before the
// focused widget sees them: the space bar is play and pause wherever no text
// is typed; F and V are hold keys whose auto-repeats are swallowed while
// their hold is on and whose release ends it; Escape closes message panels;
// during a drag only a few harmless key equivalents fire. It keeps the
// editing fade mode (values, fade times, delays or presets, and the hold),
// fires menu items by title for MIDI tasks and OSC messages, and owns the
// Help menu's summary, tips and manuals and a few window commands.

#include "fixtures/EditingFadeMode.h"
#include "fixtures/MidiProtocol.h"
#include "control/osc/OscKeyboardMacros.h"
#include "control/osc/OscServices.h"
#include "platform/foundation/Foundation.h"

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class FixtureMidiOutputInterface;
class OverlayView;
class QAction;
class QColor;
class QKeyEvent;
class QMenu;
class QWidget;

// What the manager reaches beyond the control layer; start-up installs it.
struct PxHotkeyMgrHooks {
    // The main menu's top-level items (each with its submenu).
    std::function<QList<QAction*>()> mainMenu;
    // The window tips and message panels go over.
    std::function<QWidget*()> mainWindow;
    // The status line in a colour (invalid: the default).
    std::function<void(const QString&, const QColor&)> showStatusText;
    // Where the MIDI buttons' lights are put out; null: nowhere.
    FixtureMidiOutputInterface* midiOutput = nullptr;
    // Loads the show's MIDI patch again (every MIDI feedback value resent).
    std::function<void()> reloadMidiPatch;
    // The folder of the last saved show, else of the file panels, else empty.
    std::function<std::string()> currentShowFolder;
    // Opens a show file and starts the program again with it; remote: asked
    // over OSC or MIDI (the show's OSC settings are then held to the running
    // ones until the operator allows them).
    std::function<void(const std::string& path, bool remote)> openShowAndRelaunch;
    // Whether OSC and MIDI may open, close or switch shows; null: as the
    // running OSC settings say.
    std::function<bool()> remoteShowSwitchAllowed;
    // The editors and panels are told of a new editing fade mode.
    std::function<void(EditingFadeMode)> editingFadeModeChanged;
    // The program's own help text (there is no manual to open).
    std::function<void()> showHelpText;
    // The palette window reveals a class (124 presets, 125 palettes, 137 groups).
    std::function<void(int paletteClass)> revealPaletteClass;
    // The preferences at a tab ("Keyboard Macros").
    std::function<void(const std::string& tab)> showPreferencesTab;
    // The layer menu commands go to the panel of the fixture the browser
    // shows; answers whether one took it. Stays idle (the commands do
    // nothing) until the fixture panels install it.
    std::function<bool(QAction* item)> layerMenuAction;
    // The browser's selection feedback after an OSC toggle release (layer
    // n, master, server n). Stays idle until the server browser installs it.
    std::function<void(const char* kind, int number)> selectionFeedback;
    // Whether an item may run during a drag or a tracking loop (the ruler's
    // and the media window's commands); null: none may.
    std::function<bool(QAction* item)> harmlessDuringDrag;
    // Up-time milliseconds; tests drive their own.
    std::function<std::uint64_t()> clock;
    // Brings the menu items' enabled state up to date before an OSC or MIDI
    // command is matched against them (the window refreshes them only when
    // the operator's own input or the mode changed); null: they always are.
    std::function<void()> menusUpToDate;
};

// A key press or release as the screening sees it.
struct PxHotkeyEvent {
    QString charactersIgnoringModifiers;
    bool control = false;   // Control or Command
    bool numericPad = false;
    bool autoRepeat = false;
};

class PxHotkeyMgr final : public QObject, public OscMenuHandler {
public:
    // The program's manager once start-up made it, else null (nothing is
    // screened then).
    static PxHotkeyMgr* instance();

    // playPause: the main controller's play and pause.
    explicit PxHotkeyMgr(std::function<void()> playPause, QObject* parent = nullptr);
    ~PxHotkeyMgr() override;

    void installHooks(PxHotkeyMgrHooks hooks) { hooks_ = std::move(hooks); }
    const PxHotkeyMgrHooks& hooks() const { return hooks_; }

    // Screens every key press and release of the application from now on.
    void installOnApplication();

    // YES when the key was taken; responderIsText: the key reached a text object.
    bool handleKeyDown(const PxHotkeyEvent& event, bool responderIsText);
    // Releases end the holds; a release is never taken.
    bool handleKeyUp(const PxHotkeyEvent& event);

    // ---- The editing fade mode ----
    EditingFadeMode editingFadeMode() const { return mode_; }
    // Any thread may read it (the fixtures' MIDI and OSC handlers).
    static EditingFadeMode currentEditingFadeMode();
    // Stores it, checks the mode items and tells the editors.
    void setEditingFadeMode(EditingFadeMode mode);
    // The three mode items (checked for fade times, delays and presets).
    void setModeItems(QAction* timing, QAction* delay, QAction* preset);
    std::uint8_t holdMod() const { return mode_.mod; }
    void clutchRelative();
    void clutchFan();
    void toggleTiming();
    void toggleDelay();
    void togglePreset();
    // The segmented control's segment: 0 values, 1 delays, 2 fade times.
    void chooseEditTimeOrVal(int segment);
    // The modifier keys changed: in preset mode the editors read them again.
    void flagsChanged();
    // A Shift or Control wheel turn reached a value field: relative editing
    // latches until a hold key is pressed and released.
    void encoderReachedTarget();

    // ---- Menu items fired for MIDI and OSC ----
    // The first item (depth first, submenus searched, never matched
    // themselves) whose title is the text, or whose OSC form equals the
    // text's, ignoring case.
    static QAction* recursiveItemWithTitle(const QList<QAction*>& items, const QString& title);
    QAction* itemWithTitle(const QString& title) const;
    // The MIDI target tasks hold (a counted object of its own).
    MidiProtocol* midiTarget();
    platform::PlDictionary midiTaskForControlName(const platform::PlString& name);
    // Play thread: hands the task to the main thread.
    void midiControlParam(const platform::PlObject& value, const platform::PlDictionary& task);
    // OscMenuHandler (the OSC handler's thread).
    platform::PlString oscMessage(const platform::PlDictionary& message,
                                  const platform::PlString& controlName) override;
    platform::PlString oscMenuSummary() override;
    // Main thread: fires the item the record names.
    void midiTriggerMenuItem(const platform::PlDictionary& record);
    // Whether a record came from outside (MIDI, or OSC from the network).
    static bool isRemoteRecord(const platform::PlDictionary& record);
    // Whether the item opens, closes or switches the show (the menu table
    // marks those).
    static bool switchesShow(const QAction* item);
    // The gate every road to another show passes: true unless the item
    // switches shows, the record is remote and the settings forbid it.
    bool showSwitchAllowed(const platform::PlDictionary& record, const QAction* item) const;
    // The show of an index or a name in a folder: the first ".pexashow" file
    // (in listing order) whose leading number is the index, or whose name is
    // the name; empty when none.
    static std::string showFileInFolder(const std::string& folder, int index, const std::string& name);

    // ---- Menu commands ----
    // Sends every MIDI and OSC feedback value again.
    void resendAllMidiFeedback();
    void toggleBlind(QAction* item, bool blind, const std::function<void(bool)>& setBlind);
    void layerMenuAction(QAction* item);
    // The pointer to the middle of the next screen (the previous with Shift).
    static int nextScreenIndex(int current, int count, bool backwards);
    void cycleMouseCursorToNextScreen(bool backwards);
    // A user manual next to the program, else the help text.
    void helmarHelp();
    // The first "PexaHelmar_User…pdf" below the folder; empty when none.
    static std::string findManual(const std::string& folder);
    // Opens a file with the desktop's application for it (no shell).
    static void openWithFinder(const std::string& path);
    void showAcknowledgements();
    void showKeyboardMacros();

    // ---- Keyboard macros ----
    // Fills the menu with the OSC keyboard macros (each fires its address
    // through the OSC manager) when they changed; true when it was rebuilt.
    bool updateKeyboardMacrosMenu(QMenu* menu);
    // The shortcut of a macro's key and modifiers (Command is Ctrl here).
    static QKeySequence macroShortcut(const std::string& key, unsigned modifiers);

    // ---- Summaries ----
    // The lines "title\tkeys\ttooltip\n" of every item with a shortcut,
    // with a heading per menu two levels deep.
    static QString hotKeySummaryLines(const QList<QAction*>& items);
    // The summary laid out in columns, as the help panel shows it.
    static QString hotKeySummaryText(const QList<QAction*>& items);
    void hotKeySummary();
    // The modifier and key text of a shortcut ("shift ctrl S").
    static QString shortcutText(const QKeySequence& shortcut);

    // ---- Tips ----
    // The tips resource split at blank lines (read once).
    static const QStringList& tipsOfTheDay();
    static void setTipsForTesting(const std::optional<QStringList>& tips);
    // fromMenu: asked by a menu item (else by a button).
    void tipOfTheDay(bool fromMenu);
    void tipOfTheDayAction(int tag);
    OverlayView* tipView() const;

    // ---- Escape and drags ----
    // During a drag or tracking loop: runs the enabled, visible menu item
    // the key fires when it is a harmless one; true when one ran.
    bool doKeyEquivalentIfMostlyHarmless(const QKeySequence& key, bool typingText);
    static QAction* recursiveFindKeyEquivalent(const QList<QAction*>& items, const QKeySequence& key);
    // Escape closes the message panels of the window (true when one went).
    bool escapeClosesOverlays(QWidget* window);

    // The Window menu's palettes and groups: the palette window shows that class.
    void showPalette() {
        if (hooks_.revealPaletteClass) hooks_.revealPaletteClass(125);
    }
    void showGroupPalette() {
        if (hooks_.revealPaletteClass) hooks_.revealPaletteClass(137);
    }

    // "Spacebar", "Delete", the name of a function key, else the text itself.
    static QString printableStringForNonPrintableKey(const QString& key);

    // Whether a widget with the focus takes typed text.
    static bool isTextResponder(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::uint64_t now() const;
    void forgetMidiTarget();
    void status(const QString& text, const QColor& color);
    void openShowForRecord(const platform::PlDictionary& record, QAction* item);
    QString tipText(int index, bool padded) const;

    std::function<void()> playPause_;
    PxHotkeyMgrHooks hooks_;
    EditingFadeMode mode_;
    QPointer<QAction> toToggleTiming_, toToggleDelay_, toTogglePreset_;
    platform::PlObject midiTarget_;
    QPointer<OverlayView> tipView_;
    std::vector<OscMacroMenuItem> shownMacros_;
    bool macrosShown_ = false;
    bool installed_ = false;
};
