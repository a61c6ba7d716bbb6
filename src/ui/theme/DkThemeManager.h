#pragma once
// The keyed theme manager of the control package: themes stored under keys
// ("gradientTheme", "flatTheme"); storing one also makes it the default
// theme. Until the program registers its own, the manager answers plain
// base themes of its own; a key that was never stored answers the
// "gradientTheme" theme.

#include "platform/foundation/PlBase.h"

#include <map>
#include <string>

class DkTheme;

class DkThemeManager {
public:
    static DkThemeManager& sharedManager();

    void setTheme(DkTheme* theme, const std::string& key);
    DkTheme* themeForKey(const std::string& key);

private:
    DkThemeManager();
    std::map<std::string, platform::PlRef<DkTheme>> themes_;
};
