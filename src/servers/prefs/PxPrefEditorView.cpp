#include "servers/prefs/PxPrefEditorView.h"

#include "foundation/SaturatedInt.h"
#include "platform/foundation/PlGeometry.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>
#include <cstdio>

using platform::PlArray;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlString;

namespace {

QString Text(const PlObject& o) {
    if (o.isString()) return QString::fromStdString(PlString::cast(o).str());
    if (o.isNil()) return {};
    return QString::fromStdString(o.stringValue().str());
}

int IntOf(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return 0;
    return static_cast<int>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

// "%d,%d,%d,%d,%d" as the C library reads it: numbers until the first that
// does not read; the rest stay 0.
std::array<int, 5> FiveNumbers(const QString& text) {
    std::array<int, 5> out{};
    const QStringList parts = text.split(QLatin1Char(','));
    for (int i = 0; i < 5 && i < parts.size(); ++i) {
        bool ok = false;
        const int v = parts[i].trimmed().toInt(&ok);
        if (!ok) break;
        out[static_cast<std::size_t>(i)] = v;
    }
    return out;
}

// "{r,g,b,a}" read as four numbers; white where it does not read.
QColor ColourOf(const QString& text) {
    QString t = text.trimmed();
    if (!t.startsWith(QLatin1Char('{'))) return Qt::white;
    t = t.mid(1);
    if (t.endsWith(QLatin1Char('}'))) t.chop(1);
    const QStringList parts = t.split(QLatin1Char(','));
    double c[4] = {1, 1, 1, 1};
    for (int i = 0; i < 4 && i < parts.size(); ++i) {
        bool ok = false;
        const double v = parts[i].trimmed().toDouble(&ok);
        if (!ok) break;
        c[i] = std::clamp(v, 0.0, 1.0);
    }
    return QColor::fromRgbF(static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]),
                            static_cast<float>(c[3]));
}

// The item pop-up's title: the entry's format with its one integer put in.
// The format comes from the server, so it is never handed to printf: only
// the first "%d" is replaced, and a format without one gets the number
// after it.
QString ItemTitle(const QString& format, int number) {
    QString f = format.isEmpty() ? QStringLiteral("Item %d") : format;
    const int at = f.indexOf(QStringLiteral("%d"));
    if (at < 0) return f + QLatin1Char(' ') + QString::number(number);
    return f.left(at) + QString::number(number) + f.mid(at + 2);
}

PlDictionary NewAlignmentItem() {
    return PlDictionary::mutableDictionaryWith({{"col", PlString("{1.00, 1.00, 1.00, 1.00}")},
                                                {"flipped", PlString("1")},
                                                {"group", PlString("0")},
                                                {"has_cross", PlString("1")},
                                                {"linewidth", PlString("1")},
                                                {"rect", PlString("{{0, 0},{100, 100}}")},
                                                {"rhs", PlString("0")}});
}

} // namespace

