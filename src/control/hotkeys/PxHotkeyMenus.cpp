// The hot-key manager's menu side: the editing fade mode and its items,
// menu items fired for MIDI tasks and OSC messages ("Open Show" among them),
// the feedback resend, the layer, blind and pointer commands, the Help
// menu's summary, acknowledgements and manuals, and the tip of the day.

#include "control/hotkeys/PxHotkeyMgr.h"

#include "app/window/PxAboutBox.h"
#include "app/window/PxMenus.h"
#include "control/osc/OscKeyboardMacros.h"
#include "control/osc/OscPlaythreadMgr.h"
#include "control/osc/OscPrefs.h"
#include "fixtures/FixtureEditServices.h"
#include "foundation/VNSStringUtilCategory.h"
#include "platform/foundation/PlBundle.h"
#include "platform/foundation/PlLog.h"
#include "platform/foundation/PlNotificationCenter.h"
#include "platform/foundation/PlUserDefaults.h"
#include "platform/runloop/MainThread.h"
#include "runtime/SbPGlue.h"
#include "ui/windows/OverlayView.h"

#include <QAction>
#include <QColor>
#include <QCursor>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

using platform::PlArray;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlString;

namespace {

std::atomic<std::uint16_t> sCurrentMode{0};

// The previous OSC menu message, for telling a toggle's release from a press.
std::mutex sPrevLock;
std::string sPrevPath;
float sPrevVal = 0;
std::uint64_t sPrevMillis = 0;

std::optional<QStringList> sTipsOverride;

// The tasks' target: a counted object the MIDI input can hold, calling the
// manager while it exists.
class HotkeyMidiTarget final : public platform::PlBase, public MidiProtocol {
public:
    explicit HotkeyMidiTarget(PxHotkeyMgr* mgr) : mgr_(mgr) {}
    void midiControlParam(const PlObject& value, const PlDictionary& task) override {
        if (PxHotkeyMgr* m = mgr_.load()) m->midiControlParam(value, task);
    }
    PlDictionary midiTaskForControlName(const PlString& name, const PlDictionary&) override {
        PxHotkeyMgr* m = mgr_.load();
        return m ? m->midiTaskForControlName(name) : PlDictionary();
    }
    void forget() { mgr_.store(nullptr); }

private:
    std::atomic<PxHotkeyMgr*> mgr_;
};

QString Q(const PlString& s) {
    return s.isNil() ? QString() : QString::fromStdString(s.str());
}

PlString P(const QString& s) {
    return PlString(s.toStdString());
}

// The leading decimal number of a text (0 without one); none when its
// digits name more than an int holds, which cut to an int would name
// another show ("4294967299" is not show 3).
std::optional<int> LeadingNumber(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str()) return 0;
    if (errno == ERANGE || n > std::numeric_limits<int>::max() || n < std::numeric_limits<int>::min())
        return std::nullopt;
    return static_cast<int>(n);
}

bool EndsWith(const std::string& text, std::string_view tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The integer after a word of the title when at least two characters follow
// it (0 otherwise).
int NumberAfter(const QString& title, const QString& word) {
    const int at = title.indexOf(word, 0, Qt::CaseInsensitive);
    if (at < 0 || title.size() - (at + word.size()) < 2) return -1;
    return title.mid(at + word.size()).trimmed().toInt();
}

} // namespace

void PxHotkeyMgr::forgetMidiTarget() {
    if (auto* target = dynamic_cast<HotkeyMidiTarget*>(midiTarget_.get())) target->forget();
}

// ---- The editing fade mode ------------------------------------------------------------

EditingFadeMode PxHotkeyMgr::currentEditingFadeMode() {
    const std::uint16_t v = sCurrentMode.load();
    return {static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>(v >> 8)};
}

void PxHotkeyMgr::setModeItems(QAction* timing, QAction* delay, QAction* preset) {
    toToggleTiming_ = timing;
    toToggleDelay_ = delay;
    toTogglePreset_ = preset;
    for (QAction* a : {timing, delay, preset})
        if (a) a->setCheckable(true);
    setEditingFadeMode(mode_);
}

