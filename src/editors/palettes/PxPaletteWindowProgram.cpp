// The palette window's services over the main controller.

#include "editors/palettes/PxPaletteWindowProgram.h"

#include "app/PxOController.h"
#include "app/playback/PxUndoManager.h"
#include "editors/palettes/PxPaletteController.h"
#include "editors/values/ValueEditor.h"
#include "fixtures/FixtureCell.h"
#include "fixtures/PxCueData.h"
#include "fixtures/PxCueDragData.h"
#include "views/browser/BrowserController.h"
#include "views/fixtures/FixtureController.h"
#include "views/fixtures/FixtureView.h"
#include "platform/foundation/PlLog.h"
#include "views/fixtures/FixturePanelMember.h"

#include <QPainter>

using platform::PlData;
using platform::PlDictionary;
using platform::PlRef;
using platform::PlString;

namespace {

constexpr int kStoredCueKind = 8192;

FixtureCell* CellNamed(PxOController& c, const PlString& name) {
    if (name.isNil()) return nullptr;
    for (const PlRef<FixtureCell>& cell : c.fixtureCells()) {
        if (!cell) continue;
        if (cell->fixtureName().isEqualToString(name)) return cell.get();
        for (int i = 0; i < cell->numChildren(); ++i)
            if (FixtureCell* child = cell->child(i); child && child->fixtureName().isEqualToString(name)) return child;
    }
    return nullptr;
}

FixtureCell* CellOfType(PxOController& c, uint16_t type) {
    for (const PlRef<FixtureCell>& cell : c.fixtureCells()) {
        if (!cell) continue;
        if (cell->pxFixId() == type) return cell.get();
        for (int i = 0; i < cell->numChildren(); ++i)
            if (FixtureCell* child = cell->child(i); child && child->pxFixId() == type) return child;
    }
    return nullptr;
}

QImage Tinted(QImage image, const QColor& colour) {
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), colour);
    return image;
}

} // namespace

FixtureCell* PaletteDragSourceFixture() {
    if (FixtureCell* f = FixtureView::dragSource()) return f;
    browser::BrowserController* b = browser::BrowserController::instance();
    return b ? b->dragSourceFixture() : nullptr;
}

PlDictionary PaletteDragWithCueDataByFixName(const PlDictionary& drag, const std::vector<FixtureCell*>& selection,
                                             FixtureCell* source) {
    if (drag.isNil() || drag.intForKey("PxDragDataType") != kCueDragSeveralFixtures) return drag;
    PlDictionary d = PlDictionary::cast(drag.deepMutableCopy());
    const PlRef<PxCueData> single = drag.objectForKey("SingleCueData").as<PxCueData>();
    PlDictionary byName = PlDictionary::mutableDictionary();
    platform::PlArray ordered = platform::PlArray::mutableArray();
    for (FixtureCell* f : selection) {
        if (!f) continue;
        if (f->isBackup() && f->primaryServerCell()) f = f->primaryServerCell();
        PlRef<PxCueData> data;
        if (single && f == source) {
            data = single;
        } else {
            const PlRef<PxCueData> stored = f->getCueStoreData(kStoredCueKind);
            data = stored && single ? f->filterCueUsingCueAsFilter(stored.get(), single.get(), 0) : stored;
        }
        if (!data || byName.containsKey(f->fixtureName().str())) continue;
        byName.setObject(platform::PlObject(data), f->fixtureName().str());
        ordered.addObject(f->fixtureName());
    }
    d.setObject(byName, "CueDataByFixName");
    d.setObject(ordered, "CueDataByFixNameOrderedKeys");
    return d;
}

