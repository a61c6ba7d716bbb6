#pragma once

// The patch dialog: the one window through which a fixture is added to the
// show or its patch changed. It offers a media server with its masters and
// layers, the show controller, a serial-over-Ethernet device and another
// controller driven over DMX; it gathers name and network location, checks
// them, and hands a new fixture to the main controller or posts a change as
// a reconfigure request. For a server it also shows what the server itself
// reports, compares it with the patch and can reconfigure the server; it
// lists the servers found on the network, offers to launch a server on this
// computer and explains networks the program filters. Main thread only.
//
// The window (the program's themed window) is built once and shown and
// hidden, never rebuilt; its controls keep the names of its outlets so that
// tests drive them. Its explanations are the toolkit's overlay panels beside
// the detected-server pop-up.

#include "platform/foundation/Foundation.h"
#include "views/patch/PxPatchDetect.h"
#include "views/patch/PxPatchInfo.h"

#include "ui/windows/DkThemePexaWindow.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class PexaObject;
class PxO_Control_Status;
class PxPatchLauncher;
class QCheckBox;
class QComboBox;
class DkHUDBox;
class OverlayView;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QWidget;

// A fixture as the dialog sees it.
struct PxPatchFixtureRef {
    std::string name;
    int fixId = 0;
    std::uint32_t ipAddr = 0;
    std::optional<std::string> primaryServerName;
    int patchedProfile = 0;
    int numLayers = 0;
    int numOutputs = 0;
    std::string namePrefix;
    platform::PlDictionary location;
};

// What the dialog asks of the main controller.
class PxPatchDialogHost {
public:
    virtual ~PxPatchDialogHost() = default;
    virtual bool isFixtureNameUnique(const std::string& name) = 0;
    virtual std::vector<PxPatchFixtureRef> rootFixtures() = 0;
    virtual std::optional<PxPatchFixtureRef> fixtureWithName(const std::string& name) = 0;
    // Whether other servers back this one up.
    virtual bool hasBackupServers(const std::string& name) = 0;
    // The patched fixture at the address (the name hint preferred).
    virtual std::optional<PxPatchFixtureRef> findIPAddrInFixtureList(std::uint32_t address,
                                                                     const std::optional<std::string>& nameHint) = 0;
    // The universe of the dual-independent partner of the named server, when it has one.
    virtual std::optional<int> dualPartnerUniverse(const std::string& name) = 0;
    // maxLayersStr and outputCount: nullopt for none.
    virtual void addFixtureFromDialog(const std::string& name, const platform::PlDictionary& location,
                                      const std::optional<std::string>& maxLayersStr,
                                      const std::optional<int>& outputCount, int subProfile,
                                      const std::string& profileStr,
                                      const std::optional<std::string>& primaryServerName) = 0;
    // Opens the user manual.
    virtual void showManual() = 0;
};

class PxPatch : public DkThemePexaWindow {
public:
    // The dialog of the run, made on first use with the host installed at
    // start-up; null while none is installed.
    static PxPatch* instance();
    // The dialog when it has been made, else null (makes none).
    static PxPatch* existingInstance();
    // Start-up installs the program's host; null takes it back (and the
    // dialog made for it).
    static void installHost(PxPatchDialogHost* host);
    static PxPatchDialogHost* installedHost();

    explicit PxPatch(PxPatchDialogHost& host, QWidget* parent = nullptr);
    ~PxPatch() override;

    // The status controller whose servers are listed: the one given, else
    // the program's while it runs (looked up on each use, since it ends
    // with the program while the dialog may stay).
    void setStatusController(PxO_Control_Status* status) { givenStatus_ = status; }
    PxO_Control_Status* status() const;
    PxPatchLauncher& launcher() { return *launcher_; }
    void setLauncher(std::unique_ptr<PxPatchLauncher> launcher);

    // ---- Opening and closing ----
    void showAddFixtureWindow();
    void showUpdateWindow(const PxPatchFixtureRef& fixture, const platform::PlDictionary& loc, int numLayers,
                          int numOutputs, std::uint8_t patchedSubProfile,
                          const std::optional<std::string>& primaryServerName);
    void cancelButtonHit();
    void pexaServersChanged();

