#pragma once

// The operations that change the shape of the scene list: storing a new
// scene with a generated name, deleting with the confirmation alert,
// dragging a row out and dropping fixture data or a scene onto the table,
// separators, links with their loop counts, and preview pictures. Each keeps
// the list, the show data and the engine's map in step through the editor
// and leaves an undo record. Main thread only.

#include "platform/foundation/Foundation.h"
#include "scenes/DScenesServices.h"
#include "scenes/DScenesViewController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A key press as the delete handling reads it.
struct DScenesKeyEvent {
    static constexpr int kForwardDeleteKeyCode = 117;
    static constexpr int kDeleteKeyCode = 51;
    int keyCode = kForwardDeleteKeyCode;
    bool command = false;
    bool option = false;
    bool shift = false;
};

// What the window asks of its neighbours beyond the main controller. The
// window builds one; members left empty are skipped.
struct DScenesWindowServices {
    // The timecode transport (pausing while a link destination is chosen).
    std::function<void(bool play)> playTimecode;
    // A live picture of the selected server as JPEG bytes (nil: none);
    // `ownLayer`: the selected layer's own picture.
    std::function<platform::PlData(bool ownLayer)> freshImage;
    // The window's info bar.
    std::function<void(const std::string& text, bool warning)> showInfo;
    // The fixtures' side of the scene clipboard (null: scenes are copied
    // and pasted without fixture data).
    std::shared_ptr<class DScenesClipboardHost> clipboardFixtures;
    // The pasteboard the clipboard uses (null: the system clipboard).
    std::shared_ptr<class DScenesPasteboard> pasteboard;
};

class DScenesListOperations {
public:
    enum DeleteCode { kDelete = 1000, kRemoveFromTimeline = 1001, kRemovePreview = 1002, kCancel = 1003 };

    DScenesListOperations(DScenesViewController& editor, DScenesHost* host, DScenesWindowServices services = {});

    // The row after which the next stored scene goes (kSceneNotFound: the
    // selected row); addScene consumes it.
    static void setSceneInsertionRow(std::int64_t row) { sSceneInsertionRow = row; }

    // Stores every fixture's current data as a new scene after the selected
    // (or insertion) row; answers it.
    DScene* addScene(bool fromSender = true);

    // The delete alert's answer for a key press (null: a menu command).
    int showSceneDeleteAlert(const DScenesKeyEvent* event, bool fromTimeline);
    // Deletes, un-times or clears the previews of the table's selection.
    void deleteScenes(const DScenesKeyEvent* event);
    // Resets the run's remembered answers (the wrong-key count, suppressed alerts).
    static void resetAlertsForTesting();

    // ---- Drags and drops ----
    // The drag payload of a table row (kind 10); nil beyond the list.
    platform::PlData writeRow(std::int64_t row);
    // Whether a drop of that payload may land; onRow: onto a row rather than
    // between rows.
    bool validateDrop(const platform::PlData& payload, bool onRow);
    bool acceptDrop(const platform::PlData& payload, std::int64_t row, bool onRow);

    // ---- Separators ----
    void insertSeparatorItem();
    // Sets or (empty text) removes the separator of the scene at the row.
    void editSeparator(std::int64_t row, const std::string& text);
    // Title and sort index of every scene with a separator, in row order.
    std::vector<std::pair<std::string, std::int64_t>> separatorMenuItems();
    void separatorItemChosen(std::int64_t sortIndex);
    bool anySeparators();

    // ---- Links and loops ----
    void beginChoosingLinkDestination(DScene* target);
    // Names this running copy's scene list in the scene rows it drags.
    platform::PlString dragOrigin() const;
    bool isChoosingLinkDestination() const { return linkingFromSceneUniqueID_ != kNoSceneID; }
    DSceneID linkingSceneID() const { return linkingFromSceneUniqueID_; }
    // kSceneNotFound, or the linking scene's own row, removes the link.
    void finishChoosingLinkDestination(std::int64_t row);
    void resetChoosingLinkDestination();
    // The row playback goes to after the scene (kSceneNotFound: none).
    std::int64_t linkDestinationRow(DScene* scene);
    // The loop field's text for the scene at the row; refused outside 0 to 999999.
    bool editLoopCount(std::int64_t row, const std::string& text);

    // ---- Preview pictures ----
    // `ownLayer`: the menu command that takes the layer's own picture.
    void updatePreview(DScene* target, bool ownLayer = false);

private:
    void EditScene(DScene* scene, const std::function<void()>& change);
    void Info(const std::string& text, bool warning);

    DScenesViewController& editor_;
    DScenesHost* host_;
    DScenesWindowServices services_;
    DSceneID linkingFromSceneUniqueID_ = kNoSceneID;
    bool linkingWasPlaying_ = false;
    bool linkingAutoFollowWasOn_ = false;

    static std::int64_t sSceneInsertionRow;
    static int sWrongDeletePressed;
    static bool sRunAgain;
    static bool sInsertedSceneAlertSuppressed;
};
