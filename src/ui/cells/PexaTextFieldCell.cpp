#include "ui/cells/PexaTextFieldCell.h"

#include "foundation/colors/VNSColorCategory.h"
#include "ui/draw/Drawing.h"
#include "ui/theme/DkThemePexa.h"
#include "ui/theme/FontSubstitution.h"
#include "ui/theme/PexaHelmarColorCategory.h"

#include <QColor>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace ui {

namespace {

bool sLogSlowest = false;

struct RowColours {
    platform::PlColorRef queued, complete;
    QFont smallFont;
};
const RowColours& Statics() {
    static const RowColours c{VNSColorCategory::colorWithContrastWhite(32.0 / 255, 0.7),
                              VNSColorCategory::colorWithContrastWhite(17.0 / 255, 0.7),
                              LabelFont(DkThemePexa::instance()->smallFontSize())};
    return c;
}

platform::PlColorRef ColorFromVariant(const QVariant& v) {
    if (!v.isValid()) return {};
    const QColor c = v.value<QColor>();
    if (!c.isValid()) return {};
    return platform::PlColor::colorWithCalibratedRed(c.redF(), c.greenF(), c.blueF(), c.alphaF());
}

void Fill(QPainter& p, const QRectF& r, const platform::PlColorRef& c, int op = kCompositeSourceOver) {
    if (!c) return;
    p.save();
    p.setCompositionMode(QtCompositionMode(op));
    p.fillRect(r, ToQColor(c));
    p.restore();
}

} // namespace

PexaTextFieldCell::PexaTextFieldCell() = default;

void PexaTextFieldCell::setLogSlowest(bool on) {
    sLogSlowest = on;
}
bool PexaTextFieldCell::logSlowest() {
    return sLogSlowest;
}

void PexaTextFieldCell::setObjectValue(const QVariant& value) {
    if (value.typeId() == QMetaType::QVariantMap) {
        valueDict_ = value.toMap();
        hasDict_ = true;
        return;
    }
    hasDict_ = false;
    valueDict_.clear();
    setTitle(value.toString());
}

PexaTextFieldCell::StatusLook PexaTextFieldCell::lookForStatus(const QVariantMap& row) {
    DkTheme* theme = DkThemePexa::instance();
    const uint32_t code = static_cast<uint32_t>(row.value("status").toLongLong());
    StatusLook look;
    if (code == FourCharCode("abrt")) return look;
    if (code == FourCharCode("pend")) {
        look = {true, theme->blueStateColour(), true, false};
    } else if (code == FourCharCode("strt") || code == FourCharCode("prog")) {
        look = {true, theme->textColour(), true, true};
    } else if (code == FourCharCode("sent")) {
        look = {true, theme->greenStateColour(), false, false};
    } else if (code == FourCharCode("rjct")) {
        const bool harmless = (row.value("reportFlags").toLongLong() & 0xFFFF) != 0;
        look = {true, harmless ? theme->greenStateColour() : theme->redStateColour(), false, false};
    } else {
        look.squareColor = ColorFromVariant(row.value("color"));
        look.square = static_cast<bool>(look.squareColor);
    }
    return look;
}

PexaTextFieldCell::Drawn PexaTextFieldCell::textForRow(const QVariantMap& row) {
    Drawn d;
    if (row.contains("name"))
        d.text = QFileInfo(row.value("name").toString()).fileName();
    else
        d.text = row.value("log").toString();
    QStringList extras;
    const double mbps = row.value("sMbps").toDouble();
    if (mbps != 0) extras << QString::asprintf("%0.1f MBytes/sec", mbps * 0.125);
    if (sLogSlowest && row.contains("resetCount")) extras << row.value("resetCount").toString();
    const uint32_t code = static_cast<uint32_t>(row.value("status").toLongLong());
    if ((code == FourCharCode("prog") || code == FourCharCode("sent")) && !extras.isEmpty())
        d.extra = ", " + extras.join(", ");
    return d;
}

PexaTextFieldCell::Drawn PexaTextFieldCell::drawWithFrame(QPainter& p, const QRectF& frame, const CellView& view) {
    return hasDict_ ? drawStatusRow(p, frame) : drawPlainText(p, frame, view);
}

