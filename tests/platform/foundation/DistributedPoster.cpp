// A second process for the distributed notification test: posts one
// notification ("name", sender, {"pid": its process ID}) to this user's
// observers and exits with 0 when the post went out.

#include "platform/foundation/Foundation.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    using namespace platform;
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s name sender\n", argv[0]);
        return 2;
    }
    std::string error;
    const bool ok = PlDistributedNotificationCenter::defaultCenter().postNotificationName(
        argv[1], PlString(argv[2]), PlDictionary::dictionaryWith({{"pid", PlNumber::of(::getpid())}}),
        &error);
    if (!ok) std::fprintf(stderr, "%s\n", error.c_str());
    return ok ? 0 : 1;
}
