#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

// Sets TZ for the life of the object and restores it afterwards.
class ScopedTZ {
public:
    explicit ScopedTZ(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            saved_ = old;
            hadOld_ = true;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTZ() {
        if (hadOld_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTZ(ScopedTZ const&) = delete;
    ScopedTZ& operator=(ScopedTZ const&) = delete;

private:
    std::string saved_;
    bool hadOld_ = false;
};