void PxHotkeyMgr::setEditingFadeMode(EditingFadeMode mode) {
    mode_ = mode;
    sCurrentMode.store(static_cast<std::uint16_t>(mode.type | (mode.mod << 8)));
    if (toToggleTiming_) toToggleTiming_->setChecked(mode.type == kEditFadeTimes);
    if (toToggleDelay_) toToggleDelay_->setChecked(mode.type == kEditDelays);
    if (toTogglePreset_) toTogglePreset_->setChecked(mode.type == kEditPresets);
    if (hooks_.editingFadeModeChanged) hooks_.editingFadeModeChanged(mode);
    platform::PlNotificationCenter::defaultCenter().postNotificationName(kEditingFadeModeChangedNotification,
                                                                         PlObject());
}

void PxHotkeyMgr::clutchRelative() {
    setEditingFadeMode({mode_.type, kHoldRelative});
}

void PxHotkeyMgr::clutchFan() {
    setEditingFadeMode({mode_.type, kHoldFan});
}

void PxHotkeyMgr::toggleTiming() {
    setEditingFadeMode({mode_.type == kEditFadeTimes ? kEditValues : kEditFadeTimes, kHoldNone});
}

void PxHotkeyMgr::toggleDelay() {
    setEditingFadeMode({mode_.type == kEditDelays ? kEditValues : kEditDelays, kHoldNone});
}

void PxHotkeyMgr::togglePreset() {
    const bool entering = mode_.type != kEditPresets;
    setEditingFadeMode({entering ? kEditPresets : kEditValues, kHoldNone});
    if (entering && hooks_.revealPaletteClass) hooks_.revealPaletteClass(124);
}

void PxHotkeyMgr::chooseEditTimeOrVal(int segment) {
    static constexpr std::uint8_t kTypes[] = {kEditValues, kEditDelays, kEditFadeTimes};
    if (segment < 0 || segment > 2) return;
    setEditingFadeMode({kTypes[segment], kHoldNone});
}

void PxHotkeyMgr::flagsChanged() {
    if (mode_.type == kEditPresets) setEditingFadeMode(mode_);
}

void PxHotkeyMgr::encoderReachedTarget() {
    if (mode_.mod == kHoldNone) setEditingFadeMode({mode_.type, kHoldRelative});
}

// ---- Finding items -------------------------------------------------------------------

QAction* PxHotkeyMgr::recursiveItemWithTitle(const QList<QAction*>& items, const QString& title) {
    const QString pattern = Q(VNSStringUtilCategory::oscRegexString(P(title)));
    for (QAction* item : items) {
        if (!item || item->isSeparator()) continue;
        if (QMenu* sub = item->menu()) {
            if (QAction* found = recursiveItemWithTitle(sub->actions(), title)) return found;
            continue;
        }
        const QString text = item->text();
        if (text == title) return item;
        if (!pattern.isEmpty() &&
            pattern.compare(Q(VNSStringUtilCategory::oscLowercaseString(P(text))), Qt::CaseInsensitive) == 0)
            return item;
    }
    return nullptr;
}

QAction* PxHotkeyMgr::itemWithTitle(const QString& title) const {
    if (!hooks_.mainMenu) return nullptr;
    return recursiveItemWithTitle(hooks_.mainMenu(), title);
}

// ---- MIDI and OSC triggers -------------------------------------------------------------

MidiProtocol* PxHotkeyMgr::midiTarget() {
    if (midiTarget_.isNil()) midiTarget_ = PlObject(platform::PlMake<HotkeyMidiTarget>(this));
    return dynamic_cast<MidiProtocol*>(midiTarget_.get());
}

PlDictionary PxHotkeyMgr::midiTaskForControlName(const PlString& name) {
    if (name.isNil() || !itemWithTitle(Q(name))) return {};
    midiTarget();
    return PlDictionary::mutableDictionaryWith({{"Param", PlNumber::numberWithInt(0)},
                                                {"Target", midiTarget_},
                                                {"Value", PlNumber::numberWithInt(1)},
                                                {"MenuItemTitle", name}});
}

void PxHotkeyMgr::midiControlParam(const PlObject& value, const PlDictionary& task) {
    PlDictionary record = PlDictionary::mutableDictionaryWithDictionary(task);
    record.removeObjectForKey("Target");
    if (!value.isNil()) record.setObject(value, "Value");
    OscPlaythreadMgr::waitOnMainThreadIncrement();
    QPointer<PxHotkeyMgr> self(this);
    platform::PerformOnMainThread([self, record] {
        if (self)
            self->midiTriggerMenuItem(record);
        else
            OscPlaythreadMgr::waitOnMainThreadDecrement();
    });
}

