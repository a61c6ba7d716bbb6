// The kit itself: what later window tests stand on.

#include "ui/kit/UiTestKit.h"
#include "ui/kit/LayoutCheck.h"

#include "ui/cells/CellControls.h"
#include "ui/draw/PaintedText.h"
#include "platform/color/PlColor.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(UiTestKit, RunsOnTheOffscreenPlatformWithAWidgetsApplication) {
    ASSERT_NE(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr);
    EXPECT_EQ(QGuiApplication::platformName().toStdString(), "offscreen");
}

TEST(UiTestKit, ScreenshotsAreWrittenAsPngsThatReadBack) {
    QLabel label(QStringLiteral("Helmar"));
    label.resize(80, 24);
    label.setStyleSheet(QStringLiteral("background: rgb(40, 50, 60); color: white"));
    const QImage shot = uitest::GrabAndSave(label, "testkit_label");
    const std::string path = uitest::ScreenshotFolder() + "/testkit_label.png";
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(path)));
    const QImage back(QString::fromStdString(path));
    EXPECT_EQ(back.size(), QSize(80, 24));
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(back, 1, 1), QColor(40, 50, 60)));
    EXPECT_EQ(shot.size(), back.size());
}

TEST(UiTestKit, ModifierKeysAreWhatTheTestSetsForItsScope) {
    EXPECT_EQ(platform::CurrentKeyModifiers(), 0u);
    {
        uitest::ScopedModifiers held(platform::kShiftKeyModifier | platform::kCmdKeyModifier);
        EXPECT_EQ(platform::CurrentKeyModifiers(), platform::kShiftKeyModifier | platform::kCmdKeyModifier);
    }
    EXPECT_EQ(platform::CurrentKeyModifiers(), 0u);
}

TEST(UiTestKit, AlertsAndFilePanelsFollowTheScript) {
    uitest::Alerts().clear();
    uitest::Alerts().answer("Cancel");
    platform::PlAlertRequest request;
    request.title = "Delete the server?";
    request.buttons = {"OK", "Cancel"};
    EXPECT_EQ(platform::PlAlertService::shared().runModal(request).button, 1);
    ASSERT_EQ(uitest::Alerts().shown().size(), 1u);
    EXPECT_EQ(uitest::Alerts().shown()[0].title, "Delete the server?");

    uitest::FileChooser().answer(std::string("/tmp/show.pexashow"));
    uitest::FileChooser().answer(std::nullopt);
    platform::PlFileChooserRequest open;
    open.save = false;
    EXPECT_EQ(platform::PlFileChooser::shared().choose(open), std::optional<std::string>("/tmp/show.pexashow"));
    EXPECT_EQ(platform::PlFileChooser::shared().choose(open), std::nullopt);
}

} // namespace

