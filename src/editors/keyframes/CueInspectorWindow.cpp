#include "editors/keyframes/CueInspectorWindow.h"

#include "editors/keyframes/CueInspector.h"
#include "platform/foundation/PlLog.h"
#include "ui/draw/Drawing.h"
#include "ui/theme/DkThemePexa.h"
#include "ui/util/ViewUtil.h"

#include <QAbstractItemDelegate>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

namespace {

// The columns by header title and the line key each shows.
constexpr const char* kColumns[][2] = {{"Key", "Name"}, {"Value", "Value"}, {"Time", "Time"}, {"Delay", "Delay"}};

} // namespace

CueInspectorWindow::CueInspectorWindow(CueInspector& inspector, QWidget* parent)
    : QWidget(parent, Qt::Window), inspector_(inspector) {
    setObjectName(QStringLiteral("CueInspector"));
    resize(420, 360);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ui::ToQColor(DkThemePexa::instance()->headerFillColor()));
    setPalette(palette);
    help_ = new QLabel(this);
    help_->setGeometry(8, 6, 200, 18);
    for (int i = 0; i < 3; ++i) {
        labels_[i] = new QLineEdit(this);
        labels_[i]->setMaxLength(7);
        labels_[i]->setGeometry(8 + 70 * i, 26, 66, 22);
        labels_[i]->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        QObject::connect(labels_[i], &QLineEdit::returnPressed, this, [this] { commitTitle(true); });
        QObject::connect(labels_[i], &QLineEdit::editingFinished, this, [this] { commitTitle(false); });
        labels_[i]->installEventFilter(this);
    }
    caption_ = new QLabel(this);
    caption_->setGeometry(8, 52, 400, 22);
    table_ = new QTableWidget(0, 4, this);
    table_->setObjectName(QStringLiteral("toView"));
    QStringList headers;
    for (const auto& c : kColumns) headers << QString::fromLatin1(c[0]);
    table_->setHorizontalHeaderLabels(headers);
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    QObject::connect(table_, &QTableWidget::cellChanged, this, [this](int row, int column) {
        if (refreshing_) return;
        // The table is rebuilt after the edit, not inside its own signal.
        editing_ = true;
        inspector_.setObjectValue(kColumns[column][1], row, table_->item(row, column)->text().toStdString());
        editing_ = false;
    });
    QObject::connect(table_, &QTableWidget::itemSelectionChanged, this, [this] {
        const int row = table_->currentRow();
        inspector_.setSelectedRow(table_->selectedItems().isEmpty() ? -1 : row);
        delete_->setEnabled(inspector_.selectedRow() >= 0);
    });
    delete_ = new QPushButton(QStringLiteral("\u2212"), this);
    delete_->setObjectName(QStringLiteral("toDeleteRowButton"));
    delete_->setToolTip(QStringLiteral("Remove the selected parameter"));
    QObject::connect(delete_, &QPushButton::clicked, this, [this] { inspector_.deleteParameter(inspector_.selectedRow()); });
    inspector_.setChangedHandler([this] {
        if (editing_)
            QTimer::singleShot(0, this, [this] { refresh(); });
        else
            refresh();
    });
    refresh();
}

CueInspectorWindow::~CueInspectorWindow() {
    // The fields report their last edit while they go; the window is gone by then.
    for (QLineEdit* line : labels_) QObject::disconnect(line, nullptr, this, nullptr);
    QObject::disconnect(table_, nullptr, this, nullptr);
    inspector_.setChangedHandler({});
}