PlString PxHotkeyMgr::oscMessage(const PlDictionary& message, const PlString& controlName) {
    if (controlName.isNil() || controlName.length() == 0) return PlString("no menu command?");
    PlDictionary record = PlDictionary::mutableDictionaryWith(
        {{"MenuItemTitle", controlName}, {"OSC", PlString("YES")},
         {"message", PlDictionary::mutableDictionaryWithDictionary(message)}});
    const PlArray values = message.arrayForKey("values");
    const float x = (!values.isNil() && values.count() > 0) ? values.objectAtIndex(0).floatValue() : 0.0f;
    const std::string path = message.stringForKey("path").isNil() ? std::string() : message.stringForKey("path").str();
    const std::uint64_t t = now();
    {
        std::lock_guard guard(sPrevLock);
        if (sPrevPath == path && sPrevVal > 0 && x == 0 && t - sPrevMillis <= 4999)
            record.setObject(PlString("YES"), "IsMomentaryToggleOff");
        sPrevPath = path;
        sPrevVal = x;
        sPrevMillis = t;
    }
    OscPlaythreadMgr::waitOnMainThreadIncrement();
    QPointer<PxHotkeyMgr> self(this);
    platform::PerformOnMainThread([self, record] {
        if (self)
            self->midiTriggerMenuItem(record);
        else
            OscPlaythreadMgr::waitOnMainThreadDecrement();
    });
    return {};
}

void PxHotkeyMgr::midiTriggerMenuItem(const PlDictionary& record) {
    const bool osc = record.stringForKey("OSC").isEqualToString(PlString("YES"));
    const QString title = Q(record.stringForKey("MenuItemTitle"));
    auto oscStatus = [&](const QString& text) {
        if (!osc) return;
        OscPlaythreadMgr::setCurrentPathStatusIfNeeded(P(text));
        platform::PlLog(platform::PlLogLevel::Info, "OSC menu command: " + text.toStdString());
    };
    // What OSC or MIDI changed just before (a selection, a mode) decides
    // whether the item may run now.
    if (hooks_.menusUpToDate) hooks_.menusUpToDate();
    QAction* item = itemWithTitle(title);
    bool lightOff = true;
    if (!item) {
        oscStatus(QStringLiteral("menu item '%1' not found.").arg(title));
    } else if (!item->isEnabled() || !item->isVisible()) {
        oscStatus(QStringLiteral("menu item '%1' not enabled.").arg(item->text()));
    } else if (!showSwitchAllowed(record, item)) {
        // One gate for every road to another show: a title, its OSC form,
        // "Open Show By Number", a MIDI button.
        const QString text = QStringLiteral("menu item '%1' refused: opening shows over OSC or MIDI is turned off in "
                                            "the OSC settings")
                                 .arg(item->text());
        OscPlaythreadMgr::setCurrentPathStatusIfNeeded(P(text));
        platform::PlLog(platform::PlLogLevel::Warning, text.toStdString());
    } else if (item->text().startsWith(QLatin1String("Open Show"))) {
        openShowForRecord(record, item);
        lightOff = false;
    } else {
        if (record.stringForKey("IsMomentaryToggleOff").isEqualToString(PlString("YES"))) {
            // A button's release: the item already ran on its press; only the
            // selection feedback is sent again.
            const QString t = item->text();
            if (hooks_.selectionFeedback) {
                const int layer = NumberAfter(t, QStringLiteral("layer"));
                if (layer > 0)
                    hooks_.selectionFeedback("layer", layer);
                else if (layer < 0 && t.contains(QLatin1String("master"), Qt::CaseInsensitive))
                    hooks_.selectionFeedback("master", 0);
                const int server = NumberAfter(t, QStringLiteral("server"));
                if (server > 0) hooks_.selectionFeedback("server", server);
            }
            platform::PlLog(platform::PlLogLevel::Info,
                            "Got toggle on.  Ignoring 2nd 'toggle off' triggers which would result in a double-hit");
        } else {
            item->trigger();
        }
        oscStatus(QStringLiteral("success! triggered menu item '%1'").arg(item->text()));
    }
    if (lightOff) {
        // The controller's button light goes out (never for controller 0).
        FixtureMidiOutputInterface* out = hooks_.midiOutput;
        const int control = record.intForKey("Control");
        if (out && control != 0 && out->isOutputtingFeedback())
            out->outputCC(control, 0, record.intForKey("MidiChannelIdx"));
    }
    OscPlaythreadMgr::waitOnMainThreadDecrement();
}

