// The serial command editor: typing a command sends it and keeps it in the
// parameter's list, the conversion item turns a command into hexadecimal and
// back, the list window edits, inserts, deletes and imports with undo, and
// parameters of one title share one list. Screenshots of the editor's row
// and of the list window.

#include "control/serial/EditStringsList.h"
#include "control/serial/ValueEditorSerialCommand.h"
#include "foundation/CapturedLog.h"
#include "platform/undo/UndoManager.h"
#include "ui/kit/UiTestKit.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using platform::PlArray;
using platform::PlDictionary;
using platform::PlString;

namespace {

class TestRow : public SerialCommandRow {
public:
    PlString fullTitleString() override { return PlString(title); }
    PlString getSummaryValue() override { return value.empty() ? PlString() : PlString(value); }
    void setNewValue(const PlString& v, bool send, int pbmode) override {
        value = v.str();
        sent.push_back(value + (send ? " sent" : "") + " " + std::to_string(pbmode));
    }
    std::string title = "Projector Command";
    std::string value;
    std::vector<std::string> sent;
};

class TestHost : public SerialCommandEditorHost {
public:
    PlDictionary showDataDictForKey(const PlString& key, bool) override {
        PlDictionary d = showData.dictionaryForKey(key);
        if (d.isNil()) {
            d = PlDictionary::mutableDictionary();
            showData.setObject(d, key);
        }
        return d;
    }
    platform::UndoManager* undoManager() override { return undo.get(); }
    PlDictionary importShowData(const PlString& message) override {
        asked.push_back(message.str());
        return imported;
    }
    PlDictionary showData = PlDictionary::mutableDictionary();
    platform::PlRef<platform::UndoManager> undo = [] {
        auto um = platform::PlMake<platform::UndoManager>();
        um->setEventEndScheduler([](std::function<void()>) {});
        return um;
    }();
    PlDictionary imported;
    std::vector<std::string> asked;
};

class ValueEditorSerialCommandTest : public ::testing::Test {
protected:
    ValueEditorSerialCommandTest() {
        ValueEditorSerialCommand::resetForTests();
        ValueEditorSerialCommand::installHost(&host);
        view.resize(300, 24);
        editor = std::make_unique<ValueEditorSerialCommand>(&row, &view);
        editor->comboBox()->setGeometry(0, 0, 300, 24);
    }
    ~ValueEditorSerialCommandTest() override {
        editor.reset();
        if (EditStringsList* w = EditStringsList::instance()) w->hide();
        ValueEditorSerialCommand::installHost(nullptr);
    }
    void Type(const std::string& text) {
        editor->comboBox()->setEditText(QString::fromStdString(text));
        editor->customActionProc(kSerialCommandComboTag);
        host.undo->processEndOfEvent();
    }
    std::vector<std::string> List() {
        std::vector<std::string> out;
        const PlArray list = editor->showData();
        for (std::size_t i = 0; i < list.count(); ++i) out.push_back(list.objectAtIndex(i).stringValue().str());
        return out;
    }
    TestHost host;
    TestRow row;
    QWidget view;
    std::unique_ptr<ValueEditorSerialCommand> editor;
};

TEST_F(ValueEditorSerialCommandTest, ATypedCommandIsSentAndKeptAtTheTopOfItsList) {
    Type("PWR ON");
    Type("INPUT 1");
    EXPECT_EQ(List(), (std::vector<std::string>{"INPUT 1", "PWR ON"}));
    Type("PWR ON");
    EXPECT_EQ(List(), (std::vector<std::string>{"INPUT 1", "PWR ON"})) << "a listed command stays where it is";
    EXPECT_EQ(row.sent, (std::vector<std::string>{"PWR ON sent 6", "INPUT 1 sent 6", "PWR ON sent 6"}));
    Type("");
    EXPECT_EQ(row.sent.size(), 3u) << "an empty text does nothing";
    Type("0xd a");
    EXPECT_EQ(editor->comboBox()->currentText().toStdString(), "0x0D 0A");
    EXPECT_EQ(row.value, "0x0D 0A");
    // Saved with the show.
    EXPECT_EQ(host.showData.dictionaryForKey(kComboBoxDataSourcesKey).arrayForKey("Projector Command").count(), 3u);
}

TEST_F(ValueEditorSerialCommandTest, TheComboBoxOffersTheListThenTheTwoActions) {
    Type("PWR ON");
    Type("PWR OFF");
    Type("INPUT 1");
    EXPECT_EQ(editor->numberOfItems(), 5u);
    EXPECT_EQ(editor->itemAtIndex(3).str(), kSerialConvertHexItem);
    EXPECT_EQ(editor->itemAtIndex(4).str(), kSerialEditItemsItem);
    EXPECT_TRUE(editor->itemAtIndex(5).isNil());
    EXPECT_EQ(editor->comboBox()->count(), 5);
    EXPECT_EQ(editor->indexOfItem(PlString("PWR OFF")), 1u);
    EXPECT_EQ(editor->indexOfItem(PlString("MUTE")), ValueEditorSerialCommand::kNotFound);
    const struct {
        const char* typed;
        const char* completed;
    } cases[] = {{"PWR", "PWR OFF"}, {"IN", "INPUT 1"}, {"ON", "PWR ON"}, {"MUTE", "MUTE"}};
    for (const auto& c : cases) EXPECT_EQ(editor->completion(PlString(c.typed)).str(), c.completed) << c.typed;
    // An action text never becomes a value.
    Type(kSerialEditItemsItem);
    EXPECT_EQ(row.sent.size(), 3u);
}

TEST_F(ValueEditorSerialCommandTest, ConvertingToHexadecimalAndBackSendsEachForm) {
    Type("PWR");
    editor->performActionFromString(kSerialConvertHexItem);
    host.undo->processEndOfEvent();
    EXPECT_EQ(editor->comboBox()->currentText().toStdString(), "0x50 57 52");
    EXPECT_EQ(row.value, "0x50 57 52");
    editor->performActionFromString(kSerialConvertHexItem);
    EXPECT_EQ(row.value, "PWR");
}

TEST_F(ValueEditorSerialCommandTest, TheListWindowEditsInsertsDeletesAndUndoes) {
    Type("A");
    Type("B");
    Type("C");
    row.value = "B";
    editor->performActionFromString(kSerialEditItemsItem);
    EditStringsList* window = EditStringsList::instance();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->dataSource(), editor.get());
    EXPECT_EQ(editor->comboBox()->currentText(), "B") << "the combo box keeps the current value";
    QTableView* table = window->tableView();
    ASSERT_EQ(table->model()->rowCount(), 3);