bool CueInspectorWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    for (int i = 0; i < 3; ++i) {
        if (watched != labels_[i]) continue;
        QLineEdit* line = labels_[i];
        // Escape gives up the edit: the line shows what is stored again.
        if (key->key() == Qt::Key_Escape) {
            line->setText(QString::fromStdString(inspector_.titleLine(i)));
            line->selectAll();
            return true;
        }
        // A full line refuses another character and hands the typing on to
        // the next line, its text selected.
        const QString text = key->text();
        const bool typing = !text.isEmpty() && text.at(0).isPrint();
        if (typing && i < 2 && line->text().size() >= line->maxLength() && !line->hasSelectedText()) {
            labels_[i + 1]->setFocus(Qt::TabFocusReason);
            labels_[i + 1]->selectAll();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CueInspectorWindow::closeEvent(QCloseEvent* event) {
    // Closing ends the edit under way as leaving its field would: what was
    // typed is kept (Escape is how an edit is given up), then the window goes.
    endEditing();
    // Closed by the operator: the inspector counts as hidden, so that an
    // update for a shown window does not bring it back.
    inspector_.orderOut();
    QWidget::closeEvent(event);
}

void CueInspectorWindow::endEditing() {
    // The cell's editor has the window's focus (it is the current cell's
    // when the operator opened it).
    QWidget* editor = nullptr;
    const QModelIndex current = table_->currentIndex();
    if (current.isValid()) editor = table_->indexWidget(current);
    QWidget* focus = focusWidget();
    if (!editor && focus && table_->viewport()->isAncestorOf(focus)) editor = focus;
    if (editor) {
        // The same path as Return in the cell: the text goes to the item
        // (and through it to the inspector), then the editor closes.
        QAbstractItemDelegate* delegate = table_->itemDelegate();
        Q_EMIT delegate->commitData(editor);
        Q_EMIT delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    for (QLineEdit* line : labels_)
        if (line == focus) commitTitle(false);
}

void CueInspectorWindow::commitTitle(bool close) {
    if (refreshing_) return;
    for (int i = 0; i < 3; ++i) inspector_.setTitleLine(i, labels_[i]->text().toStdString());
    inspector_.commitChanges(1, close);
}

void CueInspectorWindow::refresh() {
    refreshing_ = true;
    setWindowTitle(QString::fromStdString(inspector_.windowTitle()));
    help_->setText(QString::fromStdString(inspector_.helpText()));
    caption_->setText(QString::fromStdString(inspector_.presetCaption()));
    caption_->setVisible(inspector_.paletteClass() == CueInspector::kPreset);
    for (int i = 0; i < 3; ++i)
        if (!labels_[i]->hasFocus()) labels_[i]->setText(QString::fromStdString(inspector_.titleLine(i)));
    const int top = caption_->isVisible() ? 78 : 54;
    table_->setGeometry(8, top, width() - 16, height() - top - 34);
    delete_->setGeometry(8, height() - 30, 28, 24);
    table_->setVisible(inspector_.tableShown());
    delete_->setVisible(inspector_.deleteButtonShown());
    delete_->setEnabled(inspector_.selectedRow() >= 0);
    table_->setColumnHidden(2, !inspector_.timeColumnsShown());
    table_->setColumnHidden(3, !inspector_.timeColumnsShown());
    const bool editable = inspector_.paletteClass() == CueInspector::kPalette;
    table_->setRowCount(inspector_.numberOfRows());
    for (int r = 0; r < inspector_.numberOfRows(); ++r) {
        const platform::PlDictionary line = inspector_.row(r);
        for (int c = 0; c < 4; ++c) {
            auto* item = new QTableWidgetItem(QString::fromStdString(line.stringForKey(kColumns[c][1]).str()));
            Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
            if (editable && c > 0) flags |= Qt::ItemIsEditable;
            item->setFlags(flags);
            table_->setItem(r, c, item);
        }
    }
    if (inspector_.selectedRow() >= 0) table_->selectRow(inspector_.selectedRow());
    refreshing_ = false;
    const bool showing = inspector_.isVisible() && !isVisible();
    setVisible(inspector_.isVisible());
    if (showing) RunWhenOnScreen(*this, this, [this] { logPlaces(); });
}

void CueInspectorWindow::logPlaces() const {
    // Where the first title line and the first line's value lie on the
    // screen each time the window comes up and is mapped: a script that
    // drives the inspector by pointer reads it here.
    const QPoint title = labels_[0]->mapToGlobal(labels_[0]->rect().center());
    QPoint value(-1, -1);
    if (table_->rowCount() > 0 && table_->isVisible()) {
        const QRect cell = table_->visualItemRect(table_->item(0, 1));
        value = table_->viewport()->mapToGlobal(cell.center());
    }
    platform::PlLog(platform::PlLogLevel::Debug,
                    platform::PlFormat("cue inspector shown: '%s', first title line at %d,%d, first value at %d,%d",
                                       windowTitle().toUtf8().constData(), title.x(), title.y(), value.x(), value.y()));
}
