// Saves what an X display shows as a PNG, for desktop tests that drive the
// real program and keep a picture of its window:
//   px_x11_grab <out.png> [window id [x y width height]]
// Without a window id (or with 0) the whole screen; with a rectangle only
// that part. Runs on the display in DISPLAY.

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3 && argc != 7) {
        std::fprintf(stderr, "usage: px_x11_grab <out.png> [window id [x y width height]]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fprintf(stderr, "px_x11_grab: no screen\n");
        return 1;
    }
    const WId window = argc >= 3 ? static_cast<WId>(std::strtoull(argv[2], nullptr, 0)) : 0;
    const QImage image = argc == 7 ? screen->grabWindow(window, std::atoi(argv[3]), std::atoi(argv[4]),
                                                        std::atoi(argv[5]), std::atoi(argv[6]))
                                                 .toImage()
                                   : screen->grabWindow(window).toImage();
    if (image.isNull() || !image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "px_x11_grab: could not grab or write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
