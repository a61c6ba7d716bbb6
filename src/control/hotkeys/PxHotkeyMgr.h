#pragma once
// The program's keyboard hub: screens key presses before the focused widget
// sees them. The space bar is play and pause wherever no text is typed; F
// and V are hold keys whose auto-repeats are swallowed while their hold is
// on and whose release ends it. Key presses with Control, Command or on the
// numeric pad, and every key typed into a text field, go on as usual.

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class QKeyEvent;
class QWidget;

// The hold that lasts while F or V is held.
enum : std::uint8_t {
    kHoldNone = 0,
    kHoldRelative = 1, // V
    kHoldFan = 2,      // F
};

// A key press or release as the screening sees it.
struct PxHotkeyEvent {
    QString charactersIgnoringModifiers;
    bool control = false;   // Control or Command
    bool numericPad = false;
    bool autoRepeat = false;
};

class PxHotkeyMgr final : public QObject {
public:
    // The program's manager once start-up made it, else null (nothing is
    // screened then).
    static PxHotkeyMgr* instance();

    // playPause: the main controller's play and pause.
    explicit PxHotkeyMgr(std::function<void()> playPause, QObject* parent = nullptr);
    ~PxHotkeyMgr() override;

    // Screens every key press and release of the application from now on.
    void installOnApplication();

    // YES when the key was taken; responderIsText: the key reached a text object.
    bool handleKeyDown(const PxHotkeyEvent& event, bool responderIsText);
    // Releases end the holds; a release is never taken.
    bool handleKeyUp(const PxHotkeyEvent& event);

    std::uint8_t holdMod() const { return mod_; }
    void clutchRelative() { mod_ = kHoldRelative; }
    void clutchFan() { mod_ = kHoldFan; }

    // The palette window's reveal of an item of a class (start-up installs
    // it); the Window menu's palettes and groups show their class.
    void setPaletteRevealer(std::function<void(int itemID, int paletteClass)> reveal) {
        revealPalette_ = std::move(reveal);
    }
    void showPalette() {
        if (revealPalette_) revealPalette_(0, 125);
    }
    void showGroupPalette() {
        if (revealPalette_) revealPalette_(0, 137);
    }

    // "Spacebar", "Delete", the name of a function key, else the text itself.
    static QString printableStringForNonPrintableKey(const QString& key);

    // Whether a widget with the focus takes typed text.
    static bool isTextResponder(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> playPause_;
    std::function<void(int, int)> revealPalette_;
    std::uint8_t mod_ = kHoldNone;
    bool installed_ = false;
};
