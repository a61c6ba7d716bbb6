#include "ui/kit/LayoutCheck.h"
#include "ui/text/DkHUDTextField.h"

#include "ui/draw/PaintedText.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <sstream>

namespace uitest {

namespace {

// What a field shows: a field that draws a moving value itself hands it to
// its line edit when told that it is about to be read.
QString ShownText(const QLineEdit& e) {
    QEvent prepare(ui::DkHUDTextField::kTextWantedEvent);
    QCoreApplication::sendEvent(const_cast<QLineEdit*>(&e), &prepare);
    return e.text();
}

double Channel(double c) {
    c /= 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& c) {
    const QColor rgb = c.toRgb();
    return 0.2126 * Channel(rgb.red()) + 0.7152 * Channel(rgb.green()) + 0.0722 * Channel(rgb.blue());
}

std::string Name(const QWidget& w) {
    std::string name = w.metaObject()->className();
    if (!w.objectName().isEmpty()) name += " '" + w.objectName().toStdString() + "'";
    QString text;
    if (auto* l = qobject_cast<const QLabel*>(&w)) text = l->text();
    else if (auto* b = qobject_cast<const QAbstractButton*>(&w)) text = b->text();
    else if (auto* c = qobject_cast<const QComboBox*>(&w)) text = c->currentText();
    else if (auto* e = qobject_cast<const QLineEdit*>(&w)) text = ShownText(*e).isEmpty() ? e->placeholderText() : ShownText(*e);
    else if (auto* g = qobject_cast<const QGroupBox*>(&w)) text = g->title();
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (!text.isEmpty()) name += " \"" + text.left(40).toStdString() + "\"";
    return name;
}

std::string WindowName(const QWidget& window) {
    if (!window.objectName().isEmpty()) return window.objectName().toStdString();
    if (!window.windowTitle().isEmpty()) return window.windowTitle().toStdString();
    // A bare holder is named by the first named thing it holds.
    for (const QWidget* w : window.findChildren<QWidget*>())
        if (!w->objectName().isEmpty())
            return std::string(window.metaObject()->className()) + " holding " + w->objectName().toStdString();
    return window.metaObject()->className();
}

// A control whose text, frame or colours the operator reads.
bool IsControl(const QWidget& w) {
    if (auto* l = qobject_cast<const QLabel*>(&w)) return !l->text().isEmpty();
    return qobject_cast<const QAbstractButton*>(&w) || qobject_cast<const QComboBox*>(&w) ||
           qobject_cast<const QLineEdit*>(&w) || qobject_cast<const QAbstractSpinBox*>(&w) ||
           qobject_cast<const QSlider*>(&w) || qobject_cast<const QProgressBar*>(&w) || qobject_cast<const QGroupBox*>(&w);
}

// Inside a scrolled area a control may lie outside what is shown: the area
// scrolls to it, nothing is cut.
bool Scrolled(const QWidget& w, const QWidget& window) {
    for (const QWidget* p = w.parentWidget(); p && p != &window; p = p->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(p)) return true;
    return false;
}

// Part of a compound control (a spin box's line edit, a combo box's own
// editor): the compound is checked as one.
bool Inner(const QWidget& w) {
    const QWidget* p = w.parentWidget();
    return p && (qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QComboBox*>(p) ||
                 qobject_cast<const QTabBar*>(p));
}

QColor BackgroundBehind(const QWidget& w, const QWidget& window) {
    for (const QWidget* p = w.parentWidget(); p; p = p->parentWidget())
        if (p->autoFillBackground() || p == &window || p->isWindow()) return p->palette().color(p->backgroundRole());
    return w.palette().color(QPalette::Window);
}

struct TextColours {
    QColor text, background;
    bool valid = false;
};

TextColours ColoursOf(const QWidget& w, const QWidget& window) {
    TextColours c;
    const QPalette& p = w.palette();
    if (auto* l = qobject_cast<const QLabel*>(&w)) {
        if (l->text().contains(QLatin1Char('<'))) return c; // rich text colours itself
        c.text = p.color(l->foregroundRole());
        c.background = l->autoFillBackground() ? p.color(l->backgroundRole()) : BackgroundBehind(w, window);
    } else if (qobject_cast<const QPushButton*>(&w) || qobject_cast<const QToolButton*>(&w)) {
        if (static_cast<const QAbstractButton&>(w).text().isEmpty()) return c;
        c.text = p.color(QPalette::ButtonText);
        c.background = p.color(QPalette::Button);
    } else if (qobject_cast<const QCheckBox*>(&w) || qobject_cast<const QRadioButton*>(&w)) {
        if (static_cast<const QAbstractButton&>(w).text().isEmpty()) return c;
        c.text = p.color(QPalette::WindowText);
        c.background = BackgroundBehind(w, window);
    } else if (auto* e = qobject_cast<const QLineEdit*>(&w)) {
        c.text = p.color(ShownText(*e).isEmpty() ? QPalette::PlaceholderText : QPalette::Text);
        if (ShownText(*e).isEmpty() && e->placeholderText().isEmpty()) return c;
        c.background = e->hasFrame() ? p.color(QPalette::Base) : BackgroundBehind(w, window);
    } else if (auto* box = qobject_cast<const QComboBox*>(&w)) {
        c.text = p.color(box->isEditable() ? QPalette::Text : QPalette::ButtonText);
        c.background = p.color(box->isEditable() ? QPalette::Base : QPalette::Button);
    } else {
        return c;
    }
    c.valid = c.text.isValid() && c.background.isValid();
    return c;
}

// The width the control's text needs, and what the control gives it; 0 and
// 0 when the control's text can wrap or scroll.
std::pair<int, int> TextWidth(const QWidget& w) {
    const QFontMetrics fm(w.font());
    auto widest = [&](const QString& text) {
        int most = 0;
        for (const QString& line : text.split(QLatin1Char('\n'))) most = std::max(most, fm.horizontalAdvance(line));
        return most;
    };
    if (auto* l = qobject_cast<const QLabel*>(&w)) {
        if (l->wordWrap() || l->text().contains(QLatin1Char('<')) || l->text().isEmpty()) return {0, 0};
        const int indent = l->indent() > 0 ? l->indent() : 0;
        // A label moves a tab to the next tab stop: measured as a glyph, a
        // title with tabs in it read as wider than it is drawn.
        int most = 0;
        for (const QString& line : l->text().split(QLatin1Char('\n')))
            most = std::max(most, fm.size(Qt::TextExpandTabs, line).width());
        return {most, l->contentsRect().width() - 2 * l->margin() - indent};
    }
    if (auto* b = qobject_cast<const QAbstractButton*>(&w)) {
        if (b->text().isEmpty()) return {0, 0};
        // The text with the style's least room around it: a check box's or
        // radio button's mark, a push button's bevel (not its preferred
        // minimum width, which a one-character button never needs).
        const bool marked = qobject_cast<const QCheckBox*>(b) || qobject_cast<const QRadioButton*>(b);
        const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
        return {widest(b->text().remove(QLatin1Char('&'))) + icon + (marked ? 22 : 6), b->width()};
    }
    if (auto* c = qobject_cast<const QComboBox*>(&w)) {
        if (c->currentText().isEmpty()) return {0, 0};
        // The text, the frame and the drop-down arrow.
        return {widest(c->currentText()) + 24, c->width()};
    }
    if (auto* g = qobject_cast<const QGroupBox*>(&w)) {
        if (g->title().isEmpty()) return {0, 0};
        return {widest(g->title()) + 16, g->width()};
    }
    if (auto* e = qobject_cast<const QLineEdit*>(&w)) {
        // A field nobody types in is a label: its text does not scroll into
        // view, what does not fit is cut. The line edit keeps 2 px each side.
        if (!e->isReadOnly() || ShownText(*e).isEmpty()) return {0, 0};
        const QMargins m = e->textMargins();
        const int frame = e->hasFrame() ? 2 * e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e) : 0;
        return {widest(ShownText(*e)) + 4 + m.left() + m.right() + frame, e->width()};
    }
    return {0, 0};
}

bool LargeText(const QWidget& w) {
    const QFontInfo info(w.font());
    return info.pointSizeF() >= 18 || (info.pointSizeF() >= 14 && info.bold());
}

void Add(std::vector<LayoutFinding>* out, const QWidget& window, const QWidget& w, const std::string& measure) {
    out->push_back({WindowName(window), Name(w), measure});
}


std::vector<ui::PaintedText> PaintOnce(QWidget& window) {
    PaintedTextCapture capture;
    QPixmap picture(window.size().expandedTo(QSize(1, 1)));
    window.render(&picture);
    return capture.take();
}

std::string PaintedName(const ui::PaintedText& t) {
    std::string name = t.widget ? Name(*t.widget) : std::string("?");
    QString text = t.text;
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return name + " painting \"" + text.left(40).toStdString() + "\"";
}

bool LargeFont(const QFont& font) {
    const QFontInfo info(font);
    return info.pointSizeF() >= 18 || (info.pointSizeF() >= 14 && info.bold());
}

// The part of a widget its ancestors up to the window let be seen, in the
// widget's coordinates.
QRectF ShownPart(const QWidget& w, const QWidget& window) {
    QRect shown = w.rect();
    QPoint offset(0, 0);
    for (const QWidget* p = &w; p && p != &window && !p->isWindow(); p = p->parentWidget()) {
        offset += p->pos();
        if (const QWidget* parent = p->parentWidget()) shown &= QRect(-offset, parent->size());
    }
    return QRectF(shown);
}

// Whether control c is drawn over widget w: a child of w, or in a later
// branch than w under their nearest shared ancestor.
bool DrawnAbove(const QWidget& c, const QWidget& w) {
    if (w.isAncestorOf(&c)) return true;
    if (c.isAncestorOf(&w)) return false;
    for (const QWidget* a = w.parentWidget(); a; a = a->parentWidget()) {
        if (!a->isAncestorOf(&c)) continue;
        const QWidget* wBranch = &w;
        while (wBranch->parentWidget() != a) wBranch = wBranch->parentWidget();
        const QWidget* cBranch = &c;
        while (cBranch->parentWidget() != a) cBranch = cBranch->parentWidget();
        const QObjectList& kids = a->children();
        return kids.indexOf(const_cast<QWidget*>(cBranch)) > kids.indexOf(const_cast<QWidget*>(wBranch));
    }
    return false;
}

// The colour under a control of a hidden tree: its containers' up to the
// hidden window, then what lies under the widget it is drawn into.
QColor BackgroundOfDrawnControl(const QWidget& c, const QWidget& drawnInto, const QWidget& window) {
    for (const QWidget* p = c.parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (p->autoFillBackground()) return p->palette().color(p->backgroundRole());
    if (drawnInto.autoFillBackground()) return drawnInto.palette().color(drawnInto.backgroundRole());
    return BackgroundBehind(drawnInto, window);
}

void CheckDrawnControl(const ui::PaintedText& t, QWidget& drawnInto, QWidget& window, std::vector<LayoutFinding>* out) {
    QWidget& c = *t.control;
    const std::string who = Name(c) + " drawn by " + drawnInto.metaObject()->className();
    auto add = [&](const std::string& measure) { out->push_back({WindowName(window), who, measure}); };
    if (const auto [needs, has] = TextWidth(c); needs > 0 && needs > has + 1) {
        std::ostringstream m;
        m << "text needs " << needs << " px, the control is " << has << " px wide";
        add(m.str());
    }
    const QRectF shown = t.room.intersected(ShownPart(drawnInto, window));
    if (shown.width() < t.rect.width() - 1 || shown.height() < t.rect.height() - 1) {
        std::ostringstream m;
        m << "cut by what is shown of it: " << std::lround(std::max(0.0, shown.width())) << "x"
          << std::lround(std::max(0.0, shown.height())) << " of " << std::lround(t.rect.width()) << "x"
          << std::lround(t.rect.height()) << " shown";
        add(m.str());
    }
    if (c.isEnabled()) {
        TextColours colours = ColoursOf(c, window);
        if (colours.valid) {
            const bool framed = qobject_cast<const QPushButton*>(&c) || qobject_cast<const QComboBox*>(&c) ||
                                (qobject_cast<const QLineEdit*>(&c) && static_cast<QLineEdit&>(c).hasFrame());
            if (!framed && !c.autoFillBackground()) colours.background = BackgroundOfDrawnControl(c, drawnInto, window);
            const double ratio = ContrastRatio(colours.text, colours.background);
            const double needed = LargeText(c) ? 3.0 : 4.5;
            if (ratio < needed) {
                std::ostringstream m;
                m.precision(2);
                m << std::fixed << "text contrast " << ratio << ":1 (needs " << needed << ":1), "
                  << colours.text.name().toStdString() << " on " << colours.background.name().toStdString();
                add(m.str());
            }
        }
    }
}

void CheckPainted(QWidget& window, const QList<QWidget*>& all, const std::vector<ui::PaintedText>& painted,
                  std::vector<LayoutFinding>* out) {
    struct Placed {
        ui::PaintedText text;
        QRectF inWindow;
        const QWidget* parent; // a drawn control's container in its hidden tree
    };
    std::vector<Placed> placed;
    // What an opaque fill painted over is not in the picture.
    std::vector<ui::PaintedText> kept;
    for (const ui::PaintedText& t : painted) {
        if (!t.cover) {
            kept.push_back(t);
            continue;
        }
        kept.erase(std::remove_if(kept.begin(), kept.end(),
                                  [&](const ui::PaintedText& k) {
                                      return !k.control && k.widget == t.widget && t.rect.contains(k.rect.center());
                                  }),
                   kept.end());
    }
    for (const ui::PaintedText& t : kept) {
        QWidget* w = t.widget.data();
        if (!w || (w != &window && !window.isAncestorOf(w)) || !w->isVisibleTo(&window)) continue;
        const QRectF inWindow(w->mapTo(&window, QPoint(0, 0)) + t.rect.topLeft(), t.rect.size());
        if (t.control) {
            if (t.control->isHidden() || !IsControl(*t.control)) continue;
            CheckDrawnControl(t, *w, window, out);
            placed.push_back({t, inWindow, t.control->parentWidget()});
            continue;
        }
        const QRectF shown = ShownPart(*w, window);
        const QRectF cut = t.rect.intersected(shown);
        // In a scrolled area a row or a cell may lie partly or wholly out of
        // view: the area scrolls to it, nothing is cut. Wholly out of view it
        // is not in the picture at all, and partly, only its shown part can
        // meet what is drawn over it.
        const bool scrolled = Scrolled(*w, window);
        if (scrolled && (cut.width() < 1 || cut.height() < 1)) continue;
        const QRectF seen = scrolled ? QRectF(w->mapTo(&window, QPoint(0, 0)) + cut.topLeft(), cut.size()) : inWindow;
        const std::string who = PaintedName(t);
        auto add = [&](const std::string& measure) { out->push_back({WindowName(window), who, measure}); };
        if (t.rect.width() > t.room.width() + 1) {
            std::ostringstream m;
            m << "painted text needs " << std::lround(t.rect.width()) << " px, its room is "
              << std::lround(t.room.width()) << " px wide";
            add(m.str());
        }
        if (!scrolled && t.rect.width() > 0 && t.rect.height() > 0 &&
            (cut.width() < t.rect.width() - 1 || cut.height() < t.rect.height() - 1)) {
            std::ostringstream m;
            m << "painted text cut by the edge of what is shown: " << std::lround(cut.width()) << "x"
              << std::lround(cut.height()) << " of " << std::lround(t.rect.width()) << "x"
              << std::lround(t.rect.height()) << " shown";
            add(m.str());
        }
        if (t.colour.isValid() && t.background.isValid() && t.colour.alpha() > 0) {
            const double ratio = ContrastRatio(t.colour, t.background);
            const double needed = LargeFont(t.font) ? 3.0 : 4.5;
            if (ratio < needed) {
                std::ostringstream m;
                m.precision(2);
                m << std::fixed << "painted text contrast " << ratio << ":1 (needs " << needed << ":1), "
                  << t.colour.name().toStdString() << " on " << t.background.name().toStdString();
                add(m.str());
            }
        }
        // Under a control drawn over it.
        for (QWidget* c : all) {
            if (c == w || !c->isVisibleTo(&window) || c->isWindow() || !IsControl(*c) || Inner(*c)) continue;
            const QRectF over = QRectF(QRect(c->mapTo(&window, QPoint(0, 0)), c->size())).intersected(seen);
            if (over.width() > 1 && over.height() > 1 && DrawnAbove(*c, *w)) {
                std::ostringstream m;
                m << "painted text lies under " << Name(*c) << " by " << std::lround(over.width()) << "x"
                  << std::lround(over.height()) << " px";
                add(m.str());
            }
        }
        placed.push_back({t, seen, nullptr});
    }
    // In painting order: a text with another text over it, or a control
    // drawn later over it; two drawn controls of one container over each
    // other. A control's own texts come after the control and lie on it.
    for (std::size_t i = 0; i < placed.size(); ++i)
        for (std::size_t j = i + 1; j < placed.size(); ++j) {
            const Placed& a = placed[i];
            const Placed& b = placed[j];
            // A text's extent holds its line's leading; neighbouring lines
            // may share a pixel of it without their letters meeting.
            const QRectF both = a.inWindow.intersected(b.inWindow);
            if (both.width() < 2 || both.height() < 2) continue;
            std::ostringstream m;
            if (!a.text.control && !b.text.control) {
                m << "overlaps painted \"" << b.text.text.left(40).toStdString() << "\"";
            } else if (!a.text.control && b.text.control) {
                if (a.text.widget != b.text.widget) continue;
                m << "painted text lies under " << Name(*b.text.control);
            } else if (a.text.control && b.text.control) {
                if (a.parent != b.parent) continue;
                m << "overlaps " << Name(*b.text.control);
            } else {
                continue;
            }
            m << " by " << std::lround(both.width()) << "x" << std::lround(both.height()) << " px";
            const std::string who = a.text.control
                                        ? Name(*a.text.control) + " drawn by " +
                                              a.text.widget->metaObject()->className()
                                        : PaintedName(a.text);
            out->push_back({WindowName(window), who, m.str()});
        }
}

} // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    // A see-through text colour is read as what it makes over the
    // background, not as the colour it names.
    QColor over = a.toRgb();
    if (over.alphaF() < 1) {
        const QColor under = b.toRgb();
        const double k = over.alphaF();
        over = QColor::fromRgbF(float(over.redF() * k + under.redF() * (1 - k)),
                                float(over.greenF() * k + under.greenF() * (1 - k)),
                                float(over.blueF() * k + under.blueF() * (1 - k)));
    }
    const double la = Luminance(over), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

class PaintedTextCapture::Collector final : public ui::PaintedTextRecorder {
public:
    void record(const ui::PaintedText& text) override {
        const std::lock_guard<std::mutex> hold(mutex);
        texts.push_back(text);
    }
    std::mutex mutex;
    std::vector<ui::PaintedText> texts;
};

PaintedTextCapture::PaintedTextCapture() : collector_(std::make_unique<Collector>()) {
    ui::InstallPaintedTextRecorder(collector_.get());
}

PaintedTextCapture::~PaintedTextCapture() {
    ui::InstallPaintedTextRecorder(nullptr);
}

std::vector<ui::PaintedText> PaintedTextCapture::take() {
    const std::lock_guard<std::mutex> hold(collector_->mutex);
    return std::move(collector_->texts);
}

std::vector<LayoutFinding> CheckLayout(QWidget& window) {
    window.ensurePolished();
    return CheckLayout(window, PaintOnce(window));
}

std::vector<LayoutFinding> CheckLayout(QWidget& window, const std::vector<ui::PaintedText>& painted) {
    window.ensurePolished();
    std::vector<LayoutFinding> out;
    const QRect inWindow = window.rect();
    const QList<QWidget*> all = window.findChildren<QWidget*>();
    for (QWidget* w : all) {
        if (!w->isVisibleTo(&window) || w->width() <= 0 || w->height() <= 0 || w->isWindow()) continue;
        if (!IsControl(*w) || Inner(*w)) continue;
        const bool scrolled = Scrolled(*w, window);
        // Fit.
        if (const auto [needs, has] = TextWidth(*w); needs > 0 && needs > has + 1) {
            std::ostringstream m;
            m << "text needs " << needs << " px, the control is " << has << " px wide";
            Add(&out, window, *w, m.str());
        }
        if (!scrolled) {
            const QWidget* parent = w->parentWidget();
            if (parent && parent != &window && !parent->rect().contains(w->geometry()) &&
                !qobject_cast<const QStackedWidget*>(parent)) {
                const QRect cut = w->geometry().intersected(parent->rect());
                std::ostringstream m;
                m << "cut by its parent " << parent->metaObject()->className() << ": " << cut.width() << "x"
                  << cut.height() << " of " << w->width() << "x" << w->height() << " shown";
                Add(&out, window, *w, m.str());
            } else {
                const QRect placed(w->mapTo(&window, QPoint(0, 0)), w->size());
                if (!inWindow.contains(placed)) {
                    std::ostringstream m;
                    m << "outside its window: at " << placed.x() << "," << placed.y() << " " << placed.width() << "x"
                      << placed.height() << ", the window is " << inWindow.width() << "x" << inWindow.height();
                    Add(&out, window, *w, m.str());
                }
            }
        }
        // Contrast.
        if (w->isEnabled()) {
            const TextColours c = ColoursOf(*w, window);
            if (c.valid) {
                const double ratio = ContrastRatio(c.text, c.background);
                const double needed = LargeText(*w) ? 3.0 : 4.5;
                if (ratio < needed) {
                    std::ostringstream m;
                    m.precision(2);
                    m << std::fixed << "text contrast " << ratio << ":1 (needs " << needed << ":1), "
                      << c.text.name().toStdString() << " on " << c.background.name().toStdString();
                    Add(&out, window, *w, m.str());
                }
            }
        }
    }
    // Overlaps among the visible controls of one parent.
    QList<QWidget*> parents = all;
    parents << &window;
    for (QWidget* parent : parents) {
        std::vector<QWidget*> kids;
        for (QObject* o : parent->children())
            if (auto* w = qobject_cast<QWidget*>(o);
                w && !w->isWindow() && w->isVisibleTo(&window) && IsControl(*w) && !Inner(*w) && w->width() > 0)
                kids.push_back(w);
        for (std::size_t i = 0; i < kids.size(); ++i)
            for (std::size_t j = i + 1; j < kids.size(); ++j) {
                const QRect both = kids[i]->geometry().intersected(kids[j]->geometry());
                if (both.width() > 1 && both.height() > 1) {
                    std::ostringstream m;
                    m << "overlaps " << Name(*kids[j]) << " by " << both.width() << "x" << both.height() << " px";
                    Add(&out, window, *kids[i], m.str());
                }
            }
    }
    CheckPainted(window, all, painted, &out);
    return out;
}

std::string LayoutReport(const std::vector<LayoutFinding>& findings) {
    std::string out;
    for (const LayoutFinding& f : findings) out += f.window + " | " + f.control + " | " + f.measure + "\n";
    return out;
}

} // namespace uitest
