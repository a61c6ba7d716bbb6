#include "foundation/VMsgGlue.h"

#include <atomic>

namespace {
std::atomic<VMsgGlue*> sGlue{nullptr};
}

VMsgGlue* InstallMsgGlue(VMsgGlue* glue) {
    return sGlue.exchange(glue);
}

VMsgGlue* GetMsgGlue() {
    return sGlue.load();
}
