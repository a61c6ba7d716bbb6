// The short status text of a server tile and the troubleshooting text of
// its tool tip: what the controller knows of the server against what the
// fixture that patches it expects.

#include "servers/status/PexaObject.h"

#include "app/netdmx/OvNetInterface.h"
#include "platform/net/NetSystem.h"
#include "platform/runloop/Clock.h"
#include "runtime/PexaEths.h"
#include "servers/status/PxO_Control_Status.h"

using platform::PlDictionary;
using platform::PlObject;
using platform::PlString;

namespace {

double Now() {
    return platform::CurrentAbsoluteTime();
}

bool Recent(PexaObject* p) {
    return p && p->generalStatusArrived() != 0 && Now() - p->generalStatusArrived() < 5.0;
}

// The interface record the name and address find, or none.
PexaEthInterface* RecordFor(const PlString& bsdName, uint32_t address) {
    if (bsdName.isNil() || bsdName.length() == 0) return nullptr;
    const PexaEthRef eth = PexaEths::findEthWithBsdName(bsdName.UTF8String(), address);
    if (!eth || eth->ipAddressString().empty()) return nullptr;
    return eth.get();
}

bool InSubnet(uint32_t a, uint32_t b, uint32_t mask) {
    return (a & mask) == (b & mask);
}

std::string IP(uint32_t a) {
    return platform::IPv4ToText(a);
}

std::string WithoutTolvane(std::string name) {
    for (size_t at; (at = name.find("Tolvane")) != std::string::npos;) name.erase(at, 7);
    return name;
}

PexaObject* ServerNamed(const PlString& name) {
    PxO_Control_Status* controller = PxO_Control_Status::current();
    if (!controller || name.isNil()) return nullptr;
    return controller->pexaObjectForName(name);
}

} // namespace

PlString PexaObject::stringForPexaProtocol(int protocol) {
    if (protocol == 0) return PlString("ArtNet");
    if (protocol == 1) return PlString("sACN");
    return PlString("<Unknown>");
}

PlDictionary PexaObject::quarantineServer(uint32_t address, const PlString& lastKnown) {
    PxO_Control_Status* controller = PxO_Control_Status::current();
    if (!controller) return nullptr;
    const PlDictionary table = controller->quarantineItems();
    if (!lastKnown.isNil()) {
        const PlDictionary named = table.dictionaryForKey(lastKnown);
        if (!named.isNil()) return named;
    }
    for (const auto& [key, value] : table.entries()) {
        const PlDictionary entry = PlDictionary::cast(value);
        const uint32_t ip = static_cast<uint32_t>(entry.intForKey("ipAddr"));
        if (ip != 0 && ip == address) return entry;
    }
    return nullptr;
}

void PexaObject::protocolCheck(int protocol, bool* serverSACN, bool* haveProtocol, PlObject* serverUniverse) {
    *serverSACN = false;
    *haveProtocol = false;
    *serverUniverse = nullptr;
    if (!isVersionAtLeast(3, 10)) return;
    const PlDictionary entry = addPolledPref(PlString("DMX_Protocol"), nullptr, 1);
    const PlObject value = entry.objectForKey("_value");
    if (!value.isNil() && protocol != -1) {
        *haveProtocol = true;
        *serverSACN = value.intValue() == 1;
    }
    if (protocol == 1 || *serverSACN) {
        const PlDictionary univ = addPolledPref(PlString("DMX_Univ"), nullptr, 1);
        *serverUniverse = univ.objectForKey("_value");
    }
}

