// The window system's alert: its buttons read as the request names them and
// each answers with its own place in the request.

#include "platform/appkit/PlAlert.h"
#include "platform/appkit/PlApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// What a button shows of its text: "&&" is one "&", a lone "&" marks the
// next letter as the button's key and is not shown.
std::string Shown(const QString& text) {
    std::string shown;
    const std::string raw = text.toStdString();
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '&' && i + 1 < raw.size()) ++i;
        else if (raw[i] == '&') continue;
        shown.push_back(raw[i]);
    }
    return shown;
}

TEST(QtAlert, ButtonsReadAsTheRequestNamesThemAndAnswerWithTheirPlace) {
    if (!platform::PlApplication::hasWindowSystem()) GTEST_SKIP() << "needs a window system (the run on X11)";
    const std::vector<std::string> titles = {"Quit", "Save & Quit", "Discard & Quit", "Cancel"};
    for (int chosen = 0; chosen < static_cast<int>(titles.size()); ++chosen) {
        SCOPED_TRACE(titles[static_cast<std::size_t>(chosen)]);
        platform::PlAlertRequest request;
        request.title = "Quit?";
        request.text = "There is unsaved show data.";
        request.buttons = titles;
        request.escapeButton = 3;
        std::vector<std::string> shown;
        bool keyless = true;
        // Once the alert is up: read its buttons, then press the chosen one.
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            poll.stop();
            QPushButton* press = nullptr;
            for (QAbstractButton* b : box->buttons()) {
                shown.push_back(Shown(b->text()));
                keyless = keyless && b->shortcut().isEmpty();
                if (shown.back() == titles[static_cast<std::size_t>(chosen)]) press = qobject_cast<QPushButton*>(b);
            }
            if (press)
                press->click();
            else
                box->reject();
        });
        poll.start();
        const platform::PlAlertAnswer answer = platform::PlQtAlertService().runModal(request);
        EXPECT_EQ(answer.button, chosen);
        std::vector<std::string> sorted = shown;
        std::sort(sorted.begin(), sorted.end());
        std::vector<std::string> expected = titles;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted, expected);
        EXPECT_TRUE(keyless) << "a button took a letter of its title as its key";
    }
}

} // namespace