bool PxHotkeyMgr::isRemoteRecord(const PlDictionary& record) {
    // A MIDI button is outside control; so is an OSC message from the
    // network. The operator's own keyboard macros carry no client.
    if (!record.stringForKey("OSC").isEqualToString(PlString("YES"))) return true;
    const PlDictionary message = record.dictionaryForKey("message");
    return !message.isNil() && message.containsKey("client");
}

bool PxHotkeyMgr::switchesShow(const QAction* item) {
    return item && item->property(kPxSwitchesShowProperty).toBool();
}

bool PxHotkeyMgr::showSwitchAllowed(const PlDictionary& record, const QAction* item) const {
    if (!switchesShow(item) || !isRemoteRecord(record)) return true;
    return hooks_.remoteShowSwitchAllowed ? hooks_.remoteShowSwitchAllowed()
                                          : OscPlaythreadMgr::instance().allowsOpenShow();
}

std::string PxHotkeyMgr::showFileInFolder(const std::string& folder, int index, const std::string& name) {
    std::error_code ec;
    std::vector<std::string> names;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    // The file panels list by name: so does this search.
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        if (!EndsWith(n, ".pexashow")) continue;
        if ((index != 0 && LeadingNumber(n) == std::optional<int>(index)) || (!name.empty() && n == name)) return n;
    }
    return {};
}

void PxHotkeyMgr::openShowForRecord(const PlDictionary& record, QAction* item) {
    const QString title = item->text();
    const PlDictionary message = record.dictionaryForKey("message");
    std::string name;
    if (!message.isNil() && !message.stringForKey("path").isNil()) {
        const std::string path = message.stringForKey("path").str();
        const std::size_t slash = path.find_last_of('/');
        name = slash == std::string::npos ? path : path.substr(slash + 1);
    }
    int index = 0;
    if (!EndsWith(name, ".pexashow")) {
        const std::optional<int> number = LeadingNumber(name);
        if (!number) {
            const QString text = QStringLiteral("failed triggering menu item '%1'.  Show index %2 is out of range")
                                     .arg(title, QString::fromStdString(name));
            OscPlaythreadMgr::setCurrentPathStatusIfNeeded(P(text));
            platform::PlLog(platform::PlLogLevel::Warning, text.toStdString());
            return;
        }
        index = *number;
        if (index == 0 && !message.isNil()) {
            const PlArray values = message.arrayForKey("values");
            if (!values.isNil() && values.count() > 0) index = values.objectAtIndex(0).intValue();
        }
        name.clear();
    }
    const int shownIndex = name.empty() ? index : LeadingNumber(name).value_or(0);
    auto report = [&](const QString& text) {
        OscPlaythreadMgr::setCurrentPathStatusIfNeeded(P(text));
        platform::PlLog(platform::PlLogLevel::Info, text.toStdString());
    };
    std::string folder = hooks_.currentShowFolder ? hooks_.currentShowFolder() : std::string();
    if (!folder.empty() && folder[0] == '~')
        if (const char* home = std::getenv("HOME")) folder = home + folder.substr(1);
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) {
        report(QStringLiteral("failed triggering menu item '%1'.  Could not find current folder %2")
                   .arg(title, QString::fromStdString(folder)));
        return;
    }
    platform::PlLog(platform::PlLogLevel::Debug, "osc looking in folder " + folder);
    const std::string file = showFileInFolder(folder, index, name);
    if (file.empty()) {
        report(QStringLiteral("failed triggering menu item '%1'.  Could not find a .pexashow file with index %2 in "
                              "folder %3")
                   .arg(title)
                   .arg(shownIndex)
                   .arg(QString::fromStdString(folder)));
        return;
    }
    report(QStringLiteral("success! triggering menu item '%1'.  Opening file index %2: %3")
               .arg(title)
               .arg(shownIndex)
               .arg(QString::fromStdString(file)));
    platform::PlLog(platform::PlLogLevel::Info, "osc opening file " + file);
    if (hooks_.openShowAndRelaunch)
        hooks_.openShowAndRelaunch((std::filesystem::path(folder) / file).string(), isRemoteRecord(record));
}

