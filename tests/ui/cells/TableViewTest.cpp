// The themed table and outline views: row and band painting, text colour by
// selection, theme keys from archives, label clicks, and cells stamped into
// many rows without painting their skins again.

#include "ui/cells/CellDelegates.h"
#include "ui/cells/DkHUDTableView.h"

#include "ui/draw/Drawing.h"
#include "ui/kit/UiTestKit.h"
#include "ui/theme/DkThemePexa.h"

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

using namespace ui;

namespace {

QColor Of(const platform::PlColorRef& c) {
    return ToQColor(c);
}

std::unique_ptr<QStandardItemModel> Rows(int count, int columns = 1) {
    auto model = std::make_unique<QStandardItemModel>(count, columns);
    for (int r = 0; r < count; ++r)
        for (int c = 0; c < columns; ++c) model->setItem(r, c, new QStandardItem(QString("Row %1").arg(r)));
    return model;
}

} // namespace

TEST(TableView, AlternatingRowsThenEmptyBandsToTheBottom) {
    auto model = Rows(3);
    DkHUDTableView table;
    table.setModel(model.get());
    table.verticalHeader()->setDefaultSectionSize(18);
    table.resize(200, 200);
    table.setUsesAlternatingRowBackgroundColors(true);
    table.horizontalHeader()->hide();
    QImage img = uitest::GrabAndSave(table, "cells_table_alternating");
    const auto& colors = DkHUDTableView::sColors();
    ASSERT_EQ(colors.size(), 2u);
    const QPoint origin = table.viewport()->mapTo(&table, QPoint(0, 0));
    auto at = [&](int y) { return uitest::PixelAt(img, origin.x() + 150, origin.y() + y); };
    EXPECT_EQ(at(5), Of(colors[0]));
    EXPECT_EQ(at(18 + 5), Of(colors[1]));
    EXPECT_EQ(at(36 + 5), Of(colors[0]));
    EXPECT_EQ(at(54 + 5), Of(DkHUDTableView::sEmptyTableColor()));
    EXPECT_EQ(at(table.viewport()->height() - 2), Of(DkHUDTableView::sEmptyTableColor()));

    // The bands, from the rule alone: (row height + 2) points each from the last row down.
    QImage bands = uitest::BlankImage(100, 100);
    QPainter p(&bands);
    std::vector<DkHUDTableLook::Row> rows = {{QRect(0, 0, 100, 18), false, 0}, {QRect(0, 18, 100, 18), true, 1}};
    const platform::PlColorRef red = platform::PlColor::redColor();
    DkHUDTableLook::highlightSelectionInClipRect(p, QRect(0, 0, 100, 100), rows, true, 18, colors, red);
    p.end();
    EXPECT_EQ(uitest::PixelAt(bands, 50, 20), Of(DkThemePexa::instance()->cellHighlightColor()));
    EXPECT_EQ(uitest::PixelAt(bands, 50, 36), QColor(Qt::red));
    EXPECT_EQ(uitest::PixelAt(bands, 50, 99), QColor(Qt::red));
}

TEST(TableView, WithoutAlternatingRowsOnlyTheSelectionIsPainted) {
    auto model = Rows(3);
    DkHUDTableView table;
    table.setModel(model.get());
    table.verticalHeader()->setDefaultSectionSize(18);
    table.resize(200, 120);
    table.selectRow(1);
    QImage img = uitest::GrabAndSave(table, "cells_table_selection");
    const QPoint o = table.viewport()->mapTo(&table, QPoint(0, 0));
    const QColor background = Of(DkThemePexa::instance()->tableBackgroundColor());
    EXPECT_EQ(uitest::PixelAt(img, o.x() + 150, o.y() + 5), background);
    EXPECT_EQ(uitest::PixelAt(img, o.x() + 150, o.y() + 18 + 5), Of(DkThemePexa::instance()->cellHighlightColor()));
    EXPECT_EQ(uitest::PixelAt(img, o.x() + 150, o.y() + table.viewport()->height() - 2), background);
    // Text by selection.
    EXPECT_EQ(Of(DkHUDItemDelegate::textColorForRow(true)), Of(DkThemePexa::instance()->cellSelectedTextColor()));
    EXPECT_EQ(Of(DkHUDItemDelegate::textColorForRow(false)), Of(DkThemePexa::instance()->textColor()));
}

