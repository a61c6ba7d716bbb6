#include "control/osc/OscPrefsTab.h"

#include "control/osc/OscKeyboardMacros.h"
#include "control/osc/OscPlaythreadMgr.h"
#include "control/osc/OscPrefs.h"
#include "ui/draw/Drawing.h"
#include "ui/theme/DkThemePexa.h"
#include "ui/theme/FontSubstitution.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using platform::PlNumber;
using platform::PlString;

namespace {

QString Q(const PlString& s) {
    return s.isNil() ? QString() : QString::fromStdString(s.str());
}

// The program's theme on a page: its background and text colours.
void Theme(QWidget* w) {
    DkThemePexa* theme = DkThemePexa::instance();
    QPalette p = w->palette();
    p.setColor(QPalette::Window, ui::ToQColor(theme->bgColour()));
    p.setColor(QPalette::WindowText, ui::ToQColor(theme->textColor()));
    p.setColor(QPalette::Base, ui::ToQColor(theme->textFieldColour()));
    p.setColor(QPalette::Text, ui::ToQColor(theme->textColor()));
    p.setColor(QPalette::Button, ui::ToQColor(theme->normalSolidFill()));
    p.setColor(QPalette::ButtonText, ui::ToQColor(theme->textColor()));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

} // namespace

// ---- Services table --------------------------------------------------------------

int OscServicesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(OscPrefs::instance()->numberOfRows());
}

int OscServicesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant OscServicesModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return Q(OscPrefs::instance()->valueForCell(index.column(), static_cast<std::size_t>(index.row())));
}

QVariant OscServicesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    return section == 0 ? QStringLiteral("Port") : QStringLiteral("Service");
}

void OscServicesModel::reload() {
    beginResetModel();
    endResetModel();
}

// ---- The OSC tab ------------------------------------------------------------------

OscPrefsTab::OscPrefsTab(QWidget* parent) : QWidget(parent) {
    Theme(this);
    auto* layout = new QVBoxLayout(this);
    auto* enabled = new QCheckBox(QStringLiteral("OSC Enabled"), this);
    controls_[OscPrefs::kTagEnabled] = enabled;
    layout->addWidget(enabled);

    settingsBox_ = new QWidget(this);
    auto* form = new QFormLayout(settingsBox_);
    auto port = [&](int tag, const QString& label) {
        auto* field = new QLineEdit(settingsBox_);
        field->setValidator(new QIntValidator(0, 999999, field));
        controls_[tag] = field;
        form->addRow(label, field);
        connect(field, &QLineEdit::editingFinished, this, [this, tag] { actionProc(tag); });
    };
    port(OscPrefs::kTagInputPort, QStringLiteral("Input Port"));
    port(OscPrefs::kTagOutputPort, QStringLiteral("Output Port (0 = no feedback)"));
    auto box = [&](int tag, const QString& label) {
        auto* check = new QCheckBox(label, settingsBox_);
        controls_[tag] = check;
        form->addRow(check);
        connect(check, &QCheckBox::clicked, this, [this, tag] { actionProc(tag); });
    };
    box(OscPrefs::kTagFeedbackAll, QStringLiteral("Feedback for all fixtures"));
    box(OscPrefs::kTagFeedbackLoopDetection, QStringLiteral("Feedback loop detection"));
    auto text = [&](int tag, const QString& label, const QString& placeholder) {
        auto* field = new QLineEdit(settingsBox_);
        field->setPlaceholderText(placeholder);
        controls_[tag] = field;
        form->addRow(label, field);
        connect(field, &QLineEdit::editingFinished, this, [this, tag] { actionProc(tag); });
    };
    text(OscPrefs::kTagInterface, QStringLiteral("Listen on"), QStringLiteral("the show's network port"));
    text(OscPrefs::kTagAllowedClients, QStringLiteral("Accept only from"), QStringLiteral("any client"));
    box(OscPrefs::kTagAllowMenu, QStringLiteral("Allow menu commands"));
    box(OscPrefs::kTagAllowOpenShow, QStringLiteral("Allow opening shows"));
    auto* helpButton = new QPushButton(QStringLiteral("Show Help"), settingsBox_);
    controls_[OscPrefs::kTagShowHelp] = helpButton;
    form->addRow(helpButton);
    connect(helpButton, &QPushButton::clicked, this, [this] { showHelp(); });
    layout->addWidget(settingsBox_);

    status_ = new QLabel(this);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status_->setMinimumHeight(3 * status_->fontMetrics().height());
    layout->addWidget(status_);
    services_ = new QTableView(this);
    services_->setModel(&model_);
    services_->horizontalHeader()->setStretchLastSection(true);
    services_->verticalHeader()->hide();
    layout->addWidget(services_, 1);
    connect(enabled, &QCheckBox::clicked, this, [this] { actionProc(OscPrefs::kTagEnabled); });
    updatePrefs();
}

OscPrefsTab* OscPrefsTab::setupTab(QTabWidget* tabs) {
    auto* tab = new OscPrefsTab(tabs);
    tabs->addTab(tab, QStringLiteral("OSC"));
    return tab;
}

QWidget* OscPrefsTab::control(int tag) const {
    auto it = controls_.find(tag);
    return it == controls_.end() ? nullptr : it->second;
}