// ---- Menu commands ---------------------------------------------------------------------

void PxHotkeyMgr::resendAllMidiFeedback() {
    FixtureMidiOutputInterface* out = hooks_.midiOutput;
    const bool midi = out && out->isOutputtingFeedback();
    const bool osc = OscPlaythreadMgr::isOutputtingFeedback();
    if (midi && hooks_.reloadMidiPatch) hooks_.reloadMidiPatch();
    if (osc) OscPlaythreadMgr::instance().keyboardMacro(PlString("/wy"), PlNumber::numberWithInt(0));
    if (midi || osc) return;
    status(QStringLiteral("MIDI: output not enabled.\n") +
               (OscPrefs::isOscEnabled()
                    ? QStringLiteral("OSC: Helmar will only send feedback to clients who have sent at least one "
                                     "valid message.")
                    : QStringLiteral("OSC: not enabled in Preferences")),
           QColor(Qt::yellow));
}

void PxHotkeyMgr::toggleBlind(QAction* item, bool blind, const std::function<void(bool)>& setBlind) {
    if (setBlind) setBlind(!blind);
    if (item) item->setChecked(!blind);
}

void PxHotkeyMgr::layerMenuAction(QAction* item) {
    // Until the fixture panels take the command, it does nothing.
    if (hooks_.layerMenuAction) hooks_.layerMenuAction(item);
}

int PxHotkeyMgr::nextScreenIndex(int current, int count, bool backwards) {
    if (count <= 0) return -1;
    int next = backwards ? current - 1 : current + 1;
    if (next < 0) next = count - 1;
    if (next >= count) next = 0;
    return next;
}

void PxHotkeyMgr::cycleMouseCursorToNextScreen(bool backwards) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    const QPoint at = QCursor::pos();
    int current = static_cast<int>(screens.size());
    for (int i = 0; i < screens.size(); ++i)
        if (screens[i]->geometry().contains(at)) {
            current = i;
            break;
        }
    const int next = nextScreenIndex(current, static_cast<int>(screens.size()), backwards);
    if (next >= 0) QCursor::setPos(screens[next]->geometry().center());
}

std::string PxHotkeyMgr::findManual(const std::string& folder) {
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return {};
    // Bounded: a program folder holds a few thousand files at most.
    int seen = 0;
    for (std::filesystem::recursive_directory_iterator
             it(folder, std::filesystem::directory_options::skip_permission_denied, ec),
         end;
         !ec && it != end && seen < 20000; it.increment(ec), ++seen) {
        const std::string path = it->path().string();
        if (path.find("PexaHelmar_User") != std::string::npos && EndsWith(path, ".pdf")) return path;
    }
    return {};
}

