// The patch dialog's detected-server list and detection passes: what the
// chosen server reports, compared with the patch, copied into it or sent to
// the server, with one-second re-polls on one timer while the server has not
// answered or a reconfiguration is pending; and the filtered-network
// explanations with their "Allow".

#include "views/patch/PxPatch.h"

#include "foundation/VNSStringUtilCategory.h"

#include "platform/appkit/PlAlert.h"
#include "platform/foundation/PlLog.h"
#include "platform/runloop/Clock.h"
#include "runtime/PexaEths.h"
#include "servers/PxPatchCommon.h"
#include "servers/status/PexaObject.h"
#include "servers/status/PxO_Control_Status.h"
#include "ui/draw/Drawing.h"
#include "ui/theme/PexaHelmarColorCategory.h"
#include "ui/windows/DkHUDBox.h"
#include "views/patch/PxPatchLauncher.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <set>

using platform::PlDictionary;
using platform::PlString;

namespace {

constexpr int kTagRole = Qt::UserRole;
constexpr int kPlainTitleRole = Qt::UserRole + 2;
constexpr std::uint32_t kLoopback = 0x7F000001;

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
std::string Str(const QString& s) { return s.toStdString(); }

void SetTextColor(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    w->setPalette(p);
}

void SetPlain(QLabel* label, const std::string& text) {
    label->setTextFormat(Qt::PlainText);
    label->setText(QString::fromStdString(text));
    label->setProperty("plainText", QString::fromStdString(text));
}

QLabel* BoxTitle(DkHUDBox* box) { return box->findChild<QLabel*>("detectedBoxTitle"); }

void ShowBoxContent(DkHUDBox* box, bool shown) {
    for (QWidget* w : box->findChildren<QWidget*>())
        if (w->property("detectedContent").toBool()) w->setVisible(shown);
}

std::uint64_t UpMillis() { return platform::UpTime() / 1'000'000; }

} // namespace

// ---- The list ---------------------------------------------------------------------

