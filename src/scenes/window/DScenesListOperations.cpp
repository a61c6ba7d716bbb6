#include "scenes/window/DScenesListOperations.h"

#include "fixtures/PxCueDragData.h"
#include "foundation/OvLog.h"
#include "platform/appkit/PlAlert.h"
#include "platform/undo/UndoManager.h"
#include "scenes/window/DScenesNaming.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

using platform::PlAlertRequest;
using platform::PlAlertService;
using platform::PlAlertStyle;
using platform::PlData;
using platform::PlDictionary;
using platform::PlMake;
using platform::PlNumber;
using platform::PlRef;
using platform::PlString;

std::int64_t DScenesListOperations::sSceneInsertionRow = kSceneNotFound;
int DScenesListOperations::sWrongDeletePressed = 0;
bool DScenesListOperations::sRunAgain = true;
bool DScenesListOperations::sInsertedSceneAlertSuppressed = false;

namespace {

constexpr const char* kDeleteHints =
    "Hints: To Delete without prompt, hold down shift key while pressing forward-delete \u2326 key.\n"
    "On a laptop, hold down 'fn' key while pressing delete.\nAlso available via right-click on scene.\n"
    "All edits are undoable/redoable via \u2318Z and \u21e7\u2318Z\n";

class UndoGroup {
public:
    explicit UndoGroup(DScenesHost* host) : um_(host ? host->undoManager() : nullptr) {
        if (um_) um_->beginUndoGrouping();
    }
    ~UndoGroup() {
        if (um_) um_->endUndoGrouping();
    }
    UndoGroup(const UndoGroup&) = delete;
    UndoGroup& operator=(const UndoGroup&) = delete;

private:
    platform::UndoManager* um_;
};

} // namespace

DScenesListOperations::DScenesListOperations(DScenesViewController& editor, DScenesHost* host,
                                             DScenesWindowServices services)
    : editor_(editor), host_(host), services_(std::move(services)) {}

void DScenesListOperations::resetAlertsForTesting() {
    sWrongDeletePressed = 0;
    sRunAgain = true;
    sInsertedSceneAlertSuppressed = false;
    sSceneInsertionRow = kSceneNotFound;
}

void DScenesListOperations::Info(const std::string& text, bool warning) {
    if (services_.showInfo) services_.showInfo(text, warning);
}

void DScenesListOperations::EditScene(DScene* scene, const std::function<void()>& change) {
    const PlData earlier = scene->archivedData();
    change();
    editor_.engine().update(scene, editor_.scenes());
    editor_.cleanupMultiSelection();
    editor_.addSceneUndo(14, scene, earlier);
}

// ---- Storing ----

DScene* DScenesListOperations::addScene(bool fromSender) {
    DSceneList& list = editor_.scenes();
    const std::int64_t count = static_cast<std::int64_t>(list.count());
    const std::int64_t selected = editor_.table().selectedRow();
    std::string name;
    if (!fromSender && count == 0) {
        name = DScenesNaming::nameForNewScene(nullptr, nullptr, true);
    } else {
        // Without a selection the scene goes to the end: it is named after
        // the last one, so that the list never shows a nameless "**".
        DScene* base = selected >= 0 ? editor_.sceneAtRow(selected) : count > 0 ? editor_.sceneAtRow(count - 1) : nullptr;
        DScene* next = base && selected >= 0 ? editor_.sceneAtRow(selected + 1) : nullptr;
        const std::string baseName = base ? base->name().str() : std::string();
        const std::string nextName = next ? next->name().str() : std::string();
        name = DScenesNaming::nameForNewScene(base ? &baseName : nullptr, next ? &nextName : nullptr, false);
    }
    const DSceneID id = editor_.nextUniqueID();
    if (id == kNoSceneID) return nullptr;

    // An insertion row of -1 asks for the top of the list.
    const bool asked = sSceneInsertionRow != kSceneNotFound;
    std::int64_t after = asked ? sSceneInsertionRow : selected;
    sSceneInsertionRow = kSceneNotFound;
    const std::int64_t row = (after >= 0 && after < count) ? after + 1 : (asked && after == -1 ? 0 : count);

    PlRef<DScene> scene = PlMake<DScene>();
    scene->setUniqueID(id);
    scene->setName(PlString(name));
    scene->setSortIndex(row);
    if (host_) scene->setMaxtime(host_->updateScene(*scene, 20, PlDictionary(), true));
    if (!editor_.insertScene(scene.get())) return nullptr;
    editor_.addSceneUndo(11, scene.get(), PlData());
    editor_.selectRow(scene->sortIndex(), 0.5, false, true);
    return scene.get();
}

