#include "ui/util/ViewUtil.h"

#include "ui/draw/Drawing.h"
#include "ui/theme/DkThemePexa.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

unsigned gNSViewDumpDepth = 1;

QString StrFromRect(const QRectF& r) {
    return QStringLiteral("{{%1, %2}, {%3, %4}} maxXY %5,%6")
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .arg(r.x() + r.width(), 0, 'f', 1)
        .arg(r.y() + r.height(), 0, 'f', 1);
}

bool isMouseInside(const QWidget& view) {
    if (!view.isVisible()) return false;
    const QPoint local = view.mapFromGlobal(QCursor::pos());
    return view.visibleRegion().contains(local);
}

namespace {
bool OwnBackground(const QWidget& w, QColor* colour) {
    if (!w.autoFillBackground()) return false;
    *colour = w.palette().color(w.backgroundRole());
    return colour->isValid();
}

bool Inherited(const QWidget& view, QColor* colour) {
    for (const QWidget* w = view.parentWidget(); w; w = w->parentWidget())
        if (OwnBackground(*w, colour)) return true;
    return false;
}
} // namespace

QColor getSuperviewColor(const QWidget& view) {
    QColor colour;
    if (Inherited(view, &colour)) return colour;
    return ui::ToQColor(DkThemePexa::instance()->headerFillColor());
}

QColor useSuperviewColor(QWidget& view) {
    QColor colour;
    if (!Inherited(view, &colour)) colour = ui::ToQColor(DkThemePexa::instance()->normalSolidFill());
    const auto apply = [&colour](QWidget& w) {
        QPalette pal = w.palette();
        pal.setColor(w.backgroundRole(), colour);
        w.setPalette(pal);
        w.setAutoFillBackground(true);
    };
    apply(view);
    if (auto* scroll = dynamic_cast<QAbstractScrollArea*>(&view)) apply(*scroll->viewport());
    return colour;
}

QString doDump(const QWidget* view, unsigned subLimit, const QString& indent) {
    if (!view) return QStringLiteral("!!! attempt to dump nil layer\n");
    QString text = indent + QStringLiteral("class: '%1' ").arg(view->metaObject()->className());
    text += QStringLiteral("frame: %1 ").arg(StrFromRect(view->geometry()));
    if (view->isHidden()) {
        text += QStringLiteral(" HIDDEN ");
    } else {
        const QRect visible = view->visibleRegion().boundingRect();
        if (visible != view->rect()) text += QStringLiteral(" visRect %1 ").arg(StrFromRect(visible));
    }
    text += QStringLiteral(" flip 1 "); // every view here counts y downwards
    if (auto* field = dynamic_cast<const QLineEdit*>(view)) return text + QStringLiteral("text: '%1' \n").arg(field->text());
    if (auto* label = dynamic_cast<const QLabel*>(view)) return text + QStringLiteral("text: '%1' \n").arg(label->text());
    if (auto* button = dynamic_cast<const QAbstractButton*>(view)) {
        if (!button->text().isEmpty()) text += QStringLiteral("title: '%1' ").arg(button->text());
        if (!button->icon().isNull()) text += QStringLiteral("img: '%1' ").arg(button->icon().name());
        text += QStringLiteral("state: %1 ").arg(button->isChecked() ? 1 : 0);
    }
    text += '\n';
    QList<QWidget*> subviews;
    for (QObject* child : view->children())
        if (auto* w = dynamic_cast<QWidget*>(child); w && !w->isWindow()) subviews.push_back(w);
    if (subLimit == 0 || subviews.isEmpty()) return text;
    for (QWidget* a : subviews)
        for (QWidget* b : subviews) {
            if (a == b || a->isHidden() || b->isHidden()) continue;
            const QRect overlap = a->geometry().intersected(b->geometry());
            if (overlap.isEmpty()) continue;
            text += QStringLiteral("%1 SIBLING OVERLAP RECT %2\n").arg(indent, StrFromRect(overlap));
            text += doDump(a, 0, QStringLiteral("%1 SIBLING1 OVERLAP: ").arg(indent));
            text += doDump(b, 0, QStringLiteral("%1 SIBLING2 OVERLAP: ").arg(indent));
        }
    for (int i = 0; i < subviews.size() && static_cast<unsigned>(i + 1) < subLimit; ++i)
        text += doDump(subviews[i], subLimit, QStringLiteral("%1 - ").arg(indent));
    return text;
}

void recursiveDumpViews(const QWidget& view) {
    qInfo("%s", qPrintable(doDump(&view, gNSViewDumpDepth, QStringLiteral("   "))));
}

void DumpView(const QObject* object) {
    if (auto* view = dynamic_cast<const QWidget*>(object))
        qInfo("%s", qPrintable(doDump(view, 50, QStringLiteral("   "))));
    else
        DumpObj(object);
}

void DumpObj(const QObject* object) {
    if (dynamic_cast<const QWidget*>(object)) return DumpView(object);
    qInfo("obj: '%s'", object ? object->metaObject()->className() : "(null)");
}

void safeSetStringValue(QWidget& control, const QString& value) {
    const QString text = value.isNull() ? QString("") : value;
    if (auto* field = dynamic_cast<QLineEdit*>(&control))
        field->setText(text);
    else if (auto* label = dynamic_cast<QLabel*>(&control))
        label->setText(text);
}

void setAttributedColor(QWidget& control, const QColor& colour) {
    if (control.metaObject()->indexOfProperty("attributedColor") >= 0) control.setProperty("attributedColor", colour);
}
