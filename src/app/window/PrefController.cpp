#include "app/window/PrefController.h"

#include "app/PxOController.h"
#include "app/window/ArtNetTriggerTab.h"
#include "fixtures/TCVal.h"
#include "foundation/SaturatedInt.h"
#include "foundation/VTaskManager.h"
#include "foundation/colors/VNSColorCategory.h"
#include "platform/appkit/PlAlert.h"
#include "platform/appkit/PlFileChooser.h"
#include "platform/foundation/PlFolders.h"
#include "platform/foundation/PlLog.h"
#include "runtime/PexaEths.h"
#include "ui/theme/PexaHelmarColorCategory.h"
#include "ui/windows/DrawThrottle.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDesktopServices>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

PrefController* sInstance = nullptr;
int sThrottlePercentage = -1;
std::int64_t sToolTipDelay = -1;

PrefControllerHooks& Hooks() {
    static PrefControllerHooks hooks;
    return hooks;
}

std::map<std::string, std::function<QWidget*(QTabWidget*)>>& Tabs() {
    static std::map<std::string, std::function<QWidget*(QTabWidget*)>> tabs;
    return tabs;
}

// The tabs after the first, in the order the window shows them.
constexpr const char* kTabOrder[] = {"MIDI", "OSC", "Keyboard Macros", "ArtNet Trigger"};

constexpr int kSliderSteps = 1000;

std::string Home() {
    const char* home = std::getenv("HOME");
    return home ? home : "";
}

bool IsWritableFolder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec) && access(path.c_str(), W_OK) == 0;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char ch) { return std::tolower(ch); });
    return text;
}

// Every visible window draws again (the timelines in their new colour).
void RedrawWindows() {
    if (Hooks().redrawTimelines) Hooks().redrawTimelines();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) w->update();
}

} // namespace

PrefController* PrefController::instance() { return sInstance; }
void PrefController::installHooks(PrefControllerHooks hooks) { Hooks() = std::move(hooks); }
const PrefControllerHooks& PrefController::hooks() { return Hooks(); }

void PrefController::installTab(const std::string& label, std::function<QWidget*(QTabWidget*)> make) {
    if (make)
        Tabs()[label] = std::move(make);
    else
        Tabs().erase(label);
}

bool PrefController::tabInstalled(const std::string& label) { return Tabs().count(label) != 0; }