void OscPrefsTab::actionProc(int tag) {
    if (updating_) return;
    QWidget* w = control(tag);
    platform::PlObject value;
    if (auto* check = dynamic_cast<QCheckBox*>(w))
        value = PlNumber::numberWithBool(check->isChecked());
    else if (auto* field = dynamic_cast<QLineEdit*>(w))
        value = (tag == OscPrefs::kTagInputPort || tag == OscPrefs::kTagOutputPort)
                    ? platform::PlObject(PlNumber::numberWithInteger(field->text().toLongLong()))
                    : platform::PlObject(PlString(field->text().toStdString()));
    OscPrefs::instance()->actionProc(tag, value);
    updatePrefs();
}

void OscPrefsTab::updatePrefs() {
    updating_ = true;
    OscPrefs* prefs = OscPrefs::instance();
    prefs->updatePrefs();
    const OscPrefsConfig& c = prefs->shown();
    auto check = [&](int tag, bool on) { static_cast<QCheckBox*>(control(tag))->setChecked(on); };
    auto field = [&](int tag, const QString& text) { static_cast<QLineEdit*>(control(tag))->setText(text); };
    check(OscPrefs::kTagEnabled, c.enabled);
    field(OscPrefs::kTagInputPort, QString::number(c.inputPort));
    field(OscPrefs::kTagOutputPort, QString::number(c.outputPort));
    check(OscPrefs::kTagFeedbackAll, c.feedbackAll);
    check(OscPrefs::kTagFeedbackLoopDetection, c.loopDetection);
    field(OscPrefs::kTagInterface, QString::fromStdString(c.interface));
    QStringList clients;
    for (const std::string& a : c.allowedClients) clients << QString::fromStdString(a);
    field(OscPrefs::kTagAllowedClients, clients.join(QStringLiteral(", ")));
    check(OscPrefs::kTagAllowMenu, c.allowMenu);
    check(OscPrefs::kTagAllowOpenShow, c.allowOpenShow);
    settingsBox_->setVisible(!prefs->settingsBoxHidden());
    model_.reload();
    updating_ = false;
    periodicUpdate();
}

void OscPrefsTab::periodicUpdate() {
    if (OscPrefs::instance()->privatePeriodicUpdate() || status_->text().isEmpty())
        status_->setText(Q(OscPrefs::instance()->statusText()));
    if (model_.rowCount() != static_cast<int>(OscPrefs::instance()->numberOfRows())) model_.reload();
}

void OscPrefsTab::showHelp() {
    if (!help_) {
        help_ = new QPlainTextEdit(nullptr);
        help_->setAttribute(Qt::WA_DeleteOnClose, false);
        help_->setReadOnly(true);
        help_->setWindowTitle(QStringLiteral("OSC Syntax Examples"));
        help_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        help_->setLineWrapMode(QPlainTextEdit::NoWrap);
        Theme(help_);
        help_->resize(900, 600);
        connect(this, &QObject::destroyed, help_, &QObject::deleteLater);
    }
    help_->setPlainText(Q(OscPrefs::helpText()));
    help_->show();
}

// ---- The keyboard-macros tab ---------------------------------------------------------

int OscMacrosModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(OscKeyboardMacros::numberOfRows());
}

int OscMacrosModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant OscMacrosModel::data(const QModelIndex& index, int role) const {
    if ((role != Qt::DisplayRole && role != Qt::EditRole) || !index.isValid()) return {};
    return Q(OscKeyboardMacros::valueForCell(index.column(), static_cast<std::size_t>(index.row())));
}

bool OscMacrosModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid()) return false;
    const bool done = OscKeyboardMacros::setValueForCell(PlString(value.toString().toStdString()), index.column(),
                                                         static_cast<std::size_t>(index.row()));
    if (done) Q_EMIT dataChanged(index, index);
    return done;
}

Qt::ItemFlags OscMacrosModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable : Qt::NoItemFlags;
}

QVariant OscMacrosModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    switch (section) {
    case OscKeyboardMacros::kColumnPath: return QStringLiteral("Path");
    case OscKeyboardMacros::kColumnNumber: return QStringLiteral("Number");
    default: return QStringLiteral("Keyboard");
    }
}

void OscMacrosModel::reload() {
    beginResetModel();
    endResetModel();
}

OscKeyboardMacrosTab::OscKeyboardMacrosTab(QWidget* parent) : QWidget(parent) {
    Theme(this);
    auto* layout = new QVBoxLayout(this);
    table_ = new QTableView(this);
    table_->setModel(&model_);
    table_->horizontalHeader()->setSectionResizeMode(OscKeyboardMacros::kColumnPath, QHeaderView::Stretch);
    table_->verticalHeader()->hide();
    layout->addWidget(table_, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* reset = new QPushButton(QStringLiteral("Reset to Defaults"), this);
    connect(reset, &QPushButton::clicked, this, [this] { resetToDefaults(); });
    row->addWidget(reset);
    layout->addLayout(row);
    updatePrefs();
}

OscKeyboardMacrosTab* OscKeyboardMacrosTab::setupTab(QTabWidget* tabs) {
    auto* tab = new OscKeyboardMacrosTab(tabs);
    tabs->addTab(tab, QStringLiteral("Keyboard Macros"));
    return tab;
}

void OscKeyboardMacrosTab::updatePrefs() {
    OscKeyboardMacros::readShowData();
    model_.reload();
}

void OscKeyboardMacrosTab::resetToDefaults() {
    OscKeyboardMacros::resetToDefaults();
    updatePrefs();
}
