#pragma once
// The overlay message panel: a dark translucent balloon with a line of text
// and a row of buttons, in a small frameless window of its own attached to
// the window of the control it concerns. It hangs below the control with a
// spike at its top-left corner pointing at it, or sits centred over the
// window as a plain rounded panel. Messages the operator asked not to see
// again stay suppressed until the program quits. Main thread only.
//
// The overlay view is its own panel window here: a frameless tool window
// whose parent is the target window, so the window system keeps it above.

#include "ui/cells/CellControls.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;

// One button of the panel's row, as laid out: x and width (the row's y is 8).
struct OverlayButtonSlot {
    int x = 0;
    int width = 0;
};
// The row for buttons of these fitted widths (already in row order) on a
// panel of the given width: every button takes the widest one's width, 20
// points apart, 12 from the left, the spare width spread before each; the
// panel grows when the row needs more (newPanelWidth).
std::vector<OverlayButtonSlot> LayoutOverlayButtonRow(int panelWidth, const std::vector<int>& fittedWidths,
                                                      int* newPanelWidth);

class OverlayView : public QWidget {
public:
    // Makes and shows a panel pointing at the view; null when the message is
    // empty or was suppressed.
    static OverlayView* addOverlayViewWithTitle(const QString& message, QWidget* relativeToView);

    // Adds a dark textured button and lays the row out again; `action` runs
    // on click.
    ui::DkHUDButton* addButtonWithTitle(const QString& title, int tag, std::function<void()> action);
    ui::DkHUDButton* addOkButton();
    void setShowsSuppressionButton(bool flag);
    void dontShowThisAgain();
    // Removes every panel of the window this one belongs to.
    void dismiss();
    void setTitle(const QString& text);
    void centerInWindow();
    bool isCenteredInWindow() const { return centerInWindow_; }
    // The panel's message text (the label's), empty without a label.
    QString messageText() const;
    QLabel* label() const;
    std::vector<ui::DkHUDButton*> buttons() const;
    QWidget* parentWindowOfPanel() const { return parentWidget(); }

    // Forgets every suppressed message (as at launch).
    static void resetSuppressionsForTesting();
    static bool isSuppressed(const QString& message);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    explicit OverlayView(QWidget* parentWindow);
    void placeAt(QWidget* view);

    bool centerInWindow_ = false;
};

// The window operations the message panel brings.
// Removes the window's panels (and those of its child windows one level
// down); true when one was removed.
bool cancelOverlayView(QWidget* window);
bool hasOverlayView(QWidget* window);
// Offers a key to the buttons of the window's panels ("Cancel" and "Later"
// take Escape); true when one took it.
bool forwardEscKeyToOverlayView(QWidget* window, int key);
inline void dismissOverlay(QWidget* window) { cancelOverlayView(window); }
// The key a panel button answers besides its click (Escape for "Cancel" and "Later").
int OverlayKeyEquivalent(const QWidget* button);
