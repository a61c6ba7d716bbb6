#include "ui/windows/DkHUDBox.h"

#include "ui/draw/Drawing.h"
#include "ui/geometry/YUpGeometry.h"
#include "ui/image/ImageUtilCategory.h"
#include "ui/theme/DkTheme.h"
#include "ui/theme/DkThemeManager.h"
#include "ui/theme/DkThemePexa.h"
#include "ui/theme/PexaHelmarColorCategory.h"
#include "ui/theme/StretchImage.h"
#include "ui/windows/DkThemePexaWindow.h"
#include "ui/windows/DrawThrottle.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

QColor Q(const platform::PlColorRef& c) {
    return ui::ToQColor(c);
}

DkTheme* ThemeFor(const std::string& key) {
    DkTheme* theme = DkThemeManager::sharedManager().themeForKey(key);
    return theme ? theme : DkThemePexa::instance();
}

const QColor kShadow(97, 97, 97);

} // namespace

DkHUDBox::DkHUDBox(QWidget* parent) : QWidget(parent) {
    setDefaultColours();
    shadowColor = Qt::black;
}

DkHUDBox::~DkHUDBox() = default;

void DkHUDBox::setDefaultColours() {
    DkTheme* theme = ThemeFor(themeKey);
    borderColor = Q(theme->darkStrokeColor());
    color1 = color2 = Q(theme->normalSolidFill());
}

void DkHUDBox::decode(DkHUDBox& box, const QVariantMap& coder) {
    box.themeKey = coder.contains("themeKey") ? coder.value("themeKey").toString().toStdString() : "gradientTheme";
    box.useTheme = true; // "useTheme" is not read
    const auto flag = [&coder](const char* key) { return coder.value(key).toBool(); };
    box.flipGradient = flag("flipGradient");
    box.drawTopBorder = flag("drawTopBorder");
    box.drawBottomBorder = flag("drawBottomBorder");
    box.drawLeftBorder = flag("drawLeftBorder");
    box.drawRightBorder = flag("drawRightBorder");
    box.drawTopShadow = flag("drawTopShadow");
    box.drawBottomShadow = flag("drawBottomShadow");
    box.drawLeftShadow = flag("drawLeftShadow");
    box.drawRightShadow = flag("drawRightShadow");
    DkTheme* theme = ThemeFor(box.themeKey);
    const QColor fill = Q(theme->normalSolidFill());
    const auto colour = [&coder](const char* key, QColor fallback) {
        return coder.contains(key) ? coder.value(key).value<QColor>() : fallback;
    };
    box.borderColor = colour("borderColor", Q(theme->darkStrokeColor()));
    box.shadowColor = colour("shadowColor", fill);
    box.color1 = colour("color1", fill);
    box.color2 = colour("color2", fill);
}

void DkHUDBox::encode(QVariantMap& coder) const {
    coder["themeKey"] = QString::fromStdString(themeKey);
    coder["useTheme"] = useTheme;
    coder["flipGradient"] = flipGradient;
    coder["drawTopBorder"] = drawTopBorder;
    coder["drawBottomBorder"] = drawBottomBorder;
    coder["drawLeftBorder"] = drawLeftBorder;
    coder["drawRightBorder"] = drawRightBorder;
    coder["borderColor"] = borderColor;
    coder["drawTopShadow"] = drawTopShadow;
    coder["drawBottomShadow"] = drawBottomShadow;
    coder["drawLeftShadow"] = drawLeftShadow;
    coder["drawRightShadow"] = drawRightShadow;
    coder["shadowColor"] = shadowColor;
    coder["color1"] = color1;
    coder["color2"] = color2;
}

QRectF DkHUDBox::panelRect() const {
    const QRectF b(rect());
    if (titlePosition_ != kAtTop && titlePosition_ != kBelowTop) return b;
    // y-up: origin moved by (2, 1), size less (2, 16): the title band on top.
    return ui::FlipRect(QRectF(b.x() + 2, b.y() + 1, b.width() - 2, b.height() - 16), b.height());
}

