// Alerts asked through the alert service reach the shared alert panels when
// no service of their own is installed: title, text, buttons, style and the
// suppression box carry over, and the answer means the same button.

#include "platform/appkit/AlertService.h"
#include "platform/appkit/PlAlert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct PanelScope {
    PanelScope() { platform::PlAlertService::setShared(&panels); }
    ~PanelScope() { platform::PlAlertService::setShared(previous); }
    platform::PlAlertService* const previous = &platform::PlAlertService::shared();
    platform::PlScriptedAlertService panels;
};

TEST(AlertForwarding, AnAlertWithoutAServiceOfItsOwnIsAskedOnTheSharedPanels) {
    struct Row {
        const char* name;
        platform::AlertStyle style;
        std::vector<std::string> buttons;
        bool suppressionBox;
        const char* press; // nullptr: the script has no answer
        bool tick;
        platform::PlAlertStyle panelStyle;
        int escape;
        int button;
        bool suppressed;
    };
    const Row rows[] = {
        {"second button",
         platform::AlertStyle::Critical,
         {"OK to proceed", "Cancel"},
         false,
         "Cancel",
         false,
         platform::PlAlertStyle::Critical,
         1,
         1,
         false},
        {"first button",
         platform::AlertStyle::Warning,
         {"Delete other 'server' B", "Configure manually", "Cancel"},
         false,
         "Delete other 'server' B",
         false,
         platform::PlAlertStyle::Warning,
         2,
         0,
         false},
        {"ticked box",
         platform::AlertStyle::Informational,
         {"OK"},
         true,
         "OK",
         true,
         platform::PlAlertStyle::Informational,
         -1,
         0,
         true},
        {"a tick without a box is no tick",
         platform::AlertStyle::Warning,
         {"OK"},
         false,
         "OK",
         true,
         platform::PlAlertStyle::Warning,
         -1,
         0,
         false},
        {"no buttons: the panel's own OK is nothing offered",
         platform::AlertStyle::Warning,
         {},
         false,
         nullptr,
         false,
         platform::PlAlertStyle::Warning,
         -1,
         platform::AlertAnswer::kNoButton,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PanelScope scope;
        if (row.press) scope.panels.answer(row.press, row.tick);
        platform::AlertRequest request;
        request.style = row.style;
        request.message = "Title";
        request.informativeText = "100% %@ text";
        request.buttons = row.buttons;
        request.showsSuppressionButton = row.suppressionBox;
        const platform::AlertAnswer answer = platform::RunAlert(request);
        const auto shown = scope.panels.shown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].title, "Title");
        EXPECT_EQ(shown[0].text, "100% %@ text");
        EXPECT_EQ(shown[0].buttons, row.buttons);
        EXPECT_EQ(shown[0].style, row.panelStyle);
        EXPECT_EQ(shown[0].suppressionBox, row.suppressionBox);
        EXPECT_EQ(shown[0].escapeButton, row.escape);
        EXPECT_EQ(answer.button, row.button);
        EXPECT_EQ(answer.suppressionChecked, row.suppressed);
    }
}

TEST(AlertForwarding, AnInstalledServiceStillAnswersAlone) {
    struct Own : platform::AlertService {
        platform::AlertAnswer runModal(const platform::AlertRequest&) override {
            ++asked;
            return {1, false};
        }
        int asked = 0;
    } own;
    PanelScope scope;
    platform::InstallAlertService(&own);
    platform::AlertRequest request;
    request.message = "Title";
    request.buttons = {"OK", "Cancel"};
    EXPECT_EQ(platform::RunAlert(request).button, 1);
    platform::InstallAlertService(nullptr);
    EXPECT_EQ(own.asked, 1);
    EXPECT_TRUE(scope.panels.shown().empty());
}

} // namespace