PxPaletteWindowProgram::PxPaletteWindowProgram(PxOController& c,
                                               std::function<void(const QString&, const QColor&)> statusText,
                                               std::function<std::vector<FixtureCell*>()> selected) {
    PxPaletteWindowServices s;
    s.isSceneMode = [&c] { return c.isInSceneMode.load(); };
    // Which selected fixture holds a preset, asked of the fixtures
    // themselves (a preset holds a parameter when its filter does).
    s.presetState = [selected](int preset, int controlIdent) {
        int state = 0;
        for (FixtureCell* cell : selected ? selected() : std::vector<FixtureCell*>()) {
            if (!cell->hasPreset(static_cast<uint16_t>(preset))) continue;
            if (controlIdent == 0 || cell->filterForPreset(static_cast<uint16_t>(preset)).HasParam(controlIdent))
                return 1;
            state = 2;
        }
        return state;
    };
    s.bulletImage = [](int preset, int state, QRectF* rect) -> QImage {
        if (state == 1)
            return editors::ValueEditor::bulletImageForPresetGrid(
                DValueStatus::withBits(static_cast<uint64_t>(preset) * 2048 + 1), rect);
        if (state != 2) return {};
        static QRectF greyRect;
        static const QImage grey =
            Tinted(editors::ValueEditor::bulletImageForPresetGrid(DValueStatus::withBits(1), &greyRect), Qt::darkGray);
        if (rect) *rect = greyRect;
        return grey;
    };
    if (statusText)
        s.statusText = [statusText](const std::string& text, QColor colour) {
            statusText(QString::fromStdString(text), colour);
        };
    s.resolveFixtureName = [&c](const PlString& name) {
        FixtureCell* cell = CellNamed(c, name);
        return cell ? cell->fixtureName() : PlString();
    };
    s.storedCueDataOfFixture = [&c](const PlString& name) {
        FixtureCell* cell = CellNamed(c, name);
        const PlRef<PxCueData> data = cell ? cell->getCueStoreData(kStoredCueKind) : nullptr;
        return data ? PlData::mutableDataWithData(data->data()) : PlData();
    };
    s.fixtureHasChildren = [&c](const PlString& name) {
        FixtureCell* cell = CellNamed(c, name);
        return cell && cell->numChildren() > 0;
    };
    s.updatePresetOfFixture = [&c](const PlString& name, int preset, int dragType, const PlDictionary& drag) {
        FixtureCell* cell = CellNamed(c, name);
        return cell && cell->updatePreset(preset, dragType, drag);
    };
    s.withEditLock = [](const std::function<void()>& block) {
        PxUndoManager::applyEdits("Store Preset", block);
    };
    s.mergeCueData = [&c](uint16_t type, const PlData& existing, const PlData& added) {
        FixtureCell* cell = CellOfType(c, type);
        if (!cell) return PlData();
        const PlRef<PxCueData> first = PxCueData::cueWithCueData(PlData::mutableDataWithData(existing));
        const PlRef<PxCueData> second = PxCueData::cueWithCueData(PlData::mutableDataWithData(added));
        const PlRef<PxCueData> merged = cell->mergeCueData(first.get(), second.get());
        return merged ? PlData::mutableDataWithData(merged->data()) : PlData();
    };
    s.removePresetReferences = [](const PlData& data) {
        const PlRef<PxCueData> cue = PxCueData::cueWithCueData(PlData::mutableDataWithData(data));
        const PlRef<PxCueData> clean = cue ? cue->cueByRemovingPresetReferences() : nullptr;
        return clean ? PlData::mutableDataWithData(clean->data()) : PlData();
    };
    s.threeLineLabel = [](const QString& description) {
        return editors::ValueEditor::threeLineLabelFromCueDescription(description);
    };
    // A preset cell clicked while a parameter's editor has the keyboard goes
    // to that editor: the fixture's panel finds its row by the parameter's
    // name. A timeline column has no row to find, so its click is abandoned
    // like one the row declines.
    s.presetActionForFocus = [&c](const PlDictionary& focus, int actionTag, int preset,
                                  std::string* error) -> std::optional<std::string> {
        const PlString fixtureName = focus.stringForKey("fixtureName");
        const PlString rawTitle = focus.stringForKey("rawTitle");
        FixtureCell* cell = CellNamed(c, fixtureName);
        if (!cell) {
            if (error) *error = "Preset not applied: no fixture named '" + fixtureName.str() + "'";
            return std::nullopt;
        }
        PlString why;
        if (!cell->getControllerByName(rawTitle, &why)) {
            if (error)
                *error = why.length() ? why.str()
                                      : "Preset not applied: " + fixtureName.str() + " has no parameter '" +
                                            rawTitle.str() + "'";
            return std::nullopt;
        }
        editors::ValueEditor* row = nullptr;
        if (!focus.boolForKey("isOnTimeline"))
            if (auto* panel = dynamic_cast<FixtureController*>(cell->fixtureController()))
                if (FixturePanelMember* member = panel->findValueEditorByName(QString::fromStdString(rawTitle.str())))
                    row = dynamic_cast<editors::ValueEditor*>(member->view());
        PxUndoManager::safePrepareForApplyEdits();
        const QString done = row ? row->processPresetAction(actionTag, preset) : QString();
        platform::PlLog(platform::PlLogLevel::Debug,
                        "preset " + std::to_string(preset) + " clicked for the focused '" + rawTitle.str() + "' of '" +
                            fixtureName.str() + "': " + (done.isEmpty() ? "nothing done" : done.toStdString()));
        if (done.isEmpty()) {
            c.unlockPlaythreadApplyEdits();
            PxUndoManager::safeAbortEdits();
            return std::nullopt;
        }
        PxUndoManager::safeApplyEdits(PlString("Manual Change '" + rawTitle.str() + "' recall preset"));
        return done.toStdString();
    };
    s.dragSourceFixtureName = [] {
        FixtureCell* f = PaletteDragSourceFixture();
        return f ? f->fixtureName() : PlString();
    };
    s.dragDictWithCueDataByFixName = [selected](const PlDictionary& drag) {
        return PaletteDragWithCueDataByFixName(drag, selected ? selected() : std::vector<FixtureCell*>(),
                                               PaletteDragSourceFixture());
    };
    // The editing fade mode comes from the hot-key manager (start-up adds it).
    PxPaletteController::installServices(std::move(s));
}

PxPaletteWindowProgram::~PxPaletteWindowProgram() {
    PxPaletteController::destroySharedController();
    PxPaletteController::installServices({});
}

bool PxPaletteWindowProgram::installed() const {
    return static_cast<bool>(PxPaletteController::services().isSceneMode);
}
