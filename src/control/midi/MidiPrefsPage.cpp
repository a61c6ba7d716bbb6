#include "control/midi/MidiPrefsPage.h"

#include "control/midi/MIDI_Input.h"
#include "control/midi/MidiPort.h"
#include "control/midi/MidiPrefs.h"
#include "platform/foundation/PlUserDefaults.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

using platform::PlNumber;
using platform::PlObject;
using platform::PlString;
using platform::PlUserDefaults;

namespace {

MidiPrefsPage*& Current() {
    static MidiPrefsPage* page = nullptr;
    return page;
}

const QString kOffline = QStringLiteral("(offline?) ");

// The title of an endpoint path: all but its last component (the unique ID).
QString WithoutID(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return QString::fromStdString(slash == std::string::npos ? std::string() : path.substr(0, slash));
}

QString Stored(const char* key) {
    const PlObject o = PlUserDefaults::standardUserDefaults()->objectForKey(key);
    return o.isString() ? QString::fromStdString(PlString::cast(o).str()) : QString();
}

int FindTag(const QComboBox* popUp, uint32_t tag) {
    for (int i = 0; i < popUp->count(); ++i)
        if (popUp->itemData(i).toUInt() == tag && popUp->itemData(i).isValid()) return i;
    return -1;
}

// A saved device that the last scan did not find stays listed, marked.
int AddOffline(QComboBox* popUp, const QString& saved, uint32_t id) {
    QString title = WithoutID(saved.toStdString());
    if (!title.startsWith(kOffline)) title = kOffline + title;
    popUp->addItem(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning), title, id);
    return popUp->count() - 1;
}

QColor CellColour(MidiPatchCell::Colour c) {
    switch (c) {
    case MidiPatchCell::Colour::Red: return QColor(230, 60, 50);
    case MidiPatchCell::Colour::Dim: return QColor(154, 154, 154);
    default: return QColor(235, 235, 235);
    }
}

} // namespace

