#include "ui/theme/FontSubstitution.h"


#include <array>
#include <cctype>
#include <string>

namespace ui {

namespace {

struct Substitution {
    const char* name;
    bool fixedPitch;
};

// The names the interface uses, in the spellings it uses them (with and
// without blanks, PostScript names too).
constexpr std::array kTable{
    Substitution{"Lucida Grande", false},   Substitution{"LucidaGrande", false},
    Substitution{"LucidaGrande-Bold", false}, Substitution{"Helvetica", false},
    Substitution{"Helvetica-Bold", false},  Substitution{"Helvetica Neue", false},
    Substitution{"HelveticaNeue", false},   Substitution{"Arial", false},
    Substitution{"Geneva", false},          Substitution{".AppleSystemUIFont", false},
    Substitution{"System Font", false},     Substitution{"Monaco", true},
    Substitution{"Menlo", true},            Substitution{"Menlo-Regular", true},
    Substitution{"Courier", true},          Substitution{"Courier New", true},
};

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

QString SubstituteFontFamily(std::string_view name) {
    const std::string lowered = Lower(name);
    for (const Substitution& s : kTable)
        if (Lower(s.name) == lowered) return QString::fromLatin1(s.fixedPitch ? kInterfaceMonoFamily : kInterfaceFontFamily);
    return QString::fromLatin1(kInterfaceFontFamily);
}

void InstallFontSubstitutions() {
    for (const Substitution& s : kTable)
        QFont::insertSubstitution(QString::fromLatin1(s.name),
                                  QString::fromLatin1(s.fixedPitch ? kInterfaceMonoFamily : kInterfaceFontFamily));
}

QFont FontNamed(std::string_view name, int pointSize, bool bold) {
    QFont font(SubstituteFontFamily(name));
    // One point is one pixel at the interface's scale.
    font.setPixelSize(pointSize > 0 ? pointSize : 1);
    font.setBold(bold);
    font.setStyleHint(QFont::SansSerif, QFont::PreferDefault);
    return font;
}

int SystemFontSizeForControlSize(ControlSize size) {
    switch (size) {
    case ControlSize::Regular: return 13;
    case ControlSize::Small: return 11;
    case ControlSize::Mini: return 9;
    }
    return 13;
}

QFont SystemFont(int pointSize) {
    return FontNamed("Lucida Grande", pointSize);
}

QFont BoldSystemFont(int pointSize) {
    return FontNamed("Lucida Grande", pointSize, true);
}

QFont LabelFont(int pointSize) {
    return FontNamed("Lucida Grande", pointSize);
}

QFont MenuFont(int pointSize) {
    return FontNamed("Lucida Grande", pointSize);
}

} // namespace ui