// The layout check finds each kind of defect in a small window that has one
// of each, names the control and says by how much; a sound window has none.
TEST(LayoutCheck, FindsClippedCutOverlappingUnreadableAndStrayControls) {
    QWidget window;
    window.setObjectName(QStringLiteral("check"));
    window.resize(300, 200);
    QPalette dark = window.palette();
    dark.setColor(QPalette::Window, QColor(38, 38, 40));
    dark.setColor(QPalette::WindowText, QColor(220, 220, 220));
    window.setPalette(dark);
    auto* clipped = new QLabel(QStringLiteral("Ambient Intensity of the master"), &window);
    clipped->setGeometry(10, 10, 40, 20);
    auto* cut = new QWidget(&window);
    cut->setGeometry(10, 40, 100, 30);
    auto* inCut = new QLabel(QStringLiteral("ok"), cut);
    inCut->setGeometry(80, 0, 60, 20);
    auto* first = new QLabel(QStringLiteral("Preset"), &window);
    first->setGeometry(10, 80, 60, 20);
    auto* second = new QLabel(QStringLiteral("Palette"), &window);
    second->setGeometry(40, 85, 60, 20);
    auto* faint = new QLabel(QStringLiteral("Server"), &window);
    QPalette low = faint->palette();
    low.setColor(QPalette::WindowText, QColor(60, 60, 64));
    faint->setPalette(low);
    faint->setGeometry(10, 120, 80, 20);
    auto* stray = new QPushButton(QStringLiteral("Go"), &window);
    stray->setGeometry(260, 180, 80, 40);
    const std::vector<uitest::LayoutFinding> found = uitest::CheckLayout(window);
    auto has = [&](const std::string& control, const std::string& measure) {
        return std::any_of(found.begin(), found.end(), [&](const uitest::LayoutFinding& f) {
            return f.window == "check" && f.control.find(control) != std::string::npos &&
                   f.measure.find(measure) != std::string::npos;
        });
    };
    const std::string report = uitest::LayoutReport(found);
    EXPECT_TRUE(has("\"Ambient Intensity", "text needs")) << report;
    EXPECT_TRUE(has("\"ok\"", "cut by its parent")) << report;
    EXPECT_TRUE(has("\"Preset\"", "overlaps QLabel \"Palette\"")) << report;
    EXPECT_TRUE(has("\"Server\"", "text contrast")) << report;
    EXPECT_TRUE(has("\"Go\"", "outside its window")) << report;

    // Each mended, nothing is left.
    clipped->resize(clipped->sizeHint().width() + 4, 20);
    inCut->setGeometry(0, 0, 60, 20);
    second->move(100, 80);
    faint->setPalette(dark);
    stray->setGeometry(200, 150, 80, 40);
    const std::vector<uitest::LayoutFinding> left = uitest::CheckLayout(window);
    EXPECT_TRUE(left.empty()) << uitest::LayoutReport(left);
}

