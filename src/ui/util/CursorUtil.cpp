#include "ui/util/CursorUtil.h"

#include "foundation/colors/FPColors.h"
#include "ui/image/ImageUtilCategory.h"

#include "platform/color/PlColor.h"

#include <QPixmap>

namespace {

// name: the picture without ".png"; opacity below 1 fades it.
QCursor Make(const char* name, qreal opacity, int hotX, int hotY, Qt::CursorShape fallback) {
    QImage image = ui::ImageUtilCategory::imageNamed(name);
    if (image.isNull()) return QCursor(fallback);
    if (opacity < 1) image = ui::ImageUtilCategory::imageWithCGImage(image, static_cast<float>(opacity));
    return QCursor(QPixmap::fromImage(image), hotX, hotY);
}

// The scrub cursor's picture and hot spot in another colour.
QCursor Tinted(const platform::CGColorRef& colour) {
    const QCursor& scrub = VNSCursorCategory::scrubCursor();
    const QPixmap picture = scrub.pixmap();
    if (picture.isNull()) return scrub;
    const QImage tinted = ui::ImageUtilCategory::tintedImageWithColor(
        picture.toImage(), platform::PlColor::colorWithCGColor(colour), false);
    return QCursor(QPixmap::fromImage(tinted), scrub.hotSpot().x(), scrub.hotSpot().y());
}

} // namespace

const QCursor& VNSCursorCategory::relativeScrubCursor() {
    static const QCursor c = Tinted(kFPColorMoveRelativeText);
    return c;
}

const QCursor& VNSCursorCategory::fanScrubCursor() {
    static const QCursor c = Tinted(kFPColorMoveFanText);
    return c;
}

// clang-format off
const QCursor& VNSCursorCategory::scrubCursor() { static const QCursor c = Make("Scrub Cursor", 0.6, 10, 8, Qt::SizeHorCursor); return c; }
const QCursor& VNSCursorCategory::canDropCursor() { static const QCursor c = Make("Cursor_DropOK", 1, 7, 0, Qt::DragMoveCursor); return c; }
const QCursor& VNSCursorCategory::copyCursor() { static const QCursor c = Make("copyCursor", 1, 4, 1, Qt::DragCopyCursor); return c; }
const QCursor& VNSCursorCategory::zoomInCursor() { static const QCursor c = Make("zoomInCursor", 1, 4, 1, Qt::CrossCursor); return c; }
const QCursor& VNSCursorCategory::zoomOutCursor() { static const QCursor c = Make("zoomOutCursor", 1, 4, 1, Qt::CrossCursor); return c; }
const QCursor& VNSCursorCategory::noDropCursor() { static const QCursor c = Make("noDropCursor", 1, 4, 1, Qt::ForbiddenCursor); return c; }
const QCursor& VNSCursorCategory::eastWestResizeCursor() { static const QCursor c = Make("eastWestResizeCursor", 0.2, 4, 1, Qt::SizeHorCursor); return c; }
const QCursor& VNSCursorCategory::lockPlayCursor() { static const QCursor c = Make("Play_And_Lock13", 1, 4, 1, Qt::PointingHandCursor); return c; }
const QCursor& VNSCursorCategory::pxCrosshairCursor() { static const QCursor c = Make("PXR_crosshair", 1, 12, 12, Qt::CrossCursor); return c; }
const QCursor& VNSCursorCategory::pxCrosshairAddCursor() { static const QCursor c = Make("PXR_crosshair_add", 1, 12, 12, Qt::CrossCursor); return c; }
// clang-format on
