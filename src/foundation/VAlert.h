#pragma once

// Operator alerts raised by the console code without touching the interface:
// a record is filled and posted as queue data (tag 98) to the task that
// shows alerts. Nothing here waits for the operator.
//
// Where none of an alert's destination queues exists in this process (the
// console system's queue 16 never does), the alert goes to the installed
// alert display instead, and while there is none it is logged at the error
// level: an alert never disappears unseen.

#include "foundation/VStr255.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The caller's code for the alert's behaviour; 8 makes the default button
// read "Please Wait...".
using VAlertOverride = int32_t;
enum : VAlertOverride { kVAlertOverrideNone = 0, kVAlertOverridePleaseWait = 8 };

// The platform's standard-alert parameters.
struct AlertStdAlertParamRec {
    bool movable;
    bool helpButton;
    void* filterProc;
    const unsigned char* defaultText; // NSAlertSpec::kAlertDefaultOKText for the standard OK
    const unsigned char* cancelText;  // null for no cancel button
    const unsigned char* otherText;
    int16_t defaultButton;
    int16_t cancelButton;
    uint16_t position;
};

// The modal alert record, 888 bytes copied whole into queue data; native
// byte order, every byte not named is zero.
#pragma pack(push, 1)
struct NSAlertSpec {
    uint64_t kind;     // 0 warning, 1 information, 2 question, other plain
    char message[498]; // C string
    uint8_t pad1[2];
    char defaultButton[80];
    char cancelButton[80];
    char thirdButton[160];
    uint8_t flag;           // 1
    uint8_t fromFrontPanel; // 0
    uint8_t byte830;        // 3
    uint8_t pad2;
    uint16_t replyTag;
    uint8_t pad3[2];
    uint32_t replyValue;
    uint8_t firstQueue;  // 3
    uint8_t secondQueue; // 16
    uint8_t pad4[18];
    uint32_t values[4]; // 1000, 1001, 1002, 1003
    uint32_t marker;    // 0x12345678
    uint32_t serialNumber;
    int32_t overrideCode; // 2

    // The record with its defaults; text is cut to 498 characters, and a
    // missing text reads "Null Alert".
    NSAlertSpec(unsigned long kind, const char* text);
    NSAlertSpec() : NSAlertSpec(0, nullptr) {}

    using AlertStdAlertParamRec = ::AlertStdAlertParamRec;
    static const unsigned char* const kAlertDefaultOKText;
    enum : int16_t { kAlertStopAlert = 0, kAlertNoteAlert = 1, kAlertCautionAlert = 2, kAlertPlainAlert = 3 };

    void ConvertToCarbon(short& alertType, VStr255& message, VStr255& defaultText, VStr255& cancelText,
                         VStr255& otherText, AlertStdAlertParamRec& params) const;
};
#pragma pack(pop)
static_assert(sizeof(NSAlertSpec) == 888, "the alert record is posted byte for byte");
static_assert(offsetof(NSAlertSpec, defaultButton) == 508 && offsetof(NSAlertSpec, flag) == 828 &&
                  offsetof(NSAlertSpec, replyTag) == 832 && offsetof(NSAlertSpec, replyValue) == 836 &&
                  offsetof(NSAlertSpec, firstQueue) == 840 && offsetof(NSAlertSpec, values) == 860 &&
                  offsetof(NSAlertSpec, serialNumber) == 880,
              "alert record offsets");

// The record of an alert that needs no answer: 532 bytes.
#pragma pack(push, 1)
struct VAlertAsyncRecord {
    int16_t kind;
    unsigned char title[256]; // Pascal string, at most 255 characters
    unsigned char text[256];
    uint8_t flag;
    uint8_t byteArgument;
    uint16_t shortArgument;
    uint8_t pad[2];
    uint32_t arguments[3];
};
#pragma pack(pop)
static_assert(sizeof(VAlertAsyncRecord) == 532, "the asynchronous alert record is posted byte for byte");

// A question the operator must answer before the caller goes on: a critical
// alert with up to three buttons, the first the default, the second the
// alternate, the third the other button.
struct VCriticalAlert {
    std::string title;
    std::string text;
    std::vector<std::string> buttons;
    // Ask for the operator's attention as well (the program may be in the background).
    bool requestAttention = false;
};

// Shows alerts on the main thread; the application installs it once its
// alert display exists. ShowAlert and ShowAsyncAlert may be called from any
// thread.
class VAlertDisplay {
public:
    virtual ~VAlertDisplay() = default;
    virtual void ShowAlert(const NSAlertSpec& alert) = 0;
    virtual void ShowAsyncAlert(const VAlertAsyncRecord& alert) = 0;
    // Runs the question modally on the main thread and answers the index of
    // the button chosen, or -1 when the display cannot ask.
    virtual int RunCriticalAlert(const VCriticalAlert& alert) {
        (void)alert;
        return -1;
    }
};

class VAlert {
public:
    VAlert() = delete;

    static constexpr uint16_t kAlertDataTag = 98;

    static void VAlertCustom(const NSAlertSpec& alert);
    static void VAlertWarning(const char* text, VAlertOverride override, bool flag);
    static void VAlertInfo(const char* text, VAlertOverride override, bool flag);
    static void CancelAlert(const char* text);
    // The 16-bit argument is not used.
    static void VAlertWithReply(const char* text, unsigned short unused, unsigned int reply);
    static void VAlertAsync(short kind, const VStr255& title, const VStr255& text, bool flag,
                            unsigned char byte, unsigned short shortArgument, unsigned int a1,
                            unsigned int a2, unsigned int a3);

    // Installs the display (null removes it) and returns the one it replaced.
    static VAlertDisplay* InstallDisplay(VAlertDisplay* display);
    static VAlertDisplay* InstalledDisplay();

    // Asks the installed display; without one the question is logged at the
    // error level and answered -1 (nobody chose), which every caller treats
    // as its safest choice.
    static int RunCriticalAlert(const VCriticalAlert& alert);
};
