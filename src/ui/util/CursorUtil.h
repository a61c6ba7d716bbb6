#pragma once
// The program's own mouse cursors, each made once from a picture of the
// resources with a fixed hot spot; a missing picture gives the nearest
// standard cursor instead.

#include <QCursor>

class VNSCursorCategory {
public:
    static const QCursor& scrubCursor();
    // The scrub cursor tinted for relative and for fan editing (same hot spot).
    static const QCursor& relativeScrubCursor();
    static const QCursor& fanScrubCursor();
    static const QCursor& canDropCursor();
    static const QCursor& copyCursor();
    static const QCursor& zoomInCursor();
    static const QCursor& zoomOutCursor();
    static const QCursor& noDropCursor();
    static const QCursor& eastWestResizeCursor();
    static const QCursor& lockPlayCursor();
    static const QCursor& pxCrosshairCursor();
    static const QCursor& pxCrosshairAddCursor();
};