void PxHotkeyMgr::openWithFinder(const std::string& path) {
    if (path.empty()) return;
    // The path is handed over as one argument; no command shell reads it.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

void PxHotkeyMgr::helmarHelp() {
    try {
        const std::string manual =
            findManual(std::filesystem::path(platform::PlBundle::mainBundle().executablePath().str()).parent_path());
        if (!manual.empty()) {
            openWithFinder(manual);
            return;
        }
    } catch (const std::exception&) {
        platform::PlLog(platform::PlLogLevel::Debug, "ignoring Helmar Help exception");
    }
    // No manual comes with this program: the help text stands in.
    if (hooks_.showHelpText) hooks_.showHelpText();
}

void PxHotkeyMgr::showAcknowledgements() {
    QString text;
    QFile file(Q(platform::PlBundle::mainBundle().pathForResource("Acknowledgements", "txt")));
    if (file.open(QIODevice::ReadOnly)) text = QString::fromUtf8(file.read(1 << 20));
    if (text.isEmpty()) text = QStringLiteral("The acknowledgements could not be read.");
    CHelpText::showHelp(text, QStringLiteral("Acknowledgements"));
}

void PxHotkeyMgr::showKeyboardMacros() {
    if (hooks_.showPreferencesTab) hooks_.showPreferencesTab("Keyboard Macros");
}

// ---- Keyboard macros ----------------------------------------------------------------

QKeySequence PxHotkeyMgr::macroShortcut(const std::string& key, unsigned modifiers) {
    if (key.empty()) return {};
    QString text;
    if (modifiers & kOscMacroCommand) text += QStringLiteral("Ctrl+");
    if (modifiers & kOscMacroControl) text += QStringLiteral("Meta+");
    if (modifiers & kOscMacroOption) text += QStringLiteral("Alt+");
    const QString k = QString::fromStdString(key);
    // An upper-case letter is a shifted one.
    if ((modifiers & kOscMacroShift) || (k.size() == 1 && k[0].isUpper())) text += QStringLiteral("Shift+");
    return QKeySequence(text + k.toUpper(), QKeySequence::PortableText);
}

bool PxHotkeyMgr::updateKeyboardMacrosMenu(QMenu* menu) {
    if (!menu) return false;
    const std::vector<OscMacroMenuItem>& items = OscKeyboardMacros::menuItems();
    if (macrosShown_ && items == shownMacros_) return false;
    macrosShown_ = true;
    shownMacros_ = items;
    menu->clear();
    for (const OscMacroMenuItem& item : items) {
        QAction* action = menu->addAction(QString::fromStdString(item.title));
        if (item.configure) {
            QObject::connect(action, &QAction::triggered, this, [this] { showKeyboardMacros(); });
            continue;
        }
        action->setShortcut(macroShortcut(item.key, item.modifiers));
        QObject::connect(action, &QAction::triggered, this, [item] { OscKeyboardMacros::oscKeyboardMacro(item); });
    }
    return true;
}

// ---- Summaries ----------------------------------------------------------------------------

QString PxHotkeyMgr::shortcutText(const QKeySequence& shortcut) {
    if (shortcut.isEmpty()) return {};
    const QKeyCombination combo = shortcut[0];
    const Qt::KeyboardModifiers mods = combo.keyboardModifiers();
    const int key = combo.key();
    QString keyText;
    bool upperLetter = false;
    if (key >= Qt::Key_Left && key <= Qt::Key_Down) {
        // Qt orders Left, Up, Right, Down; the names go Up, Down, Left, Right.
        static constexpr char16_t kArrows[] = {0xF702, 0xF700, 0xF703, 0xF701};
        keyText = QString(QChar(kArrows[key - Qt::Key_Left]));
    } else if (key >= Qt::Key_F1 && key <= Qt::Key_F35) {
        keyText = QString(QChar(static_cast<char16_t>(0xF704 + (key - Qt::Key_F1))));
    } else if (key == Qt::Key_Delete) {
        keyText = QString(QChar(0xF728));
    } else if (key == Qt::Key_Backspace) {
        keyText = QString(QChar(127));
    } else if (key == Qt::Key_Space) {
        keyText = QStringLiteral(" ");
    } else if (key == Qt::Key_Home || key == Qt::Key_End || key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
        keyText = QString(QChar(static_cast<char16_t>(
            key == Qt::Key_Home ? 0xF729 : key == Qt::Key_End ? 0xF72B : key == Qt::Key_PageUp ? 0xF72C : 0xF72D)));
    } else {
        keyText = QKeySequence(key).toString(QKeySequence::PortableText);
    }
    if (keyText.size() == 1 && keyText[0] >= QLatin1Char('A') && keyText[0] <= QLatin1Char('Z') &&
        (mods & Qt::ShiftModifier))
        upperLetter = true;
    QString text;
    // The keys as this platform names them: Meta is the Super key, Control
    // the command key of every shortcut.
    if (mods & Qt::MetaModifier) text += QStringLiteral("super ");
    if (mods & Qt::AltModifier) text += QStringLiteral("alt ");
    if ((mods & Qt::ShiftModifier) || upperLetter) text += QStringLiteral("shift ");
    if (mods & Qt::ControlModifier) text += QStringLiteral("ctrl ");
    return text + printableStringForNonPrintableKey(keyText.toUpper());
}

namespace {

void SummaryOf(const QList<QAction*>& items, int depth, QString& out) {
    for (QAction* item : items) {
        if (!item || item->isSeparator()) continue;
        if (QMenu* sub = item->menu()) {
            if (depth <= 2) out += QStringLiteral("\n%1 Menu\t\n").arg(sub->title().remove(QLatin1Char('&')));
            SummaryOf(sub->actions(), depth + 1, out);
            continue;
        }
        if (item->shortcut().isEmpty()) continue;
        QString tip = item->toolTip();
        // Qt answers the title as the tool tip when none was set.
        if (tip == item->text()) tip.clear();
        tip.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\t'), QLatin1Char(' '));
        out += item->text() + QLatin1Char('\t') + PxHotkeyMgr::shortcutText(item->shortcut()) + QLatin1Char('\t') +
               tip + QLatin1Char('\n');
    }
}

} // namespace

QString PxHotkeyMgr::hotKeySummaryLines(const QList<QAction*>& items) {
    QString out;
    // The bar's own items are the menus: their submenus are depth 2.
    SummaryOf(items, 1, out);
    return out;
}

QString PxHotkeyMgr::hotKeySummaryText(const QList<QAction*>& items) {
    const QString text =
        QStringLiteral("Every menu command that has a key, menu by menu.\n\n\nAction\tKey Equivalent\tDescription\n\n") +
        hotKeySummaryLines(items);
    const QStringList lines = text.split(QLatin1Char('\n'));
    std::array<qsizetype, 3> widths{0, 0, 0};
    for (const QString& line : lines) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        for (qsizetype i = 0; i < std::min<qsizetype>(3, fields.size()); ++i)
            widths[i] = std::max(widths[i], fields[i].size());
    }
    for (qsizetype& w : widths) w += 5;
    QString out;
    for (const QString& line : lines) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        for (qsizetype i = 0; i < fields.size(); ++i) {
            const QString f = fields[i].isEmpty() ? QStringLiteral(" ") : fields[i];
            out += i < 2 ? f.leftJustified(widths[i], QLatin1Char(' ')) : f;
        }
        out += QLatin1Char('\n');
    }
    return out;
}