    // Insert with no selection duplicates the first command.
    window->insertRow();
    host.undo->processEndOfEvent();
    EXPECT_EQ(List(), (std::vector<std::string>{"C", "C", "B", "A"}));
    // A cell edited in the table replaces that command.
    table->model()->setData(table->model()->index(1, 0), "D", Qt::EditRole);
    host.undo->processEndOfEvent();
    EXPECT_EQ(List(), (std::vector<std::string>{"C", "D", "B", "A"}));

    // Deleting two commands, undone, brings both back at their places.
    table->selectionModel()->select(table->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table->selectionModel()->select(table->model()->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    window->deleteRows();
    host.undo->processEndOfEvent();
    EXPECT_EQ(List(), (std::vector<std::string>{"C", "B"}));
    EXPECT_EQ(host.undo->undoActionName(), "'Projector Command' delete item(s)");
    ASSERT_TRUE(host.undo->undo());
    EXPECT_EQ(List(), (std::vector<std::string>{"C", "D", "B", "A"}));
    EXPECT_EQ(table->model()->rowCount(), 4) << "the window follows the undo";
    ASSERT_TRUE(host.undo->redo());
    EXPECT_EQ(List(), (std::vector<std::string>{"C", "B"}));

    window->resize(360, 300);
    const QImage shot = uitest::GrabAndSave(*window, "serial_command_list");
    EXPECT_FALSE(shot.isNull());
    uitest::GrabAndSave(view, "serial_command_editor");
}

TEST_F(ValueEditorSerialCommandTest, InsertingIntoAnEmptyListAddsZero) {
    editor->performActionFromString(kSerialEditItemsItem);
    EditStringsList::instance()->insertRow();
    EXPECT_EQ(List(), std::vector<std::string>{"0"});
}

TEST_F(ValueEditorSerialCommandTest, ParametersOfOneTitleShareOneList) {
    QWidget otherView;
    TestRow otherRow;
    ValueEditorSerialCommand other(&otherRow, &otherView);
    Type("PWR ON");
    EXPECT_EQ(other.showDataAtIndex(0).str(), "PWR ON");
    EXPECT_EQ(other.numberOfItems(), 3u);
}

TEST_F(ValueEditorSerialCommandTest, AListIsImportedFromAnotherShowWithUndo) {
    Type("OLD");
    host.imported = PlDictionary::mutableDictionaryWith(
        {{kComboBoxDataSourcesKey,
          PlDictionary::mutableDictionaryWith(
              {{"Projector Command", PlArray::mutableArrayWithObjects({PlString("X"), PlString("Y")})}})}});
    editor->importFromFile();
    host.undo->processEndOfEvent();
    EXPECT_EQ(host.asked, std::vector<std::string>{"Import 'Projector Command' list"});
    EXPECT_EQ(List(), (std::vector<std::string>{"X", "Y"}));
    EXPECT_EQ(host.undo->undoActionName(), "Import 'Projector Command' list from file");
    ASSERT_TRUE(host.undo->undo());
    EXPECT_EQ(List(), std::vector<std::string>{"OLD"});

    host.imported = PlDictionary::mutableDictionary();
    const std::vector<std::string> log = CapturedLogLines([&] { editor->importFromFile(); });
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("Warning: no show data list found for 'Projector Command'"), std::string::npos);
    EXPECT_EQ(List(), std::vector<std::string>{"OLD"});
}

} // namespace