TEST(LayoutCheck, ContrastIsTheAccessibilityRatio) {
    EXPECT_NEAR(uitest::ContrastRatio(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(uitest::ContrastRatio(Qt::white, Qt::white), 1.0, 0.01);
    EXPECT_NEAR(uitest::ContrastRatio(QColor(118, 118, 118), Qt::white), 4.54, 0.02);
    // Half see-through white on black reads as mid grey, not as white.
    EXPECT_NEAR(uitest::ContrastRatio(QColor(255, 255, 255, 128), Qt::black),
                uitest::ContrastRatio(QColor(128, 128, 128), Qt::black), 0.05);
}

namespace {

// A pseudo view that paints its texts itself, as the cells do.
class PaintingView : public QWidget {
public:
    struct Text {
        QString text;
        QRectF drawn;
        int flags;
        QRectF room;
        QColor colour, background;
        bool coverFirst = false; // fills its room opaquely before drawing
    };
    std::vector<Text> texts;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        for (const Text& t : texts) {
            p.fillRect(t.room, t.background);
            if (t.coverFirst) ui::NotePaintedCover(p, t.room);
            p.setPen(t.colour);
            p.drawText(t.drawn, t.flags, t.text);
            ui::NotePaintedText(p, t.drawn, t.flags, t.text, t.room, t.background);
        }
    }
};

} // namespace

// Painted text is held to the same measures as a widget's: its room, what
// of its widget is shown, its contrast, the other painted texts and the
// controls over it. Each defect is one the window had; mended, none is left.
TEST(LayoutCheck, SeesTextTheDrawingCodePaints) {
    QWidget window;
    window.setObjectName(QStringLiteral("painted"));
    window.resize(400, 300);
    auto* view = new PaintingView;
    view->setParent(&window);
    view->setObjectName(QStringLiteral("pseudo"));
    view->setGeometry(0, 0, 400, 300);
    const QColor light(220, 220, 220), dark(30, 30, 30);
    const int left = Qt::AlignLeft | Qt::AlignVCenter, right = Qt::AlignRight | Qt::AlignVCenter;
    view->texts = {
        {QStringLiteral("Ambient Intensity"), QRectF(-40, 10, 100, 20), right, QRectF(-40, 10, 100, 20), light, dark},
        {QStringLiteral("Alt+Shift+click"), QRectF(200, 10, 40, 20), Qt::AlignCenter, QRectF(200, 10, 40, 20), light,
         dark},
        {QStringLiteral("Label"), QRectF(10, 50, 60, 20), left, QRectF(10, 50, 60, 20), light, dark},
        {QStringLiteral("Shift+"), QRectF(20, 52, 60, 20), left, QRectF(20, 52, 60, 20), light, dark},
        {QStringLiteral("Type to find"), QRectF(10, 90, 120, 20), left, QRectF(10, 90, 120, 20), QColor(70, 70, 70),
         dark},
        {QStringLiteral("1.000x"), QRectF(10, 130, 60, 20), left, QRectF(10, 130, 60, 20), light, dark},
    };
    auto* popUp = new QComboBox(view);
    popUp->addItem(QStringLiteral("Loop"));
    popUp->setGeometry(30, 125, 90, 26);
    const std::vector<uitest::LayoutFinding> found = uitest::CheckLayout(window);
    const std::string report = uitest::LayoutReport(found);
    auto has = [&](const std::string& text, const std::string& measure) {
        return std::any_of(found.begin(), found.end(), [&](const uitest::LayoutFinding& f) {
            return f.window == "painted" && f.control.find("'pseudo' painting \"" + text) != std::string::npos &&
                   f.measure.find(measure) != std::string::npos;
        });
    };
    EXPECT_TRUE(has("Ambient Intensity", "painted text cut by the edge")) << report;
    EXPECT_TRUE(has("Alt+Shift+click", "painted text needs")) << report;
    EXPECT_TRUE(has("Label", "overlaps painted \"Shift+\"")) << report;
    EXPECT_TRUE(has("Type to find", "painted text contrast")) << report;
    EXPECT_TRUE(has("1.000x", "painted text lies under QComboBox \"Loop\"")) << report;
    EXPECT_FALSE(ui::PaintedTextRecording()) << "the recorder stays installed after the check";

    view->texts = {
        {QStringLiteral("Ambient Intensity"), QRectF(4, 10, 150, 20), right, QRectF(4, 10, 150, 20), light, dark},
        {QStringLiteral("Alt+Shift+click"), QRectF(200, 10, 150, 20), Qt::AlignCenter, QRectF(200, 10, 150, 20),
         light, dark},
        {QStringLiteral("Label"), QRectF(10, 50, 60, 20), left, QRectF(10, 50, 60, 20), light, dark},
        {QStringLiteral("Shift+"), QRectF(10, 70, 60, 20), left, QRectF(10, 70, 60, 20), light, dark},
        {QStringLiteral("Type to find"), QRectF(10, 90, 120, 20), left, QRectF(10, 90, 120, 20), light, dark},
        {QStringLiteral("1.000x"), QRectF(130, 130, 60, 20), left, QRectF(130, 130, 60, 20), light, dark},
    };
    const std::vector<uitest::LayoutFinding> left_ = uitest::CheckLayout(window);
    EXPECT_TRUE(left_.empty()) << uitest::LayoutReport(left_);
}

// Outside a check nothing listens, and text painted into an image (a cache)
// belongs to no widget.
TEST(LayoutCheck, PaintedTextIsNotedOnlyWhileACheckListens) {
    struct Count final : ui::PaintedTextRecorder {
        std::vector<ui::PaintedText> seen;
        void record(const ui::PaintedText& t) override { seen.push_back(t); }
    } count;
    QImage image(100, 40, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&image);
        ui::NotePaintedText(p, QRectF(0, 0, 100, 40), Qt::AlignCenter, QStringLiteral("unheard"), QRectF(0, 0, 100, 40),
                            Qt::black);
    }
    ui::InstallPaintedTextRecorder(&count);
    {
        QPainter p(&image);
        p.translate(10, 5);
        ui::NotePaintedText(p, QRectF(0, 0, 100, 20), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("heard"),
                            QRectF(0, 0, 100, 20), Qt::black);
    }
    ui::InstallPaintedTextRecorder(nullptr);
    ASSERT_EQ(count.seen.size(), 1u);
    EXPECT_EQ(count.seen[0].text, QStringLiteral("heard"));
    EXPECT_EQ(count.seen[0].widget, nullptr);
    EXPECT_DOUBLE_EQ(count.seen[0].rect.x(), 10.0);
    EXPECT_DOUBLE_EQ(count.seen[0].room.y(), 5.0);
}

