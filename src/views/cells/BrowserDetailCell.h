#pragma once
// The cell that draws one tile of the server browser strip: the live
// thumbnail (two side by side for a dual-output server), the fixture's name
// under it, shrunk until it fits, and over the thumbnail's lower edge the
// tile's feedback: a layer's progress strip and opacity column, the show
// controller's grand master, a serial device's connection state, a server's
// status or warning text (with a "fix" button on a selected tile), and the
// badges of hidden and passed-through output. The cell keeps only layout
// and cache values; everything else it reads from its fixture and that
// fixture's server on each drawing. Coordinates are the strip's, y down.
// Main thread only.

#include "platform/foundation/PlString.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class FixtureCell;
class QPainter;
class QWidget;

class BrowserDetailCell {
public:
    // A tile titled with the text (empty: untitled).
    explicit BrowserDetailCell(const QString& title = QString());

    static QRectF defaultRect() { return QRectF(0, 0, 68, 60); }
    QSizeF cellSize() const;
    QSizeF cellSizeForBounds(const QRectF& bounds) const;

    void setRepresentedObject(FixtureCell* fixture) { fixture_ = fixture; }
    FixtureCell* representedObject() const { return fixture_; }
    // Whether the strip shows the fixture at present; a selected tile of a
    // fixture not shown is drawn in a lighter grey.
    std::function<bool(FixtureCell*)> isFixtureShown;

    void setString(const QString& title, const QColor& color);
    void setString(const QString& title);
    void setTitle(const QString& title) { setString(title); }
    const QString& title() const { return mTitle; }
    void setStringColor(const QColor& color);
    QColor stringColor() const { return mTitleColor; }

    void setIsDualImage(bool dual);
    bool isDualImage() const { return isDualImage_; }
    void setState(int state);
    int state() const { return state_; }

    QRectF imageRect() const { return imageRect_; }
    QRectF layerProgRect() const { return layerProgRect_; }
    QRectF attrStringFrame() const { return attrStringFrame_; }
    QRectF drawnImageRect() const { return drawnImageRect_; }
    QRectF frame() const { return frame_; }
    void setFrame(const QRectF& frame) { frame_ = frame; }
    long tag() const { return tag_; }
    void setTag(long tag) { tag_ = tag; }
    // The last drawing drew the "fix" button.
    bool clickableWarningButton() const { return clickableWarningButton_; }
    // The title's size after shrinking; 0 while it is drawn at 15 points.
    int attrFontSize() const { return attrFontSize_; }
    // The shrunk title's lines are cut in the middle, 9 points apart.
    bool titleIsCutInMiddle() const { return titleMiddleCut_; }
    // How often a warning band was rendered (once per distinct text).
    int warningRenderCount() const { return warningRenders_; }

    static QSizeF preferredThumbSize();
    static bool prefersTrackingUntilMouseUp() { return false; }
    static QColor highlightColorInView();
    // The branch arrow in the default text colour, for a selected row and not.
    static QImage branchImage();
    static QImage highlightedBranchImage() { return branchImage(); }
    // Forgets what the cells share between them (tests).
    static void resetShared();

    // What a drawing of the tile would show, read from the fixture and its
    // server as the drawing reads them: two equal looks draw the same
    // pixels, so a tile whose look stands needs no repaint. The texts count
    // in it by their change counts: every tile in view is looked at on
    // every tick, and copying and comparing its strings cost more than the
    // rest of the look.
    struct Look {
        const FixtureCell* fixture = nullptr;
        bool selected = false;
        bool shownMark = false;
        // The title and its colour.
        uint32_t titleChanges = 0;
        bool dual = false;
        const void* pictures[2] = {nullptr, nullptr};
        bool stale[2] = {false, false};
        bool liveFeedback = false;
        bool monitorOnly = false;
        // The server's status or warning text; a serial device's state.
        uint32_t statusTextChanges = 0;
        uint64_t valueStatus = 0;
        bool passing = false;
        bool blind = false;
        // A layer's progress strip and opacity column; the show
        // controller's grand master.
        int progressFlags = 0;
        float opacity = 0;
        uint32_t length = 0, inPoint = 0, outPoint = 0, playHead = 0;
        bool validProgTimes = false;
        bool operator==(const Look& o) const = default;
    };
    Look look(bool selected) const;
    // The status text the last look read (empty for none).
    const QString& lookedStatusText() const { return lookedStatusText_; }

    void drawInteriorWithFrame(QPainter& painter, const QRectF& frame, QWidget* view);
    void drawImageWithFrame(QPainter& painter, const QRectF& frame);
    void drawImageInView(QPainter& painter);
    void showValueStatus(QPainter& painter, FixtureCell* fixture, const QRectF& rect);
    void drawFeedbackInView(QPainter& painter, QWidget* view, const QRectF& frame);

private:
    void layOut(const QRectF& frame);
    void resetLayout();
    QColor selectionBackground(bool honourShown) const;
    void drawTitle(QPainter& painter, const QRectF& frame) const;
    // Answers whether the drawing ends with the server's status text.
    bool drawServerFeedback(QPainter& painter, const QRectF& frame, const QRectF& I, const QRectF& P);
    // The server's address as the status texts take it; asked for each
    // server tile on every tick, it is written out again only for another
    // address.
    const platform::PlString& addressText(uint32_t address) const;
    // Fills the look but for its text, and answers the text it shows (none,
    // the server's kept one or the serial device's, made in `serialText`).
    const QString* readLook(Look& look, bool selected, QString& serialText) const;
    // A server tile's status text, none when all is well, as the look
    // reads it.
    const QString* serverStatusText() const;
    static constexpr double kStatusRecheckSeconds = 0.25;

    FixtureCell* fixture_ = nullptr;
    long tag_ = 0;
    int state_ = 0;
    QString mTitle;
    QColor mTitleColor;
    QRectF imageRect_;
    QSizeF singleImageSize_;
    bool isDualImage_ = false;
    QRectF drawnImageRect_;
    QRectF attrStringFrame_;
    int attrFontSize_ = 0;
    bool titleMiddleCut_ = false;
    bool titleCentred_ = false;
    mutable uint32_t addressTextFor_ = 0;
    mutable platform::PlString addressText_;
    // A server tile's status text as the look last found it, and what it was
    // found from. Working it out reads tables, names and routes and writes a
    // text, on every tick for every server; it is found again when the
    // server's record, the fixture's status or its address moves, or after a
    // quarter of a second for what only time changes (a server no longer
    // heard from, an interface or route that went).
    struct StatusMemo {
        const FixtureCell* fixture = nullptr;
        const void* server = nullptr;
        double statusArrived = 0;
        uint32_t serverAddress = 0;
        int serverChanges = 0;
        uint32_t address = 0;
        int universe = 0;
        int protocol = 0;
        int fixtureStatus = 0;
        double foundAt = 0;
        bool fine = true;
        QString text;
    };
    mutable std::optional<StatusMemo> statusMemo_;
    // Moved whenever the title, its colour or the text the look reads
    // differs from the one before.
    uint32_t titleChanges_ = 0;
    mutable QString lookedStatusText_;
    mutable uint32_t statusTextChanges_ = 0;
    double shrunkLineHeight_ = 0;
    QRectF layerProgRect_;
    bool serverNoReply_ = false;
    QRectF frame_;
    QString cachedWarnString_;
    QImage cachedWarnImg_;
    int warningRenders_ = 0;
    bool clickableWarningButton_ = false;
    bool redrawing_ = false;
};