PrefController::PrefController(PxOController& controller, QWidget* parent)
    : DkThemePexaWindow(QRect(200, 120, 560, 470), parent), c_(controller) {
    setObjectName(QStringLiteral("toPrefsWindow"));
    setTitle(QStringLiteral("Preferences"));
    // The program's own data folder and the documents folder, where this
    // desktop keeps them (the XDG folders).
    const std::string support = c_.environment().applicationSupportPath.empty()
                                    ? platform::PlFolders::pathForFolder(platform::PlFolder::ApplicationSupport, false).str()
                                    : c_.environment().applicationSupportPath;
    autosavePaths_ = {support + "/Autosaves",
                      platform::PlFolders::pathForFolder(platform::PlFolder::Documents, false).str() + "/Helmar/Autosaves",
                      "Hit 'Set Path...' to choose"};
    auto* content = new QWidget;
    QPalette dark = content->palette();
    dark.setColor(QPalette::Window, QColor(38, 38, 40));
    dark.setColor(QPalette::WindowText, QColor(220, 220, 220));
    dark.setColor(QPalette::Base, QColor(24, 24, 26));
    dark.setColor(QPalette::Text, QColor(220, 220, 220));
    dark.setColor(QPalette::Button, QColor(58, 58, 62));
    dark.setColor(QPalette::ButtonText, QColor(220, 220, 220));
    content->setPalette(dark);
    content->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(8, 8, 8, 8);
    tabs_ = new QTabWidget(content);
    tabs_->setObjectName(QStringLiteral("toTabView"));
    tabs_->addTab(buildGeneralTab(), QStringLiteral("General"));
    for (const char* label : kTabOrder) tabs_->addTab(new QWidget, QString::fromLatin1(label));
    column->addWidget(tabs_);
    setContentView(content);
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { tabSelected(index); });
    // The tabs change from the keyboard wherever the keys are in the window,
    // not only while the tab strip itself has them.
    const struct {
        QKeySequence keys;
        int step;
    } tabKeys[] = {{QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
                   {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
                   {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1},
                   {QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
                   {QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1}};
    for (const auto& key : tabKeys) {
        auto* shortcut = new QShortcut(key.keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        const int step = key.step;
        connect(shortcut, &QShortcut::activated, this, [this, step] {
            const int count = tabs_->count();
            if (count > 0) tabs_->setCurrentIndex((tabs_->currentIndex() + step + count) % count);
        });
    }

    sInstance = this;
    relaunchRequired_ = false;
    updatePrefs();
    tabs_->setCurrentIndex(0);
    setIsPanel(true);
}

void PrefPathLabel::setPath(const QString& path) {
    path_ = path;
    setToolTip(path);
    updateGeometry();
    fit();
}

QSize PrefPathLabel::sizeHint() const {
    const QMargins m = contentsMargins();
    return QSize(fontMetrics().horizontalAdvance(path_) + m.left() + m.right() + 2 * margin(),
                 QLabel::sizeHint().height());
}

QSize PrefPathLabel::minimumSizeHint() const {
    return QSize(0, QLabel::minimumSizeHint().height());
}

void PrefPathLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit();
}

void PrefPathLabel::fit() {
    const int room = contentsRect().width() - 2 * margin();
    // Measured as the size hint measures it: the eliding's own measure,
    // finer by a fraction of a pixel, would trim a path that fits.
    const QString shown = fontMetrics().horizontalAdvance(path_) <= room
                              ? path_
                              : fontMetrics().elidedText(path_, Qt::ElideMiddle, std::max(0, room));
    if (text() != shown) setText(shown);
}

PrefController::~PrefController() {
    if (sInstance == this) sInstance = nullptr;
}

QWidget* PrefController::buildGeneralTab() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    int row = 0;

    grid->addWidget(new QLabel(QStringLiteral("Timecode frame rate:")), row, 0);
    fpsMenu_ = new QComboBox(page);
    fpsMenu_->setObjectName(QStringLiteral("toFPSMenu"));
    connect(fpsMenu_, &QComboBox::activated, this, [this](int index) { setFPS(index); });
    grid->addWidget(fpsMenu_, row++, 1, 1, 2);

    grid->addWidget(new QLabel(QStringLiteral("CITP network port:")), row, 0);
    portMenu_ = new QComboBox(page);
    portMenu_->setObjectName(QStringLiteral("toPortMenu"));
    connect(portMenu_, &QComboBox::activated, this, [this](int index) { ethernetPortChanged(index); });
    grid->addWidget(portMenu_, row++, 1, 1, 2);

    liveImages_ = new QCheckBox(QStringLiteral("Retrieve live image feedback"), page);
    liveImages_->setObjectName(QStringLiteral("toRetrieveLiveImageFeedback"));
    connect(liveImages_, &QCheckBox::clicked, this, [this](bool on) { retrieveLiveImageFeedback(on); });
    grid->addWidget(liveImages_, row++, 0, 1, 3);

    auto* box = new QGroupBox(page);
    auto* autosaveGrid = new QGridLayout(box);
    autosave_ = new QCheckBox(QStringLiteral("Autosave show files"), box);
    autosave_->setObjectName(QStringLiteral("toAutosave"));
    connect(autosave_, &QCheckBox::clicked, this, [this] { autosaveCheckbox(); });
    autosaveGrid->addWidget(autosave_, 0, 0, 1, 2);
    radio_ = new QButtonGroup(box);
    radio_->setExclusive(false);
    for (int i = 0; i < 3; ++i) {
        rows_[i] = new QRadioButton(box);
        radio_->addButton(rows_[i], i);
        rowLabels_[i] = new PrefPathLabel(box);
        autosaveGrid->addWidget(rows_[i], i + 1, 0);
        autosaveGrid->addWidget(rowLabels_[i], i + 1, 1);
    }
    rowLabels_[0]->setObjectName(QStringLiteral("autosaveLibraryLabel"));
    rowLabels_[1]->setObjectName(QStringLiteral("autosaveDocumentsLabel"));
    rowLabels_[2]->setObjectName(QStringLiteral("setPathLabel"));
    connect(radio_, &QButtonGroup::idClicked, this, [this](int id) {
        for (int i = 0; i < 3; ++i) rows_[i]->setChecked(i == id);
        autosaveCheckbox();
    });
    setPath_ = new QPushButton(QStringLiteral("Set Path..."), box);
    setPath_->setObjectName(QStringLiteral("setPathButton"));
    connect(setPath_, &QPushButton::clicked, this, [this] { getPath(); });
    autosaveGrid->addWidget(setPath_, 3, 2);
    reveal_ = new QPushButton(QStringLiteral("Show Folder"), box);
    connect(reveal_, &QPushButton::clicked, this, [this] {
        const std::string dir = c_.defaults().stringForKey("AutosaveDirectory").str();
        if (!dir.empty()) QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(dir)));
    });
    autosaveGrid->addWidget(reveal_, 0, 2);
    grid->addWidget(box, row++, 0, 1, 3);

    mediaFloating_ = new QCheckBox(QStringLiteral("Media window floats above other windows"), page);
    mediaFloating_->setObjectName(QStringLiteral("toMediaWindowIsFloatingCheckbox"));
    connect(mediaFloating_, &QCheckBox::clicked, this, [this](bool on) { mediaWindowIsFloatingClicked(on); });
    grid->addWidget(mediaFloating_, row++, 0, 1, 3);
    mediaFollow_ = new QCheckBox(QStringLiteral("Media window follows the selection while browsing"), page);
    mediaFollow_->setObjectName(QStringLiteral("toMediaAutoFollowWhenBrowsing"));
    connect(mediaFollow_, &QCheckBox::clicked, this, [this](bool on) { mediaAutoFollowWhenBrowsingClicked(on); });
    grid->addWidget(mediaFollow_, row++, 0, 1, 3);

    auto slider = [&](const char* name, const char* label) {
        grid->addWidget(new QLabel(QString::fromLatin1(label)), row, 0);
        auto* s = new QSlider(Qt::Horizontal, page);
        s->setObjectName(QString::fromLatin1(name));
        s->setRange(0, kSliderSteps);
        connect(s, &QSlider::valueChanged, this, [this] {
            if (!updating_) contrastChanged();
        });
        grid->addWidget(s, row++, 1);
        return s;
    };
    contrast_ = slider("toContrast", "Contrast:");
    brightness_ = slider("toTextBrightness", "Text brightness:");
    sample_ = new QLabel(page);
    sample_->setObjectName(QStringLiteral("contrastSample"));
    sample_->hide();
    grid->addWidget(sample_, row - 2, 2, 2, 1);

    grid->addWidget(new QLabel(QStringLiteral("Timeline selection colour:")), row, 0);
    colourWell_ = new QPushButton(page);
    colourWell_->setObjectName(QStringLiteral("toTimelineSelectionColor"));
    colourWell_->setFixedWidth(60);
    connect(colourWell_, &QPushButton::clicked, this, [this] {
        auto* dialog = new QColorDialog(this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(dialog, &QColorDialog::colorSelected, this,
                [this](const QColor& colour) { timelineSelectionColorChanged(colour); });
        dialog->open();
    });
    grid->addWidget(colourWell_, row++, 1, Qt::AlignLeft);

    grid->addWidget(new QLabel(QStringLiteral("Drawing may use (%):")), row, 0);
    throttle_ = new QSpinBox(page);
    throttle_->setObjectName(QStringLiteral("ThrottlePercentage"));
    throttle_->setRange(5, 100);
    connect(throttle_, &QSpinBox::valueChanged, this, [this](int v) {
        if (!updating_) throttleChanged(v);
    });
    grid->addWidget(throttle_, row++, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("Tool-tip delay (ms):")), row, 0);
    toolTipDelay_ = new QSpinBox(page);
    toolTipDelay_->setObjectName(QStringLiteral("NSInitialToolTipDelay"));
    toolTipDelay_->setRange(0, 10000);
    toolTipDelay_->setSingleStep(100);
    connect(toolTipDelay_, &QSpinBox::valueChanged, this, [this](int v) {
        if (!updating_) toolTipDelayChanged(v);
    });
    grid->addWidget(toolTipDelay_, row++, 1, Qt::AlignLeft);

    auto* reset = new QPushButton(QStringLiteral("Reset All Preferences..."), page);
    reset->setObjectName(QStringLiteral("resetAllToDefaults"));
    connect(reset, &QPushButton::clicked, this, [this] { resetAllToDefaults(); });
    grid->addWidget(reset, row++, 0, 1, 3, Qt::AlignRight);
    grid->setRowStretch(row, 1);
    return page;
}