QRectF DkHUDBox::titleRect() const {
    QRectF t(8, 0, std::max(0, width() - 16), 14);
    const QFontMetrics metrics(font());
    const QRect needed = metrics.boundingRect(QRect(0, 0, static_cast<int>(t.width()), 10000), Qt::TextWordWrap, title_);
    if (needed.height() > t.height()) t.setHeight(needed.height());
    // y-down: a grown title never reaches above the bounds' top.
    if (t.top() < 0) t.moveTop(0);
    return t;
}

void DkHUDBox::paintEvent(QPaintEvent* event) {
    waitIfNeeded();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF b(rect());
    const QRectF panel = panelRect();
    auto* themed = dynamic_cast<DkThemePexaWindow*>(window());
    const QColor panelColour = Q(themed && themed->isPanel() ? PexaHelmarColorCategory::darkerStrokeColor()
                                                           : PexaHelmarColorCategory::boxFillColor());
    DkTheme* theme = DkThemePexa::instance();
    QPainterPath path;
    path.addRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    const auto drawPanel = [&](QPainter& q) {
        // The embossed shadow: the panel once more, 2 right and 2 down.
        q.fillPath(path.translated(2, 2), kShadow);
        q.fillPath(path, panelColour);
        q.setPen(QPen(Q(theme->darkStrokeColor()), 1));
        q.drawPath(path);
    };
    if (titlePosition_ == kAtTop) {
        if (backgroundImg_ && (backgroundImg_->width() != width() || backgroundImg_->height() != height()))
            backgroundImg_ = {};
        if (!backgroundImg_) {
            backgroundImg_ = StretchImage::initWithLeftWidth(0, 0, width(), height());
            ++picturesMade_;
            if (QPainter* ip = backgroundImg_->lockFocusAndClear()) {
                ip->save();
                ip->setTransform(ui::YUpTransform(height()), true); // the picture's context runs y-up
                ip->setRenderHint(QPainter::Antialiasing);
                ip->fillRect(b, Q(theme->normalSolidFill()));
                drawPanel(*ip);
                ip->restore();
            }
            backgroundImg_->unlockFocusAndDraw(false);
        }
        if (QRectF(event->rect()) == b) {
            backgroundImg_->drawCGImageInFrame(p, b);
        } else {
            p.save();
            p.setClipRect(event->rect());
            backgroundImg_->drawCGImageInFrame(p, b);
            p.restore();
        }
    } else if (titlePosition_ == kBelowTop) {
        drawPanel(p);
    } else {
        p.fillRect(panel, Q(PexaHelmarColorCategory::boxFillColor()));
    }
    if (titlePosition_ != kNoTitle && !title_.isEmpty()) {
        p.setPen(Q(theme->textColor()));
        p.drawText(titleRect(), Qt::TextWordWrap, title_);
    }
}

// ---- FlipView -------------------------------------------------------------------------

FlipView::FlipView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QString FlipView::description() const {
    const QRect g = geometry();
    return QStringLiteral("FlipView {{%1, %2}, {%3, %4}}").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
}

void FlipView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const QColor background = palette().color(QPalette::Window);
    p.fillRect(event->rect(), background);
    for (QObject* child : children())
        if (auto* w = dynamic_cast<QWidget*>(child); w && !w->isWindow()) return;
    static QImage faded;
    static bool made = false;
    if (!made) {
        made = true;
        const QImage splash = ui::ImageUtilCategory::imageNamed("SplashImage");
        if (!splash.isNull()) {
            const float w = static_cast<float>(background.valueF());
            const auto cube = ui::ImageUtilCategory::colorLookupForAlpha(1, w, w + 0.06f, 0, 0.05f);
            faded = ui::ImageUtilCategory::imageWithColorLookup(splash, cube, false);
        }
    }
    if (faded.isNull()) return;
    // Centred without scaling; x centred only when narrower than the bounds.
    const int x = faded.width() < width() ? (width() - faded.width()) / 2 : 0;
    const int y = (height() - faded.height()) / 2;
    p.drawImage(QPoint(x, y), faded);
}
