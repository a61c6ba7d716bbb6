#include "app/AppVersion.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Helmar %s\n", px::AppVersionString());
            return 0;
        }
    }
    std::printf("Helmar %s\n", px::AppVersionString());
    return 0;
}