void PrefController::showPrefsWindow() {
    const bool wasKey = isActiveWindow();
    show();
    raise();
    activateWindow();
    updatePrefs();
    if (!wasKey) setFocus();
}

void PrefController::selectFPS() {
    showPrefsWindow();
    tabs_->setCurrentIndex(0);
    fpsMenu_->setFocus();
}

void PrefController::showTab(const std::string& label) {
    showPrefsWindow();
    for (int i = 0; i < tabs_->count(); ++i)
        if (tabs_->tabText(i).toStdString() == label) tabs_->setCurrentIndex(i);
}

void PrefController::buildPortMenuForPopup(QComboBox* popup, const std::string& portName, bool canAutoDetect) {
    popup->clear();
    std::string detected;
    const PexaEthList eths = PexaEths::getEthsWithLoopback();
    auto append = [&](const std::string& title) {
        if (!detected.empty()) detected += ", ";
        detected += title;
    };
    bool first = true;
    for (const PexaEthRef& eth : eths) {
        if (!eth) continue;
        const PexaEthInterfaceEntry* e = eth->entry();
        if (first) {
            first = false;
            const bool seen = e->mLocalTraffic != 0;
            if (seen) append("Local");
            popup->addItem(QString::fromLatin1(seen ? "Local : CITP Detected" : "Local"), QStringLiteral("Local"));
            if (portName == "Local") popup->setCurrentIndex(popup->count() - 1);
            continue;
        }
        std::string title = eth->uiName() + " (" + eth->ipAddressString() + ") : ";
        if (!e->mActive)
            title += "Disabled / Unplugged";
        else if (e->mExternalTraffic_UIonly != 0)
            title += "Plugged in, CITP Detected";
        else
            title += "Plugged in, CITP Not Detected";
        if (e->mActive && e->mExternalTraffic_UIonly != 0) append(title);
        popup->addItem(QString::fromStdString(title), QString::fromStdString(eth->uiName()));
        if (eth->uiName() == portName) popup->setCurrentIndex(popup->count() - 1);
    }
    if (canAutoDetect) {
        const bool automatic = portName == "Automatically Detect";
        const std::string title = !automatic ? "Automatically Detect"
                                  : detected.empty() ? "Automatic... (Looking for CITP)"
                                                     : "Auto : Detected " + detected;
        popup->insertItem(0, QString::fromStdString(title), QStringLiteral("Automatically Detect"));
        if (automatic) popup->setCurrentIndex(0);
    }
}

