#include "servers/prefs/PexaCameraSetupView.h"

#include "ui/theme/PexaHelmarColorCategory.h"
#include "ui/draw/Drawing.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>

#include <cmath>

using platform::PlArray;
using platform::PlDictionary;
using platform::PlObject;
using platform::PlString;

namespace {

constexpr int kTagRole = Qt::UserRole;
constexpr int kTitleRole = Qt::UserRole + 1;
const QString kWarning = QString::fromUtf8("\u26A0");
const QString kDetected = QStringLiteral("*** ");

const char* const kSourceTypes[] = {"Disabled", "Blackmagic", "Phoenix", "QuickTime"};
const char* const kMarginKeys[] = {"left", "right", "top", "bottom"};

QString Text(const PlObject& o) {
    return o.isString() ? QString::fromStdString(PlString::cast(o).str()) : QString();
}

// The title a system source shows: its text up to the first vertical tab.
QString SourceTitle(const QString& entry) {
    const int cut = entry.indexOf(QChar(0x0B));
    return cut < 0 ? entry : entry.left(cut);
}

std::string FourChars(uint32_t code) {
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
    return s;
}

int WholeNumber(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return 0;
    return static_cast<int>(std::clamp(std::round(v), -1e9, 1e9));
}

// A stored margin (a text, or a number from an older server); 0 when missing.
int MarginValue(const PlObject& stored) {
    if (stored.isNil()) return 0;
    return WholeNumber(stored.isString() ? Text(stored) : QString::number(stored.doubleValue()));
}

} // namespace

const std::vector<PexaCameraSetupView::VideoFormat>& PexaCameraSetupView::videoFormats() {
    static const std::vector<VideoFormat> formats = {
        {"NTSC", "ntsc"},       {"PAL", "pal "},        {"720p50", "hp50"},     {"720p59.94", "hp59"},
        {"720p60", "hp60"},     {"1080p23.98", "23ps"}, {"1080p24", "24ps"},    {"1080p25", "Hp25"},
        {"1080p29.97", "Hp29"}, {"1080p30", "Hp30"},    {"1080i50", "Hi50"},    {"1080i59.94", "Hi59"},
        {"1080i60", "Hi60"},    {"1080p50", "Hp50"},    {"1080p59.94", "Hp59"}, {"1080p60", "Hp60"},
    };
    return formats;
}

uint32_t PexaCameraSetupView::codeValue(const char* code) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(code[i] ? code[i] : ' ');
    return v;
}

