#include "ui/UiStartup.h"

#include "ui/theme/DkThemePexa.h"
#include "ui/theme/FontSubstitution.h"

#include <QApplication>
#include <QColor>
#include <QPalette>

namespace ui {

namespace {

// The windows are dark: Qt's own parts (scroll bars, pop-up lists, radio and
// check marks, dialogs, tool tips) follow from the application's palette,
// so it is the same dark one, or they come out white in a dark window.
void InstallApplicationPalette() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    QPalette p;
    const QColor text(220, 220, 220);
    p.setColor(QPalette::Window, QColor(38, 38, 40));
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, QColor(24, 24, 26));
    p.setColor(QPalette::AlternateBase, QColor(32, 32, 35));
    p.setColor(QPalette::Text, text);
    // Light enough to read on the darker field fills too (a search field's
    // hint, a preferences field's), not only on the base colour.
    p.setColor(QPalette::PlaceholderText, QColor(165, 165, 170));
    p.setColor(QPalette::Button, QColor(58, 58, 62));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Light, QColor(96, 96, 102));
    p.setColor(QPalette::Midlight, QColor(74, 74, 80));
    p.setColor(QPalette::Mid, QColor(50, 50, 54));
    p.setColor(QPalette::Dark, QColor(22, 22, 24));
    p.setColor(QPalette::Shadow, QColor(0, 0, 0));
    p.setColor(QPalette::Highlight, QColor(56, 117, 215));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(120, 170, 255));
    p.setColor(QPalette::ToolTipBase, QColor(250, 250, 210));
    p.setColor(QPalette::ToolTipText, QColor(20, 20, 20));
    const QColor disabled(130, 130, 136);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    QApplication::setPalette(p);
}

} // namespace

void InstallInterfaceToolkit() {
    InstallFontSubstitutions();
    DkThemePexa::registerThemes();
    InstallApplicationPalette();
}

} // namespace ui
