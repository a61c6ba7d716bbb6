#include "scenes/window/DScenesPrinting.h"

#include <QAbstractItemModel>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <vector>

namespace {

// The columns that carry text; picture-only columns (the preview) are left out.
std::vector<int> TextColumns(const QAbstractItemModel& model) {
    std::vector<int> columns;
    for (int c = 0; c < model.columnCount(); ++c) {
        bool any = !model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().isEmpty();
        for (int r = 0; r < model.rowCount() && !any; ++r)
            any = !model.data(model.index(r, c), Qt::DisplayRole).toString().isEmpty();
        if (any) columns.push_back(c);
    }
    return columns;
}

} // namespace

bool PrintSceneTable(const QAbstractItemModel& model, QPagedPaintDevice& device, const QString& title) {
    QPainter painter;
    if (!painter.begin(&device)) return false;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(9);
    painter.setFont(font);
    const QFontMetricsF metrics(font, &device);
    const double line = metrics.height() * 1.3;
    const QRectF page(0, 0, device.width(), device.height());
    const std::vector<int> columns = TextColumns(model);

    // Each column as wide as its widest text, the last takes what is left.
    std::vector<double> widths;
    for (int c : columns) {
        double w = metrics.horizontalAdvance(model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
        for (int r = 0; r < model.rowCount(); ++r)
            w = std::max(
                w, metrics.horizontalAdvance(model.data(model.index(r, c), Qt::DisplayRole).toString()));
        widths.push_back(w + metrics.horizontalAdvance(QStringLiteral("MM")));
    }
    double used = 0;
    for (std::size_t i = 0; i + 1 < widths.size(); ++i) used += widths[i];
    if (!widths.empty()) widths.back() = std::max(widths.back(), page.width() - used);

    auto rowTexts = [&](int row) {
        std::vector<QString> texts;
        for (int c : columns)
            texts.push_back(row < 0 ? model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()
                                    : model.data(model.index(row, c), Qt::DisplayRole).toString());
        return texts;
    };
    auto drawRow = [&](double y, const std::vector<QString>& texts, bool bold) {
        QFont f = font;
        f.setBold(bold);
        painter.setFont(f);
        double x = 0;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const QRectF cell(x, y, std::min(widths[i], page.width() - x), line);
            painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter,
                             metrics.elidedText(texts[i], Qt::ElideMiddle, cell.width() - 4));
            x += widths[i];
            if (x >= page.width()) break;
        }
    };
    auto heading = [&](int pageNumber) {
        QFont f = font;
        f.setPointSizeF(12);
        f.setBold(true);
        painter.setFont(f);
        painter.drawText(QRectF(0, 0, page.width(), line * 1.5), Qt::AlignLeft | Qt::AlignVCenter,
                         pageNumber > 1 ? title + QStringLiteral(" (%1)").arg(pageNumber) : title);
        drawRow(line * 1.5, rowTexts(-1), true);
        painter.drawLine(QPointF(0, line * 2.5), QPointF(page.width(), line * 2.5));
        return line * 2.6;
    };

    int pageNumber = 1;
    double y = heading(pageNumber);
    for (int r = 0; r < model.rowCount(); ++r) {
        if (y + line > page.height()) {
            if (!device.newPage()) return false;
            y = heading(++pageNumber);
        }
        drawRow(y, rowTexts(r), false);
        y += line;
    }
    return painter.end();
}

void PrintSceneTableWithDialog(const QAbstractItemModel& model, const QString& title, QWidget* parent) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(title);
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Print Scenes"));
    if (dialog.exec() != QDialog::Accepted) return;
    PrintSceneTable(model, printer, title);
}