void PrefController::buildPortMenu() {
    // Rebuilding the list under the operator's pointer would close it or
    // move the item they are about to pick.
    if (portMenu_->view() && portMenu_->view()->isVisible()) return;
    buildPortMenuForPopup(portMenu_, c_.defaults().stringForKey("CITP_Port").str(), true);
}

void PrefController::updatePrefs() {
    updating_ = true;
    platform::PlUserDefaults& d = c_.defaults();
    if (d.stringForKey("CITP_Port").isNil()) {
        d.setObject(platform::PlString("Automatically Detect"), "CITP_Port");
        d.synchronize();
    }
    buildPortMenuForPopup(portMenu_, d.stringForKey("CITP_Port").str(), true);

    fpsMenu_->clear();
    int selected = -1;
    for (int i = 0; i < kFPS_TypeCount; ++i) {
        fpsMenu_->addItem(QString::fromLatin1(gFPS_Types[i].typeName));
        if (std::string(gFPS_Types[i].typeName) == gFPS.typeName) selected = i;
    }
    fpsMenu_->setCurrentIndex(selected);

    if (!d.objectForKey("RetrieveLiveImageFeedback").isNil()) {
        const bool on = d.boolForKey("RetrieveLiveImageFeedback");
        liveImages_->setChecked(on);
        if (Hooks().liveImageFeedback) Hooks().liveImageFeedback(on);
    }

    specificAutosaveDir_ = d.stringForKey("AutosaveDirectory").str();
    const bool haveFolder = !specificAutosaveDir_.empty();
    setPath_->setEnabled(true);
    autosave_->setChecked(haveFolder);
    for (QRadioButton* r : rows_) r->setEnabled(haveFolder);
    if (!haveFolder) setPath_->setEnabled(false);
    for (int i = 0; i < 3; ++i) {
        rows_[i]->setChecked(false);
        rowLabels_[i]->setPath(QString::fromStdString(autosavePaths_[i]));
    }
    if (IsWritableFolder(specificAutosaveDir_)) rowLabels_[2]->setPath(QString::fromStdString(specificAutosaveDir_));
    int row = -1;
    for (int i = 0; i < 2; ++i)
        if (autosavePaths_[i] == specificAutosaveDir_) row = i;
    if (haveFolder && row < 0) row = 2;
    if (row >= 0) rows_[row]->setChecked(true);

    if (!d.objectForKey("isAlwaysOnTop Media Picker").isNil())
        mediaFloating_->setChecked(d.boolForKey("isAlwaysOnTop Media Picker"));
    else
        mediaFloating_->setChecked(true);
    if (!d.objectForKey("mediaAutoFollowWhenBrowsing").isNil())
        mediaFollow_->setChecked(d.stringForKey("mediaAutoFollowWhenBrowsing").str() == "YES");

    // A settings file may hold any real here; one far past the slider's
    // ends stands at the nearer end, as one just past them does.
    auto sliderValue = [](float stored) { return SaturatedInt<int>(std::round((1.0f - stored) * 2.0f * kSliderSteps)); };
    if (!d.objectForKey("Contrast").isNil()) {
        const int v = sliderValue(d.floatForKey("Contrast"));
        if (contrast_->value() != v) contrast_->setValue(v);
    }
    if (!d.objectForKey("TextBrightness").isNil()) {
        const int v = sliderValue(d.floatForKey("TextBrightness"));
        if (brightness_->value() != v) brightness_->setValue(v);
    }

    if (!d.objectForKey("TimelineRed").isNil()) {
        gl_selectstroke[0] = d.floatForKey("TimelineRed");
        gl_selectstroke[1] = d.floatForKey("TimelineGreen");
        gl_selectstroke[2] = d.floatForKey("TimelineBlue");
        PexaHelmarColorCategory::recomputeTimelineSelectionColor();
        RedrawWindows();
    }
    const QColor well = QColor::fromRgbF(gl_selectstroke[0], gl_selectstroke[1], gl_selectstroke[2]);
    colourWell_->setStyleSheet(QStringLiteral("background: %1;").arg(well.name()));

    if (firstRefresh_) {
        firstRefresh_ = false;
        const std::int64_t stored = d.integerForKey("ThrottlePercentage");
        sThrottlePercentage = stored >= 5 && stored <= 100 ? static_cast<int>(stored) : 100;
        sToolTipDelay = d.integerForKey("NSInitialToolTipDelay");
    }
    std::int64_t throttle = d.integerForKey("ThrottlePercentage");
    if (throttle < 5 || throttle > 100) throttle = 100;
    if (throttle != sThrottlePercentage) {
        sThrottlePercentage = static_cast<int>(throttle);
        ++gThrottlePercentageIncrement;
    }
    throttle_->setValue(static_cast<int>(throttle));
    toolTipDelay_->setValue(static_cast<int>(d.integerForKey("NSInitialToolTipDelay")));
    updating_ = false;
}