void PxPatch::updateDetectedPexas() {
    while (detectedPexas->count() > 1) detectedPexas->removeItem(1);
    std::set<std::uint32_t> listed;
    const std::optional<std::string> hint =
        updatingExistingFixture_ ? std::optional<std::string>(originalFixtureName_) : std::nullopt;
    bool anyServer = false;
    if (PxO_Control_Status* controller = status()) {
        for (const auto& [key, value] : controller->pexas().entries()) {
            const platform::PlRef<PexaObject> s = value.as<PexaObject>();
            if (!s) continue;
            anyServer = true;
            const std::uint32_t a = s->address();
            if (a == 0 || (a & 0xFF) == 255) continue;
            const bool local = s->isLocalIP();
            std::optional<std::string> prefix;
            std::optional<std::uint32_t> localAddress;
            if (const std::optional<PxPatchFixtureRef> f = host_.findIPAddrInFixtureList(a, hint)) {
                const std::uint32_t at = VNSStringUtilCategory::ipAddress(f->location.stringForKey("IP_addr"));
                if (at == a) prefix = f->namePrefix;
                if (local && PexaEths::isLocalIP(at)) {
                    prefix = f->namePrefix;
                    localAddress = at;
                }
            }
            const std::uint32_t tag = local ? kLoopback : a;
            detectedPexas->addItem(
                QString::fromStdString(pxpatch::DetectedServerTitle(s->name().str(), a, local, prefix, localAddress)),
                static_cast<int>(tag));
            listed.insert(tag);
        }
        const double now = platform::CurrentAbsoluteTime();
        for (const auto& [key, value] : controller->quarantineItems().entries()) {
            const PlDictionary peer = PlDictionary::cast(value);
            if (peer.isNil()) continue;
            const std::uint32_t a = static_cast<std::uint32_t>(peer.integerForKey("ipAddr"));
            const PexaEthRef eth = PexaEths::findEthWithBsdName(peer.stringForKey("bsdName").UTF8String(), a);
            if (eth && eth->entry()->mHasGateway == 0 && now - eth->entry()->mFirstExternalTraffic < 3.0) continue;
            if (PexaEths::isLocalIP(a) || listed.count(a)) continue;
            std::optional<std::string> prefix;
            if (const std::optional<PxPatchFixtureRef> f = host_.findIPAddrInFixtureList(a, std::nullopt))
                if (VNSStringUtilCategory::ipAddress(f->location.stringForKey("IP_addr")) == a) prefix = f->namePrefix;
            detectedPexas->addItem(
                QString::fromStdString(pxpatch::FilteredPeerTitle(peer.stringForKey("name").str(), a, prefix)),
                static_cast<int>(a));
            listed.insert(a);
        }
    }
    if (launcher_->offersLaunch()) detectedPexas->insertItem(1, pxpatch::kLaunchItemTitle, 0);
    detectedPexas->show();
    int at = detectedPexas->findText(QString::fromStdString(prevDetectedPexaSelection_));
    if (at < 0 && prevDetectedPexaTag_ != 0) at = detectedPexas->findData(static_cast<int>(prevDetectedPexaTag_), kTagRole);
    detectedPexas->setCurrentIndex(at < 0 ? 0 : at);

    if (timeOfReconfig_ != 0) return;
    std::string hintText;
    bool yellow = false;
    if (!updatingExistingFixture_ && !(anyServer && !host_.rootFixtures().empty()))
        hintText = "To begin, Choose from detected Pexas…\nEach Pexa must also run the Pexa Daemon to be detected.";
    const PxO_Control_Status* controller = status();
    const std::string port = controller ? controller->citpPortChoice().str() : std::string();
    if (!port.empty() && port != "Automatically Detect" && detectedPexas->currentIndex() < 1) {
        if (!hintText.empty()) hintText += "\n";
        hintText += "Reminder: Helmar 'Network Interface' preference\nis not set to 'Automatically Detect'";
        yellow = true;
    }
    SetTextColor(toWaitingText, yellow ? QColor(255, 255, 0) : QColor(0, 255, 0));
    toWaitingText->setText(QString::fromStdString(hintText));
    toWaitingText->setVisible(!hintText.empty());
}

void PxPatch::initDetectedPexa(const std::optional<PxPatchFixtureRef>& fixture) {
    detectedPexas->setCurrentIndex(0);
    if (!fixture) return;
    std::uint32_t wanted = 0;
    PexaObject* m = status() && fixture->ipAddr ? serverFor(fixture->ipAddr) : nullptr;
    if (m && m->address() != 0 && m->isLocalIP())
        wanted = kLoopback;
    else if (m && m->address() != 0)
        wanted = m->address();
    else
        wanted = fixture->ipAddr;
    if (wanted == 0) return;
    const int at = detectedPexas->findData(static_cast<int>(wanted), kTagRole);
    if (at >= 0) detectedPexas->setCurrentIndex(at);
}

// ---- Preferences ------------------------------------------------------------------

void PxPatch::pollPexaPrefs(PexaObject* s) {
    if (!s) return;
    PlString error;
    const PlDictionary entry = s->addPolledPref(PlString("DMX_Protocol"), &error, 0);
    const platform::PlObject value = entry.isNil() ? platform::PlObject() : entry.objectForKey("_value");
    const std::string fallback = error.isNil() || error.str().empty() ? "unknown" : error.str();
    if (value.isNil()) {
        detectProtocolNeedsUpdate_ = true;
        SetPlain(detectProtocol, fallback);
    } else if (value.intValue() == 0) {
        detectProtocolNeedsUpdate_ = false;
        SetPlain(detectProtocol, "ArtNet");
    } else if (value.intValue() == 1) {
        detectProtocolNeedsUpdate_ = false;
        SetPlain(detectProtocol, "sACN");
        acnUniverse(s);
    } else {
        detectProtocolNeedsUpdate_ = true;
        SetPlain(detectProtocol, fallback);
    }
    if (PxO_Control_Status* controller = status()) controller->getPrefValue(PlString("DMX_Profile"), s);
}

