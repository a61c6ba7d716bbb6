#include "ui/kit/LayoutCheck.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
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
#include <QTabBar>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace uitest {

namespace {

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
    else if (auto* e = qobject_cast<const QLineEdit*>(&w)) text = e->text().isEmpty() ? e->placeholderText() : e->text();
    else if (auto* g = qobject_cast<const QGroupBox*>(&w)) text = g->title();
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (!text.isEmpty()) name += " \"" + text.left(40).toStdString() + "\"";
    return name;
}

std::string WindowName(const QWidget& window) {
    if (!window.objectName().isEmpty()) return window.objectName().toStdString();
    if (!window.windowTitle().isEmpty()) return window.windowTitle().toStdString();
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
        c.text = p.color(e->text().isEmpty() ? QPalette::PlaceholderText : QPalette::Text);
        if (e->text().isEmpty() && e->placeholderText().isEmpty()) return c;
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
        return {widest(l->text()), l->contentsRect().width() - 2 * l->margin() - indent};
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
    return {0, 0};
}

bool LargeText(const QWidget& w) {
    const QFontInfo info(w.font());
    return info.pointSizeF() >= 18 || (info.pointSizeF() >= 14 && info.bold());
}

void Add(std::vector<LayoutFinding>* out, const QWidget& window, const QWidget& w, const std::string& measure) {
    out->push_back({WindowName(window), Name(w), measure});
}

} // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::vector<LayoutFinding> CheckLayout(QWidget& window) {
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
    return out;
}

std::string LayoutReport(const std::vector<LayoutFinding>& findings) {
    std::string out;
    for (const LayoutFinding& f : findings) out += f.window + " | " + f.control + " | " + f.measure + "\n";
    return out;
}

} // namespace uitest
