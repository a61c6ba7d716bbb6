#pragma once
// What the fixture panel and a fixture's timeline block ask of editor rows,
// value groups and value tabs alike. Groups and tabs answer by forwarding to
// their members in layout order and combining what the members report.
// Main thread only.

#include "fixtures/DValueStatus.h"
#include "fixtures/EditingFadeMode.h"

#include <QMouseEvent>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <cstdint>

class DSelection;

namespace editors {

// What the numeric fields edit (type) and which modifier hot key is held
// (mod): the program's one mode, kept by the hot-key manager.
using EditingFadeMode = ::EditingFadeMode;

// Value commands the panel sends down the tree.
enum ValueCommand : int {
    kValueCommandPassthroughEnabled = 0,
    kValueCommandPassthroughDisabled = 1,
    kValueCommandPassthroughOn = 2,
    kValueCommandPassthroughOff = 3,
    kValueCommandCapturePassthrough = 4,
    kValueCommandRefreshToolTip = 5,
};

class ValueProtocol {
public:
    virtual ~ValueProtocol() = default;
    virtual bool isOnTimeline() const = 0;
    // Whether anything shown changed since the last call.
    virtual bool update(const DSelection& selection) = 0;
    // The same for a member out of sight (on a tab page not selected): only
    // its status, which the page's label shows, is kept current; the next
    // full update shows what changed meanwhile.
    virtual bool updateStatus(const DSelection& selection) { return update(selection); }
    virtual DValueStatus valueStatus() const = 0;
    virtual void setEditingFadeMode(EditingFadeMode mode) = 0;
    virtual QString rawTitle() const = 0;
    // Shift held: values only; Command held: timing only.
    virtual void clear(uint32_t modifierFlags) = 0;
    virtual void clearValueOnly() = 0;
    virtual void sendFadeTime(double time, double delay) = 0;
    virtual void findInDocumentation() = 0;
    virtual void setVerticalPosition(float position, float x) = 0;
    // Points; 0 when hidden.
    virtual float height() const = 0;
    virtual void valueCommand(int command) = 0;
    // The member (or the receiver) whose title this is; null when none.
    virtual ValueProtocol* find(const QString& title) = 0;
    virtual void setKeyEquivalentForMatchingLabel(const QString&, const QString&) {}
};

// An owner that takes drags out of its views: a press that reached no
// control and then moved far enough starts a drag of the values under it.
class DragFromProtocol {
public:
    virtual ~DragFromProtocol() = default;
    virtual void dragFromView(QWidget* view, QPoint fromPoint, QMouseEvent& event) = 0;
};

// The view of a member of the tree (every implementer is a widget).
inline QWidget* ViewOf(ValueProtocol* member) {
    return dynamic_cast<QWidget*>(member);
}

// The combined status of a group or a tab: its own hide, solo, macro and
// live-pass-through bits kept; value, timing, delay, preset and
// preset-reference bits and pass-through-any OR-ed from the members; all
// pass through when as many members say so as can pass DMX through.
struct CombinedStatus {
    DValueStatus status;
    int passthroughAllCount = 0;

    explicit CombinedStatus(DValueStatus own) {
        status.tempHide = own.tempHide;
        status.tempHideByOtherSolo = own.tempHideByOtherSolo;
        status.solo = own.solo;
        status.parentTempHide = own.parentTempHide;
        status.macroInProgress = own.macroInProgress;
        status.passthroughArtnetLive = own.passthroughArtnetLive;
    }
    void add(DValueStatus m) {
        status.nonHomeVal |= m.nonHomeVal;
        status.nonZeroTime |= m.nonZeroTime;
        status.nonZeroDelay |= m.nonZeroDelay;
        status.presetPaletteNumber |= m.presetPaletteNumber;
        status.presetRefVal |= m.presetRefVal;
        status.presetRefTime |= m.presetRefTime;
        status.passthroughArtnetAny |= m.passthroughArtnetAny;
        if (m.passthroughArtnetAll) ++passthroughAllCount;
    }
    DValueStatus finish(int memberDmxCount, bool passthroughEnabled) {
        if (memberDmxCount != 0 && memberDmxCount == passthroughAllCount) status.passthroughArtnetAll = 1;
        if (!passthroughEnabled) {
            status.passthroughArtnetAll = 0;
            status.passthroughArtnetAny = 0;
        }
        return status;
    }
};

} // namespace editors