PexaCameraSetupView::PexaCameraSetupView(QWidget* parent) : QWidget(parent) {
    dictionary_ = PlDictionary::mutableDictionary();
    auto* grid = new QGridLayout(this);
    titleText_ = new QLabel;
    close_ = new QPushButton(QStringLiteral("\u00D7"));
    close_->setFixedWidth(24);
    grid->addWidget(titleText_, 0, 0, 1, 3);
    grid->addWidget(close_, 0, 3);
    sourceType_ = new QComboBox;
    for (const char* t : kSourceTypes) sourceType_->addItem(QString::fromLatin1(t));
    grid->addWidget(new QLabel(QStringLiteral("Source")), 1, 0);
    grid->addWidget(sourceType_, 1, 1);
    cardInput_ = new QComboBox;
    grid->addWidget(cardInput_, 1, 2);
    systemSource_ = new QComboBox;
    grid->addWidget(systemSource_, 1, 2, 1, 2);
    format_ = new QComboBox;
    for (const VideoFormat& f : videoFormats()) {
        format_->addItem(QString::fromLatin1(f.title), codeValue(f.code));
        format_->setItemData(format_->count() - 1, QString::fromLatin1(f.title), kTitleRole);
    }
    grid->addWidget(new QLabel(QStringLiteral("Format")), 2, 0);
    grid->addWidget(format_, 2, 1);
    status_ = new QLabel;
    status_->setWordWrap(true);
    grid->addWidget(status_, 3, 0, 1, 4);
    static const char* const kMarginTitles[] = {"Left", "Right", "Top", "Bottom"};
    for (int i = 0; i < 4; ++i) {
        margins_[i] = new QLineEdit;
        margins_[i]->setMaximumWidth(60);
        grid->addWidget(new QLabel(QString::fromLatin1(kMarginTitles[i])), 4 + i / 2, (i % 2) * 2);
        grid->addWidget(margins_[i], 4 + i / 2, (i % 2) * 2 + 1);
    }
    substitute_ = new QCheckBox(QStringLiteral("Show substitute image"));
    substitutePath_ = new QLineEdit;
    quarterSize_ = new QCheckBox(QStringLiteral("Quarter size"));
    grid->addWidget(substitute_, 6, 0, 1, 2);
    grid->addWidget(substitutePath_, 6, 2, 1, 2);
    grid->addWidget(quarterSize_, 7, 0, 1, 2);

    connect(close_, &QPushButton::clicked, this, [this] { actionProc(kClose); });
    connect(sourceType_, &QComboBox::activated, this, [this] { actionProc(kSourceType); });
    connect(cardInput_, &QComboBox::activated, this, [this] { actionProc(kCardInput); });
    connect(systemSource_, &QComboBox::activated, this, [this] { actionProc(kSystemSource); });
    connect(format_, &QComboBox::activated, this, [this] { actionProc(kFormat); });
    for (int i = 0; i < 4; ++i)
        connect(margins_[i], &QLineEdit::editingFinished, this, [this, i] { actionProc(kLeftMargin + i); });
    connect(substitute_, &QCheckBox::clicked, this, [this] { actionProc(kShowSubstitute); });
    connect(substitutePath_, &QLineEdit::editingFinished, this, [this] { actionProc(kSubstitutePath); });
    connect(quarterSize_, &QCheckBox::clicked, this, [this] { actionProc(kQuarterSize); });
    adjustForType(QStringLiteral("Disabled"));
}

QLineEdit* PexaCameraSetupView::marginField(int tag) const {
    return tag >= kLeftMargin && tag <= kBottomMargin ? margins_[tag - kLeftMargin] : nullptr;
}

void PexaCameraSetupView::setTitle(const QString& title) {
    titleText_->setText(title);
}

QString PexaCameraSetupView::title() const {
    return titleText_->text();
}

void PexaCameraSetupView::adjustForType(const QString& type) {
    cardInput_->clear();
    if (type == QLatin1String("QuickTime")) {
        systemSource_->show();
        cardInput_->hide();
        format_->hide();
    } else if (type == QLatin1String("Blackmagic") || type == QLatin1String("Phoenix")) {
        if (type == QLatin1String("Blackmagic"))
            for (int i = 1; i <= 8; ++i) cardInput_->addItem(QString::number(i));
        else
            for (const char* t : {"1A", "1B", "2A", "2B", "n/a", "n/a", "n/a", "n/a"}) cardInput_->addItem(QString::fromLatin1(t));
        cardInput_->show();
        format_->show();
        systemSource_->hide();
    } else {
        systemSource_->hide();
        cardInput_->hide();
        format_->hide();
    }
}