void PrefController::setFPS(int index) {
    if (index < 0 || index >= kFPS_TypeCount) return;
    if (index >= 4) {
        updatePrefs();
        platform::PlAlertRequest alert;
        alert.title = "Note";
        alert.text =
            "Note: Reverting to previous selection.  Helmar will always detect external timecode at this rate, but "
            "does not currently support generation of 'Internal Timecode' at a rate that is too fast or too slow.  "
            "If you are synced to an external MIDI/SMPTE source with this setting, it will send timecode too fast or "
            "too slow, and Helmar will display the effective FPS in red.  In this case, running with external "
            "timecode will behave differently than running with 'Internal Timecode'.  You will be OK as long as you "
            "program your show using this external source, and ALWAYS use this external source.";
        alert.buttons = {"OK"};
        alert.style = platform::PlAlertStyle::Critical;
        platform::PlAlertService::shared().runModal(alert);
        return;
    }
    gFPS = gFPS_Types[index];
    c_.saveFPS_Setting();
}

void PrefController::ethernetPortChanged(int index) {
    if (index < 0) return;
    std::string name;
    if (index == 0)
        name = "Automatically Detect";
    else if (index == 1)
        name = "Local";
    else
        name = portMenu_->itemData(index).toString().toStdString();
    if (Hooks().portChanged) {
        Hooks().portChanged(name);
    } else {
        c_.defaults().setObject(platform::PlString(name), "CITP_Port");
        c_.defaults().synchronize();
    }
    updatePrefs();
}

