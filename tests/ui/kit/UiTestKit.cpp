/*
 * Installs one shared test environment through GoogleTest's global hook, then offers helpers for
 * showing, painting, capturing and comparing widgets. The scripted services are function-local
 * statics, so the environment, the tests and the modifier scope reach the same objects. A
 * picture's path runs from grabbing the widget, through saving the PNG, to a layout report written
 * beside it under the same name. The paint log is an event filter that watches paint events
 * without consuming them. The image and colour helpers keep no state of their own.
 */
#include "ui/kit/UiTestKit.h"

#include "ui/kit/LayoutCheck.h"

#include "ui/UiStartup.h"
#include "ui/theme/FontSubstitution.h"

#include <QApplication>
#include <QPaintEvent>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace uitest {

namespace {

// Shared by the environment, which installs it, and ScopedModifiers, which changes it; a second
// instance would leave the program reading bits no test had set.
platform::PlFixedKeyModifiers& Modifiers() {
    static platform::PlFixedKeyModifiers modifiers;
    return modifiers;
}

class UiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The wrapper sets the offscreen platform; a binary started by hand
        // gets it too, so no test ever opens a window on a real display.
        if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // QApplication keeps referring to argc and argv for as long as it lives, so they need
        // static storage and not SetUp's stack.
        static int argc = 1;
        static char name[] = "ui_tests";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
        ui::InstallInterfaceToolkit();
        QApplication::setFont(ui::SystemFont(13));
        platform::PlAlertService::setShared(&Alerts());
        platform::PlFileChooser::setShared(&FileChooser());
        platform::PlKeyModifierSource::setShared(&Modifiers());
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the shared pointers are cleared before the application goes.
        platform::PlKeyModifierSource::setShared(nullptr);
        platform::PlFileChooser::setShared(nullptr);
        platform::PlAlertService::setShared(nullptr);
        delete app_;
        app_ = nullptr;
    }

private:
    QApplication* app_ = nullptr;
};

// Initialising this variable registers the environment before main runs; GoogleTest takes
// ownership and deletes it.
[[maybe_unused]] ::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new UiEnvironment);

} // namespace

platform::PlScriptedAlertService& Alerts() {
    static platform::PlScriptedAlertService alerts;
    return alerts;
}

platform::PlScriptedFileChooser& FileChooser() {
    static platform::PlScriptedFileChooser chooser;
    return chooser;
}

// The old bits are read before the new ones are set, so nested scopes unwind to the outer scope's
// keys.
ScopedModifiers::ScopedModifiers(uint32_t bits) : previous_(Modifiers().currentModifiers()) {
    Modifiers().set(bits);
}

ScopedModifiers::~ScopedModifiers() {
    Modifiers().set(previous_);
}

bool ShowExposed(QWidget& widget) {
    // A child widget may be passed as well: its top-level window is what gets shown and waited
    // for.
    QWidget& top = *widget.window();
    top.show();
    const bool exposed = QTest::qWaitForWindowExposed(&top, 300000);
    QApplication::processEvents();
    return exposed;
}

// Only raw pointers are kept and the destructor uses them again, so the widgets must outlive the
// log.
PaintLog::PaintLog(std::initializer_list<QWidget*> widgets) : widgets_(widgets) {
    for (QWidget* w : widgets_) w->installEventFilter(this);
}

PaintLog::~PaintLog() {
    for (QWidget* w : widgets_) w->removeEventFilter(this);
}

void PaintLog::Flush() {
    // The update request is what the window's own pace would deliver: it
    // paints the marked regions and nothing else.
    QApplication::sendPostedEvents();
    // Widgets sharing a window add it once, so each window gets a single update request per flush.
    std::vector<QWidget*> windows;
    for (QWidget* w : widgets_)
        if (std::find(windows.begin(), windows.end(), w->window()) == windows.end()) windows.push_back(w->window());
    for (QWidget* top : windows) {
        QEvent request(QEvent::UpdateRequest);
        QApplication::sendEvent(top, &request);
    }
}

// Overlapping paints merge here, while Paints counts them singly: two paints of the same rectangle
// give one region but a count of 2.
QRegion PaintLog::Painted(const QWidget* widget) const {
    QRegion r;
    for (const auto& [w, region] : regions_)
        if (w == widget) r += region;
    return r;
}

int PaintLog::Paints(const QWidget* widget) const {
    return static_cast<int>(std::count_if(regions_.begin(), regions_.end(),
                                          [widget](const auto& entry) { return entry.first == widget; }));
}

bool PaintLog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint)
        for (QWidget* w : widgets_)
            if (w == watched) regions_.emplace_back(w, static_cast<QPaintEvent*>(event)->region());
    // False lets the event travel on, so the widget still paints while it is being logged.
    return false;
}

std::string ScreenshotFolder() {
    // An unset or empty variable falls back to the current directory, giving "./screenshots".
    const char* build = std::getenv("PX_BUILD_DIR");
    const QString folder = QString::fromLocal8Bit(build && *build ? build : ".") + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    return folder.toStdString();
}

std::string SaveScreenshot(const QImage& image, const std::string& name) {
    const std::string path = ScreenshotFolder() + "/" + name + ".png";
    // These checks do not stop the test, so the path is returned even after a failure.
    EXPECT_FALSE(image.isNull()) << "no picture for " << name;
    EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG")) << "could not write " << path;
    return path;
}