void PexaCameraSetupView::setDictionary(const PlDictionary& dictionary) {
    filling_ = true;
    dictionary_ = dictionary.isNil() ? PlDictionary::mutableDictionary()
                                     : PlDictionary::cast(dictionary.deepMutableCopy());
    const QString type = Text(dictionary_.objectForKey("SourceType"));
    const int typeIndex = sourceType_->findText(type);
    sourceType_->setCurrentIndex(typeIndex < 0 ? 0 : typeIndex);
    systemSource_->clear();
    const PlArray sources = dictionary_.arrayForKey("qt_sources");
    const QString chosen = Text(dictionary_.objectForKey("QuickTimeSource"));
    int selected = -1;
    if (!sources.isNil()) {
        int i = 0;
        for (const PlObject& s : sources.objects()) {
            const QString entry = Text(s);
            systemSource_->addItem(SourceTitle(entry));
            if (!chosen.isEmpty() && entry == chosen) selected = i;
            ++i;
        }
    }
    systemSource_->setCurrentIndex(selected);
    adjustForType(sourceType_->currentText());
    const QString formatText = Text(dictionary_.objectForKey("SourceFormat"));
    const std::string code = formatText.toStdString();
    const int formatIndex = code.empty() ? -1 : format_->findData(codeValue((code + "    ").c_str()), kTagRole);
    format_->setCurrentIndex(formatIndex < 0 ? 0 : formatIndex);
    const PlObject id = dictionary_.objectForKey("SourceID");
    const int input = id.isNil() ? 0 : id.intValue();
    if (cardInput_->count() > 0) cardInput_->setCurrentIndex(input >= 0 && input < 8 ? input : 0);
    substitute_->setChecked(dictionary_.objectForKey("ShowSubstitute").boolValue());
    quarterSize_->setChecked(dictionary_.objectForKey("QuarterSize").boolValue());
    substitutePath_->setText(Text(dictionary_.objectForKey("SubstituteImage")));
    const PlDictionary margins = dictionary_.dictionaryForKey("Margins");
    for (int i = 0; i < 4; ++i) {
        margins_[i]->setText(QString::number(MarginValue(margins.isNil() ? PlObject() : margins.objectForKey(kMarginKeys[i]))));
    }
    showDescription();
    filling_ = false;
    update();
}

void PexaCameraSetupView::showDescription() {
    QString text = Text(dictionary_.objectForKey("SourceDescription"));
    const int chosenIndex = format_->currentIndex();
    const uint32_t chosenCode = chosenIndex >= 0 ? format_->itemData(chosenIndex, kTagRole).toUInt() : 0;
    std::optional<uint32_t> detected;
    formatMismatch_ = false;
    const QColor dim = ui::ToQColor(PexaHelmarColorCategory::dimTextColor());
    const QColor yellow(240, 220, 40);
    auto colour = [](QWidget* w, std::optional<QColor> c) {
        QPalette p = w->palette();
        if (c) {
            p.setColor(QPalette::WindowText, *c);
            p.setColor(QPalette::ButtonText, *c);
            p.setColor(QPalette::Text, *c);
        } else {
            p = QPalette();
        }
        w->setPalette(p);
    };
    const int dlink = text.indexOf(QStringLiteral("DLink "));
    if (dlink >= 0 && text.size() - (dlink + 6) > 4) {
        text.remove(dlink, 6 + 3);
        if (text.endsWith(QLatin1Char('\'')) && text.size() >= 6) {
            const QString four = text.mid(text.size() - 5, 4);
            const std::string bytes = four.toStdString();
            if (bytes.size() == 4) detected = codeValue(bytes.c_str());
        }
        formatMismatch_ = detected && *detected != chosenCode;
        if (formatMismatch_) {
            colour(format_, yellow);
            colour(status_, yellow);
        } else {
            colour(format_, std::nullopt);
            colour(status_, dim);
        }
    } else {
        text.remove(QStringLiteral("Phoenix "));
        colour(status_, dim);
    }
    // The warning stands before the chosen format only while it is not the
    // detected one; the detected one is marked with stars.
    for (int i = 0; i < format_->count(); ++i) {
        const QString base = format_->itemData(i, kTitleRole).toString();
        const uint32_t code = format_->itemData(i, kTagRole).toUInt();
        QString shown = base;
        if (i == chosenIndex && formatMismatch_) shown = kWarning + base;
        else if (detected && code == *detected && i != chosenIndex) shown = kDetected + base;
        format_->setItemText(i, shown);
    }
    status_->setText(text);
}

void PexaCameraSetupView::report() {
    changed_ = true;
    if (action_) action_(*this);
}