PlString PexaObject::shortStatusForPexa(PexaObject* pexa, const PlString& lastKnown, uint32_t ipAddr,
                                        const PlString& ipAddrStr, int universe, int protocol) {
    const bool configuredLocal = PexaEths::isLocalIP(ipAddr);
    if (pexa && pexa->address() != 0 && Recent(pexa)) {
        int serverUniverse = pexa->getGeneralStatusPtr().universe();
        bool serverSACN = false, haveProtocol = false;
        PlObject univ;
        pexa->protocolCheck(protocol, &serverSACN, &haveProtocol, &univ);
        if (!univ.isNil()) {
            serverUniverse = univ.intValue();
            if ((protocol == 0 || protocol == 1) && (protocol == 1) != serverSACN) return PlString("protocol\nmismatch\nfix");
        }
        if (!pexa->isVersionAtLeast(3, 10) && protocol == 1 && pexa->address() == 0x7F000001)
            return PlString("sACN\nloopback\nold version!");
        if (universe >= 0 && universe != serverUniverse &&
            (!pexa->isDualIndependent() || universe - serverUniverse > 1 || universe < serverUniverse))
            return PlString("universe\nmismatch\nfix");
        if (!configuredLocal && pexa->multipleInterfaces() != 0 && Now() - pexa->multipleInterfaces() > 4.0)
            return PlString("multiple\ninterfaces!\n(see toolTip)");
        if (ThreadSafeRoutable(ipAddr).flags & (kRoutableOwnAddress | kRoutableInSubnet)) return nullptr;
        return PlString("wrong subnet\n(see toolTip)");
    }

    std::string tip;
    if (pexa && pexa->address() != 0) {
        PexaEthInterface* eth = RecordFor(pexa->ethIfNameString(), pexa->address());
        if (eth) {
            const PexaEthInterfaceEntry* e = eth->entry();
            const uint32_t mask = pexa->otherSideSubnetMask();
            if (!InSubnet(pexa->address(), e->mIPAddr, e->mSubnetMask))
                tip = "subnet\nmismatch";
            else if (pexa->ethIfNameString().length() > 0 && mask != 0 && !InSubnet(pexa->address(), e->mIPAddr, mask))
                tip = "*PEXA* subnet\nmismatch";
            else
                tip = "receive only\n(see toolTip)";
        } else {
            tip = "receive only\n(see toolTip)";
        }
    } else {
        tip = "no reply\n(see toolTip)";
    }

    const PlDictionary entry = quarantineServer(ipAddr, lastKnown);
    if (!entry.isNil()) {
        PexaEthInterface* eth = RecordFor(entry.stringForKey("bsdName"), static_cast<uint32_t>(entry.intForKey("ipAddr")));
        if (eth && eth->entry()->mHasGateway == 0 && eth->entry()->mFirstExternalTraffic != 0 &&
            Now() - eth->entry()->mFirstExternalTraffic < 5.0) {
            tip = "verifying";
            if (PxO_Control_Status* controller = PxO_Control_Status::current()) controller->startNetworkVerification();
        } else {
            tip = "warning\nDHCP net\n(see toolTip)";
        }
        return PlString::stringWithFormat("%@\n%@", PlString(tip), PlString(WithoutTolvane(entry.stringForKey("name").str())));
    }
    if (!lastKnown.isNil()) {
        PexaObject* named = ServerNamed(lastKnown);
        if (named && named->address() != 0 && named->address() != ipAddr && !configuredLocal)
            return PlString("IP Address\nchanged!\n(see toolTip)");
    }
    return PlString::stringWithFormat("%@\n%@", PlString(tip), configuredLocal ? PlString("Local Pexa") : ipAddrStr);
}

