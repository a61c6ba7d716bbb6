#include "control/serial/ValueEditorSerialCommand.h"

#include "control/serial/EditStringsList.h"
#include "foundation/VLog.h"
#include "platform/undo/UndoManager.h"

#include <QComboBox>
#include <QLineEdit>

using platform::PlArray;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlString;

namespace {

SerialCommandEditorHost* sHost = nullptr;
PlDictionary sShowDataDict;
// What the undo steps belong to.
const int sUndoTarget = 0;
constexpr int kValueEditPbMode = 6;

PlDictionary Lists() {
    if (sShowDataDict.isNil()) {
        if (sHost) sShowDataDict = sHost->showDataDictForKey(PlString(kComboBoxDataSourcesKey), true);
        if (sShowDataDict.isNil()) sShowDataDict = PlDictionary::mutableDictionary();
    }
    return sShowDataDict;
}

PlArray ListFor(const PlString& title) {
    const PlDictionary lists = Lists();
    PlArray list = lists.arrayForKey(title);
    if (list.isNil() || !list.isMutable()) {
        list = list.isNil() ? PlArray::mutableArray() : PlArray::mutableArrayWithArray(list);
        lists.setObject(list, title);
    }
    return list;
}

PlArray Copy(const PlArray& a) {
    return a.isNil() ? PlArray::mutableArray() : PlArray::cast(a.deepMutableCopy());
}

QString Q(const PlString& s) {
    return s.isNil() ? QString() : QString::fromStdString(s.str());
}

void RegisterUndo(const PlString& title, int type, const PlArray& after, const PlArray& before, const std::string& name) {
    platform::UndoManager* undo = sHost ? sHost->undoManager() : nullptr;
    if (!undo) return;
    const PlDictionary record = PlDictionary::mutableDictionaryWith({{"type", PlNumber::numberWithInt(type)},
                                                                     {"firstPalette", Copy(after)},
                                                                     {"secondPalette", Copy(before)},
                                                                     {"ValueEditorTitle", title}});
    undo->registerUndo(&sUndoTarget, [record] { ValueEditorSerialCommand::undoArray(record); });
    if (undo->isUndoing() || undo->isRedoing()) return;
    if (type == 21)
        undo->setActionName(PlString::stringWithFormat("Import '%@' list from file", title).str());
    else
        undo->setActionName(
            PlString::stringWithFormat("'%@' %@", title, PlString(name.empty() ? std::string("edit") : name)).str());
}

} // namespace

void ValueEditorSerialCommand::installHost(SerialCommandEditorHost* host) {
    sHost = host;
}

SerialCommandEditorHost* ValueEditorSerialCommand::host() {
    return sHost;
}

void ValueEditorSerialCommand::resetForTests() {
    sShowDataDict = nullptr;
}

ValueEditorSerialCommand::ValueEditorSerialCommand(SerialCommandRow* valueEditor, QWidget* parent)
    : valueEditor_(valueEditor) {
    showData();
    toComboBox_ = new QComboBox(parent);
    toComboBox_->setEditable(true);
    toComboBox_->setInsertPolicy(QComboBox::NoInsert);
    toComboBox_->setProperty("tag", kSerialCommandComboTag);
    reloadItems();
    QObject::connect(toComboBox_->lineEdit(), &QLineEdit::editingFinished, toComboBox_,
                     [this] { customActionProc(kSerialCommandComboTag); });
    QObject::connect(toComboBox_, &QComboBox::activated, toComboBox_, [this](int index) {
        if (reloading_) return;
        if (ignoreString(itemAtIndex(static_cast<std::size_t>(index)).str()))
            forwardedComboBoxSelectionDidChange(index);
        else
            customActionProc(kSerialCommandComboTag);
    });
}

ValueEditorSerialCommand::~ValueEditorSerialCommand() {
    EditStringsList::forgetDataSource(this);
}

PlString ValueEditorSerialCommand::title() {
    const PlString t = valueEditor_ ? valueEditor_->fullTitleString() : PlString();
    return t.isNil() ? PlString("") : t;
}

PlArray ValueEditorSerialCommand::showData() {
    return ListFor(title());
}

PlString ValueEditorSerialCommand::showDataAtIndex(std::size_t index) {
    const PlArray list = showData();
    return index < list.count() ? list.objectAtIndex(index).stringValue() : PlString();
}

void ValueEditorSerialCommand::reloadItems() {
    if (!toComboBox_) return;
    reloading_ = true;
    const QString text = toComboBox_->currentText();
    toComboBox_->clear();
    for (std::size_t i = 0; i < numberOfItems(); ++i) toComboBox_->addItem(Q(itemAtIndex(i)));
    toComboBox_->setEditText(text);
    reloading_ = false;
}

std::size_t ValueEditorSerialCommand::numberOfItems() {
    return showData().count() + 2;
}

PlString ValueEditorSerialCommand::itemAtIndex(std::size_t index) {
    const std::size_t count = showData().count();
    if (index < count) return showDataAtIndex(index);
    if (index == count) return PlString(kSerialConvertHexItem);
    if (index == count + 1) return PlString(kSerialEditItemsItem);
    return PlString();
}

std::size_t ValueEditorSerialCommand::indexOfItem(const PlString& text) {
    const PlArray list = showData();
    for (std::size_t i = 0; i < list.count(); ++i)
        if (list.objectAtIndex(i).stringValue().isEqualToString(text)) return i;
    return kNotFound;
}

