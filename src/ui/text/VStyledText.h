#pragma once
// A value given with its own colour and font: what a field shows as styled
// text and what a formatter makes of a styled value.

#include <QColor>
#include <QFont>
#include <QMetaType>
#include <QString>

#include <optional>

namespace ui {

struct VStyledText {
    QString text;
    std::optional<QColor> color;
    std::optional<QFont> font;
};

} // namespace ui

// Field values travel as QVariant; a styled value is one of them.
Q_DECLARE_METATYPE(ui::VStyledText)
