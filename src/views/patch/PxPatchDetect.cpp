#include "views/patch/PxPatchDetect.h"

#include "runtime/PexaEths.h"

#include <algorithm>
#include <cstdio>

namespace pxpatch {

namespace {

std::string G(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%1g", v);
    return buf;
}

bool IsDual(int profile) { return profile == 7 || profile == 9; }

} // namespace

std::string DottedAddress(std::uint32_t a) {
    return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." + std::to_string((a >> 8) & 0xFF) +
           "." + std::to_string(a & 0xFF);
}

DetectedTexts DetectedTextsFor(const DetectedStatus& s, int sacnUniverse) {
    DetectedTexts t;
    t.universe = std::to_string(sacnUniverse >= 0 ? sacnUniverse : s.universe);
    t.dmxAddress = "1";
    t.layersTag = s.layercount;
    t.layers = IsDual(s.profile) ? G(s.layercount * 0.5) + " per output, " + std::to_string(s.layercount) + " total"
                                 : std::to_string(s.layercount);
    if (s.vMajor >= 4) {
        t.outputsShown = true;
        t.outputsTag = s.masterCount;
        t.outputs = std::to_string(s.masterCount);
    }
    return t;
}

Comparison Compare(const CompareInput& in) {
    Comparison c;
    const PatchSide& p = in.patch;
    if (!in.protocolNeedsUpdate && p.protocol != in.detectedProtocol) {
        c.protocol = Mark::Green;
        c.flags = kDiffProtocolOrOutputs;
    }
    if (p.protocol == "sACN" && in.status.vMajor <= 3 && in.status.vMinor <= 9 && in.status.isLoopback) {
        c.protocol = Mark::Red;
        c.protocolText = "sACN loopback old Pexa version";
        c.boxTitle = "sACN loopback may not work with old Pexa software version.\nUse ArtNet instead!";
    }
    if (p.universe != in.texts.universe && !in.dualPartnerUniverseMatches) {
        c.flags |= kDiffUniverse;
        c.universe = Mark::Green;
    }
    if (p.dmxAddress != in.texts.dmxAddress) {
        c.flags |= kDiffDmxAddress;
        c.dmxAddress = Mark::Green;
    }
    const bool sameProfile = in.profileItemKnown && p.subProfile == in.status.profile;
    if (!sameProfile) {
        c.flags |= kDiffProfile;
        c.profile = in.profileItemKnown && in.profileItemHidden ? Mark::Yellow : Mark::Green;
    }
    if (p.layerTag > 0) {
        bool differs;
        if ((c.flags & kDiffProfile) || !IsDual(p.subProfile))
            differs = p.layerTag != in.texts.layersTag;
        else
            differs = static_cast<double>(p.layerTag) != in.texts.layersTag * 0.5;
        if (differs) {
            c.flags |= kDiffLayers;
            c.layers = Mark::Green;
            const size_t at = in.texts.layers.find("per output,");
            c.layersMarkedLength = at == std::string::npos ? in.texts.layers.size() : at + 11;
        }
    }
    if (p.subProfile >= 16 && p.outputTag > 0 && p.outputTag != in.texts.outputsTag) {
        c.flags |= kDiffProtocolOrOutputs;
        c.outputs = Mark::Green;
    }
    return c;
}

int CopiedLayerTag(int detectedLayersTag, int subProfile, int limit) {
    int z = detectedLayersTag;
    if (IsDual(subProfile)) z = (z + 1) / 2;
    return z < 1 || z > limit ? limit : z;
}

int CopiedOutputTitle(int detectedOutputsTag) { return std::clamp(detectedOutputsTag, 1, 32); }

int SentLayerCount(int layerTag, int subProfile, int limit) {
    return IsDual(subProfile) ? std::min(layerTag * 2, 12) : std::min(layerTag, limit);
}

void ReconfigureServer(const DetectedStatus& g, bool running, const ReconfigureRequest& r,
                       const ReconfigureSteps& steps) {
    if (!running || g.layercount == 0) return;
    if (r.profile != g.profile) {
        if (r.profile >= 10 && g.vMajor == 3 && g.vMinor <= 5) {
            steps.alert("Pexa Version",
                        "Pexa version " + std::to_string(g.vMajor) + "." + std::to_string(g.vMinor) +
                            " cannot use DMX Profile '" + r.profileName + "'",
                        "Cancel");
            return;
        }
        if (r.variant.rfind("Pexa Bexi", 0) == 0 && (r.profile == 16 || r.profile == 17))
            steps.alert("Pexa Version", "Warning: Pexa Bexi can only use 'Pexa Bexi' profile", "OK");
        else if (r.variant.rfind("Pexa Halvor", 0) == 0 && r.profile == 16)
            steps.alert("Pexa Version", "Warning: Pexa Halvor cannot use 'Pexa Quenta' profile", "OK");
        if (!steps.query("Confirm change DMX Profile to '" + r.profileName + "'")) return;
        steps.setPref("DMX_Profile", std::to_string(r.profile));
        steps.profileSent();
    }
    if (r.layers != 0 && r.layers != g.layercount) {
        std::string text = "Confirm change Layer Count to " + std::to_string(r.layers);
        if (IsDual(r.profile))
            text += " (" + G(r.layers * 0.5) + " per output, " + std::to_string(r.layers) + " total)";
        if (!steps.query(text)) return;
        steps.setPref("Layer Count", std::to_string(r.layers));
    }
    if (r.masters != 0 && r.masters != g.masterCount) {
        if (!steps.query("Confirm change DMX Master Count to " + std::to_string(r.masters))) return;
        steps.setPref("DMX_MasterCount", std::to_string(r.masters));
    }
    if (!r.protocolNeedsUpdate && r.protocolTitle != r.detectedProtocol) {
        if (!steps.query("Confirm change Protocol to " + r.protocolTitle)) return;
        steps.setPref("DMX_Protocol", std::to_string(r.protocolIndex));
    }
    if (r.universe == g.universe) return;
    if (r.profile == 7 && g.profile == 7) {
        steps.alert("Dual Independent",
                    "Helmar cannot automatically configure the universe.\nDual Independent mode requires Helmar to "
                    "patch 2 servers with the same IP address, on 2 consecutive universes (for example, server 1 "
                    "uses universe 0, server 2 uses universe 1).",
                    "Cancel");
        return;
    }
    // Moving a server to another universe moves what it listens to: asked like every other change.
    if (!steps.query("Confirm change DMX Universe to " + std::to_string(r.universe))) return;
    steps.setPref("DMX Universe", std::to_string(r.universe));
}

std::string DetectedServerTitle(const std::string& name, std::uint32_t address, bool local,
                                const std::optional<std::string>& patchedPrefix,
                                const std::optional<std::uint32_t>& patchedLocalAddress) {
    const std::string title = local ? name + ", IP Address 127.0.0.1 (Local)"
                                    : name + ", IP Address " + DottedAddress(address);
    if (!patchedPrefix) return title;
    if (local && patchedLocalAddress)
        return "( Already Patched '" + *patchedPrefix + "', Local IP '" + DottedAddress(*patchedLocalAddress) +
               "' ) " + title;
    return "( Already Patched '" + *patchedPrefix + "' ) " + title;
}

std::string FilteredPeerTitle(const std::string& name, std::uint32_t address,
                              const std::optional<std::string>& patchedPrefix) {
    std::string text = name + ", IP Address " + DottedAddress(address);
    if (patchedPrefix) text = "( Already Patched '" + *patchedPrefix + "' ) " + text;
    return std::string(kFilteredItemPrefix) + ": " + text;
}

FilteredExplanation ExplainFilteredPeer(std::uint32_t a, const std::string& peerName, const FilteredInterface& i) {
    FilteredExplanation e;
    const std::string t = DottedAddress(a);
    const std::string s = PexaEthInterface::subnetStringForIP(a, i.mask);
    e.subnetMismatch = i.mask == 0 || i.address == 0 || (i.mask & (i.address ^ a)) != 0;
    if (e.subnetMismatch) {
        e.title = "Pexa Traffic on '" + i.uiName + "' can Receive Only";
        e.body = "'" + i.uiName + "' subnet '" + i.subnetText + "' filters transmission to '" + t + "'!\n";
        e.body += "Are your ethernet cables swapped?\nCannot send to Pexa " + peerName + " (" + t +
                  ") because subnet does not match.\n";
        e.body += "'" + i.uiName + "' subnet '" + i.subnetText + "' must match Pexa subnet '" + s + "'\n";
        e.suggestedAddress = (a & 0xFFFF0000u) | (i.address & 0xFFFFu);
        if (e.suggestedAddress == a) {
            e.body += "Must fix subnet and/or cabling, but also make sure that each machine has a unique IP address!\n";
        } else {
            e.body += "Suggestion:\n Open this computer's network settings\n Set '" + i.uiName +
                      "' manually to '" + DottedAddress(e.suggestedAddress) + "' to match Pexa subnet " + s + "\n";
            e.body += " Set '" + i.uiName + "' Subnet Mask to 255.255.0.0\n";
        }
        e.body += "See troubleshooting appendix in Manual, 'Receive Only' section.";
    } else {
        e.title = "This Pexa is on a network using Dynamic Addressing (DHCP) '" + i.uiName + "'";
        e.body = "You are patching Pexa on DHCP network '" + i.uiName + "' (" + i.addressText + ").\n" + peerName +
                 " with IP address " + t + ".";
        e.further =
            "\n\n- Helmar identifies Pexa servers by their IP address.\n- The IP address of servers connected to DHCP "
            "networks can change, causing a loss of communication.\n- Helmar will alert 'IP address Changed' when an "
            "Pexa IP address changes\n\nIf you select 'Allow', be aware that you will need to reconfigure Helmar if "
            "the server's IP address changes.";
    }
    e.fullText = "Helmar is ignoring most traffic on this network.\nReselect Popup button for options.\n" + e.title +
                 "\n" + e.body;
    return e;
}

std::string SelfAssignedWarning(std::uint32_t address) {
    return DottedAddress(address) +
           " is a self-assigned IP address, which can change very often, and takes > 30 seconds to 'acquire'.  Helmar "
           "uses the Pexa IP Address to uniquely identify the Pexa.  Do not use this IP address.  See troubleshooting "
           "appendix in Manual.";
}

} // namespace pxpatch