void PxHotkeyMgr::hotKeySummary() {
    if (!hooks_.mainMenu) return;
    CHelpText::showHelp(hotKeySummaryText(hooks_.mainMenu()), QStringLiteral("Keyboard Shortcuts"));
}

PlString PxHotkeyMgr::oscMenuSummary() {
    if (!hooks_.mainMenu) return PlString("");
    QString out;
    for (const QString& line : hotKeySummaryLines(hooks_.mainMenu()).split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() >= 2 && !fields[1].isEmpty())
            out += QStringLiteral("/wy/menu/%1\n").arg(Q(VNSStringUtilCategory::oscLowercaseString(P(fields[0]))));
        else
            out += QStringLiteral("\n%1\n").arg(line);
    }
    return P(out);
}

// ---- Tips -----------------------------------------------------------------------------------

const QStringList& PxHotkeyMgr::tipsOfTheDay() {
    if (sTipsOverride) return *sTipsOverride;
    static const QStringList tips = [] {
        QStringList out;
        QFile file(Q(platform::PlBundle::mainBundle().pathForResource("TipOfTheDay", "txt")));
        if (!file.open(QIODevice::ReadOnly)) return out;
        // A tips file is a few pages at most.
        const QString text = QString::fromUtf8(file.read(1 << 20));
        for (const QString& tip : text.split(QStringLiteral("\n\n")))
            if (!tip.trimmed().isEmpty()) out.push_back(tip.trimmed());
        return out;
    }();
    return tips;
}

void PxHotkeyMgr::setTipsForTesting(const std::optional<QStringList>& tips) {
    sTipsOverride = tips;
}

QString PxHotkeyMgr::tipText(int index, bool padded) const {
    const QStringList& tips = tipsOfTheDay();
    if (tips.isEmpty()) return {};
    QString tip = tips[index >= 0 && index < tips.size() ? index : 0];
    if (padded)
        while (tip.count(QLatin1Char('\n')) + 1 < 5) tip += QLatin1Char('\n') + QString(23, QLatin1Char('\t'));
    return tip;
}