// ---- Deleting ----

int DScenesListOperations::showSceneDeleteAlert(const DScenesKeyEvent* event, bool fromTimeline) {
    if (event && event->keyCode != DScenesKeyEvent::kForwardDeleteKeyCode) {
        if (++sWrongDeletePressed >= 2) {
            PlAlertRequest alert;
            alert.title = "Wrong Delete Key";
            alert.text = "If your intent is to delete the scene, use forward-delete \u2326 key.\n"
                         "On a laptop keyboard, use 'fn' modifier key fn-delete.";
            alert.buttons = {"Cancel"};
            PlAlertService::shared().runModal(alert);
            const unsigned flags = (event->command ? 0x100000u : 0) | (event->option ? 0x80000u : 0) |
                                   (event->shift ? 0x20000u : 0);
            OvLogNoFlood(kOvLogDebug, "Attempt to delete scene using wrong delete key (code %x %x)\n", flags,
                         static_cast<unsigned>(event->keyCode));
        }
        return kCancel;
    }
    if (event) {
        const unsigned flags = (event->command ? 0x100000u : 0) | (event->option ? 0x80000u : 0) |
                               (event->shift ? 0x20000u : 0);
        std::printf("delete scene event %x %x\n", flags, static_cast<unsigned>(event->keyCode));
        if (event->command) return kRemoveFromTimeline;
        if (event->option) return kRemovePreview;
        if (event->shift) return kDelete;
    }
    if (!sRunAgain) return kDelete;
    PlAlertRequest alert;
    alert.style = PlAlertStyle::Warning;
    alert.suppressionBox = true;
    if (fromTimeline) {
        alert.title = "Delete Timeline Selection";
        alert.buttons = {"Delete Scene(s) \u21e7\u2326", "Remove Scene(s) From Timeline \u2318\u2326",
                         "Remove Scene(s) Preview only \u2387\u2326", "Cancel"};
        alert.text = std::string("Applies to selected Scenes *in timeline*.\n") + kDeleteHints;
    } else {
        alert.title = "Delete the selected Scene from scene list?";
        alert.buttons = {"Delete \u21e7\u2326", "Remove From Timeline Only \u2318\u2326",
                         "Remove Preview Only \u2387\u2326", "Cancel"};
        alert.text = kDeleteHints;
    }
    alert.escapeButton = 3;
    const platform::PlAlertAnswer answer = PlAlertService::shared().runModal(alert);
    if (answer.suppress) sRunAgain = false;
    return kDelete + std::clamp(answer.button, 0, 3);
}

void DScenesListOperations::deleteScenes(const DScenesKeyEvent* event) {
    const std::set<std::int64_t> rows = editor_.table().sceneSelectedRows();
    if (rows.empty()) return;
    const std::int64_t first = *rows.begin();
    const int code = showSceneDeleteAlert(event, false);
    if (code == kCancel) return;
    {
        UndoGroup outer(host_);
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            UndoGroup own(host_);
            DScene* scene = editor_.sceneAtRow(*it);
            if (!scene) continue;
            PlRef<DScene> keep(scene);
            if (code == kDelete) {
                editor_.performDeleteScene(scene);
            } else if (code == kRemoveFromTimeline) {
                EditScene(scene, [&] { scene->setTimecode(PlString()); });
            } else {
                EditScene(scene, [&] { scene->setImageData(PlData()); });
            }
        }
        const std::int64_t count = static_cast<std::int64_t>(editor_.scenes().count());
        if (first < count) {
            editor_.selectRow(first, 0, false, true);
            if (first != 0) editor_.selectRow(first - 1, 0, false, true);
        } else if (first != 0 && first - 1 < count) {
            editor_.selectRow(first - 1, 0, false, true);
        }
        editor_.table().reloadData();
    }
}