    // ---- Actions ----
    // The common action; `sender` is a control of the window, the fixture
    // marker (a change opening) or null (a pass without sender).
    void addFixtureHandler(QObject* sender);
    void setProtocol(const std::optional<std::string>& title);
    void dismissOverlay();
    void quickStartGuide();

    // ---- Detection ----
    void updateDetectedPexas();
    void initDetectedPexa(const std::optional<PxPatchFixtureRef>& fixture);
    void pollPexaPrefs(PexaObject* server);
    int acnUniverse(PexaObject* server);
    void parse_dmx_profile_list(PexaObject* server);
    void queryReconfigurePexa(PexaObject* server, std::uint8_t profile, int layers, int masters, int universe,
                              int protocol);
    bool query(const std::string& text);
    // The delayed re-poll: one timer, however many passes ask for it.
    void schedulePoll();
    bool pollPending() const;
    // Runs the pending re-poll now (the timer's action).
    void runPendingPoll();

    // ---- Warnings (the launch panel is the launcher's) ----
    void quarantineAlert(std::uint32_t address, bool doAlert);
    void showLaunchDialog();

    // ---- State ----
    bool updatingExistingFixture() const { return updatingExistingFixture_; }
    const std::string& originalFixtureName() const { return originalFixtureName_; }
    const PxPatchInfo& origSettings() const { return origSettings_; }
    const PxPatchInfo& updatedSettings() const { return updatedSettings_; }
    double timeOfReconfig() const { return timeOfReconfig_; }
    bool detectProtocolNeedsUpdate() const { return detectProtocolNeedsUpdate_; }
    // The overlay panels now shown: their texts, newest last.
    std::vector<std::string> overlayTexts() const;
    // The panel made last, or null.
    OverlayView* overlayPanel() const;

    // ---- Controls (the outlets) ----
    QLineEdit* fixtureNameField = nullptr;
    QComboBox* profilesPopUp = nullptr;
    QPushButton* toAddOrUpdateButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QWidget* patchPexaView = nullptr;
    QWidget* protocolRow = nullptr;
    QLineEdit* fixIPField = nullptr;
    QComboBox* fixProtocolPopUp = nullptr;
    QLineEdit* fixUnivField = nullptr;
    QLabel* fixUnivLabel = nullptr;
    QLineEdit* fixDmxAddrField = nullptr;
    QLabel* fixDmxAddrLabel = nullptr;
    QComboBox* subProfilesPopUp = nullptr;
    QComboBox* maxLayersPopUp = nullptr;
    QComboBox* numOutputsPopUp = nullptr;
    QCheckBox* disableArtnet = nullptr;
    QCheckBox* designateThisServerAsBackup = nullptr;
    QComboBox* backupServerChoices = nullptr;
    QCheckBox* enablePassthroughArtnet = nullptr;
    QCheckBox* enablePassthroughSACN = nullptr;
    QLineEdit* passthroughArtnetUniv = nullptr;
    QLabel* passthroughLabel = nullptr;
    QLabel* passthroughDescription = nullptr;
    QComboBox* detectedPexas = nullptr;
    DkHUDBox* detectedItemBox = nullptr;
    QLabel* detectProtocol = nullptr;
    QLabel* detectUniv = nullptr;
    QLabel* detectDmxAddr = nullptr;
    QLabel* detectLayers = nullptr;
    QLabel* detectOutputs = nullptr;
    QLabel* detectPexaSubProfile = nullptr;
    QPushButton* toUpdateWithDetectedValues = nullptr;
    QPushButton* toSendToPexa = nullptr;
    QLabel* toWaitingText = nullptr;
    QProgressBar* toWaiting = nullptr;
    QLabel* quarantineText = nullptr; // made on first need
    QWidget* patchSerialDeviceView = nullptr;
    QLineEdit* serialDeviceIPField = nullptr;
    QComboBox* serialDevicePortComboBox = nullptr;
    QComboBox* serialDeviceProtocol = nullptr;
    QComboBox* serialDeviceHeader = nullptr;
    QComboBox* serialDeviceFooter = nullptr;
    QCheckBox* serialDeviceDisconnect = nullptr;
    QWidget* patchDmxFixtureView = nullptr;
    QLineEdit* dmxFixtureIPField = nullptr;
    QLineEdit* dmxFixtureUnivField = nullptr;
    QLineEdit* dmxFixtureAddrField = nullptr;

