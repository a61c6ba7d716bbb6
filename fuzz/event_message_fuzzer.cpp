// Console messages as they arrive from the network: the header and data in
// wire order, converted by the payload converter of their ID; events are then
// checked, upgraded, read, routed and turned into text.
#include "foundation/VChannelBits.h"
#include "foundation/VDescMsg.h"
#include "foundation/VEventMsg.h"
#include "foundation/VEventUtil.h"
#include "foundation/VMsg.h"
#include "foundation/VMsgSwap.h"

#include "foundation/VSystemLog.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

namespace {
volatile uint64_t sSink;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SWAP_AddCoreSwappers();
    // The logs and checks print their findings; keep them off the fuzzer's output.
    VSystemLogInstallSink([](const std::string&) {});
    if (!freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 8 || size > 1100) return 0;
    TRef<VMsg*> msg(new VMsgMax(data, static_cast<unsigned>(size)));
    // Inputs of even length are taken as received from the network, odd
    // ones as a message of this process.
    bool fromNetwork = size % 2 == 0;
    if (fromNetwork) {
        msg->ToNativeEndian();
    } else if (msg->GetMsgPtr()->msgDataLength > kMaxMsgDataLength) {
        // What InvalidateBadMsg refuses (it also waits a tick, which would
        // only slow the fuzzing down).
        return 0;
    }
    char dump[200];
    msg->Dump(dump, sizeof(dump));
    sSink = msg->GetMsgSplitAddressChannel() + msg->GetMsgSplitAddressDevice() + msg->GetMsgSize() +
            VMsg::ComputeDataChecksum(msg->GetMsgPtr());
    TRef<VMsg*> clone(msg->Clone(0));

    if (msg->GetMsgID() == kConsoleHIEvent) {
        VDescMsg view(msg->GetMsgPtr());
        for (int i = 0; i <= view.GetCount() + 1; ++i) sSink = view.NthItem(static_cast<int16_t>(i)).GetKey();
        sSink = view.KeyIndex(122) + view.KeyItem(220).GetType();
        sSink =
            VCDesc::RoutingKeyword(msg->GetMsgPtr(), false) + VCDesc::RoutingKeyword(msg->GetMsgPtr(), true);
        std::ostringstream text;
        sSink = VEventUtil::Instance()->EventToText(msg->GetMsgPtr(), text, false);
        int32_t item, target;
        uint16_t cls;
        sSink = VEventUtil::ParseSimpleEvent(view, item, target, cls);
        VChannelBits channels;
        uint16_t counter = 0;
        sSink = VEventUtil::ParseThruExpression(view.NthItem(1), 0, channels, counter, 2000);
        sSink = VEventUtil::Instance()->ClassToString(VCDesc::RoutingKeyword(msg->GetMsgPtr(), false))[0];
    }
    // Back to the wire, as a console connection would send it.
    VMsg::ToSystemEndianFromNative(clone->GetMsgPtr(), clone->GetNativeWordEnd(), clone->GetMaxDataLength());
    return 0;
}
