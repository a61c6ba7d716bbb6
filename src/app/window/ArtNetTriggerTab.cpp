#include "app/window/ArtNetTriggerTab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QTextEdit>

namespace {

// The precision choices and the tags the settings store.
constexpr std::pair<const char*, int> kDigits[] = {
    {"Free form (16 bit)", 0}, {"2 digits", 2}, {"3 digits", 3}, {"4 digits", 4}};

// The help's small markup (body, b, i, green) as rich text.
QString RichHelp(const std::string& markup) {
    QString html = QString::fromStdString(markup);
    html.replace(QStringLiteral("<green>"), QStringLiteral("<span style=\"color:#50c050\">"));
    html.replace(QStringLiteral("</green>"), QStringLiteral("</span>"));
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    html.replace(QLatin1Char('\t'), QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;"));
    return html;
}

} // namespace

ArtNetTriggerTab::ArtNetTriggerTab(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ArtNet Trigger"));
    auto* form = new QFormLayout(this);
    artnet_ = new QCheckBox(QStringLiteral("Trigger scenes from ArtNet"), this);
    sacn_ = new QCheckBox(QStringLiteral("Trigger scenes from sACN"), this);
    universe_ = new QLineEdit(this);
    channel_ = new QLineEdit(this);
    digits_ = new QComboBox(this);
    for (const auto& [title, tag] : kDigits) digits_->addItem(QString::fromLatin1(title), tag);
    help_ = new QTextEdit(this);
    help_->setReadOnly(true);
    form->addRow(artnet_);
    form->addRow(sacn_);
    form->addRow(QStringLiteral("Input universe:"), universe_);
    form->addRow(QStringLiteral("First channel:"), channel_);
    form->addRow(QStringLiteral("Fractional digits:"), digits_);
    form->addRow(help_);
    connect(artnet_, &QCheckBox::clicked, this, [this] { actionProc(ArtNetTrigger::Control::kArtNetBox); });
    connect(sacn_, &QCheckBox::clicked, this, [this] { actionProc(ArtNetTrigger::Control::kSACNBox); });
    connect(universe_, &QLineEdit::editingFinished, this, [this] { actionProc(ArtNetTrigger::Control::kOther); });
    connect(channel_, &QLineEdit::editingFinished, this, [this] { actionProc(ArtNetTrigger::Control::kOther); });
    connect(digits_, &QComboBox::activated, this, [this] { actionProc(ArtNetTrigger::Control::kOther); });
    updatePrefs();
}

void ArtNetTriggerTab::updatePrefs() { show(ArtNetTrigger::tabState()); }

void ArtNetTriggerTab::actionProc(ArtNetTrigger::Control sender) {
    if (updating_) return;
    ArtNetTrigger::TabState state;
    state.artnetEnabled = artnet_->isChecked();
    state.sacnEnabled = sacn_->isChecked();
    state.universe = universe_->text().toStdString();
    state.channel = channel_->text().toStdString();
    state.numFractionDigitsTag = digits_->currentData().toInt();
    show(ArtNetTrigger::actionProc(sender, state));
    ArtNetTrigger::configure();
}

void ArtNetTriggerTab::show(const ArtNetTrigger::TabState& state) {
    updating_ = true;
    artnet_->setChecked(state.artnetEnabled);
    sacn_->setChecked(state.sacnEnabled);
    universe_->setText(QString::fromStdString(state.universe));
    channel_->setText(QString::fromStdString(state.channel));
    const int index = digits_->findData(state.numFractionDigitsTag);
    digits_->setCurrentIndex(index < 0 ? 0 : index);
    help_->setHtml(RichHelp(ArtNetTrigger::helpTextMarkup(state.numFractionDigitsTag)));
    updating_ = false;
}