    // A button's title as the operator reads it.
    static std::string titleOf(const QPushButton* button);
    // The layer tag and output tag the detected texts carry.
    int detectLayersTag() const { return detectLayersTag_; }
    int detectOutputsTag() const { return detectOutputsTag_; }
    // The sender that stands for "the fixture" when a change opens.
    QObject* fixtureSender() { return &fixtureMarker_; }

    // Overlay panels (non-modal, over the detected-server pop-up).
    struct OverlayButton {
        std::string title;
        std::function<void()> action;
    };
    void addOverlay(const std::string& text, const std::vector<OverlayButton>& buttons);
    // Presses an overlay panel's button by its title; false when there is none.
    bool pressOverlayButton(const std::string& title);

protected:
    // Return and Enter press the add/save button, as a dialog's default button.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildWindow();
    void initProfilesPopUp();
    // The universe after the highest one the show's servers use (0 with none).
    void proposeNextFreeUniverse();
    void fitToPage();
    void updateDefaultName();
    void setupBackupServerControls();
    void updateBackupServerChoices();
    std::optional<std::string> enableOrDisableAddFixtureControls();
    void showPage(QWidget* page);
    void patchPexaHandler(QObject* sender);
    void patchSerialDeviceHandler(QObject* sender);
    void patchDmxFixtureHandler(QObject* sender);
    void patchShowControlHandler(QObject* sender);
    void detectionPass(QObject* sender, std::uint32_t tag);
    void waitingIndicator();
    void postChange(const platform::PlDictionary& location, const std::optional<platform::PlDictionary>& counts,
                    const std::optional<std::string>& primary);
    PexaObject* serverFor(std::uint32_t address) const;
    std::string variantFor(std::uint32_t address) const;
    int selectedTag(QComboBox* popUp) const;
    void selectTag(QComboBox* popUp, int tag);
    void selectTitle(QComboBox* popUp, const std::string& title);
    void setItemHidden(QComboBox* popUp, int index, bool hidden);
    bool isItemHidden(QComboBox* popUp, int index) const;
    void setItemEnabled(QComboBox* popUp, int index, bool enabled);
    void setButtonTitle(QPushButton* button, const std::string& title, bool green, bool highlight);
    void setMark(QLabel* label, pxpatch::Mark mark, size_t markedLength = std::string::npos);
    std::uint32_t selectedDetectedTag() const;
    std::string selectedDetectedTitle() const;
    double nowSeconds() const;

    PxPatchDialogHost& host_;
    PxO_Control_Status* givenStatus_ = nullptr;
    std::unique_ptr<PxPatchLauncher> launcher_;
    QObject fixtureMarker_;
    QTimer* pollTimer_ = nullptr;
    bool launchPanelThisPass_ = false;
    // The action comes from the operator's click (not a delayed re-poll).
    bool operatorChoice_ = false;

    bool updatingExistingFixture_ = false;
    std::string originalFixtureName_;
    std::uint64_t defaultSubProfileBits_ = 0;
    bool detectProtocolNeedsUpdate_ = true;
    double timeOfReconfig_ = 0;
    std::string prevDetectedPexaSelection_;
    std::uint32_t prevDetectedPexaTag_ = 0;
    PxPatchInfo origSettings_, updatedSettings_;
    std::string enablePassthroughArtnetTitle_, enablePassthroughSACNTitle_;
    bool profilesBuilt_ = false;
    int detectLayersTag_ = 0, detectOutputsTag_ = 0;
    // The first request for the chosen server (ms of up time) and its address.
    std::uint64_t firstRequestMillis_ = 0;
    std::uint32_t firstRequestAddress_ = 0;
};