PlString ValueEditorSerialCommand::completion(const PlString& typed) {
    const PlArray list = showData();
    const std::string t = typed.isNil() ? std::string() : typed.str();
    for (std::size_t i = 0; i < list.count(); ++i)
        if (list.objectAtIndex(i).stringValue().str().rfind(t, 0) == 0) return list.objectAtIndex(i).stringValue();
    for (std::size_t i = 0; i < list.count(); ++i)
        if (list.objectAtIndex(i).stringValue().str().find(t) != std::string::npos)
            return list.objectAtIndex(i).stringValue();
    return typed;
}

bool ValueEditorSerialCommand::insertItemInComboBox(const PlString& text, std::size_t index, int mode) {
    const PlArray list = showData();
    const PlArray before = Copy(list);
    if (index > list.count()) index = 0;
    switch (mode) {
    case 0:
        if (indexOfItem(text) != kNotFound) return false;
        list.insertObject(text, index);
        break;
    case 1:
        if (index == list.count())
            list.addObject(text);
        else
            list.replaceObjectAtIndex(index, text);
        break;
    default:
        list.insertObject(text, index);
        break;
    }
    addUndo(20, list, before, text.str());
    reloadItems();
    return true;
}

void ValueEditorSerialCommand::removeItemsAtIndexes(const std::set<std::size_t>& indexes) {
    const PlArray list = showData();
    if (indexes.empty()) return;
    const PlArray before = Copy(list);
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it)
        if (*it < list.count()) list.removeObjectAtIndex(*it);
    addUndo(20, list, before, "delete item(s)");
    reloadItems();
}

void ValueEditorSerialCommand::addUndo(int type, const PlArray& after, const PlArray& before, const std::string& name) {
    RegisterUndo(title(), type, after, before, name);
}

void ValueEditorSerialCommand::undoArray(const PlDictionary& record) {
    const PlString title = record.stringForKey("ValueEditorTitle");
    const PlArray replaced = Copy(ListFor(title));
    const PlArray restored = Copy(record.arrayForKey("secondPalette"));
    Lists().setObject(restored, title);
    RegisterUndo(title, record.intForKey("type"), restored, replaced, std::string());
    EditStringsList::reloadDataIfNeeded(title);
}

void ValueEditorSerialCommand::importFromFile() {
    const PlString t = title();
    const PlDictionary data =
        sHost ? sHost->importShowData(PlString::stringWithFormat("Import '%@' list", t)) : PlDictionary();
    if (data.isNil()) return;
    const PlArray found = data.dictionaryForKey(kComboBoxDataSourcesKey).arrayForKey(t);
    if (found.isNil()) {
        VLog::LogFmt(132, "Warning: no show data list found for '%s'", t.UTF8String());
        return;
    }
    const PlArray before = Copy(showData());
    const PlArray imported = Copy(found);
    Lists().setObject(imported, t);
    addUndo(21, imported, before, std::string());
    reloadItems();
    EditStringsList::reloadDataIfNeeded(t);
}

void ValueEditorSerialCommand::showText(const std::string& text) {
    if (toComboBox_) toComboBox_->setEditText(QString::fromStdString(formatter_.stringForObjectValue(text)));
}

void ValueEditorSerialCommand::setCustomValue(const PlString& text) {
    showText(text.isNil() ? std::string() : text.str());
}

bool ValueEditorSerialCommand::performActionFromString(const std::string& text) {
    const PlString summary = valueEditor_ ? valueEditor_->getSummaryValue() : PlString();
    const std::string current = summary.isNil() ? std::string() : summary.str();
    if (text == kSerialEditItemsItem) {
        if (EditStringsList* window = EditStringsList::instance()) window->setDataSource(this);
        if (toComboBox_) toComboBox_->setEditText(QString::fromStdString(current));
        return true;
    }
    if (text == kSerialConvertHexItem) {
        if (current.rfind("0x", 0) == 0)
            formatter_.switchToAscii();
        else
            formatter_.switchToHex();
        showText(current);
        customActionProc(kSerialCommandComboTag);
        return true;
    }
    return false;
}

void ValueEditorSerialCommand::forwardedComboBoxSelectionDidChange(int index) {
    if (index < 0) return;
    performActionFromString(itemAtIndex(static_cast<std::size_t>(index)).str());
}

bool ValueEditorSerialCommand::customActionProc(int tag) {
    if (tag != kSerialCommandComboTag || reloading_) return false;
    const std::string typed = toComboBox_ ? toComboBox_->currentText().toStdString() : std::string();
    if (ignoreString(typed)) {
        performActionFromString(typed);
        return true;
    }
    std::optional<std::string> value;
    if (!formatter_.getObjectValue(&value, typed) || !value || value->empty()) return true;
    // The command as the field shows it (hexadecimal in its tidy form).
    const std::string shown = formatter_.stringForObjectValue(*value);
    if (toComboBox_) toComboBox_->setEditText(QString::fromStdString(shown));
    const PlString text(shown);
    if (indexOfItem(text) == kNotFound) {
        insertItemInComboBox(text, 0, 0);
        if (toComboBox_) toComboBox_->setCurrentIndex(0);
    }
    if (valueEditor_) valueEditor_->setNewValue(text, true, kValueEditPbMode);
    EditStringsList::reloadDataIfNeeded(title());
    return true;
}