// ---- Drags and drops ----

PlString DScenesListOperations::dragOrigin() const {
    // This running copy and this scene list: a scene id means something
    // only in the list that gave it out.
    char text[64];
    std::snprintf(text, sizeof text, "%ld:%p", static_cast<long>(::getpid()), static_cast<const void*>(&editor_));
    return PlString(text);
}

PlData DScenesListOperations::writeRow(std::int64_t row) {
    DScene* scene = editor_.sceneAtRow(row);
    if (!scene) return PlData();
    PlDictionary drag = PlDictionary::mutableDictionaryWith(
        {{"PxDragDataType", PlNumber::numberWithInt(kCueDragOneScene)},
         {"SingleScene", PlDictionary::mutableDictionaryWithDictionary(scene->becomeShowData())},
         {"SceneUniqueID", PlNumber::numberWithLongLong(scene->uniqueID())},
         {"SceneDragOrigin", dragOrigin()}});
    return PxCueDragData::encode(drag);
}

bool DScenesListOperations::validateDrop(const PlData& payload, bool onRow) {
    const PlDictionary drag = PxCueDragData::decode(payload);
    if (drag.isNil()) return false;
    const int kind = drag.intForKey("PxDragDataType");
    if (kind == kCueDragOneFixture || kind == kCueDragSeveralFixtures) return true;
    if (kind == kCueDragOneScene) return !onRow;
    if ((kind >= kCueDragKeyframes && kind <= kCueDragGroup) || kind == kCueDragScenes) return false;
    OvLogNoFlood(kOvLogDebug, "unrecognized source drag type %d", kind);
    return false;
}

bool DScenesListOperations::acceptDrop(const PlData& payload, std::int64_t row, bool onRow) {
    const std::int64_t count = static_cast<std::int64_t>(editor_.scenes().count());
    if (row < 0 || row > count) return false;
    const PlDictionary drag = PxCueDragData::decode(payload);
    if (drag.isNil()) return false;
    const int kind = drag.intForKey("PxDragDataType");
    if (kind == kCueDragOneFixture || kind == kCueDragSeveralFixtures) {
        if (!onRow || row == count) {
            const DSceneID id = editor_.nextUniqueID();
            if (id == kNoSceneID) return false;
            PlRef<DScene> scene = PlMake<DScene>();
            scene->setUniqueID(id);
            // Named after the scene it follows, as a stored scene is.
            DScene* before = row > 0 ? editor_.sceneAtRow(row - 1) : nullptr;
            DScene* after = row < count ? editor_.sceneAtRow(row) : nullptr;
            const std::string beforeName = before ? before->name().str() : std::string();
            const std::string afterName = after ? after->name().str() : std::string();
            scene->setName(PlString(before ? DScenesNaming::nameForNewScene(&beforeName, after ? &afterName : nullptr, false)
                                           : DScenesNaming::nameForNewScene(nullptr, nullptr, true)));
            scene->setSortIndex(row);
            if (host_) scene->setMaxtime(host_->updateScene(*scene, kind, drag, true));
            if (!editor_.insertScene(scene.get())) return false;
            editor_.addSceneUndo(11, scene.get(), PlData());
            editor_.selectRow(scene->sortIndex(), 0.5, false, true);
            if (!sInsertedSceneAlertSuppressed) {
                PlAlertRequest alert;
                alert.title = "Inserted Scene";
                alert.text = "Note: A scene was inserted with current data for ALL fixtures/layers";
                alert.buttons = {"OK"};
                alert.style = PlAlertStyle::Informational;
                alert.suppressionBox = true;
                if (PlAlertService::shared().runModal(alert).suppress) sInsertedSceneAlertSuppressed = true;
            }
        } else if (DScene* scene = editor_.sceneAtRow(row)) {
            const PlString duration = host_ ? host_->updateScene(*scene, kind, drag, false) : PlString();
            if (!duration.isNil() && !duration.isEqualToString(scene->maxtime()))
                EditScene(scene, [&] { scene->setMaxtime(duration); });
        }
    } else if (kind == kCueDragOneScene) {
        // A row from another show or another running copy carries an id of
        // its own list: here it may name an unrelated scene, which must not move.
        const PlString origin = drag.stringForKey("SceneDragOrigin");
        if (origin.isNil() || !origin.isEqual(dragOrigin())) return false;
        const PlString key = DScene::keyFromUniqueID(static_cast<DSceneID>(drag.integerForKey("SceneUniqueID")));
        DScene* scene = key.isNil() ? nullptr : editor_.sceneForKey(key);
        if (scene) editor_.moveSceneToRow(scene, row);
    } else if (kind == kCueDragKeyframes) {
        return false;
    } else if (kind != kCueDragScenes) {
        OvLogNoFlood(kOvLogDebug, "ERROR: unrecognized source drag type %d", kind);
    }
    editor_.table().reloadData();
    return true;
}

