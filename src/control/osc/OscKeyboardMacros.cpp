#include "control/osc/OscKeyboardMacros.h"

#include "control/osc/OscPlaythreadMgr.h"
#include "platform/undo/UndoManager.h"

#include <cctype>
#include <cstdlib>
#include <utility>

using platform::PlArray;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlString;

namespace {

PlDictionary sShowDataDict;
std::vector<OscMacroMenuItem> sMenu;
// What the undo steps belong to.
const int sUndoTarget = 0;

OscHost* Host() {
    return OscPlaythreadMgr::instance().services().host;
}

PlDictionary DeepCopy(const PlDictionary& d) {
    return d.isNil() ? PlDictionary::mutableDictionary() : PlDictionary::cast(d.deepMutableCopy());
}

// The UTF-8 characters of a text.
std::vector<std::string> Characters(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = 1;
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0xF0)
            n = 4;
        else if (c >= 0xE0)
            n = 3;
        else if (c >= 0xC0)
            n = 2;
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

// The show data keeps a shortcut in the other desktop's words ("Cmd-",
// "Ctrl-", "Option-", "Shift-"), which shows files carry from machine to
// machine. The table shows and takes this desktop's words, as the Macros
// menu names the keys: Cmd is Ctrl here, Ctrl is Meta and Option is Alt.
const std::pair<const char*, const char*> kDesktopWords[] = {
    {"Cmd-", "Ctrl+"}, {"Ctrl-", "Meta+"}, {"Option-", "Alt+"}, {"Shift-", "Shift+"}};

bool StartsWithAt(const std::string& text, std::size_t at, const std::string& word, bool anyCase) {
    if (text.size() - at < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const char a = text[at + i], b = word[i];
        if (a != b && !(anyCase && std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b))))
            return false;
    }
    return true;
}

// The leading modifier words of a shortcut turned from one set into the
// other; the key after them is kept as it is.
std::string Translate(const std::string& text, bool toDesktop) {
    std::string out;
    std::size_t at = 0;
    for (bool more = true; more;) {
        more = false;
        for (const auto& [stored, desktop] : kDesktopWords) {
            const std::string from = toDesktop ? stored : desktop;
            // A shortcut of a single key is the key, even a "+" or "-".
            if (text.size() - at > from.size() && StartsWithAt(text, at, from, !toDesktop)) {
                out += toDesktop ? desktop : stored;
                at += from.size();
                more = true;
                break;
            }
        }
    }
    return out + text.substr(at);
}

PlArray List() {
    if (sShowDataDict.isNil()) return nullptr;
    PlArray list = sShowDataDict.arrayForKey("List");
    if (list.isNil()) {
        list = PlArray::mutableArray();
        sShowDataDict.setObject(list, "List");
    }
    return list;
}

} // namespace

PlDictionary OscKeyboardMacros::defaultShowData() {
    PlArray list = PlArray::mutableArray();
    for (int i = 1; i <= 10; ++i) {
        PlDictionary macro = PlDictionary::mutableDictionary();
        macro.setObject(PlString("/wy/palette/" + std::to_string(100 + i)), "Path");
        macro.setObject(PlString("Option-" + std::to_string(i % 10)), "Keyboard");
        macro.setObject(PlString(""), "Number");
        list.addObject(macro);
    }
    PlDictionary d = PlDictionary::mutableDictionary();
    d.setObject(list, "List");
    return d;
}

void OscKeyboardMacros::resetForTests() {
    sShowDataDict = nullptr;
    sMenu.clear();
}

PlDictionary OscKeyboardMacros::macros() {
    return sShowDataDict;
}

void OscKeyboardMacros::readShowData() {
    if (!sShowDataDict.isNil()) {
        rebuildMenu();
        return;
    }
    OscHost* host = Host();
    if (!host) return;
    sShowDataDict = host->showDataDictForKey(PlString(kOscMacrosShowDataKey), true);
    if (sShowDataDict.count() == 0 || sShowDataDict.arrayForKey("List").isNil()) {
        sShowDataDict = defaultShowData();
        saveShowData();
    } else {
        rebuildMenu();
    }
}

void OscKeyboardMacros::saveShowData() {
    if (OscHost* host = Host()) host->setShowDataDict(DeepCopy(sShowDataDict), PlString(kOscMacrosShowDataKey), true);
    rebuildMenu();
}

std::optional<OscMacroMenuItem> OscKeyboardMacros::nsMenuItemForDict(const PlDictionary& macro, bool reportError) {
    const PlString path = macro.stringForKey("Path");
    if (path.isNil() || path.length() == 0) return std::nullopt;
    OscMacroMenuItem item;
    item.title = path.str();
    const PlString keyboard = macro.stringForKey("Keyboard");
    if (keyboard.isNil() || keyboard.length() == 0) return item;
    std::string text = keyboard.str();
    const std::vector<std::string> all = Characters(text);
    item.key = all.empty() ? std::string() : all.back();
    const std::pair<const char*, unsigned> prefixes[] = {
        {"Cmd-", kOscMacroCommand}, {"Ctrl-", kOscMacroControl}, {"Shift-", kOscMacroShift}, {"Option-", kOscMacroOption}};
    for (const auto& [prefix, bit] : prefixes)
        for (std::size_t at; (at = text.find(prefix)) != std::string::npos;) {
            item.modifiers |= bit;
            text.erase(at, std::char_traits<char>::length(prefix));
        }
    if (Characters(text).size() != 1) {
        if (reportError)
            if (OscHost* host = Host())
                host->runCriticalAlert(PlString("Invalid Keyboard Shortcut"),
                                       PlString("Keyboard shortcuts must have one or more of the following prefixes, "
                                                "followed by a single character.\nCtrl+\nAlt+\nShift+\nMeta+"),
                                       PlString("OK"));
        return std::nullopt;
    }
    return item;
}

