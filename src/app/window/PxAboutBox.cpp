#include "app/window/PxAboutBox.h"

#include "app/AppVersion.h"
#include "platform/foundation/PlLog.h"
#include "foundation/VData.h"
#include "ui/image/ImageUtilCategory.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

PexaSplashScreen* sSplash = nullptr;

constexpr const char* kLegalText =
    "<p><b>Helmar</b> — a show controller for networked media servers.</p>"
    "<p>Copyright © the Helmar developers. All rights reserved.</p>"
    "<p>This program is provided \"as is\", without warranty of any kind, express or implied, including but not "
    "limited to the warranties of merchantability, fitness for a particular purpose and noninfringement. In no "
    "event shall the authors be liable for any claim, damages or other liability arising from the use of the "
    "program.</p>"
    "<p>It uses Qt (LGPL 3), zlib, libcurl, libplist, libxml2, PortAudio, the ALSA library, Avahi and libuuid "
    "under their own licences.</p>";

QRect AvailableScreen(QWidget* window) {
    QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
}

QPalette DarkPalette(QPalette p) {
    p.setColor(QPalette::Window, QColor(38, 38, 40));
    p.setColor(QPalette::WindowText, QColor(220, 220, 220));
    p.setColor(QPalette::Base, QColor(24, 24, 26));
    p.setColor(QPalette::Text, QColor(220, 220, 220));
    return p;
}

} // namespace

// ---- Splash ---------------------------------------------------------------------

PexaSplashScreen::PexaSplashScreen() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("PexaSplashScreen"));
    setAttribute(Qt::WA_TranslucentBackground);
    background_ = ui::ImageUtilCategory::imageNamed("SplashImage");
    const QSize size = background_.isNull() ? QSize(480, 200) : background_.size();
    resize(size);
    version_ = new QLabel(this);
    version_->setObjectName(QStringLiteral("versionText"));
    version_->setText(QStringLiteral("Version ") + QString::fromLatin1(px::AppVersionString()));
    QFont font(QStringLiteral("Helvetica"));
    font.setPixelSize(14);
    version_->setFont(font);
    version_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette p = version_->palette();
    p.setColor(QPalette::WindowText, QColor(200, 200, 200));
    version_->setPalette(p);
    const int width = version_->fontMetrics().horizontalAdvance(version_->text()) + 10;
    // 17 high, its bottom 13 above the splash's bottom, its right edge 10 in.
    version_->setGeometry(size.width() - 10 - width, size.height() - 13 - 17, width, 17);
}

QRect PexaSplashScreen::frameOnScreen(const QRect& screen, const QSize& size) {
    const int x = screen.left() + (screen.width() > size.width() ? (screen.width() - size.width()) / 2 : 0);
    const int y = screen.top() + std::max(0, (screen.height() - size.height()) / 2);
    return QRect(QPoint(x, y), size);
}

void PexaSplashScreen::orderFrontCenteredInPxWindowScreen(QWidget* window) {
    setGeometry(frameOnScreen(AvailableScreen(window), size()));
    sSplash = this;
    show();
    raise();
    platform::PlLog(platform::PlLogLevel::Info, "splash shown");
}

PexaSplashScreen* PexaSplashScreen::shown() { return sSplash; }

void PexaSplashScreen::closeSplash() {
    if (PexaSplashScreen* splash = std::exchange(sSplash, nullptr)) {
        splash->hide();
        splash->deleteLater();
        platform::PlLog(platform::PlLogLevel::Info, "splash closed");
    }
}

void PexaSplashScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (background_.isNull())
        painter.fillRect(rect(), Qt::white);
    else
        painter.drawImage(rect(), background_);
}

void PexaSplashScreen::mousePressEvent(QMouseEvent* event) {
    hide();
    event->accept();
}

// ---- About box ---------------------------------------------------------------------

QString CAboutBoxController::versionLabelText(const std::string& version, int revision) {
    QString text = QString::fromStdString(version);
    if (version.find(" r") == std::string::npos && revision != 0)
        text = QStringLiteral("%1   (Final r%2)").arg(text).arg(revision);
    return text;
}

CAboutBoxController::CAboutBoxController() : DkThemePexaWindow(QRect(240, 160, 420, 380)) {
    setObjectName(QStringLiteral("AboutBox"));
    setTitle(QStringLiteral("About Helmar"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* content = new QWidget;
    content->setPalette(DarkPalette(content->palette()));
    content->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(content);
    image_ = new QLabel(content);
    image_->setAlignment(Qt::AlignCenter);
    const QImage picture = ui::ImageUtilCategory::imageNamed("SplashImage");
    if (!picture.isNull()) image_->setPixmap(QPixmap::fromImage(picture.scaledToWidth(380, Qt::SmoothTransformation)));
    versionLabel_ = new QLabel(versionLabelText(px::AppVersionString(), px::AppRevisionNumber()), content);
    versionLabel_->setObjectName(QStringLiteral("versionLabel"));
    versionLabel_->setAlignment(Qt::AlignCenter);
    legal_ = new QTextBrowser(content);
    legal_->setObjectName(QStringLiteral("legalText"));
    legal_->setHtml(QString::fromUtf8(kLegalText));
    legal_->setPalette(DarkPalette(legal_->palette()));
    column->addWidget(image_);
    column->addWidget(versionLabel_);
    column->addWidget(legal_, 1);
    setContentView(content);
}

// ---- Help panel ---------------------------------------------------------------------

QRect CHelpText::panelFrame(const QRect& screen, int lines) {
    int x = screen.left();
    int width = screen.width();
    if (width > 1000) {
        width -= 210;
        x += 200;
    }
    width = std::min(width, 800);
    const int height = std::clamp(20 * lines, 200, 800);
    return QRect(x, screen.top() + std::max(0, (screen.height() - height) / 2), width, height);
}

CHelpText::CHelpText(const QString& text, const QString& title) : DkThemePexaWindow(QRect(100, 100, 600, 400)) {
    setObjectName(QStringLiteral("CHelpText"));
    setTitle(title);
    setAttribute(Qt::WA_DeleteOnClose);
    setIsPanel(true);
    text_ = new QPlainTextEdit;
    text_->setReadOnly(true);
    QFont font(QStringLiteral("Courier New"));
    font.setPixelSize(12);
    font.setStyleHint(QFont::Monospace);
    text_->setFont(font);
    text_->setPalette(DarkPalette(text_->palette()));
    text_->setPlainText(text);
    setContentView(text_);
    const QRect frame = panelFrame(AvailableScreen(nullptr), static_cast<int>(text.count(QLatin1Char('\n'))) + 1);
    setContentSize(frame.size());
    move(frame.topLeft());
}

CHelpText* CHelpText::showHelp(const QString& text, const QString& title) {
    try {
        auto* panel = new CHelpText(text, title);
        panel->show();
        panel->raise();
        panel->activateWindow();
        return panel;
    } catch (const std::exception& e) {
        platform::PlLog(platform::PlLogLevel::Error, std::string("CHelpText exception caught: ") + e.what());
        return nullptr;
    }
}

void CHelpTextShow(const char* text, const char* title) {
    CHelpText::showHelp(QString::fromUtf8(text ? text : ""), QString::fromUtf8(title ? title : ""));
}

// ---- Console information ------------------------------------------------------------

CConsoleInfoDeprecated& CConsoleInfoDeprecated::sharedInstance() {
    static CConsoleInfoDeprecated instance;
    return instance;
}

void CConsoleInfoDeprecated::handleData(uint32_t, uint64_t, TRef<VData*>) {
    ++received_;
}