void PxHotkeyMgr::tipOfTheDay(bool fromMenu) {
    QWidget* window = hooks_.mainWindow ? hooks_.mainWindow() : nullptr;
    if (tipView_) {
        if (window) cancelOverlayView(window);
        tipView_ = nullptr;
    }
    const QStringList& tips = tipsOfTheDay();
    if (tips.isEmpty() || !window) return;
    const platform::PlRef<platform::PlUserDefaults> defaults = platform::PlUserDefaults::standardUserDefaults();
    platform::PlUserDefaults& d = *defaults;
    int index = static_cast<int>(d.integerForKey("TipOfTheDay"));
    if (index < 0 || index >= tips.size()) index = 0;
    int choice = static_cast<int>(d.integerForKey("TipOfTheDayAtStartup"));
    if (choice == 0) {
        d.setInteger(1, "TipOfTheDayAtStartup");
        d.synchronize();
        choice = 2;
    }
    if (choice != 1 && !fromMenu) return;
    OverlayView* view = OverlayView::addOverlayViewWithTitle(tipText(index, true), window->window());
    if (!view) return;
    view->centerInWindow();
    tipView_ = view;
    view->addButtonWithTitle(QStringLiteral("Close"), 2, [this] { tipOfTheDayAction(2); });
    if (choice == 2)
        view->addButtonWithTitle(QStringLiteral("Show At Startup"), 4, [this] { tipOfTheDayAction(4); });
    else
        view->addButtonWithTitle(QStringLiteral("Hide At Startup"), 3, [this] { tipOfTheDayAction(3); });
    view->addButtonWithTitle(QStringLiteral("Prev"), 1, [this] { tipOfTheDayAction(1); });
    view->addButtonWithTitle(QStringLiteral("Next"), 0, [this] { tipOfTheDayAction(0); });
}

void PxHotkeyMgr::tipOfTheDayAction(int tag) {
    const QStringList& tips = tipsOfTheDay();
    const platform::PlRef<platform::PlUserDefaults> defaults = platform::PlUserDefaults::standardUserDefaults();
    platform::PlUserDefaults& d = *defaults;
    int index = static_cast<int>(d.integerForKey("TipOfTheDay"));
    if (index < 0 || index >= tips.size()) index = 0;
    switch (tag) {
    case 0:
        index = index + 1 >= tips.size() ? 0 : index + 1;
        if (tipView_) tipView_->setTitle(tipText(index, false));
        break;
    case 1:
        index = std::max(0, index - 1);
        if (tipView_) tipView_->setTitle(tipText(index, false));
        break;
    case 2:
        if (tipView_) tipView_->dismiss();
        tipView_ = nullptr;
        break;
    case 3:
        d.setInteger(2, "TipOfTheDayAtStartup");
        tipOfTheDay(false);
        break;
    case 4:
        d.setInteger(1, "TipOfTheDayAtStartup");
        tipOfTheDay(false);
        break;
    default:
        break;
    }
    d.setInteger(index, "TipOfTheDay");
    d.synchronize();
}

OverlayView* PxHotkeyMgr::tipView() const {
    return tipView_.data();
}

// ---- Escape ----------------------------------------------------------------------------------

bool PxHotkeyMgr::escapeClosesOverlays(QWidget* window) {
    if (!window || !hasOverlayView(window)) return false;
    if (tipView_ && tipView_->parentWindowOfPanel() == window) tipView_ = nullptr;
    return cancelOverlayView(window);
}

QAction* PxHotkeyMgr::recursiveFindKeyEquivalent(const QList<QAction*>& items, const QKeySequence& key) {
    for (QAction* item : items) {
        if (!item || item->isSeparator()) continue;
        if (QMenu* sub = item->menu()) {
            if (QAction* found = recursiveFindKeyEquivalent(sub->actions(), key)) return found;
            continue;
        }
        if (item->isEnabled() && item->isVisible() && !item->shortcut().isEmpty() &&
            item->shortcut().matches(key) == QKeySequence::ExactMatch)
            return item;
    }
    return nullptr;
}

bool PxHotkeyMgr::doKeyEquivalentIfMostlyHarmless(const QKeySequence& key, bool typingText) {
    if (typingText || !hooks_.mainMenu) return false;
    QAction* item = recursiveFindKeyEquivalent(hooks_.mainMenu(), key);
    if (!item || !hooks_.harmlessDuringDrag || !hooks_.harmlessDuringDrag(item)) return false;
    item->trigger();
    status(QStringLiteral("Hot key action during a drag: %1").arg(item->text()), QColor());
    return true;
}

// ---- Helpers ----------------------------------------------------------------------------------

std::uint64_t PxHotkeyMgr::now() const {
    return hooks_.clock ? hooks_.clock() : SbPGlue::GetMilliS();
}

void PxHotkeyMgr::status(const QString& text, const QColor& color) {
    if (hooks_.showStatusText)
        hooks_.showStatusText(text, color);
    else
        platform::PlLog(platform::PlLogLevel::Info, "status: " + text.toStdString());
}