QImage GrabAndSave(QWidget& widget, const std::string& name) {
    widget.ensurePolished();
    std::vector<ui::PaintedText> painted;
    QImage image;
    {
        // The capture spans just the grab, and its texts are taken before it ends; the layout
        // check needs them afterwards.
        PaintedTextCapture capture;
        image = widget.grab().toImage();
        painted = capture.take();
    }
    SaveScreenshot(image, name);
    // Every picture gets the layout check's findings beside it, so that what
    // does not fit or cannot be read is listed with the window it is in.
    const std::vector<LayoutFinding> findings = CheckLayout(widget, painted);
    QFile report(QString::fromStdString(ScreenshotFolder() + "/" + name + ".layout.txt"));
    if (report.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // A picture without findings still gets a report, which replaces whatever an earlier run
        // listed under that name.
        const std::string text = findings.empty() ? std::string("no findings\n") : LayoutReport(findings);
        report.write(text.data(), static_cast<qint64>(text.size()));
    }
    if (LayoutStrict()) {
        EXPECT_TRUE(findings.empty()) << name << ":\n" << LayoutReport(findings);
    }
    return image;
}

bool LayoutStrict() {
    const char* strict = std::getenv("PX_LAYOUT_STRICT");
    // Only the exact text "0" turns it off besides unset or empty: "1" and even "false" are
    // strict.
    return strict && *strict && std::string(strict) != "0";
}

QImage BlankImage(int width, int height, QColor fill) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so the fill is needed even for a transparent
    // picture.
    image.fill(fill);
    return image;
}

QColor PixelAt(const QImage& image, int x, int y) {
    // fromRgba keeps the alpha, which QColor's plain QRgb constructor would drop. The point must
    // lie inside the image.
    return QColor::fromRgba(image.pixel(x, y));
}

bool ColorsNear(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// Unites one-pixel rectangles: hits at (2,3) and (5,4) give x 2, y 3, width 4, height 2. Without a
// hit the result is a null rectangle.
QRect OpaqueBounds(const QImage& image, int alphaThreshold) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > alphaThreshold) bounds |= QRect(x, y, 1, 1);
    return bounds;
}

std::string FirstDifference(const QImage& a, const QImage& b) {
    if (a.isNull() || a.size() != b.size()) return "sizes differ";
    // Both sides are brought to one format, so pictures that differ in storage format alone are
    // not reported for that.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col)
            if (x.pixel(col, row) != y.pixel(col, row))
                return std::to_string(col) + "," + std::to_string(row) + ": " +
                       QColor::fromRgba(x.pixel(col, row)).name(QColor::HexArgb).toStdString() + " for " +
                       QColor::fromRgba(y.pixel(col, row)).name(QColor::HexArgb).toStdString();
    return {};
}

std::vector<Face> ReadingFaces() {
    std::vector<Face> faces;
    QFont rows = ui::SystemFont(12);
    rows.setPixelSize(12);
    faces.push_back({"the rows' face", rows});
    // Each variant starts from a copy of the rows' font, so one face's settings do not leak into
    // the next.
    QFont italic = rows;
    italic.setItalic(true);
    faces.push_back({"italic", italic});
    QFont bold = rows;
    bold.setPixelSize(15);
    bold.setBold(true);
    faces.push_back({"large bold", bold});
    for (const char* family : {"DejaVu Serif", "Nimbus Sans [UKWN]", "URW Bookman"}) {
        QFont other(QString::fromLatin1(family));
        other.setPixelSize(13);
        // Face stores the bare pointer, which stays valid because the family names are string
        // literals.
        faces.push_back({family, other});
    }
    QFont spaced = rows;
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    faces.push_back({"letter-spaced", spaced});
    faces.push_back({"sized in points", ui::SystemFont(11)});
    return faces;
}

// For counts {2, 3} the visits are (0,0), (0,1), (0,2), (1,2), (1,1), (1,0). An empty list gives
// one visit with an empty vector.
void WalkChangingOneAtATime(const std::vector<int>& counts, const std::function<bool(const std::vector<int>&)>& visit) {
    // A reflected mixed-radix count: each index runs up, then down, as the
    // one before it in the list steps on.
    long long total = 1;
    for (const int n : counts) {
        // A zero count leaves no combination to visit, and would be a division by zero below.
        if (n <= 0) return;
        total *= n;
    }
    std::vector<int> at(counts.size());
    for (long long step = 0; step < total; ++step) {
        long long below = total;
        for (size_t i = 0; i < counts.size(); ++i) {
            // Now the number of steps for which index i holds its value: with {2, 3}, 3 for the
            // first and 1 for the second.
            below /= counts[i];
            const long long turns = step / below;
            const int digit = int(turns % counts[i]);
            // Every second run of an index is mirrored; at step 3 of {2, 3} the second index
            // starts its run at 2 instead of jumping back to 0.
            const bool down = (turns / counts[i]) % 2 != 0;
            at[i] = down ? counts[i] - 1 - digit : digit;
        }
        // The same vector is refilled at each step, so a visitor that wants to keep a combination
        // must copy it.
        if (!visit(at)) return;
    }
}

} // namespace uitest