int PxPatch::acnUniverse(PexaObject* s) {
    if (!s) return -1;
    const PlDictionary entry = s->addPolledPref(PlString("DMX_Univ"), nullptr, 0);
    if (entry.isNil() || entry.objectForKey("_value").isNil()) return -1;
    return entry.objectForKey("_value").intValue();
}

void PxPatch::parse_dmx_profile_list(PexaObject* s) {
    for (int i = 1; i < subProfilesPopUp->count() && i < 64; ++i)
        if (defaultSubProfileBits_ & (std::uint64_t{1} << i)) setItemHidden(subProfilesPopUp, i, false);
    if (subProfilesPopUp->count() < 2) return;
    platform::PlArray tags;
    if (s) tags = s->prefsDict().dictionaryForKey("DMX_Profile").arrayForKey("_list_tags");
    std::set<int> offered;
    if (!tags.isNil())
        for (std::size_t i = 0; i < tags.count(); ++i) offered.insert(tags.objectAtIndex(i).intValue());
    for (int i = 1; i < subProfilesPopUp->count(); ++i) {
        const QString plain = subProfilesPopUp->itemData(i, kPlainTitleRole).toString();
        if (!plain.isEmpty()) subProfilesPopUp->setItemText(i, plain);
        const bool dim = !tags.isNil() && !offered.count(i);
        subProfilesPopUp->setItemData(i, dim ? QVariant(ui::ToQColor(PexaHelmarColorCategory::dimTextColor())) : QVariant(),
                                      Qt::ForegroundRole);
    }
}

// ---- One pass ---------------------------------------------------------------------