MidiPrefsPage::MidiPrefsPage(std::function<void()> relaunchRequired, QWidget* parent)
    : QWidget(parent), relaunchRequired_(std::move(relaunchRequired)) {
    auto* column = new QVBoxLayout(this);
    enabled_ = new QCheckBox(QStringLiteral("MIDI enabled"));
    column->addWidget(enabled_);
    settingsBox_ = new QWidget;
    auto* grid = new QGridLayout(settingsBox_);
    grid->setContentsMargins(0, 0, 0, 0);
    source_ = new QComboBox;
    feedback_ = new QComboBox;
    patch_ = new QComboBox;
    patch_->addItem(QStringLiteral("No MIDI patch"), 0);
    patch_->addItem(QStringLiteral("Default"), 1);
    patch_->addItem(QStringLiteral("Default (each server)"), 2);
    grid->addWidget(new QLabel(QStringLiteral("Input")), 0, 0);
    grid->addWidget(source_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Feedback")), 1, 0);
    grid->addWidget(feedback_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Patch")), 2, 0);
    grid->addWidget(patch_, 2, 1);
    auto* channels = new QWidget;
    auto* channelGrid = new QGridLayout(channels);
    channelGrid->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 16; ++i) {
        channels_[static_cast<std::size_t>(i)] = new QCheckBox(QString::number(i + 1));
        channelGrid->addWidget(channels_[static_cast<std::size_t>(i)], i / 8, i % 8);
        connect(channels_[static_cast<std::size_t>(i)], &QCheckBox::clicked, this, [this] { channelMatrix(); });
    }
    grid->addWidget(new QLabel(QStringLiteral("Channels")), 3, 0);
    grid->addWidget(channels, 3, 1);
    table_ = new DTableView;
    rows_ = new QStandardItemModel(0, 4, table_);
    rows_->setHorizontalHeaderLabels({QStringLiteral("Status"), QStringLiteral("MIDI"), QStringLiteral("Reset"),
                                      QStringLiteral("Control")});
    table_->setModel(rows_);
    // The cells keep their own colours and small type, which the themed
    // table's text-only cells would drop.
    table_->setItemDelegate(new QStyledItemDelegate(table_));
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setTableDelegate(static_cast<MouseHoverProtocol*>(this));
    grid->addWidget(table_, 4, 0, 1, 2);
    info_ = new QLabel;
    info_->setWordWrap(true);
    grid->addWidget(info_, 5, 0, 1, 2);
    column->addWidget(settingsBox_, 1);

    connect(enabled_, &QCheckBox::clicked, this, [this](bool on) { midiEnabled(on); });
    connect(source_, &QComboBox::activated, this, [this](int i) { inputDevice(i); });
    connect(feedback_, &QComboBox::activated, this, [this](int i) { outputFeedback(i); });
    connect(patch_, &QComboBox::activated, this, [this](int i) { loadMidiPatchPopup(i); });

    Current() = this;
    MidiPrefs::installPage({[this] { updatePrefs(); }, [this] { return isVisible(); }});
    updatePrefs();
}

MidiPrefsPage::~MidiPrefsPage() {
    if (Current() == this) {
        Current() = nullptr;
        MidiPrefs::installPage({});
    }
}

MidiPrefsPage* MidiPrefsPage::current() {
    return Current();
}

void MidiPrefsPage::updatePrefs() {
    filling_ = true;
    const MIDIConfig config = MidiPrefs::readUserDefaults();
    enabled_->setChecked(config.enabled);
    settingsBox_->setHidden(!config.enabled);
    const uint16_t mask = gMidiChannelMask.load();
    for (int i = 0; i < 16; ++i) channels_[static_cast<std::size_t>(i)]->setChecked((mask >> i) & 1);

    auto defaults = PlUserDefaults::standardUserDefaults();
    const bool hasPatch = !defaults->objectForKey("CurrentMidiPatch").isNil();
    const bool fixtureSpecific = Stored("CurrentMidiPatchOption") == QLatin1String("FixtureSpecific");
    patch_->setCurrentIndex(patch_->findData(hasPatch ? (fixtureSpecific ? 2 : 1) : 0));
    table_->setEnabled(hasPatch);

    MIDI_Input* input = MIDI_Input::instance();
    const std::vector<std::string> sources = input ? input->sources() : std::vector<std::string>{};
    const std::vector<std::string> dests = input ? input->dests() : std::vector<std::string>{};

    const QString savedSource = Stored("MIDISource");
    source_->clear();
    source_->addItem(QStringLiteral("-"));
    source_->addItem(QString::fromLatin1(kMidiListenToAll));
    for (const std::string& path : sources) source_->addItem(WithoutID(path), MidiUniqueIDFromPath(path));
    int sourceIndex = 0;
    if (savedSource == QLatin1String(kMidiListenToAll)) {
        sourceIndex = 1;
    } else if (!savedSource.isEmpty() && config.sourceUniqueID != 0) {
        sourceIndex = FindTag(source_, config.sourceUniqueID);
        if (sourceIndex < 0) sourceIndex = AddOffline(source_, savedSource, config.sourceUniqueID);
    }
    source_->setCurrentIndex(sourceIndex);

    const QString savedDest = Stored("MIDIDest");
    feedback_->clear();
    feedback_->addItem(QStringLiteral("-"));
    for (const std::string& path : dests) {
        QString title = WithoutID(path);
        if (feedback_->findText(title) >= 0) title = QString::fromStdString(path); // two devices of one name
        if (feedback_->findText(title) < 0) feedback_->addItem(title, MidiUniqueIDFromPath(path));
    }
    int destIndex = 0;
    if (!savedDest.isEmpty() && config.destUniqueID != 0) {
        destIndex = FindTag(feedback_, config.destUniqueID);
        if (destIndex < 0) destIndex = AddOffline(feedback_, savedDest, config.destUniqueID);
    }
    feedback_->setCurrentIndex(destIndex);

    if (input) input->setSource(config.sourceUniqueID, config.destUniqueID, config.listenToAll, config.enabled);
    reloadTable();
    showInfo();
    filling_ = false;
}

void MidiPrefsPage::reloadTable() {
    const MidiPatchTable& patch = MidiPrefs::patchTable();
    const std::size_t rows = patch.rows().size();
    rows_->setRowCount(static_cast<int>(rows));
    for (std::size_t r = 0; r < rows; ++r) {
        const bool separator = patch.isSeparator(r);
        table_->setRowHeight(static_cast<int>(r), separator ? 2 : table_->verticalHeader()->defaultSectionSize());
        for (int c = 0; c < 4; ++c) {
            const MidiPatchCell cell = separator ? MidiPatchCell{} : patch.cell(r, c);
            auto* item = new QStandardItem(QString::fromStdString(cell.text));
            item->setEditable(false);
            item->setForeground(CellColour(cell.colour));
            if (cell.colour == MidiPatchCell::Colour::DefaultSmall) {
                QFont f = item->font();
                f.setPointSizeF(f.pointSizeF() * 0.85);
                item->setFont(f);
            }
            rows_->setItem(static_cast<int>(r), c, item);
        }
    }
}

void MidiPrefsPage::showInfo() {
    const MidiPatchInfoField& field = MidiPrefs::infoField();
    info_->setText(QString::fromStdString(field.text()));
    QPalette p = info_->palette();
    p.setColor(QPalette::WindowText, field.shownInYellow() ? QColor(240, 220, 40) : QColor(200, 200, 200));
    info_->setPalette(p);
}

void MidiPrefsPage::showMouseHoverInfo(DTableView* table, QPoint point) {
    const int row = table->rowAt(point.y());
    bool yellow = false;
    const std::string text =
        row >= 0 ? MidiPrefs::patchTable().hoverText(static_cast<std::size_t>(row), &yellow) : std::string();
    if (text.empty())
        MidiPrefs::infoField().resetHover();
    else
        MidiPrefs::infoField().showHover(text, yellow);
    showInfo();
}

void MidiPrefsPage::resetMouseHoverInfo(DTableView*) {
    MidiPrefs::infoField().resetHover();
    showInfo();
}

void MidiPrefsPage::midiEnabled(bool on) {
    if (filling_) return;
    MidiPrefs::setMidiEnabled(on);
    if (!on && relaunchRequired_) relaunchRequired_();
    updatePrefs();
}

void MidiPrefsPage::inputDevice(int index) {
    if (filling_ || index < 0) return;
    auto defaults = PlUserDefaults::standardUserDefaults();
    if (index == 0) {
        defaults->removeObjectForKey("MIDISource");
    } else if (index == 1) {
        defaults->setObject(PlString(kMidiListenToAll), "MIDISource");
    } else {
        QString title = source_->itemText(index);
        if (title.startsWith(kOffline)) title = title.mid(kOffline.size());
        defaults->setObject(PlString((title + QLatin1Char('/') + QString::number(source_->itemData(index).toUInt())).toStdString()),
                            "MIDISource");
    }
    defaults->synchronize();
    updatePrefs();
}

void MidiPrefsPage::outputFeedback(int index) {
    if (filling_ || index < 0) return;
    auto defaults = PlUserDefaults::standardUserDefaults();
    if (index == 0) {
        defaults->removeObjectForKey("MIDIDest");
    } else {
        QString title = feedback_->itemText(index);
        if (title.startsWith(kOffline)) title = title.mid(kOffline.size());
        defaults->setObject(
            PlString((title + QLatin1Char('/') + QString::number(feedback_->itemData(index).toUInt())).toStdString()),
            "MIDIDest");
    }
    defaults->synchronize();
    updatePrefs();
}

void MidiPrefsPage::channelMatrix() {
    if (filling_) return;
    uint16_t mask = 0;
    for (int i = 0; i < 16; ++i)
        if (channels_[static_cast<std::size_t>(i)]->isChecked()) mask = static_cast<uint16_t>(mask | (1u << i));
    if (mask == gMidiChannelMask.load()) return;
    auto defaults = PlUserDefaults::standardUserDefaults();
    defaults->setObject(PlNumber::numberWithUnsignedInt(mask), "MidiChannelBits");
    defaults->synchronize();
    gMidiChannelMask.store(mask);
    updatePrefs();
}

void MidiPrefsPage::loadMidiPatchPopup(int index) {
    if (filling_ || index < 0) return;
    switch (patch_->itemData(index).toInt()) {
    case 2: MidiPrefs::loadMidiPatch(PlString("Default"), PlString("FixtureSpecific")); break;
    case 1: MidiPrefs::loadMidiPatch(PlString("Default"), PlString()); break;
    default: MidiPrefs::loadMidiPatch(PlString(), PlString()); break;
    }
    updatePrefs();
}
