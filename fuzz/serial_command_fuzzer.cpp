// Serial command texts come from show files and operators, and devices
// answer with any bytes: the text-to-bytes conversion, the command field's
// display and conversion, and the device reports the fixture keeps, over
// any input. Never a throw, a read past the input or an unbounded buffer.

#include "control/serial/HexEditor.h"
#include "control/serial/SerialDeviceUI.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)HexEditor::dataFromString(text);
    HexEditor editor;
    (void)editor.stringForObjectValue(text);
    editor.switchToHex();
    (void)editor.stringForObjectValue(text);
    editor.switchToAscii();
    (void)editor.stringForObjectValue("0x" + text);

    auto ui = platform::PlMake<SerialDeviceUI>();
    const platform::PlDictionary report = platform::PlDictionary::mutableDictionaryWith(
        {{"IP_Addr", platform::PlString("10.0.0.1")},
         {"IP_Port", platform::PlString("23")},
         {"feedback", platform::PlData::dataWithBytes(data, size)}});
    for (int i = 0; i < 3; ++i) ui->updateSerialDeviceFeedback(report);
    if (ui->uiFeedback().size() > SerialDeviceUI::kMaxFeedbackBytes) __builtin_trap();
    (void)ui->feedbackText();
    (void)ui->detailedStatus();
    return 0;
}