PexaTextFieldCell::Drawn PexaTextFieldCell::drawPlainText(QPainter& p, const QRectF& F, const CellView& view) {
    DkThemePexa* theme = DkThemePexa::instance();
    platform::PlColorRef bg = theme->textFieldColour();
    if (isHighlighted()) bg = view.isTable() ? theme->cellHighlightColor() : theme->textBgColour();
    Fill(p, F, bg);
    if (headerCell_) FrameRect(p, F.adjusted(1, 1, -1, -1), theme->textBgColour(), 1);
    Drawn d;
    QString text = title();
    if (text.isEmpty()) return d;
    QRectF r = F.translated(5, 0);
    const int small = theme->smallFontSize();
    platform::PlColorRef color = theme->smallTextFont().foregroundColor;
    QFont font = theme->smallTextFont().font;
    if (text.startsWith('?')) {
        text = text.mid(1);
        color = theme->redStateColour();
        font = LabelFont(small);
    } else if (text.startsWith('!')) {
        text = text.mid(1);
        color = theme->textColor();
        font = FontNamed("Lucida Grande Bold", small, true);
    }
    if (!color) color = theme->textColor();
    if (fontSize_ != 0)
        font = LabelFont(static_cast<int>(fontSize_));
    else
        r.translate(0, std::trunc(F.height() - small) / 2);
    r.setWidth(2048);
    DrawTextUpright(p, r, text, font, ToQColor(color));
    d.text = text;
    return d;
}

PexaTextFieldCell::Drawn PexaTextFieldCell::drawStatusRow(QPainter& p, const QRectF& F) {
    DkThemePexa* theme = DkThemePexa::instance();
    const RowColours& statics = Statics();
    const qreal x = F.x(), y = F.y();
    const StatusLook look = lookForStatus(valueDict_);
    Drawn d = textForRow(valueDict_);
    if (look.tinted) Fill(p, F, statics.queued, kCompositeSourceAtop);
    if (look.progressBar) {
        const double progress = std::clamp(valueDict_.value("progress").toDouble(), 0.0, 1.0);
        d.progress = QRectF(x, y, progress * F.width(), F.height());
        Fill(p, d.progress, statics.complete, kCompositeSourceAtop);
    }
    if (look.square && look.squareColor) {
        d.square = QRectF(x + 6, y + 4, 9, 9);
        Fill(p, d.square, look.squareColor);
    }
    const int small = theme->smallFontSize();
    const QRectF tr(x + 20, y + (17.0 - small) / 2, 2048, F.height());
    if (!d.extra.isEmpty()) {
        DrawTextUpright(p, tr, d.text, statics.smallFont, ToQColor(VNSColorCategory::defaultTextColor()));
        const qreal w = QFontMetricsF(statics.smallFont).horizontalAdvance(d.text);
        DrawTextUpright(p, tr.translated(w, 0), d.extra, statics.smallFont,
                        ToQColor(PexaHelmarColorCategory::dimTextColor()));
    } else {
        const DkTextAttributes& a = theme->smallTextFont();
        DrawTextUpright(p, tr, d.text, a.font, ToQColor(a.foregroundColor ? a.foregroundColor : theme->textColor()));
    }
    return d;
}

PexaTextEntryCell::PexaTextEntryCell() = default;

DkTheme* PexaTextEntryCell::attributes() const {
    return attributes_ ? attributes_ : DkThemePexa::instance();
}

QLineEdit* PexaTextEntryCell::setUpFieldEditorAttributes(QLineEdit* editor) const {
    if (!editor) return editor;
    DkTheme* a = attributes();
    QPalette pal = editor->palette();
    pal.setColor(QPalette::Highlight, ToQColor(a->textBgColour()));
    // The caret follows the text colour: it becomes the theme's unless the
    // editor keeps the standard text background.
    const bool standardBackground = pal.color(QPalette::Base) == QPalette().color(QPalette::Base);
    if (!standardBackground) pal.setColor(QPalette::Text, ToQColor(a->textColour()));
    editor->setPalette(pal);
    return editor;
}

void PexaTextEntryCell::drawWithFrame(QPainter& p, const QRectF& frame, const CellView&) {
    DkTheme* a = attributes();
    Fill(p, frame, a->bgColour());
    if (!title().isEmpty()) {
        const QFontMetricsF m(font());
        DrawTextUpright(p, QRectF(frame.x() + 3, frame.y() + (frame.height() - m.height()) / 2, frame.width() - 6,
                                  m.height()),
                        title(), font(), ToQColor(isEnabled() ? a->textColour() : a->disabledTextColor()));
    }
    if (bezeled_) FrameRect(p, frame, platform::PlColor::grayColor(), 1);
}

platform::PlColorRef PexaTextEntryCell::highlightColorWithFrame(const QRectF&, const CellView& view) const {
    return view.isTable() ? DkThemePexa::instance()->cellHighlightColor() : attributes()->textBgColour();
}

PexaBlankView::PexaBlankView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PexaBlankView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.fillRect(event->rect(), ToQColor(DkThemePexa::instance()->textFieldColour()));
}

} // namespace ui
