#pragma once

// A rectangle of four floats (left, top, right, bottom), all 0 by default.
// The patch edit's placement area is one; the interface toolkit shares it.
struct SDrawingRect {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};
