#include "ui/theme/FontSubstitution.h"

#include "ui/kit/UiTestKit.h"

#include <QFontInfo>
#include <QFontMetrics>

#include <gtest/gtest.h>

namespace {

TEST(FontSubstitution, DesignedNamesDrawWithTheInstalledDejaVuFaces) {
    struct Case {
        const char* name;
        const char* family;
    };
    const Case cases[] = {
        {"Lucida Grande", "DejaVu Sans"}, {"LucidaGrande", "DejaVu Sans"}, {"helvetica", "DejaVu Sans"},
        {"Helvetica Neue", "DejaVu Sans"}, {"Monaco", "DejaVu Sans Mono"}, {"Menlo", "DejaVu Sans Mono"},
        {"Some Font Nobody Has", "DejaVu Sans"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ui::SubstituteFontFamily(c.name).toStdString(), c.family) << c.name;
        // What the font database really resolves: the face must be on the
        // machine (the set-up script installs fonts-dejavu-core).
        const QFontInfo info(ui::FontNamed(c.name, 12));
        EXPECT_EQ(info.family().toStdString(), c.family) << c.name;
        EXPECT_EQ(info.pixelSize(), 12) << c.name;
    }
}

TEST(FontSubstitution, AQFontMadeWithADesignedNameResolvesThroughTheTable) {
    QFont font(QStringLiteral("Lucida Grande"));
    font.setPixelSize(10);
    EXPECT_EQ(QFontInfo(font).family().toStdString(), "DejaVu Sans");
}

TEST(FontSubstitution, TextMeasuresTheSameAsTheSubstituteFace) {
    QFont dejavu(QStringLiteral("DejaVu Sans"));
    dejavu.setPixelSize(13);
    const QString sample = QStringLiteral("01:00:00:00 Layer 12");
    EXPECT_EQ(QFontMetrics(ui::SystemFont(13)).horizontalAdvance(sample), QFontMetrics(dejavu).horizontalAdvance(sample));
    EXPECT_EQ(ui::SystemFontSizeForControlSize(ui::ControlSize::Regular), 13);
    EXPECT_EQ(ui::SystemFontSizeForControlSize(ui::ControlSize::Small), 11);
    EXPECT_EQ(ui::SystemFontSizeForControlSize(ui::ControlSize::Mini), 9);
    EXPECT_TRUE(ui::BoldSystemFont(11).bold());
}

} // namespace