void PrefController::retrieveLiveImageFeedback(bool on) {
    c_.defaults().setBool(on, "RetrieveLiveImageFeedback");
    c_.defaults().synchronize();
    updatePrefs();
}

void PrefController::autosaveCheckbox() {
    setPath_->setEnabled(false);
    platform::PlUserDefaults& d = c_.defaults();
    if (autosave_->isChecked()) {
        int row = radio_->checkedId();
        for (int i = 0; i < 3; ++i)
            if (rows_[i]->isChecked()) row = i;
        if (row < 0) row = 0;
        if (row < 2) {
            std::error_code ec;
            fs::create_directories(autosavePaths_[row], ec);
            d.setObject(platform::PlString(autosavePaths_[row]), "AutosaveDirectory");
            c_.savePreferencesAndState();
        } else {
            setPath_->setEnabled(true);
            if (rowLabels_[2]->path().toStdString() == autosavePaths_[2]) {
                getPath();
                return;
            }
            if (IsWritableFolder(specificAutosaveDir_)) {
                d.setObject(platform::PlString(rowLabels_[2]->path().toStdString()), "AutosaveDirectory");
                c_.savePreferencesAndState();
            }
        }
    } else {
        d.removeObjectForKey("AutosaveDirectory");
        d.synchronize();
    }
    updatePrefs();
}

void PrefController::getPath() {
    platform::PlFileChooserRequest request;
    request.title = "Choose a directory to Autosave show files";
    request.folder = true;
    request.save = false;
    request.directory = Home();
    if (std::optional<std::string> chosen = platform::PlFileChooser::shared().choose(request))
        openPanelDidEnd(*chosen);
    updatePrefs();
}

void PrefController::openPanelDidEnd(const std::string& chosen) {
    if (!IsWritableFolder(chosen)) return;
    std::string path = chosen;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::string lower = Lower(path);
    if (lower.find("autosave") == std::string::npos)
        path += lower.find("helmar") != std::string::npos ? "/Autosaves" : "/Helmar/Autosaves";
    std::error_code ec;
    fs::create_directories(path, ec);
    auto fail = [](const std::string& text) {
        platform::PlAlertRequest alert;
        alert.title = "Autosave directory ERROR";
        alert.text = text;
        alert.buttons = {"OK"};
        alert.style = platform::PlAlertStyle::Critical;
        platform::PlAlertService::shared().runModal(alert);
    };
    if (ec || !IsWritableFolder(path)) {
        fail(ec ? ec.message() : "The folder cannot be written: " + path);
        return;
    }
    c_.defaults().setObject(platform::PlString(path), "AutosaveDirectory");
    if (c_.autosaveShow(platform::PlString(), false).length() || c_.showData.isNil()) {
        rowLabels_[2]->setPath(QString::fromStdString(path));
        c_.savePreferencesAndState();
    } else {
        fail("Could not autosave show");
    }
}

void PrefController::mediaWindowIsFloatingClicked(bool on) {
    c_.defaults().setBool(on, "isAlwaysOnTop Media Picker");
    if (Hooks().mediaWindowFloating) Hooks().mediaWindowFloating(on);
    c_.savePreferencesAndState();
    raise();
}

void PrefController::mediaAutoFollowWhenBrowsingClicked(bool on) {
    c_.defaults().setObject(platform::PlString(on ? "YES" : "NO"), "mediaAutoFollowWhenBrowsing");
    updatePrefs();
    c_.savePreferencesAndState();
}

bool PrefController::mediaWindowIsFloating() const { return mediaFloating_->isChecked(); }
bool PrefController::mediaAutoFollowWhenBrowsing() const { return mediaFollow_->isChecked(); }

