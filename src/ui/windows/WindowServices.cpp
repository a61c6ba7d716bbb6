#include "ui/windows/WindowServices.h"

namespace {
DkWindowServices& Services() {
    static DkWindowServices services;
    return services;
}
} // namespace

void InstallWindowServices(DkWindowServices services) {
    Services() = std::move(services);
}

const DkWindowServices& WindowServices() {
    return Services();
}

bool DkIsSafeToDraw() {
    return !Services().isSafeToDraw || Services().isSafeToDraw();
}

bool DkStartupComplete() {
    return !Services().isFinishedLaunching || (Services().isFinishedLaunching() & kDkStartupCompleteBit) != 0;
}