// A text an opaque fill painted over is not in the picture, and no text
// drawn after it overlaps it.
TEST(LayoutCheck, TextPaintedOverByAFillIsGone) {
    QWidget window;
    window.setObjectName(QStringLiteral("covered"));
    window.resize(200, 100);
    auto* view = new PaintingView;
    view->setParent(&window);
    view->setGeometry(0, 0, 200, 100);
    const QColor light(220, 220, 220), black(0, 0, 0);
    const QRectF band(10, 10, 120, 40);
    view->texts = {
        {QStringLiteral("image stale"), band, Qt::AlignCenter, band, light, black},
        {QStringLiteral("no reply"), band, Qt::AlignCenter, band, light, black, true},
    };
    const std::vector<uitest::LayoutFinding> covered = uitest::CheckLayout(window);
    EXPECT_TRUE(covered.empty()) << uitest::LayoutReport(covered);
    view->texts[1].coverFirst = false;
    const std::vector<uitest::LayoutFinding> both = uitest::CheckLayout(window);
    EXPECT_FALSE(both.empty()) << "two texts drawn over each other";
}

// A pop-up cell paints its title itself: the check holds the whole title
// the operator chose (not the trimmed one the cell draws) to the room beside
// the arrows, and its colour to the bezel under it.
TEST(LayoutCheck, SeesThePopUpCellsTitle) {
    QWidget window;
    window.setObjectName(QStringLiteral("popups"));
    window.resize(520, 120);
    const QString remote = QStringLiteral("Pexa Helmar (trigger Helmar scenes on another computer)");
    auto* narrow = new ui::DkHUDPopUpButton(&window);
    narrow->setObjectName(QStringLiteral("remote"));
    narrow->cell().addItemWithTitle(QStringLiteral("None"));
    narrow->cell().addItemWithTitle(remote);
    narrow->cell().selectItemAtIndex(1);
    narrow->setGeometry(10, 10, 160, 26);
    auto* faint = new ui::DkHUDPopUpButton(&window);
    faint->setObjectName(QStringLiteral("mode"));
    faint->cell().addItemWithTitle(QStringLiteral("Loop"));
    faint->cell().selectItemAtIndex(0);
    faint->cell().setAttributedColor(platform::PlColor::colorWithCalibratedWhite(0.3, 1));
    faint->setGeometry(10, 60, 120, 26);
    const std::vector<uitest::LayoutFinding> found = uitest::CheckLayout(window);
    const std::string report = uitest::LayoutReport(found);
    auto has = [&](const std::string& name, const std::string& text, const std::string& measure) {
        return std::any_of(found.begin(), found.end(), [&](const uitest::LayoutFinding& f) {
            return f.control.find("'" + name + "' painting \"" + text) != std::string::npos &&
                   f.measure.find(measure) != std::string::npos;
        });
    };
    EXPECT_TRUE(has("remote", "Pexa Helmar (trigger", "painted text needs")) << report;
    EXPECT_TRUE(has("mode", "Loop", "painted text contrast")) << report;

    narrow->resize(int(narrow->cell().cellSize().width()) + 4, 26);
    faint->cell().setAttributedColor(platform::PlColorRef());
    const std::vector<uitest::LayoutFinding> mended = uitest::CheckLayout(window);
    EXPECT_TRUE(mended.empty()) << uitest::LayoutReport(mended);
}