PxPrefEditorView::PxPrefEditorView(pxprefs::EditorKind kind, Hooks hooks, QWidget* parent)
    : QWidget(parent), kind_(kind), hooks_(std::move(hooks)) {
    setAutoFillBackground(true);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 4, 6, 4);
    auto number = [this](int i) {
        auto* field = new QLineEdit;
        field->setMaximumWidth(64);
        numbers_[static_cast<std::size_t>(i)] = field;
        connect(field, &QLineEdit::editingFinished, this, [this, i] { actionProc(kNumber1 + i); });
        return field;
    };
    commit_ = new QPushButton(QStringLiteral("Commit"));
    connect(commit_, &QPushButton::clicked, this, [this] { actionProc(kCommit); });
    if (kind_ == pxprefs::EditorKind::kEffect) {
        effectLabel_ = new QLabel(QStringLiteral("SEL"));
        grid->addWidget(effectLabel_, 0, 0);
        for (int i = 0; i < 5; ++i) grid->addWidget(number(i), 0, 1 + i);
        grid->addWidget(commit_, 0, 6);
        return;
    }
    itemPopUp_ = new QComboBox;
    connect(itemPopUp_, &QComboBox::activated, this, [this] { actionProc(kItemPopUp); });
    addRemove_ = new QWidget;
    auto* segments = new QHBoxLayout(addRemove_);
    segments->setContentsMargins(0, 0, 0, 0);
    auto* remove = new QPushButton(QStringLiteral("\u2212"));
    auto* add = new QPushButton(QStringLiteral("+"));
    remove->setObjectName(QStringLiteral("segment0"));
    add->setObjectName(QStringLiteral("segment1"));
    segments->addWidget(remove);
    segments->addWidget(add);
    connect(remove, &QPushButton::clicked, this, [this] {
        const int next = addOrRemoveEditItem(0);
        startFlash();
        reloadArrayItemSelector();
        if (next >= 0 && next < itemPopUp_->count()) itemPopUp_->setCurrentIndex(next);
        loadEditValues();
    });
    connect(add, &QPushButton::clicked, this, [this] {
        const int next = addOrRemoveEditItem(1);
        startFlash();
        reloadArrayItemSelector();
        if (next >= 0 && next < itemPopUp_->count()) itemPopUp_->setCurrentIndex(next);
        loadEditValues();
    });
    grid->addWidget(itemPopUp_, 0, 0);
    grid->addWidget(addRemove_, 0, 1);
    grid->addWidget(commit_, 0, 5);
    if (kind_ == pxprefs::EditorKind::kStringList) {
        itemField_ = new QLineEdit;
        connect(itemField_, &QLineEdit::editingFinished, this, [this] { actionProc(kItemField); });
        grid->addWidget(itemField_, 1, 0, 1, 3);
        choiceLabel_ = new QLabel(QStringLiteral("Values"));
        choicePopUp_ = new QComboBox;
        connect(choicePopUp_, &QComboBox::activated, this, [this] { actionProc(kChoicePopUp); });
        grid->addWidget(choiceLabel_, 1, 3);
        grid->addWidget(choicePopUp_, 1, 4, 1, 2);
        return;
    }
    // The alignment editor.
    for (int i = 0; i < 4; ++i) grid->addWidget(number(i), 1, i);
    grid->addWidget(number(4), 1, 4);
    colour_ = new QPushButton;
    colour_->setFixedWidth(40);
    connect(colour_, &QPushButton::clicked, this, [this] { actionProc(kColourWell); });
    rhs_ = new QComboBox;
    group_ = new QComboBox;
    for (int i = 0; i < 16; ++i) {
        rhs_->addItem(QString::number(i));
        group_->addItem(QString::number(i));
    }
    name_ = new QLineEdit;
    cross_ = new QCheckBox(QStringLiteral("Cross"));
    grid->addWidget(colour_, 2, 0);
    grid->addWidget(rhs_, 2, 1);
    grid->addWidget(group_, 2, 2);
    grid->addWidget(name_, 2, 3);
    grid->addWidget(cross_, 2, 4);
    setColour(Qt::white);
}

void PxPrefEditorView::setColour(const QColor& colour) {
    colourValue_ = colour;
    if (colour_) colour_->setStyleSheet(QStringLiteral("background: %1;").arg(colour.name()));
}

PlArray PxPrefEditorView::array() const {
    return values_.isArray() ? PlArray::cast(values_) : PlArray();
}

int PxPrefEditorView::chosenItem() const {
    if (!itemPopUp_) return -1;
    const int i = itemPopUp_->currentIndex();
    const PlArray a = array();
    return a.isNil() || i < 0 || static_cast<std::size_t>(i) >= a.count() ? -1 : i;
}

void PxPrefEditorView::setEntry(const PlDictionary& entry) {
    entry_ = entry;
    PlObject value = entry.objectForKey("_value");
    if (kind_ != pxprefs::EditorKind::kEffect) {
        // Edited in place until committed: the entry holds a mutable copy.
        // An entry whose list has not come from the server yet (or did not
        // read as a list) is left alone: an empty list put in its place would
        // count as fetched, and an item added to it and committed would
        // replace the server's whole list.
        if (value.isArray()) {
            value = value.deepMutableCopy();
            entry.setObject(value, "_value");
        } else {
            value = PlObject();
        }
    }
    values_ = value;
    const bool editable = kind_ == pxprefs::EditorKind::kEffect || values_.isArray();
    for (QWidget* w : {static_cast<QWidget*>(commit_), addRemove_, static_cast<QWidget*>(itemField_),
                       static_cast<QWidget*>(choicePopUp_)})
        if (w) w->setEnabled(editable);
    if (effectLabel_) {
        const PlString label = entry.stringForKey("_label");
        effectLabel_->setText(label.isNil() || label.length() == 0 ? QStringLiteral("SEL") : Text(label));
    }
    if (choicePopUp_) {
        choicePopUp_->clear();
        choicePopUp_->addItem(QStringLiteral("Choose..."));
        const PlArray allowed = entry.arrayForKey("_s_array_list");
        if (!allowed.isNil())
            for (const PlObject& v : allowed.objects()) choicePopUp_->addItem(Text(v));
    }
    reloadArrayItemSelector();
    if (itemPopUp_ && itemPopUp_->count() > 0) itemPopUp_->setCurrentIndex(0);
    loadEditValues();
}

