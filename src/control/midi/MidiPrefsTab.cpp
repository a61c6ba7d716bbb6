#include "control/midi/MidiPrefsTab.h"

#include "control/midi/MidiPrefs.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
MidiPrefsTab* sShown = nullptr;
} // namespace

MidiPrefsTab::MidiPrefsTab(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MIDI"));
    auto* column = new QVBoxLayout(this);
    enabled_ = new QCheckBox(QStringLiteral("MIDI enabled (takes effect at the next start)"), this);
    table_ = new QTableWidget(0, 4, this);
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("Status"), QStringLiteral("Trigger"), QStringLiteral("Reset"), QStringLiteral("Parameter")});
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    info_ = new QLabel(this);
    info_->setWordWrap(true);
    column->addWidget(enabled_);
    column->addWidget(table_, 1);
    column->addWidget(info_);
    connect(enabled_, &QCheckBox::clicked, this, [this](bool on) {
        if (updating_) return;
        MidiPrefs::setMidiEnabled(on);
        if (relaunchRequired_) relaunchRequired_();
    });
    sShown = this;
    MidiPrefs::installPage({[] {
                                if (sShown) sShown->updatePrefs();
                            },
                            [] { return sShown && sShown->isVisible(); }});
    updatePrefs();
}

MidiPrefsTab::~MidiPrefsTab() {
    if (sShown == this) {
        sShown = nullptr;
        MidiPrefs::installPage({});
    }
}

void MidiPrefsTab::updatePrefs() {
    updating_ = true;
    enabled_->setChecked(MidiPrefs::isMidiEnabled());
    const MidiPatchTable& patch = MidiPrefs::patchTable();
    const int rows = static_cast<int>(patch.rows().size());
    table_->setRowCount(rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 4; ++c) {
            const MidiPatchCell cell = patch.isSeparator(static_cast<std::size_t>(r))
                                           ? MidiPatchCell{}
                                           : patch.cell(static_cast<std::size_t>(r), c);
            auto* item = new QTableWidgetItem(QString::fromStdString(cell.text));
            if (cell.colour == MidiPatchCell::Colour::Red) item->setForeground(QColor(255, 80, 80));
            if (cell.colour == MidiPatchCell::Colour::Dim) item->setForeground(QColor(140, 140, 140));
            table_->setItem(r, c, item);
        }
    info_->setText(QString::fromStdString(MidiPrefs::infoField().text()));
    updating_ = false;
}
