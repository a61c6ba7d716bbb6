#include "app/window/PanelLayout.h"

int gValueEditorViewWidth = 376;
int gFixControlMargin = 6;
int gFixControlRightMargin = 20;
int gValueTabItemHeight = 162;