QComboBox* PxPrefEditorView::reloadArrayItemSelector() {
    if (!itemPopUp_) return nullptr;
    const int chosen = itemPopUp_->currentIndex();
    itemPopUp_->clear();
    const PlArray a = array();
    const QString format = Text(entry_.objectForKey("_format"));
    const int base = entry_.objectForKey("_1_based").intValue();
    if (!a.isNil())
        for (std::size_t i = 0; i < a.count(); ++i)
            itemPopUp_->addItem(ItemTitle(format, SumClamped(static_cast<std::int64_t>(i), base)));
    itemPopUp_->setCurrentIndex(chosen < itemPopUp_->count() ? chosen : itemPopUp_->count() - 1);
    return itemPopUp_;
}

bool PxPrefEditorView::itemAllowed(const QString& text) const {
    const PlArray allowed = entry_.arrayForKey("_s_array_list");
    if (allowed.isNil()) return true;
    for (const PlObject& v : allowed.objects())
        if (Text(v) == text) return true;
    return false;
}

void PxPrefEditorView::loadEditValues() {
    loading_ = true;
    const int item = chosenItem();
    if (kind_ == pxprefs::EditorKind::kEffect) {
        const std::array<int, 5> five = FiveNumbers(Text(values_));
        for (int i = 0; i < 5; ++i) {
            editorValues_[static_cast<std::size_t>(i)] = five[static_cast<std::size_t>(i)];
            numbers_[static_cast<std::size_t>(i)]->setText(QString::number(five[static_cast<std::size_t>(i)]));
        }
    } else if (kind_ == pxprefs::EditorKind::kStringList) {
        const bool readOnly = entry_.objectForKey("_readonly").boolValue();
        commit_->setHidden(readOnly);
        addRemove_->setHidden(readOnly);
        const QString text = item >= 0 ? Text(array().objectAtIndex(static_cast<std::size_t>(item))) : QString();
        itemField_->setText(text);
        QPalette p = itemField_->palette();
        p.setColor(QPalette::Base, item >= 0 && !itemAllowed(text) ? QColor(120, 110, 20) : QColor(20, 20, 20));
        itemField_->setPalette(p);
    } else if (kind_ == pxprefs::EditorKind::kAlignment && item >= 0) {
        const PlObject o = array().objectAtIndex(static_cast<std::size_t>(item));
        const PlDictionary d = o.isDictionary() ? PlDictionary::cast(o) : PlDictionary::dictionary();
        const platform::PlRect r = platform::PlRectFromString(Text(d.objectForKey("rect")).toStdString());
        const double rect[4] = {r.origin.x, r.origin.y, r.size.width, r.size.height};
        for (int i = 0; i < 4; ++i) {
            editorValues_[static_cast<std::size_t>(i)] = static_cast<int>(std::clamp(rect[i], -1e9, 1e9));
            numbers_[static_cast<std::size_t>(i)]->setText(QString::number(editorValues_[static_cast<std::size_t>(i)]));
        }
        setColour(ColourOf(Text(d.objectForKey("col"))));
        rhs_->setCurrentIndex(std::clamp(d.objectForKey("rhs").intValue(), 0, rhs_->count() - 1));
        group_->setCurrentIndex(std::clamp(d.objectForKey("group").intValue(), 0, group_->count() - 1));
        editorValues_[4] = d.objectForKey("linewidth").intValue();
        numbers_[4]->setText(QString::number(editorValues_[4]));
        name_->setText(Text(d.objectForKey("name")));
        cross_->setChecked(d.objectForKey("has_cross").boolValue());
    }
    loading_ = false;
}

void PxPrefEditorView::startFlash() {
    flashing_ = true;
    QPalette p = commit_->palette();
    p.setColor(QPalette::ButtonText, QColor(80, 220, 80));
    commit_->setPalette(p);
}