TEST(TableView, ThemeKeysFromArchivesHeadersAndCorner) {
    DkHUDTableView fresh;
    EXPECT_EQ(fresh.themeKey(), "gradientTheme");
    EXPECT_NE(dynamic_cast<DkHUDTableHeaderView*>(fresh.horizontalHeader()), nullptr);
    DkHUDTableView loaded;
    loaded.initWithCoder(nullptr);
    EXPECT_EQ(loaded.encodeThemeKey(), "gradientTheme");
    const std::string flat = "flatTheme";
    DkHUDTableView stored;
    stored.initWithCoder(&flat);
    stored.awakeFromNib();
    EXPECT_EQ(stored.encodeThemeKey(), "flatTheme");
    EXPECT_EQ(dynamic_cast<DkHUDTableHeaderView*>(stored.horizontalHeader())->themeKey(), "flatTheme");
    EXPECT_NE(dynamic_cast<DkHUDTableCornerView*>(stored.cornerView()), nullptr);
    DkHUDOutlineView outline;
    outline.initWithCoder(&flat);
    EXPECT_EQ(outline.encodeThemeKey(), "flatTheme");
    EXPECT_NE(dynamic_cast<DkHUDTableHeaderView*>(outline.header()), nullptr);
}

TEST(TableView, AClickOnALabelInTheTableSelectsTheRow) {
    auto model = Rows(5);
    DkHUDTableView table;
    table.setModel(model.get());
    table.verticalHeader()->setDefaultSectionSize(18);
    table.resize(200, 150);
    table.show();
    auto* label = new QLabel("note", table.viewport());
    label->setGeometry(10, 36, 80, 18); // over row 2
    label->show();
    QApplication::processEvents();
    EXPECT_EQ(table.hitTest(QPoint(20, 40)), &table);
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, QPoint(20, 40));
    ASSERT_TRUE(table.selectionModel()->hasSelection());
    EXPECT_TRUE(table.selectionModel()->isRowSelected(2, QModelIndex()));
}

TEST(TableView, OutlineRowsAlternateByVisibleRow) {
    QStandardItemModel model;
    auto* parent = new QStandardItem("Server");
    parent->appendRow(new QStandardItem("Layer 1"));
    parent->appendRow(new QStandardItem("Layer 2"));
    model.appendRow(parent);
    model.appendRow(new QStandardItem("Other"));
    DkHUDOutlineView outline;
    outline.setModel(&model);
    outline.expandAll();
    outline.setUsesAlternatingRowBackgroundColors(true);
    outline.resize(200, 160);
    outline.header()->hide();
    outline.selectionModel()->select(model.index(0, 0, model.index(0, 0)), QItemSelectionModel::Select);
    QImage img = uitest::GrabAndSave(outline, "cells_outline_rows");
    const auto rows = outline.rowsInClipRect(outline.viewport()->rect());
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_TRUE(rows[1].selected);
    const QPoint o = outline.viewport()->mapTo(&outline, QPoint(0, 0));
    auto at = [&](const QRect& r) { return uitest::PixelAt(img, o.x() + 190, o.y() + r.center().y()); };
    EXPECT_EQ(at(rows[0].rect), Of(DkHUDOutlineView::sColors()[0]));
    EXPECT_EQ(at(rows[1].rect), Of(DkThemePexa::instance()->cellHighlightColor()));
    EXPECT_EQ(at(rows[3].rect), Of(DkHUDOutlineView::sColors()[1]));
    EXPECT_EQ(uitest::PixelAt(img, o.x() + 190, o.y() + outline.viewport()->height() - 2),
              Of(DkHUDOutlineView::sEmptyTableColor()));
}

