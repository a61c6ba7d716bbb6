#pragma once

// The two layouts of the preference editor, regular and small, chosen by
// the user default "kPrefsUseSmallFont": the layout table and the geometry
// of one row. The numbers are in points, y down within the (flipped) list.

#include <QRectF>

namespace pxprefs {

struct PxPrefsLayoutTable {
    bool small = false;
    double rowHeight = 25;
    double fontSize = 13;
    double nameColumnWidth = 361;
    double listViewWidth = 387;
    double copyingStripWidth = 128;
    double listScrollWidthAlone = 405;
    double rightSideOffset = 515;
    double comparePopupX = 523;
    double compareButtonX = 422;
    double listScrollWidthComparing = 920;
};

// The width factor of the layout: 1 small, 1.4444444 regular.
double sWidthFactor();
// The layout now in use, read by setupLayout().
const PxPrefsLayoutTable& sLayout();
// Reads the layout from the user defaults.
void setupLayout();
// The table of one layout.
PxPrefsLayoutTable layoutFor(bool small);
// Switches the layout without the user defaults (the gear menu stores it too).
void useLayout(bool small);

// Rectangles of one row relative to its top-left corner.
struct PxPrefsRowGeometry {
    QRectF reset, name, checkbox, valueArea;
};
PxPrefsRowGeometry rowGeometry(const PxPrefsLayoutTable& layout);

// The editor's minimum size, alone or comparing.
QSizeF minimumSize(const PxPrefsLayoutTable& layout, bool comparing);
// The copy buttons' rectangles within a row of the copying strip.
QRectF copyToLeftRect(const PxPrefsLayoutTable& layout);
QRectF copyToRightRect(const PxPrefsLayoutTable& layout);

inline constexpr const char* kPrefsUseSmallFont = "kPrefsUseSmallFont";

} // namespace pxprefs