void PxPatch::detectionPass(QObject* sender, std::uint32_t a) {
    launchPanelThisPass_ = launchPanelThisPass_ && sender == detectedPexas;
    auto end = [this] {
        if (quarantineText && quarantineText->isHidden() && !launchPanelThisPass_) dismissOverlay();
        launchPanelThisPass_ = false;
    };
    QLabel* title = BoxTitle(detectedItemBox);
    setButtonTitle(toUpdateWithDetectedValues, titleOf(toUpdateWithDetectedValues), false, false);
    setButtonTitle(toSendToPexa, titleOf(toSendToPexa), false, false);
    if (quarantineText) quarantineText->hide();
    if (a == 0) {
        detectedItemBox->hide();
        title->setText("");
        parse_dmx_profile_list(nullptr);
        return end();
    }
    PexaObject* s = serverFor(a);
    parse_dmx_profile_list(s);
    pollPexaPrefs(s);
    const std::string selected = selectedDetectedTitle();
    if (!s && !StartsWith(selected, pxpatch::kFilteredItemPrefix)) {
        detectedItemBox->hide();
        title->setText("");
        return end();
    }
    bool recordedNow = false;
    if (isVisible() && (firstRequestMillis_ == 0 || firstRequestAddress_ != a)) {
        firstRequestMillis_ = std::max<std::uint64_t>(UpMillis(), 1);
        firstRequestAddress_ = a;
        recordedNow = true;
    }
    if (s && !s->active()) {
        s->setActive(true);
        schedulePoll();
    }
    if (!s || s->generalStatusArrived() == 0) {
        // No status yet.
        if (isVisible() && firstRequestMillis_ != 0) {
            ShowBoxContent(detectedItemBox, false);
            if (!recordedNow) {
                if (s) {
                    title->setText(QString::fromStdString(
                        PexaObject::troubleShootStrForPexa(s, s->name(), s->address(), s->addressString(), -1, -1).str()));
                    detectedItemBox->show();
                } else if (StartsWith(selected, pxpatch::kFilteredItemPrefix)) {
                    quarantineAlert(a, false);
                    detectedItemBox->hide();
                    if (quarantineText) quarantineText->show();
                }
            } else {
                schedulePoll();
            }
        }
        return end();
    }

    // The server has reported.
    title->setText("");
    ShowBoxContent(detectedItemBox, true);
    detectedItemBox->show();
    const pxostat::GeneralStatus& g = s->getGeneralStatusPtr();
    pxpatch::DetectedStatus ds;
    ds.universe = g.universe();
    ds.profile = g.profile();
    ds.layercount = g.layercount();
    ds.vMajor = g.vMajor();
    ds.vMinor = g.vMinor();
    ds.masterCount = g.DMX_MasterCount();
    ds.isLoopback = s->address() == kLoopback;
    const int sacn = Str(detectProtocol->text()) == "sACN" ? acnUniverse(s) : -1;
    const pxpatch::DetectedTexts texts = pxpatch::DetectedTextsFor(ds, sacn);
    SetPlain(detectUniv, texts.universe);
    SetPlain(detectDmxAddr, texts.dmxAddress);
    SetPlain(detectLayers, texts.layers);
    detectLayersTag_ = texts.layersTag;
    if (texts.outputsShown) {
        SetPlain(detectOutputs, texts.outputs);
        detectOutputsTag_ = texts.outputsTag;
    }

    // The server's profile item.
    int item = -1;
    bool itemHidden = false;
    if (ds.profile < subProfilesPopUp->count()) {
        item = ds.profile;
        if (ds.profile == 9 || ds.profile > 18) setItemHidden(subProfilesPopUp, item, false);
        itemHidden = isItemHidden(subProfilesPopUp, item);
        const std::string t = Str(subProfilesPopUp->itemText(item));
        SetPlain(detectPexaSubProfile, itemHidden ? "(Unsupported) " + t : t);
        if (sender == subProfilesPopUp && subProfilesPopUp->currentIndex() >= 10 && ds.vMajor == 3 && ds.vMinor <= 5) {
            platform::PlAlertRequest r;
            r.title = "Profile Version";
            r.text = "Profile not supported by this version of Pexa software";
            r.buttons = {"OK"};
            platform::PlAlertService::shared().runModal(r);
            subProfilesPopUp->setCurrentIndex(8);
        }
    } else {
        SetPlain(detectPexaSubProfile, "Unknown " + std::to_string(ds.profile));
    }

    // Copy the detected values into the patch.
    if ((sender == detectedPexas && !updatingExistingFixture_) || sender == toUpdateWithDetectedValues) {
        if (!detectProtocolNeedsUpdate_) selectTitle(fixProtocolPopUp, Str(detectProtocol->text()));
        setProtocol(Str(fixProtocolPopUp->currentText()));
        fixUnivField->setText(QString::fromStdString(texts.universe));
        fixDmxAddrField->setText(QString::fromStdString(texts.dmxAddress));
        if (item == 9 && itemHidden) {
            setItemHidden(subProfilesPopUp, 9, false);
            itemHidden = false;
        }
        subProfilesPopUp->setCurrentIndex(item < 0 ? -1 : itemHidden ? 8 : item);
        const int y = subProfilesPopUp->currentIndex();
        const int limit = PexaObject::profileLayerLimitHelmar(y, s->pexaVariant());
        selectTag(maxLayersPopUp, pxpatch::CopiedLayerTag(detectLayersTag_, y, limit));
        selectTitle(numOutputsPopUp, std::to_string(pxpatch::CopiedOutputTitle(detectOutputsTag_)));
    }

    // Compare.
    pxpatch::CompareInput in;
    in.status = ds;
    in.texts = texts;
    in.texts.outputsTag = detectOutputsTag_;
    in.detectedProtocol = Str(detectProtocol->text());
    in.protocolNeedsUpdate = detectProtocolNeedsUpdate_;
    in.patch.protocol = Str(fixProtocolPopUp->currentText());
    in.patch.universe = Str(fixUnivField->text());
    in.patch.dmxAddress = Str(fixDmxAddrField->text());
    in.patch.subProfile = subProfilesPopUp->currentIndex();
    in.patch.layerTag = selectedTag(maxLayersPopUp);
    in.patch.outputTag = selectedTag(numOutputsPopUp);
    in.profileItemKnown = item >= 0;
    in.profileItemHidden = itemHidden;
    if (updatingExistingFixture_ && in.patch.subProfile == 7)
        if (const std::optional<int> partner = host_.dualPartnerUniverse(originalFixtureName_))
            in.dualPartnerUniverseMatches = *partner == pxpatch::IntValue(texts.universe);
    const pxpatch::Comparison c = pxpatch::Compare(in);
    if (c.protocolText) SetPlain(detectProtocol, *c.protocolText);
    if (c.boxTitle) title->setText(QString::fromStdString(*c.boxTitle));
    setMark(detectProtocol, c.protocol);
    setMark(detectUniv, c.universe);
    setMark(detectDmxAddr, c.dmxAddress);
    setMark(detectLayers, c.layers, c.layersMarkedLength);
    setMark(detectOutputs, c.outputs);
    setMark(detectPexaSubProfile, c.profile);

    // The update and send buttons.
    const bool differs = c.flags != 0;
    toUpdateWithDetectedValues->setEnabled(differs);
    toSendToPexa->setEnabled(differs);
    setButtonTitle(toUpdateWithDetectedValues, titleOf(toUpdateWithDetectedValues), false, differs);
    setButtonTitle(toSendToPexa, titleOf(toSendToPexa), false, differs);
    if (sender == toSendToPexa && differs && !(c.flags & pxpatch::kDiffDmxAddress)) {
        const std::string typed = Str(fixIPField->text());
        if (s->addressString().str() == typed || (s->isLocalIP() && typed == "127.0.0.1")) {
            const int y = subProfilesPopUp->currentIndex();
            const int layers = pxpatch::SentLayerCount(selectedTag(maxLayersPopUp), y,
                                                       PexaObject::profileLayerLimitHelmar(y, s->pexaVariant()));
            queryReconfigurePexa(s, static_cast<std::uint8_t>(y), layers, selectedTag(numOutputsPopUp),
                                 pxpatch::IntValue(Str(fixUnivField->text())), fixProtocolPopUp->currentIndex());
            prevDetectedPexaSelection_ = selected;
        } else {
            platform::PlAlertRequest r;
            r.title = "IP Addresses Differ";
            r.text = "IP address of detected Pexa must be the same as the configured IP address";
            r.buttons = {"Cancel"};
            r.style = platform::PlAlertStyle::Critical;
            platform::PlAlertService::shared().runModal(r);
        }
    }
    end();
}