TEST(TableView, ThousandRowsOfCellsScrollWithoutPaintingSkinsAgain) {
    QStandardItemModel model(1000, 3);
    for (int r = 0; r < 1000; ++r) {
        const char* codes[] = {"pend", "prog", "sent", "rjct"};
        const char* code = codes[r % 4];
        const uint32_t packed = (static_cast<uint32_t>(code[0]) << 24) | (static_cast<uint32_t>(code[1]) << 16) |
                                (static_cast<uint32_t>(code[2]) << 8) | static_cast<uint32_t>(code[3]);
        auto* status = new QStandardItem;
        status->setData(QVariantMap{{"status", static_cast<qint64>(packed)},
                                    {"name", QString("/clips/clip%1.mov").arg(r)},
                                    {"progress", (r % 10) / 10.0},
                                    {"sMbps", 40.0}},
                        Qt::DisplayRole);
        model.setItem(r, 0, status);
        auto* check = new QStandardItem("Send");
        check->setData(r % 2 ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
        model.setItem(r, 1, check);
        auto* slider = new QStandardItem;
        slider->setData((r % 5) / 4.0, Qt::EditRole);
        model.setItem(r, 2, slider);
    }
    DkHUDTableView table;
    table.setModel(&model);
    auto* status = new PexaTextFieldCellDelegate(&table);
    auto* buttons = new DkHUDButtonCellDelegate(&table);
    buttons->buttonCell().setBezelStyle(DkHUDButtonCell::kBezelTexturedSquare);
    buttons->buttonCell().setPushOnPushOffButton();
    auto* sliders = new DkHUDSliderCellDelegate(0, 1, &table);
    table.setItemDelegateForColumn(0, status);
    table.setItemDelegateForColumn(1, buttons);
    table.setItemDelegateForColumn(2, sliders);
    table.verticalHeader()->setDefaultSectionSize(19);
    table.setColumnWidth(0, 220);
    table.setColumnWidth(1, 70);
    table.setColumnWidth(2, 120);
    table.resize(440, 400);
    table.setUsesAlternatingRowBackgroundColors(true);

    auto painted = [] {
        return ButtonImage::cache().skinsPainted() + HorizSliderImage::cache().skinsPainted();
    };
    uitest::GrabAndSave(table, "cells_table_thousand_rows");
    const int afterFirstScreen = painted();
    QScrollBar* bar = table.verticalScrollBar();
    for (int v = bar->minimum(); v <= bar->maximum(); v += std::max(1, bar->pageStep() / 2)) {
        bar->setValue(v);
        (void)table.grab();
    }
    bar->setValue(bar->maximum());
    QImage last = table.grab().toImage();
    EXPECT_EQ(painted(), afterFirstScreen) << "every row after the first screen is stamped from cached skins";
    EXPECT_FALSE(last.isNull());
}

TEST(TableView, CellsTrackTheMouseInRows) {
    QStandardItemModel model(4, 2);
    for (int r = 0; r < 4; ++r) {
        auto* check = new QStandardItem("On");
        check->setData(Qt::Unchecked, Qt::CheckStateRole);
        check->setFlags(Qt::ItemIsEnabled);
        model.setItem(r, 0, check);
        auto* seg = new QStandardItem;
        seg->setData(0, Qt::EditRole);
        seg->setFlags(Qt::ItemIsEnabled);
        model.setItem(r, 1, seg);
    }
    DkHUDTableView table;
    table.setModel(&model);
    auto* buttons = new DkHUDButtonCellDelegate(&table);
    buttons->buttonCell().setButtonType(DkHUDButtonCell::kSwitchButton);
    auto* segments = new DkHUDSegmentedCellDelegate({"A", "B", "C"}, &table);
    table.setItemDelegateForColumn(0, buttons);
    table.setItemDelegateForColumn(1, segments);
    table.verticalHeader()->setDefaultSectionSize(22);
    table.setColumnWidth(0, 80);
    table.setColumnWidth(1, 153);
    table.resize(300, 200);
    table.show();
    QApplication::processEvents();

    const QRect row1 = table.visualRect(model.index(1, 0));
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, row1.center());
    EXPECT_EQ(model.index(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(model.index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);

    const QRect seg2 = table.visualRect(model.index(2, 1));
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, QPoint(seg2.x() + 130, seg2.center().y()));
    EXPECT_EQ(model.index(2, 1).data(Qt::EditRole).toInt(), 2);
}
