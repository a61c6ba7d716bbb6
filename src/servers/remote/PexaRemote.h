#pragma once
// The Remote window: the preference editor of the server the operator
// picked, the commands menu (server remote commands, the server daemon's
// SHOW and EXEC, file sharing and screen sharing) and the sharing login
// panel. One instance, made at start-up; its window is built on first view.
// On every application update it passes the status controller's changes on
// and lets the controller post its notifications. Main thread only.

#include "platform/foundation/Foundation.h"
#include "servers/remote/PexaSharing.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class PexaObject;
class PxO_Control_Status;
class PxRemoteControlList;
class DkThemePexaWindow;
class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;

class PexaRemote {
public:
    // Command tags besides the remote command words (which are above 0).
    static constexpr int kShowCommand = -1;      // daemon "SHOW"
    static constexpr int kExecCommand = -2;      // daemon "EXEC"
    static constexpr int kFileSharing = -3;
    static constexpr int kScreenSharing = -4;

    struct Command {
        std::string title;
        int tag = 0; // 0: a separator
    };
    // The commands menu in its order.
    static const std::vector<Command>& commands();

    // The program's Remote window; null until start-up made it.
    static PexaRemote* instance();
    // Makes the program's one (at start-up) over the program's status controller.
    static PexaRemote& makeInstance();
    static void destroyInstance();

    explicit PexaRemote(PxO_Control_Status* status);
    ~PexaRemote();
    PexaRemote(const PexaRemote&) = delete;
    PexaRemote& operator=(const PexaRemote&) = delete;

    // The window with the editor, built on first call; shown when asked.
    DkThemePexaWindow* window();
    void showWindow();
    void setupCommandsMenu(bool enable);
    void showSettingsPanel(bool show);
    QWidget* settingsPanel() const { return settingsPanel_; }

    // The server whose preferences are shown.
    void selectPexa(PexaObject* pexa);
    const platform::PlString& selectedPexa() const { return selectedPexa_; }
    void setSelectedPexa(const platform::PlString& name) { selectedPexa_ = name; }

    // Once per application update: the controller's change bits, after the
    // editor took them and the controller posted its notifications.
    int update();

    bool validateCommand(int tag) const;
    // The command of a menu item; from the pop-up, the pop-up returns to its
    // first item. What could not be done is answered (and shown in the window).
    bool sendCommand(int tag, bool fromPopUp = false, std::string* why = nullptr);

    PxRemoteControlList* controls() const { return controls_; }
    QComboBox* commandsPopUp() const { return commandsPopUp_; }
    QComboBox* serverPopUp() const { return serverPopUp_; }
    QLineEdit* sharingUserField() const { return userField_; }
    QLineEdit* sharingPasswordField() const { return passwordField_; }
    // Keeps the panel's login (name in the settings, password in the keyring).
    bool saveSharingLogin(std::string* why);
    const std::string& statusText() const { return status_; }

private:
    PexaObject* selected() const;
    void refreshServerPopUp();
    void makeEditorIfNeeded();
    void setStatus(const std::string& text);

    PxO_Control_Status* pexas_;
    platform::PlString selectedPexa_;
    DkThemePexaWindow* window_ = nullptr;
    PxRemoteControlList* controls_ = nullptr;
    QComboBox* commandsPopUp_ = nullptr;
    QComboBox* serverPopUp_ = nullptr;
    QWidget* settingsPanel_ = nullptr;
    QLineEdit* userField_ = nullptr;
    QLineEdit* passwordField_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    std::vector<std::string> listedServers_;
    bool commandsEnabled_ = true;
    std::string status_;
};