void PxPatch::waitingIndicator() {
    if (timeOfReconfig_ == 0) return;
    const double e = nowSeconds() - timeOfReconfig_;
    if (e > 8.0) {
        timeOfReconfig_ = 0;
        toWaitingText->hide();
        toWaiting->hide();
        return;
    }
    SetTextColor(toWaitingText, QColor(0, 255, 0));
    toWaitingText->setText("Waiting for Reconfiguration");
    toWaitingText->show();
    toWaiting->setValue(static_cast<int>(e * 10));
    toWaiting->show();
    schedulePoll();
}

void PxPatch::queryReconfigurePexa(PexaObject* s, std::uint8_t profile, int layers, int masters, int universe,
                                   int protocol) {
    if (!s || !status()) return;
    pxpatch::DetectedStatus g;
    const pxostat::GeneralStatus& st = s->getGeneralStatusPtr();
    g.universe = st.universe();
    g.profile = st.profile();
    g.layercount = st.layercount();
    g.vMajor = st.vMajor();
    g.vMinor = st.vMinor();
    g.masterCount = st.DMX_MasterCount();
    pxpatch::ReconfigureRequest r;
    r.profile = profile;
    r.layers = layers;
    r.masters = masters;
    r.universe = universe;
    r.protocolIndex = protocol;
    r.protocolTitle = Str(fixProtocolPopUp->currentText());
    r.detectedProtocol = Str(detectProtocol->text());
    r.protocolNeedsUpdate = detectProtocolNeedsUpdate_;
    r.variant = s->pexaVariant();
    r.profileName = PxPatchCommon::profileNameForProfile(profile).str();
    pxpatch::ReconfigureSteps steps;
    steps.query = [this](const std::string& t) { return query(t); };
    steps.alert = [](const std::string& t, const std::string& text, const std::string& button) {
        platform::PlAlertRequest a;
        a.title = t;
        a.text = text;
        a.buttons = {button};
        a.style = platform::PlAlertStyle::Critical;
        platform::PlAlertService::shared().runModal(a);
    };
    // The steps may run after an alert, during which the program may have
    // ended and its controller with it.
    steps.setPref = [this, s](const std::string& name, const std::string& value) {
        if (PxO_Control_Status* controller = status()) controller->setPref(PlString(name), PlString(value), s);
    };
    steps.profileSent = [this] {
        timeOfReconfig_ = nowSeconds();
        if (PxO_Control_Status* controller = status()) controller->refreshAllPexaStatus();
    };
    pxpatch::ReconfigureServer(g, s->address() != 0 && s->isRunning(), r, steps);
}

