#include "servers/prefs/PxPrefsLayout.h"

#include "platform/foundation/PlUserDefaults.h"

#include <QSizeF>

namespace pxprefs {

namespace {
PxPrefsLayoutTable& Current() {
    static PxPrefsLayoutTable table = layoutFor(false);
    return table;
}
} // namespace

PxPrefsLayoutTable layoutFor(bool small) {
    PxPrefsLayoutTable t;
    t.small = small;
    if (small) {
        t.rowHeight = 20;
        t.fontSize = 9;
        t.nameColumnWidth = 250;
        t.listViewWidth = 276;
        t.copyingStripWidth = 120;
        t.listScrollWidthAlone = 294;
        t.rightSideOffset = 396;
        t.comparePopupX = 484;
        t.compareButtonX = 406;
        t.listScrollWidthComparing = 690;
        return t;
    }
    // The regular name column: the integer part of 250 times the width factor.
    const double w = static_cast<int>(250 * 1.4444444);
    t.rowHeight = 25;
    t.fontSize = 13;
    t.nameColumnWidth = w;
    t.listViewWidth = w + 26;
    t.copyingStripWidth = 128;
    t.listScrollWidthAlone = w + 44;
    t.rightSideOffset = w + 154;
    t.comparePopupX = w + 162;
    t.compareButtonX = w + 61;
    t.listScrollWidthComparing = 2 * w + 198;
    return t;
}

double sWidthFactor() {
    return Current().small ? 1.0 : 1.4444444;
}

const PxPrefsLayoutTable& sLayout() {
    return Current();
}

void setupLayout() {
    useLayout(platform::PlUserDefaults::standardUserDefaults()->boolForKey(kPrefsUseSmallFont));
}

void useLayout(bool small) {
    Current() = layoutFor(small);
}

PxPrefsRowGeometry rowGeometry(const PxPrefsLayoutTable& t) {
    const double L = t.listViewWidth;
    PxPrefsRowGeometry g;
    if (t.small) {
        g.reset = {2, 3, 19, 18};
        g.name = {26, 4, L - 20, 12};
        g.checkbox = {L - 19, 0, 16, t.rowHeight - 2};
        g.valueArea = {L - 60, 3, 57, 14};
    } else {
        g.reset = {2, 6, 19, 18};
        g.name = {26, 4, L - 20, 17};
        g.checkbox = {L - 19, 2, 16, t.rowHeight - 2};
        g.valueArea = {L - 86, 4, 83, 17};
    }
    return g;
}

QSizeF minimumSize(const PxPrefsLayoutTable& t, bool comparing) {
    return comparing ? QSizeF(t.listScrollWidthComparing, 400) : QSizeF(701, 400);
}

QRectF copyToLeftRect(const PxPrefsLayoutTable& t) {
    return t.small ? QRectF(10, 3, 50, 18) : QRectF(10, 3, 54, 23);
}

QRectF copyToRightRect(const PxPrefsLayoutTable& t) {
    const QRectF l = copyToLeftRect(t);
    return {10 + l.width() + 4, 3, l.width(), l.height()};
}

} // namespace pxprefs
