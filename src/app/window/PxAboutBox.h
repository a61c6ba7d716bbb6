#pragma once
// The small windows of the application shell: the splash shown while the
// program starts, the about box, the floating help panel other parts use
// for a page of plain text, and the console-information receiver that the
// shared console code expects to exist. Main thread only.

#include "runtime/VMsgNSDispatcher.h"
#include "ui/windows/DkThemePexaWindow.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <string>

class QLabel;
class QPlainTextEdit;
class QTextBrowser;

// The splash: a borderless, transparent window with its image and the
// version in its lower right corner; a click hides it.
class PexaSplashScreen final : public QWidget {
public:
    PexaSplashScreen();
    // Where an image of `size` goes on a screen (y-down, Qt's): centred, or
    // at the screen's left edge when it is wider than the screen.
    static QRect frameOnScreen(const QRect& screen, const QSize& size);
    // Shown centred on the screen of `window` (or the primary screen).
    void orderFrontCenteredInPxWindowScreen(QWidget* window);
    QLabel* versionText() const { return version_; }
    const QImage& backgroundImage() const { return background_; }

    // The splash of the run while it is up (null otherwise).
    static PexaSplashScreen* shown();
    // Closes the splash for good.
    static void closeSplash();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QImage background_;
    QLabel* version_ = nullptr;
};

// The about box: the version (with the final revision when the version does
// not name one), the application's picture and the legal text.
class CAboutBoxController final : public DkThemePexaWindow {
public:
    CAboutBoxController();
    // "4.2" with revision 31 reads "4.2   (Final r31)"; a version that
    // already holds " r", or revision 0, is shown as it is.
    static QString versionLabelText(const std::string& version, int revision);
    QLabel* versionLabel() const { return versionLabel_; }
    QTextBrowser* legalText() const { return legal_; }
    void doClose() { close(); }

private:
    QLabel* versionLabel_ = nullptr;
    QLabel* image_ = nullptr;
    QTextBrowser* legal_ = nullptr;
};

// The help panel: a page of plain text in a fixed-width face.
class CHelpText final : public DkThemePexaWindow {
public:
    // The panel's frame for a text of `lines` lines on a screen whose
    // visible part is `screen`: 20 points a line between 200 and 800 high;
    // the screen's width, less 210 (and 200 to the right) on screens wider
    // than 1000, at most 800.
    static QRect panelFrame(const QRect& screen, int lines);
    // Shows a new panel with the text and title; it deletes itself on close.
    static CHelpText* showHelp(const QString& text, const QString& title);
    QPlainTextEdit* textView() const { return text_; }
    void closeWindow() { close(); }

private:
    CHelpText(const QString& text, const QString& title);
    QPlainTextEdit* text_ = nullptr;
};
void CHelpTextShow(const char* text, const char* title);

// The console-information blocks of the shared console code: this program
// shows none, so the data of their class (196) is only received.
class CConsoleInfoDeprecated final : public HandleDataProtocol {
public:
    static constexpr std::uint16_t kDataClass = 196;
    static CConsoleInfoDeprecated& sharedInstance();
    void handleData(uint32_t tag, uint64_t value, TRef<VData*> data) override;
    std::uint64_t received() const { return received_; }

private:
    CConsoleInfoDeprecated() = default;
    std::uint64_t received_ = 0;
};
