// Command text to bytes and the command field's display, as tables; the
// conversion to hexadecimal shows the very bytes that are sent.

#include "control/serial/HexEditor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(HexEditor, CommandTextBecomesTheBytesSent) {
    const struct {
        const char* text;
        Bytes bytes;
    } cases[] = {
        {"0x0D0A", {0x0D, 0x0A}},
        {"0x0D 0A", {0x0D, 0x0A}},
        {"(0x41 42)", {0x41, 0x42}},
        {"0x41", {0x41}},
        {"0x4", {}},
        {"0xd a", {0x0D}},
        {"0x02 0xFF", {0x02, 0xFF}},
        {"0xzz", {}},
        {"PWR", {'P', 'W', 'R'}},
        {"PWR ON", {'P', 'W', 'R', ' ', 'O', 'N'}},
        {"caf\xC3\xA9", {'c', 'a', 'f', 0xC3, 0xA9}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(HexEditor::dataFromString(c.text), c.bytes) << c.text;
}

TEST(HexEditor, HexadecimalCommandsShowAsUpperCasePairs) {
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {
        {"0xd a", "0x0D 0A"}, {"0xzz", "0x00"},   {"0x", "0x00"},       {"0xAbC", "0xAB 0C"},
        {"0x0d0a", "0x0D 0A"}, {"0x1 2 3", "0x01 02 03"}, {"PWR", "PWR"}, {"Field", ""},
        {"Text Cell", ""},
    };
    HexEditor editor;
    for (const auto& c : cases) EXPECT_EQ(editor.stringForObjectValue(std::string(c.typed)), c.shown) << c.typed;
    EXPECT_EQ(editor.stringForObjectValue(std::nullopt), "");
}

TEST(HexEditor, ConvertingKeepsTheBytesThatAreSent) {
    HexEditor editor;
    editor.switchToHex();
    EXPECT_EQ(editor.stringForObjectValue(std::string("PWR")), "0x50 57 52");
    editor.switchToAscii();
    EXPECT_EQ(editor.stringForObjectValue(std::string("0x50 57 52")), "PWR");

    // A character beyond ASCII is its UTF-8 bytes, the bytes a device gets.
    const std::string text = "\xC3\xA9t\xC3\xA9";
    editor.switchToHex();
    const std::string hex = editor.stringForObjectValue(text);
    EXPECT_EQ(hex, "0xC3 A9 74 C3 A9");
    EXPECT_EQ(HexEditor::dataFromString(hex), HexEditor::dataFromString(text));
    editor.switchToAscii();
    EXPECT_EQ(editor.stringForObjectValue(hex), text);
    // Bytes that are no UTF-8 text convert to nothing rather than to garbage.
    editor.switchToAscii();
    EXPECT_EQ(editor.stringForObjectValue(std::string("0xFF FE")), "");
    // No conversion pending: shown as it is.
    EXPECT_EQ(editor.stringForObjectValue(std::string("PWR")), "PWR");
}

TEST(HexEditor, TheActionItemsNeverBecomeAValue) {
    HexEditor editor;
    std::optional<std::string> value;
    EXPECT_FALSE(editor.getObjectValue(&value, kSerialConvertHexItem));
    EXPECT_FALSE(editor.getObjectValue(&value, kSerialEditItemsItem));
    EXPECT_TRUE(editor.getObjectValue(&value, "PWR ON"));
    EXPECT_EQ(value, "PWR ON");
    EXPECT_TRUE(editor.getObjectValue(&value, ""));
    EXPECT_EQ(value, "");
    editor.clearFieldIfNil = true;
    EXPECT_TRUE(editor.getObjectValue(&value, ""));
    EXPECT_FALSE(value.has_value());
}

} // namespace