// ---- Separators ----

void DScenesListOperations::insertSeparatorItem() {
    DScene* scene = editor_.firstAndOnlySelectedSceneInTable();
    if (!scene) return;
    const bool has = !scene->separator().isNil();
    const PlData earlier = scene->archivedData();
    scene->setSeparator(has ? PlString() : PlString("*"));
    editor_.engine().initScenes(editor_.scenes());
    editor_.cleanupMultiSelection();
    editor_.addSceneUndo(14, scene, earlier);
    editor_.table().reloadData();
}

void DScenesListOperations::editSeparator(std::int64_t row, const std::string& text) {
    DScene* scene = editor_.sceneAtRow(row);
    if (!scene) return;
    if (text == scene->separator().str() && !(text.empty() && !scene->separator().isNil())) return;
    EditScene(scene, [&] { scene->setSeparator(text.empty() ? PlString() : PlString(text)); });
    editor_.table().reloadData();
}

std::vector<std::pair<std::string, std::int64_t>> DScenesListOperations::separatorMenuItems() {
    std::vector<std::pair<std::string, std::int64_t>> items;
    for (const auto& scene : editor_.scenes().sortedScenes())
        if (!scene->separator().isNil()) items.emplace_back(scene->separator().str(), scene->sortIndex());
    return items;
}

void DScenesListOperations::separatorItemChosen(std::int64_t sortIndex) {
    if (DScene* scene = editor_.sceneAtRow(sortIndex)) editor_.recallScene(scene);
}

bool DScenesListOperations::anySeparators() {
    return !separatorMenuItems().empty();
}

// ---- Links and loops ----

void DScenesListOperations::beginChoosingLinkDestination(DScene* target) {
    if (!target) return;
    linkingFromSceneUniqueID_ = target->uniqueID();
    linkingWasPlaying_ = host_ && host_->isTimecodePlaying();
    if (linkingWasPlaying_ && services_.playTimecode) services_.playTimecode(false);
    linkingAutoFollowWasOn_ = editor_.controls().autoFollowChecked;
    editor_.engine().setAutofollowCheckboxEnabled(false);
    editor_.engine().resetAutoFollow();
}