void PxPrefEditorView::commitEditValues() {
    flashing_ = false;
    commit_->setPalette(QPalette());
    if (kind_ == pxprefs::EditorKind::kEffect) {
        char text[96];
        std::snprintf(text, sizeof text, "%d,%d,%d,%d,%d", editorValues_[0], editorValues_[1], editorValues_[2],
                      editorValues_[3], editorValues_[4]);
        values_ = PlString(text);
        entry_.setObject(values_, "_value");
        if (hooks_.send) hooks_.send(values_);
        return;
    }
    if (kind_ == pxprefs::EditorKind::kAlignment) {
        const int item = chosenItem();
        if (item < 0) return;
        const PlObject old = array().objectAtIndex(static_cast<std::size_t>(item));
        const PlDictionary copy = old.isDictionary() ? PlDictionary::cast(old.deepMutableCopy()) : NewAlignmentItem();
        copy.setObject(PlString(platform::PlStringFromRect(platform::PlMakeRect(
                           editorValues_[0], editorValues_[1], editorValues_[2], editorValues_[3]))),
                       "rect");
        char col[96];
        std::snprintf(col, sizeof col, "{%0.3f,%0.3f,%0.3f,%0.3f}", colourValue_.redF(), colourValue_.greenF(),
                      colourValue_.blueF(), colourValue_.alphaF());
        copy.setObject(PlString(col), "col");
        copy.setObject(PlNumber::numberWithInt(rhs_->currentIndex()), "rhs");
        copy.setObject(PlNumber::numberWithInt(group_->currentIndex()), "group");
        copy.setObject(PlNumber::numberWithInt(cross_->isChecked() ? 1 : 0), "has_cross");
        if (name_->text().isEmpty())
            copy.removeObjectForKey("name");
        else
            copy.setObject(PlString(name_->text().toStdString()), "name");
        copy.setObject(PlNumber::numberWithInt(editorValues_[4]), "linewidth");
        array().replaceObjectAtIndex(static_cast<std::size_t>(item), copy);
        if (hooks_.remoteCommand) hooks_.remoteCommand(group_->currentIndex(), item);
    }
    if (hooks_.send) hooks_.send(values_);
}

int PxPrefEditorView::addOrRemoveEditItem(int segment) {
    const PlArray a = array();
    if (a.isNil()) return -1;
    if (segment != 0) {
        a.addObject(kind_ == pxprefs::EditorKind::kAlignment ? PlObject(NewAlignmentItem()) : PlObject(PlString("")));
        return static_cast<int>(a.count()) - 1;
    }
    const int item = chosenItem();
    if (item < 0 || a.count() == 0) return a.count() == 0 ? -1 : static_cast<int>(a.count()) - 1;
    a.removeObjectAtIndex(static_cast<std::size_t>(item));
    if (a.count() == 0) return -1;
    return item < static_cast<int>(a.count()) ? item : static_cast<int>(a.count()) - 1;
}

void PxPrefEditorView::actionProc(int tag) {
    if (loading_) return;
    switch (tag) {
    case kItemPopUp: loadEditValues(); return;
    case kItemField: {
        const int item = chosenItem();
        if (item < 0) return;
        const QString text = itemField_->text();
        if (Text(array().objectAtIndex(static_cast<std::size_t>(item))) == text) return;
        array().replaceObjectAtIndex(static_cast<std::size_t>(item), PlString(text.toStdString()));
        startFlash();
        loadEditValues();
        return;
    }
    case kCommit: commitEditValues(); return;
    case kColourWell: {
        const QColor chosen = QColorDialog::getColor(colourValue_, this, QString(), QColorDialog::ShowAlphaChannel);
        if (chosen.isValid()) setColour(chosen);
        return;
    }
    case kChoicePopUp: {
        const int i = choicePopUp_->currentIndex();
        const QString choice = choicePopUp_->currentText();
        choicePopUp_->setCurrentIndex(0);
        if (i <= 0 || choice.isEmpty() || choice == QLatin1String("Choose...")) return;
        const int item = chosenItem();
        if (item >= 0) array().replaceObjectAtIndex(static_cast<std::size_t>(item), PlString(choice.toStdString()));
        startFlash();
        reloadArrayItemSelector();
        if (item >= 0) itemPopUp_->setCurrentIndex(item);
        loadEditValues();
        return;
    }
    default:
        if (tag >= kNumber1 && tag < kNumber1 + 8 && numbers_[static_cast<std::size_t>(tag - kNumber1)]) {
            QLineEdit* field = numbers_[static_cast<std::size_t>(tag - kNumber1)];
            editorValues_[static_cast<std::size_t>(tag - kNumber1)] = IntOf(field->text());
            field->setText(QString::number(editorValues_[static_cast<std::size_t>(tag - kNumber1)]));
            return;
        }
        std::printf("[Remote Pexa Settings] action %d\n", tag);
    }
}