void PxPatch::pexaServersChanged() {
    detectProtocolNeedsUpdate_ = true;
    if (!isVisible() || !patchPexaView->isVisible()) return;
    addFixtureHandler(nullptr);
    if (updatingExistingFixture_ && updatedSettings_.isEqual(&origSettings_)) {
        const std::optional<PxPatchFixtureRef> f = host_.fixtureWithName(originalFixtureName_);
        initDetectedPexa(f);
        addFixtureHandler(fixtureSender());
        schedulePoll();
    }
    const std::uint32_t a = selectedDetectedTag();
    if (a != 0)
        if (PexaObject* s = serverFor(a)) pollPexaPrefs(s);
}

// ---- Filtered networks -------------------------------------------------------------

void PxPatch::quarantineAlert(std::uint32_t a, bool doAlert) {
    if (!status()) return;
    PlDictionary q;
    for (const auto& [key, value] : status()->quarantineItems().entries()) {
        const PlDictionary peer = PlDictionary::cast(value);
        if (!peer.isNil() && static_cast<std::uint32_t>(peer.integerForKey("ipAddr")) == a) q = peer;
    }
    if (q.isNil()) return;
    const PexaEthRef eth = PexaEths::findEthWithBsdName(q.stringForKey("bsdName").UTF8String(), a);
    if (!eth) return;
    PexaEthInterfaceEntry* e = eth->entry();
    pxpatch::FilteredInterface fi{eth->uiName(), e->mIPAddr, e->mSubnetMask, eth->subnetString(),
                                  eth->ipAddressString()};
    const pxpatch::FilteredExplanation x = pxpatch::ExplainFilteredPeer(a, q.stringForKey("name").str(), fi);
    if (doAlert) {
        dismissOverlay();
        platform::PlLog(platform::PlLogLevel::Info, x.body);
        platform::PlAlertRequest r;
        r.title = x.title;
        r.text = x.body + x.further;
        r.buttons = {"Cancel", "Allow"};
        if (platform::PlAlertService::shared().runModal(r).button != 1) return;
        // Only this address is allowed, not everything between it and the
        // addresses allowed before.
        e->mWarnedUserGateway = false;
        if (!e->mAllowedRange.Add(a))
            platform::PlLog(platform::PlLogLevel::Warning, "allowed address list full: " + pxpatch::DottedAddress(a));
        ThreadSafeUpdateAllowedRange(e->mIPAddr, e->mAllowedRange);
        const int at = detectedPexas->findData(static_cast<int>(a), kTagRole);
        if (at >= 0) detectedPexas->setCurrentIndex(at);
        return;
    }
    if (!quarantineText) {
        quarantineText = new QLabel(detectedItemBox->parentWidget());
        quarantineText->setObjectName("quarantineText");
        quarantineText->setWordWrap(true);
        quarantineText->setAutoFillBackground(true);
        QPalette p = quarantineText->palette();
        p.setColor(QPalette::Window, ui::ToQColor(PexaHelmarColorCategory::textFillColor()));
        quarantineText->setPalette(p);
        QFont f = quarantineText->font();
        f.setPointSize(11);
        quarantineText->setFont(f);
        quarantineText->setGeometry(detectedItemBox->geometry());
    }
    quarantineText->setText(QString::fromStdString(x.fullText));
}