// In a scrolled area a row lying partly or wholly out of view is scrolled,
// not cut; the same row cut by a plain container's edge is.
TEST(LayoutCheck, TextScrolledOutOfViewIsNotCut) {
    QWidget window;
    window.setObjectName(QStringLiteral("scrolled"));
    window.resize(300, 200);
    const QColor light(220, 220, 220), dark(30, 30, 30);
    const int left = Qt::AlignLeft | Qt::AlignVCenter;
    std::vector<PaintingView::Text> rows;
    for (int i = 0; i < 20; ++i) {
        const QRectF row(4, 4 + i * 20, 200, 20);
        rows.push_back({QStringLiteral("Clip %1.mov").arg(i), row, left, row, light, dark});
    }
    auto* area = new QScrollArea(&window);
    area->setGeometry(0, 0, 300, 110);
    auto* list = new PaintingView;
    list->texts = rows;
    list->resize(260, 410);
    area->setWidget(list);
    const std::vector<uitest::LayoutFinding> scrolled = uitest::CheckLayout(window);
    EXPECT_TRUE(scrolled.empty()) << uitest::LayoutReport(scrolled);

    auto* holder = new QWidget(&window);
    holder->setGeometry(0, 120, 300, 70);
    auto* plain = new PaintingView;
    plain->setObjectName(QStringLiteral("plain"));
    plain->setParent(holder);
    plain->texts = {rows[2], rows[3]};
    plain->setGeometry(0, 0, 260, 110);
    const std::vector<uitest::LayoutFinding> cut = uitest::CheckLayout(window);
    ASSERT_EQ(cut.size(), 1u) << uitest::LayoutReport(cut);
    EXPECT_NE(cut[0].control.find("'plain' painting \"Clip 3.mov\""), std::string::npos) << cut[0].control;
    EXPECT_NE(cut[0].measure.find("painted text cut by the edge"), std::string::npos) << cut[0].measure;
}

// A label moves a tab to the next tab stop: a title with tabs in it is held
// to the width it is drawn at, neither more nor less.
TEST(LayoutCheck, ALabelsTabsAreMeasuredAsItDrawsThem) {
    QWidget window;
    window.setObjectName(QStringLiteral("tabs"));
    window.resize(900, 60);
    auto* title = new QLabel(QStringLiteral("'10.0.0.5' http://10.0.0.5/Pexa\t\tLast updated 7 days ago"), &window);
    title->setGeometry(10, 10, title->sizeHint().width(), 20);
    const std::vector<uitest::LayoutFinding> fits = uitest::CheckLayout(window);
    EXPECT_TRUE(fits.empty()) << uitest::LayoutReport(fits);
    title->resize(title->sizeHint().width() - 30, 20);
    const std::vector<uitest::LayoutFinding> cut = uitest::CheckLayout(window);
    ASSERT_EQ(cut.size(), 1u) << uitest::LayoutReport(cut);
    EXPECT_NE(cut[0].measure.find("text needs"), std::string::npos) << cut[0].measure;
}

// In the test runs a picture whose window has a finding fails its test, so
// that a new clipped, overlapping or unreadable text cannot pass unnoticed;
// a run told to be lenient only lists it.
TEST(LayoutCheck, APictureWithAFindingFailsItsTestInTheTestRuns) {
    if (!uitest::LayoutStrict()) GTEST_SKIP() << "this run was told PX_LAYOUT_STRICT=0";
    QWidget window;
    window.setObjectName(QStringLiteral("strict"));
    window.resize(200, 60);
    auto* cut = new QLabel(QStringLiteral("Compare to Other Pexa..."), &window);
    cut->setGeometry(10, 10, 60, 20);
    EXPECT_NONFATAL_FAILURE(uitest::GrabAndSave(window, "testkit_strict_finding"), "text needs");
    cut->resize(cut->sizeHint().width() + 4, 20);
    uitest::GrabAndSave(window, "testkit_strict_finding");
}