PlString PexaObject::troubleShootStrForPexa(PexaObject* pexa, const PlString& lastKnown, uint32_t ipAddr,
                                            const PlString& ipAddrStr, int universe, int protocol) {
    const bool configuredLocal = PexaEths::isLocalIP(ipAddr);
    const ThreadSafeRoutableResult verdict = ThreadSafeRoutable(ipAddr);
    const bool routable = (verdict.flags & kRoutableReachable) != 0;
    const std::string name = pexa ? pexa->name().str() : std::string();
    std::string text;

    if (pexa && !configuredLocal && pexa->multipleInterfaces() != 0 && Now() - pexa->multipleInterfaces() > 5.0)
        text += "\nReceiving Management/CITP traffic from more than 1 interface!  This can cause erratic behavior.  "
                "Check network cables.\n\n";

    if (!configuredLocal) {
        PexaEthInterface* eth = pexa ? RecordFor(pexa->ethIfNameString(), pexa->address()) : nullptr;
        if (!routable && pexa && pexa->address() != 0) {
            text += "No valid ethernet route to '" + name + "'.\nCheck this computer's network settings.\n";
            if (eth) {
                const PexaEthInterfaceEntry* e = eth->entry();
                const std::string ifName = eth->uiName();
                const std::string ifSubnet = eth->subnetString();
                const bool outside = !InSubnet(ipAddr, e->mIPAddr, e->mSubnetMask);
                // Only 169.254.0.0/16 is self-assigned; other 169.x.x.x
                // networks are ordinary ones.
                const bool selfAssigned = isSelfAssignedIPAddr(pexa->address()) || isSelfAssignedIPAddr(e->mIPAddr);
                if (outside || selfAssigned) {
                    text = "1) Are your network cables swapped?\n2) Wrong subnet or 'Subnet Mask:'.\n'" + ifName +
                           "' subnet '" + ifSubnet + "' filters out '" + ipAddrStr.str() + "' !\n" + text;
                    text += "'" + ifName + "' subnet '" + ifSubnet + "' must match\nPexa subnet '" +
                            PexaEthInterface::subnetStringForIP(pexa->address(), e->mSubnetMask) + "'\n";
                    const uint32_t suggested = (e->mIPAddr & ~e->mSubnetMask) | (pexa->address() & e->mSubnetMask);
                    const std::string serverSubnet = PexaEthInterface::subnetStringForIP(pexa->address(), e->mSubnetMask);
                    if (suggested == pexa->address()) {
                        text += "Make sure that each machine has a unique IP address!\n";
                    } else if (!isSelfAssignedIPAddr(suggested)) {
                        text += "Suggestion: Set '" + ifName + "' 'Manually' to '" + IP(suggested) +
                                "'\n   to match Pexa subnet " + serverSubnet + ",\n";
                        if (e->mSubnetMask != 0xFFFFFF00)
                            text += "   and set '" + ifName + "' Subnet Mask to 255.255.0.0\n";
                    } else {
                        text += "You have self-assigned IP address!\n";
                        text += "Suggestion: Set '" + ifName +
                                "' 'Manually' to '10.1.0.1'\n   set Pexa IP address 'Manually' to '10.1.0.2',\n";
                        text += "   and set '" + ifName + "' Subnet Mask on both machines to 255.255.0.0\n";
                        text += "Make sure that each machine has a unique IP address!\n";
                    }
                }
            }
        } else if (!routable) {
            text += "No valid ethernet route to Pexa.\nCheck cables.\nCheck this computer's network settings.\n";
        } else if (pexa && pexa->address() != 0 && pexa->ethIfNameString().length() > 0 && eth) {
            const uint32_t mask = pexa->otherSideSubnetMask();
            const uint32_t own = eth->entry()->mIPAddr;
            if (mask != 0 && !InSubnet(pexa->address(), own, mask)) {
                text += "Detected '" + name + "' (" + IP(pexa->address()) + ") on " + eth->uiName() + " (" + IP(own) +
                        "),\nbut Pexa but Pexa filters out replies.\n\n";
                text += "Check ***PEXA MACHINE's System Preferences***\nPEXA MACHINE subnet '" +
                        PexaEthInterface::subnetStringForIP(pexa->address(), mask) + "' filters out\nthis machine's IP address '" +
                        PexaEthInterface::subnetStringForIP(own, mask) + "'.\n";
            }
        }
    }

    if (Recent(pexa)) {
        text += "'" + name + "' is replying.";
        bool serverSACN = false, haveProtocol = false;
        PlObject univ;
        pexa->protocolCheck(protocol, &serverSACN, &haveProtocol, &univ);
        if (pexa->isVersionAtLeast(3, 10) && (protocol == 1 || serverSACN)) {
            if (!univ.isNil() && (protocol == 0 || protocol == 1) && (protocol == 1) != serverSACN)
                text += "\nProtocol " + stringForPexaProtocol(protocol).str() + " does not match pexa protocol " +
                        stringForPexaProtocol(serverSACN ? 1 : 0).str() +
                        ".\nTo fix, right click and choose 'Change Configuration'";
            return PlString(text);
        }
        if (!pexa->isVersionAtLeast(3, 10) && protocol == 1 && pexa->address() == 0x7F000001)
            text += "old Pexa software version does not support sACN loopback from Helmar.\nUse ArtNet instead!";
        const int serverUniverse = pexa->getGeneralStatusPtr().universe();
        if (universe >= 0 && universe != serverUniverse &&
            (!pexa->isDualIndependent() || universe - serverUniverse > 1 || universe < serverUniverse)) {
            char line[200];
            std::snprintf(line, sizeof line,
                          "\nArtnet universe %d does not match pexa universe %d.\nTo fix, right click and choose "
                          "'Change Configuration'",
                          universe, serverUniverse);
            text += line;
        }
        return PlString(text);
    }

    bool wroteHearing = false;
    if (pexa && pexa->address() != 0) {
        wroteHearing = true;
        if (PexaEths::isLocalIP(pexa->address()))
            text += "Can hear local PexaDaemon for '" + name + "' , but not the Pexa app itself.\n";
        else
            text += "Can hear remote '" + name + "' on '" + pexa->ethIfNameString().str() +
                    "',\nbut cannot get replies from Pexa app.\n";
    }
    if (ipAddr != 0) {
        const PlDictionary entry = quarantineServer(ipAddr, lastKnown);
        if (!entry.isNil()) {
            const std::string subject = entry.stringForKey("name").str() + " @ IP " + ipAddrStr.str();
            PexaEthInterface* eth =
                RecordFor(entry.stringForKey("bsdName"), static_cast<uint32_t>(entry.intForKey("ipAddr")));
            if (eth && eth->entry()->mHasGateway == 0 && eth->entry()->mFirstExternalTraffic != 0 &&
                Now() - eth->entry()->mFirstExternalTraffic < 5.0)
                text += subject + " seen: waiting 3 seconds to verify there is no gateway";
            else
                text = subject + " is replying on a DHCP enabled ethernet!\nCheck the Pexa machine\n'Setup' "
                                 "Tab->Network->CITP\nFor more options, right click, choose 'Change Configuration', "
                                 "and reselect Pexa from Popup";
            return PlString(text);
        }
        PexaObject* named = lastKnown.isNil() ? nullptr : ServerNamed(lastKnown);
        if (named && named->address() != 0 && named->address() != ipAddr && !configuredLocal) {
            std::string now = IP(named->address());
            if (PexaEths::isLocalIP(named->address())) now += " (Local)";
            text += lastKnown.str() + " IP Address changed!\nIP was " + ipAddrStr.str() + ", now " + now +
                    ".\nTo reconfigure, right click and choose 'Change Configuration'";
        } else if (routable) {
            text += "No reply from Pexa app.\n";
            if (!wroteHearing) {
                PxO_Control_Status* controller = PxO_Control_Status::current();
                const PlString choice = controller ? controller->citpPortChoice() : PlString();
                if (choice.isNil() || choice.str() == "Automatically Detect")
                    text += "Try right-click menu:\n  'Force Restart Pexa Network Daemon'.\n";
                else
                    text += "Try Pexa Helmar preferences window:\n   General -> Network Interface popup -> Auto Detect";
            }
        }
    }
    if (text.empty()) {
        // Nothing more particular is known: say what stayed silent and where
        // to look, so that the tile's "no reply" is never left unexplained.
        text = "No status reply from the Pexa app at " + ipAddrStr.str() +
               " (UDP port 4809).\nCheck that the Pexa app is running on that machine, that its IP address is " +
               ipAddrStr.str() + ",\nand that this machine reaches it (cables, Settings > Network).";
    }
    return PlString(text);
}