void OscKeyboardMacros::rebuildMenu() {
    sMenu.clear();
    OscMacroMenuItem configure;
    configure.title = "Configure Macros";
    configure.configure = true;
    sMenu.push_back(configure);
    const PlArray list = sShowDataDict.isNil() ? PlArray() : sShowDataDict.arrayForKey("List");
    for (std::size_t i = 0; i < list.count(); ++i)
        if (std::optional<OscMacroMenuItem> item = nsMenuItemForDict(list.objectAtIndex(i).asDictionary(), false)) {
            item->macro = i;
            sMenu.push_back(*item);
        }
}

const std::vector<OscMacroMenuItem>& OscKeyboardMacros::menuItems() {
    return sMenu;
}

void OscKeyboardMacros::oscKeyboardMacro(const OscMacroMenuItem& item) {
    if (item.configure) return;
    // A number given with the macro goes with it as its float argument.
    PlNumber number;
    const PlArray list = sShowDataDict.isNil() ? PlArray() : sShowDataDict.arrayForKey("List");
    if (item.macro < list.count()) {
        const PlObject n = list.objectAtIndex(item.macro).asDictionary().objectForKey("Number");
        const std::string text = n.stringValue().isNil() ? std::string() : n.stringValue().str();
        char* end = nullptr;
        const double v = text.empty() ? 0 : std::strtod(text.c_str(), &end);
        if (!text.empty() && end && *end == 0) number = PlNumber::numberWithDouble(v);
    }
    OscPlaythreadMgr::instance().keyboardMacro(PlString(item.title), number);
}

std::size_t OscKeyboardMacros::numberOfRows() {
    const PlArray list = sShowDataDict.isNil() ? PlArray() : sShowDataDict.arrayForKey("List");
    return list.count();
}

PlString OscKeyboardMacros::valueForCell(int column, std::size_t row) {
    const PlArray list = sShowDataDict.isNil() ? PlArray() : sShowDataDict.arrayForKey("List");
    if (row >= list.count()) return nullptr;
    const PlDictionary macro = list.objectAtIndex(row).asDictionary();
    const char* key = column == kColumnPath ? "Path" : column == kColumnNumber ? "Number" : "Keyboard";
    const PlString value = macro.objectForKey(key).stringValue();
    if (column != kColumnKeyboard || value.isNil()) return value;
    return PlString(Translate(value.str(), true));
}

bool OscKeyboardMacros::setValueForCell(const PlString& value, int column, std::size_t row) {
    const PlArray list = List();
    if (list.isNil() || row >= list.count()) return false;
    const PlDictionary before = DeepCopy(sShowDataDict);
    PlDictionary macro = list.objectAtIndex(row).asDictionary();
    if (!macro.isMutable()) {
        macro = PlDictionary::mutableDictionaryWithDictionary(macro);
        list.replaceObjectAtIndex(row, macro);
    }
    const bool empty = value.isNil() || value.length() == 0;
    switch (column) {
    case kColumnKeyboard:
        if (empty) {
            macro.removeObjectForKey("Keyboard");
            break;
        }
        {
            // Typed in this desktop's words or in the stored ones.
            const PlString stored(Translate(value.str(), false));
            PlDictionary trial = PlDictionary::mutableDictionaryWithDictionary(macro);
            trial.setObject(stored, "Keyboard");
            trial.setObject(PlString("x"), "Path");
            if (!nsMenuItemForDict(trial, true)) return false;
            macro.setObject(stored, "Keyboard");
        }
        break;
    case kColumnNumber:
        if (!empty && value.doubleValue() < 0) return false;
        macro.setObject(value.isNil() ? PlString("") : value, "Number");
        break;
    case kColumnPath:
        if (empty)
            macro.removeObjectForKey("Path");
        else
            macro.setObject(value, "Path");
        break;
    default:
        return false;
    }
    addUndo(before);
    saveShowData();
    return true;
}

void OscKeyboardMacros::addUndo(const PlDictionary& before) {
    if (sShowDataDict.isEqual(before)) return;
    OscHost* host = Host();
    platform::UndoManager* undo = host ? host->undoManager() : nullptr;
    if (undo) {
        const PlDictionary restore = DeepCopy(before);
        undo->registerUndo(&sUndoTarget, [restore] { OscKeyboardMacros::undo(restore); });
        // Named after registering: the registration opens the step's group.
        if (!undo->isUndoing() && !undo->isRedoing()) undo->setActionName("Keyboard Macro List Change");
    }
    if (host) host->documentChanged();
}

void OscKeyboardMacros::undo(const PlDictionary& restore) {
    const PlDictionary replaced = DeepCopy(sShowDataDict);
    sShowDataDict = DeepCopy(restore);
    addUndo(replaced);
    saveShowData();
}

void OscKeyboardMacros::resetToDefaults() {
    const PlDictionary replaced = DeepCopy(sShowDataDict);
    sShowDataDict = defaultShowData();
    addUndo(replaced);
    saveShowData();
}
