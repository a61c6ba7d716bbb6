#pragma once

// The fixture panel's shape, shared by the panel, its editor rows, groups and
// tabs and the main window around it. They start with their normal values;
// only the panel's screen-size check changes them, once per run.
extern int gValueEditorViewWidth;  // width of one editor row
extern int gFixControlMargin;      // margin between and beside rows
extern int gFixControlRightMargin; // room right of the second column
extern int gValueTabItemHeight;    // content height of the tab view
