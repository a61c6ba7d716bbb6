#include "scenes/window/DScenesClipboard.h"

#include "foundation/OvLog.h"
#include "platform/appkit/PlAlert.h"
#include "platform/foundation/PlUserDefaults.h"
#include "platform/undo/UndoManager.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <set>
#include <vector>

using platform::PlAlertRequest;
using platform::PlAlertService;
using platform::PlAlertStyle;
using platform::PlData;
using platform::PlDictionary;
using platform::PlRef;
using platform::PlString;

bool DScenesClipboard::sRunCutAlertAgain = true;

// ---- The system clipboard ----

std::string DScenesQtPasteboard::mimeTypeFor(const std::string& type) {
    return "application/x-" + type;
}

PlData DScenesQtPasteboard::dataForType(const std::string& type) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
    const QString format = QString::fromStdString(mimeTypeFor(type));
    if (!mime || !mime->hasFormat(format)) return PlData();
    const QByteArray bytes = mime->data(format);
    return PlData::dataWithBytes(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void DScenesQtPasteboard::setData(const std::string& type, const PlData& data) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || data.isNil()) return;
    auto* mime = new QMimeData;
    mime->setData(QString::fromStdString(mimeTypeFor(type)),
                  QByteArray(reinterpret_cast<const char*>(data.bytes()), static_cast<qsizetype>(data.length())));
    clipboard->setMimeData(mime);
}

// ---- Commands ----

DScenesClipboard::DScenesClipboard(DScenesViewController& editor, DScenesHost* host,
                                   DScenesClipboardHost* fixtures, DScenesPasteboard& pasteboard,
                                   platform::PlUserDefaults* defaults)
    : editor_(editor), host_(host), fixtures_(fixtures), pasteboard_(pasteboard), defaults_(defaults) {}

void DScenesClipboard::Status(const std::string& text) {
    if (host_) host_->showStatusText(PlString(text));
}

bool DScenesClipboard::menuItemsEnabled() const {
    return defaults_ && defaults_->boolForKey("sBetaFeatureSceneCopy");
}

bool DScenesClipboard::checkCutCopyPasteAllowed() {
    if (tableHasFocus_ && tableHasFocus_()) return true;
    if (menuItemsEnabled())
        Status("cut/copy/paste is available only for scenes TABLE selection, not timeline selection");
    return false;
}

void DScenesClipboard::copy() {
    if (!checkCutCopyPasteAllowed()) return;
    const std::set<std::int64_t> rows = editor_.table().sceneSelectedRows();
    if (rows.empty()) {
        Status("Warning: no scene selected to copy");
        return;
    }
    DScenesClipboardContents contents;
    contents.version = kDScenesClipboardVersion;
    for (std::int64_t row : rows) {
        DScene* scene = editor_.sceneAtRow(row);
        if (!scene) continue;
        DScenesClipboardScene entry;
        entry.scene = PlDictionary::mutableDictionaryWithDictionary(scene->becomeShowData());
        if (fixtures_) entry.cueDataByFixName = fixtures_->copyScene(scene->key());
        contents.scenes.push_back(std::move(entry));
    }
    const PlData payload = DScenesClipboardPayload::encode(contents);
    if (payload.isNil()) {
        OvLogNoFlood(kOvLogError, "ERROR: %s", "scenes could not be written to the pasteboard");
        return;
    }
    pasteboard_.setData(kDScenesViewPasteboardType, payload);
    editor_.table().setFlashRow(*rows.begin(), 0.5);
    Status("Scene(s) copied to pasteboard");
}

void DScenesClipboard::cut() {
    if (!checkCutCopyPasteAllowed()) return;
    if (editor_.table().sceneSelectedRows().empty()) {
        Status("Warning: no scene selected to cut");
        return;
    }
    if (sRunCutAlertAgain) {
        PlAlertRequest alert;
        alert.title = "Cut selected Scene(s) from scene list?";
        alert.buttons = {"Cut", "Cancel"};
        alert.escapeButton = 1;
        alert.suppressionBox = true;
        const platform::PlAlertAnswer answer = PlAlertService::shared().runModal(alert);
        if (answer.suppress) sRunCutAlertAgain = false;
        if (answer.button != 0) return;
    }
    copy();
    platform::UndoManager* um = host_ ? host_->undoManager() : nullptr;
    if (um) um->beginUndoGrouping();
    const std::set<DSceneID> ids = editor_.sceneSelectedUniqueIDs();
    for (DSceneID id : ids) {
        DScene* scene = editor_.sceneForKey(DScene::keyFromUniqueID(id));
        if (!scene) {
            OvLogNoFlood(kOvLogInfo, "%s", "Bad scene found in multiple selection");
            continue;
        }
        editor_.performDeleteScene(scene);
    }
    if (um) um->endUndoGrouping();
    editor_.deselectRow();
}