void DScenesListOperations::finishChoosingLinkDestination(std::int64_t row) {
    const PlString key = DScene::keyFromUniqueID(linkingFromSceneUniqueID_);
    DScene* linking = key.isNil() ? nullptr : editor_.sceneForKey(key);
    if (linking) {
        DScene* destination = row == kSceneNotFound ? nullptr : editor_.sceneAtRow(row);
        const DSceneID link =
            destination && destination->uniqueID() != linking->uniqueID() ? destination->uniqueID() : kNoSceneID;
        if (link != linking->linkUniqueID()) {
            EditScene(linking, [&] { linking->setLinkUniqueID(link); });
            editor_.table().setFlashRow(linking->sortIndex(), 0.2);
            editor_.table().reloadData();
        }
    }
    resetChoosingLinkDestination();
}

void DScenesListOperations::resetChoosingLinkDestination() {
    linkingFromSceneUniqueID_ = kNoSceneID;
    if (linkingWasPlaying_) {
        if (services_.playTimecode) services_.playTimecode(true);
    } else if (linkingAutoFollowWasOn_) {
        editor_.engine().setAutofollowCheckboxEnabled(true);
        editor_.autoFollowCheckboxClicked(true);
    }
    linkingWasPlaying_ = false;
    linkingAutoFollowWasOn_ = false;
    editor_.table().reloadData();
}

std::int64_t DScenesListOperations::linkDestinationRow(DScene* scene) {
    if (!scene) return kSceneNotFound;
    if (scene->linkUniqueID() != kNoSceneID &&
        editor_.engine().isLoopStillActive(scene->uniqueID(), scene->loopCount())) {
        const std::int64_t row = editor_.rowOfScene(DScene::keyFromUniqueID(scene->linkUniqueID()));
        return row;
    }
    const std::int64_t next = scene->sortIndex() + 1;
    return next < static_cast<std::int64_t>(editor_.scenes().count()) ? next : kSceneNotFound;
}

bool DScenesListOperations::editLoopCount(std::int64_t row, const std::string& text) {
    DScene* scene = editor_.sceneAtRow(row);
    if (!scene) return false;
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const auto count = static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
    if (count == scene->loopCount()) return true;
    editor_.engine().resetLoopCounter();
    EditScene(scene, [&] { scene->setLoopCount(count); });
    editor_.table().reloadData();
    return true;
}

// ---- Preview pictures ----

namespace {

// A scene's preview as the show keeps it: the server's picture redrawn at
// most 40 points high (the width following its aspect), as JPEG. A full-size
// picture per scene would swell the show file.
PlData PreviewFromPicture(const PlData& picture) {
    constexpr int kMaxPreviewHeight = 40;
    QImage image;
    if (picture.isNil() || picture.length() == 0 ||
        !image.loadFromData(static_cast<const uchar*>(picture.bytes()), static_cast<int>(picture.length())) ||
        image.width() <= 0 || image.height() <= 0)
        return PlData();
    const int height = std::min(kMaxPreviewHeight, image.height());
    const int width = std::max(1, static_cast<int>(std::ceil(static_cast<double>(image.width()) * height / image.height())));
    QImage preview(width, height, QImage::Format_ARGB32);
    preview.fill(Qt::transparent);
    {
        QPainter painter(&preview);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, width, height), image);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!preview.save(&buffer, "JPEG", 100)) return PlData();
    return PlData::dataWithBytes(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace

void DScenesListOperations::updatePreview(DScene* target, bool ownLayer) {
    const PlData picture =
        PreviewFromPicture(services_.freshImage ? services_.freshImage(ownLayer) : PlData());
    if (picture.isNil() || picture.length() == 0) {
        Info("Image feedback not available from selected server.  Is the Pexa Daemon running on the server?",
             true);
        return;
    }
    DScene* scene = target ? target : editor_.firstAndOnlySelectedSceneInTable();
    if (!scene) return;
    EditScene(scene, [&] { scene->setImageData(picture); });
    Info("Preview thumbnail added/updated", false);
    if (DScenesViewController::unsavedChanges().first && scene == editor_.firstAndOnlySelectedSceneInTable())
        Info("Note: a preview thumbnail has been taken for a scene with unsaved edits.", true);
    editor_.table().reloadData();
}