void PexaCameraSetupView::actionProc(int tag) {
    if (filling_) return;
    switch (tag) {
    case kClose: {
        // Collapses towards where it came from; nothing is reported.
        if (revealedFrom_.isValid()) {
            auto* animation = new QPropertyAnimation(this, "geometry", this);
            animation->setDuration(300);
            animation->setStartValue(geometry());
            animation->setEndValue(QRect(revealedFrom_.x(), revealedFrom_.center().y(), revealedFrom_.width(), 1));
            connect(animation, &QPropertyAnimation::finished, this, &QWidget::hide);
            animation->start(QAbstractAnimation::DeleteWhenStopped);
        } else {
            hide();
        }
        return;
    }
    case kSourceType:
        dictionary_.setObject(PlString(sourceType_->currentText().toStdString()), "SourceType");
        adjustForType(sourceType_->currentText());
        needsRefresh_ = true;
        break;
    case kCardInput:
        dictionary_.setObject(platform::PlNumber::numberWithInt(cardInput_->currentIndex()), "SourceID");
        break;
    case kSystemSource: {
        const PlArray sources = dictionary_.arrayForKey("qt_sources");
        const int i = systemSource_->currentIndex();
        if (sources.isNil() || i < 0 || static_cast<std::size_t>(i) >= sources.count()) return;
        dictionary_.setObject(sources.objectAtIndex(static_cast<std::size_t>(i)), "QuickTimeSource");
        break;
    }
    case kFormat: {
        const int i = format_->currentIndex();
        if (i < 0) return;
        dictionary_.setObject(PlString(FourChars(format_->itemData(i, kTagRole).toUInt())), "SourceFormat");
        break;
    }
    case kLeftMargin:
    case kRightMargin:
    case kTopMargin:
    case kBottomMargin: {
        QLineEdit* field = margins_[tag - kLeftMargin];
        const int value = WholeNumber(field->text());
        field->setText(QString::number(value));
        PlDictionary margins = dictionary_.dictionaryForKey("Margins");
        const char* key = kMarginKeys[tag - kLeftMargin];
        if (MarginValue(margins.isNil() ? PlObject() : margins.objectForKey(key)) == value) return;
        if (margins.isNil() || !margins.isMutable()) {
            margins = margins.isNil() ? PlDictionary::mutableDictionary() : PlDictionary::cast(margins.deepMutableCopy());
            dictionary_.setObject(margins, "Margins");
        }
        margins.setObject(PlString(std::to_string(value)), key);
        break;
    }
    case kShowSubstitute:
        dictionary_.setObject(PlString(substitute_->isChecked() ? "1" : "0"), "ShowSubstitute");
        break;
    case kQuarterSize:
        dictionary_.setObject(PlString(quarterSize_->isChecked() ? "1" : "0"), "QuarterSize");
        break;
    case kSubstitutePath: {
        const std::string path = substitutePath_->text().toStdString();
        const PlString stored = dictionary_.stringForKey("SubstituteImage");
        if ((stored.isNil() && path.empty()) || (!stored.isNil() && stored.str() == path)) return;
        dictionary_.setObject(PlString(path), "SubstituteImage");
        break;
    }
    default:
        return;
    }
    report();
}

void PexaCameraSetupView::revealFromRect(const QRect& source, const QRect& target) {
    revealedFrom_ = source;
    auto* animation = new QPropertyAnimation(this, "geometry", this);
    animation->setDuration(300);
    animation->setStartValue(QRect(source.x(), source.center().y(), source.width(), 1));
    animation->setEndValue(target);
    show();
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void PexaCameraSetupView::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!drawsBackground_) return;
    QPainter p(this);
    const QColor background = palette().color(QPalette::Window);
    p.fillRect(rect(), background);
    const QRect frame = rect().adjusted(2, 3 + 2, -2, -3 + 2);
    p.setPen(QColor(200, 200, 200));
    p.drawRect(frame);
    // The background covers most of the frame again, leaving a thin line.
    p.fillRect(frame.adjusted(1, 1, -1, -1), background);
}