void DScenesClipboard::paste() {
    if (!checkCutCopyPasteAllowed()) return;
    const PlData payload = pasteboard_.dataForType(kDScenesViewPasteboardType);
    if (payload.isNil()) {
        Status("No scenes to paste");
        return;
    }
    DScenesClipboardContents contents;
    std::string why;
    if (!DScenesClipboardPayload::decode(payload, contents, &why)) {
        OvLogNoFlood(kOvLogWarning, "Warning: pasted scenes refused (%s)", why.c_str());
        Status("Warning: the pasteboard holds no usable scenes (" + why + ")");
        return;
    }
    if (contents.version != kDScenesClipboardVersion) {
        PlAlertRequest alert;
        alert.title = "Warning";
        alert.text = "Warning: the pasted scene(s) are from a different software version.\n"
                     "Pasting may corrupt your show.\nProceed at your own risk!";
        alert.buttons = {"Paste Anyway!", "Cancel"};
        alert.style = PlAlertStyle::Critical;
        alert.escapeButton = 1;
        if (PlAlertService::shared().runModal(alert).button != 0) return;
    }

    const std::set<std::int64_t> selected = editor_.table().sceneSelectedRows();
    std::int64_t r = selected.empty() ? static_cast<std::int64_t>(editor_.scenes().count()) : *selected.rbegin() + 1;
    std::set<std::int64_t> pasted;
    std::vector<std::string> unpatched;
    platform::UndoManager* um = host_ ? host_->undoManager() : nullptr;
    if (um) um->beginUndoGrouping();
    for (const DScenesClipboardScene& entry : contents.scenes) {
        PlRef<DScene> scene = DScene::initWithDictionary(entry.scene);
        if (!scene) continue;
        const DSceneID id = editor_.nextUniqueID();
        if (id == kNoSceneID) break;
        scene->setUniqueID(id);
        scene->setSortIndex(r);
        PlDictionary kept = PlDictionary::mutableDictionary();
        if (entry.cueDataByFixName.isNil()) {
            PlAlertRequest alert;
            alert.title = "Paste Warning";
            alert.text = "Warning: the pasted scene(s) do not contain scene data for fixtures.";
            alert.buttons = {"OK"};
            PlAlertService::shared().runModal(alert);
        } else {
            for (const auto& [name, cue] : entry.cueDataByFixName.entries()) {
                const PlData filtered = fixtures_ ? fixtures_->filterForFixture(name, cue.asData()) : PlData();
                if (!filtered.isNil()) {
                    kept.setObject(filtered, name);
                } else if (std::find(unpatched.begin(), unpatched.end(), name.str()) == unpatched.end()) {
                    unpatched.push_back(name.str());
                }
            }
        }
        if (um) um->beginUndoGrouping();
        if (host_)
            scene->setMaxtime(host_->updateScene(*scene, 1, PlDictionary::mutableDictionaryWith({{"CueDataByFixName", kept}}),
                                                 false));
        const bool inserted = editor_.insertScene(scene.get());
        if (inserted) editor_.addSceneUndo(11, scene.get(), PlData());
        if (um) um->endUndoGrouping();
        if (!inserted) continue;
        pasted.insert(r);
        ++r;
    }
    if (um) um->endUndoGrouping();
    if (!pasted.empty()) {
        editor_.setSceneSelectedRows(pasted, false);
        editor_.selectRow(*pasted.begin(), 0.2, false, true);
    }
    if (!unpatched.empty()) {
        std::string text = "Warning: Some data was not pasted!\n(possibly pasting from different show file?)\n"
                           "Ignored scene data from these unpatched fixtures:\n";
        for (const std::string& name : unpatched) text += "\t" + name + "\n";
        PlAlertRequest alert;
        alert.title = "Warning";
        alert.text = text;
        alert.buttons = {"OK"};
        alert.style = PlAlertStyle::Critical;
        PlAlertService::shared().runModal(alert);
    }
    Status("Pasted " + std::to_string(contents.entryCount) + " scene(s)");
}