void PrefController::contrastChanged() {
    const float contrast = 1.0f - static_cast<float>(contrast_->value()) / kSliderSteps * 0.5f;
    const float brightness = 1.0f - static_cast<float>(brightness_->value()) / kSliderSteps * 0.5f;
    if (static_cast<float>(gUIContrast) == contrast && static_cast<float>(gUITextBrightness) == brightness) {
        relaunchRequired_ = true;
        return;
    }
    gUIContrast = contrast;
    gUITextBrightness = brightness;
    c_.defaults().setFloat(contrast, "Contrast");
    c_.defaults().setFloat(brightness, "TextBrightness");
    c_.defaults().synchronize();
    const platform::PlColorRef back = VNSColorCategory::colorWithContrastWhite(50 / 255.0, 1);
    const platform::PlColorRef text = VNSColorCategory::colorWithContrastWhite(217 / 255.0, 1);
    auto css = [](const platform::PlColorRef& colour) {
        return QColor::fromRgbF(static_cast<float>(colour->redComponent()), static_cast<float>(colour->greenComponent()),
                                static_cast<float>(colour->blueComponent()))
            .name();
    };
    sample_->setStyleSheet(QStringLiteral("background: %1; color: %2; padding: 4px;").arg(css(back), css(text)));
    sample_->setText(QStringLiteral("Sample Contrast...\n(relaunch required)"));
    sample_->show();
    relaunchRequired_ = true;
}

void PrefController::timelineSelectionColorChanged(const QColor& colour) {
    if (!colour.isValid()) return;
    const QColor rgb = colour.toRgb();
    gl_selectstroke[0] = static_cast<float>(rgb.redF());
    gl_selectstroke[1] = static_cast<float>(rgb.greenF());
    gl_selectstroke[2] = static_cast<float>(rgb.blueF());
    PexaHelmarColorCategory::recomputeTimelineSelectionColor();
    RedrawWindows();
    c_.defaults().setFloat(gl_selectstroke[0], "TimelineRed");
    c_.defaults().setFloat(gl_selectstroke[1], "TimelineGreen");
    c_.defaults().setFloat(gl_selectstroke[2], "TimelineBlue");
    c_.defaults().synchronize();
    colourWell_->setStyleSheet(QStringLiteral("background: %1;").arg(rgb.name()));
}

void PrefController::throttleChanged(int percent) {
    c_.defaults().setInteger(percent, "ThrottlePercentage");
    c_.defaults().synchronize();
    updatePrefs();
}

void PrefController::toolTipDelayChanged(int millis) {
    c_.defaults().setInteger(millis, "NSInitialToolTipDelay");
    c_.defaults().synchronize();
}

void PrefController::resetAllToDefaults() {
    platform::PlAlertRequest alert;
    alert.title = "Reset Preferences";
    alert.text = "This will reset all application preferences to defaults and clear unsaved show data.";
    alert.buttons = {"Cancel", "Reset Preferences and Unsaved Show Data"};
    alert.escapeButton = 0;
    if (platform::PlAlertService::shared().runModal(alert).button != 1) return;
    platform::PlUserDefaults& d = c_.defaults();
    d.synchronize();
    const platform::PlDictionary all = d.dictionaryRepresentation();
    for (const platform::PlObject& key : all.allKeys()) d.removeObjectForKey(key.asString());
    d.synchronize();
    if (Hooks().resetLibrary) Hooks().resetLibrary();
    gWantsToQuit.fetch_or(kQuitRelaunchWanted | kQuitShowDataHandled);
    c_.relaunch(platform::PlString("Resetting Preferences"), platform::PlString("Finish resetting preferences (Relaunch)"));
}

void PrefController::tabSelected(int index) {
    if (index <= 0 || index >= tabs_->count()) {
        setIsPanel(true);
        return;
    }
    const std::string label = tabs_->tabText(index).toStdString();
    if (!madeTabs_[index]) {
        madeTabs_[index] = true;
        QWidget* page = nullptr;
        if (label == "ArtNet Trigger") {
            page = new ArtNetTriggerTab;
        } else if (auto it = Tabs().find(label); it != Tabs().end()) {
            page = it->second(tabs_);
        }
        if (page) {
            const QSignalBlocker blocker(tabs_);
            QWidget* placeholder = tabs_->widget(index);
            tabs_->removeTab(index);
            tabs_->insertTab(index, page, QString::fromStdString(label));
            tabs_->setCurrentIndex(index);
            delete placeholder;
        }
    }
    // The tabs of the external controls stay up while another program is
    // in front (the operator sets up the other side there).
    setIsPanel(false);
}

bool PrefController::windowShouldClose() {
    updatePrefs();
    if (c_.defaults().integerForKey("NSInitialToolTipDelay") != sToolTipDelay) relaunchRequired_ = true;
    if (relaunchRequired_) {
        relaunchRequired_ = false;
        c_.promptForRelaunch();
    }
    return true;
}

void PrefController::closeEvent(QCloseEvent* event) {
    windowShouldClose();
    DkThemePexaWindow::closeEvent(event);
    event->accept();
}
