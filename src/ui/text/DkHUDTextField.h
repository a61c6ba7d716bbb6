#pragma once
// The dark heads-up text field: a line edit in the theme's field colours
// that can let clicks pass through, offer a copy-only context menu and
// remember whether its value came as styled text.

#include "ui/text/VStyledText.h"

#include <QColor>
#include <QEvent>
#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QLineEdit>
#include <QMargins>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextLayout>

#include <optional>

class QMenu;

namespace ui {

class PlainGlyphs;

// What the style draws the panel from: its option, and the kind of
// widget the field sits in (a style leaves the panel of a spin box's or
// a combo box's line edit to them).
struct FieldPanelKey {
    const QStyle* style = nullptr;
    const QMetaObject* parentKind = nullptr;
    QRect rect;
    QStyle::State state;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    int lineWidth = 0;
    int midLineWidth = 0;
    int features = 0;
    int frameShape = 0;
    QPalette palette;
    bool operator==(const FieldPanelKey&) const = default;
};

class DkHUDTextField : public QLineEdit {
public:
    explicit DkHUDTextField(QWidget* parent = nullptr);

    // Editable fields start drawing a background in the theme's text fill
    // colour when they drew none.
    virtual void setEditable(bool editable);
    bool isEditable() const { return !isReadOnly(); }
    void setDrawsBackground(bool draws);
    bool drawsBackground() const { return drawsBackground_; }
    void setBackgroundColor(const QColor& color);
    QColor backgroundColor() const { return backgroundColor_; }

    // True also disables the field; clicks go to what lies behind.
    void setIgnoreMouseEvents(bool ignore);
    bool ignoreMouseEvents() const { return ignoreMouseEvents_; }
    bool mouseDownCanMoveWindow() const { return ignoreMouseEvents_; }

    void setAttributedStringValue(const std::optional<VStyledText>& value);
    bool hasCustomAttributedStringValue() const { return hasCustomAttributedStringValue_; }

    // From now on the field only offers "Copy To Clipboard".
    void allowCopyToClipboardOnly();
    bool copyToClipboardOnly() const { return copyOnly_; }
    // The copy-only menu (made on first use, owned by the field), or null
    // when the field is not copy-only.
    QMenu* menuForEvent();
    void copyToClipboard();

    QString description() const;

    // A text to show while nobody edits the field. The line edit lays out
    // every text it is given as it is given; a value that moves on every
    // tick of a playing show would be laid out for each tick. Shown this way
    // the field lays the text out only when it draws it, in the line edit's
    // own look, and hands it to the line edit as soon as it is needed as
    // text there: an edit opening, an assistive tool reading the window, a
    // text too wide for the field (the line edit scrolls it into view).
    void showText(const QString& text);
    // A reader that knows the field only as a line edit (a layout check, a
    // probe of the running program) sends it kTextWantedEvent first: the
    // line edit is handed the text.
    static constexpr QEvent::Type kTextWantedEvent = static_cast<QEvent::Type>(QEvent::User + 1);
    //
    // These see and replace a text shown that way (in place of the line
    // edit's own, which would not).
    QString text() const { return ownText_ ? *ownText_ : QLineEdit::text(); }
    void setText(const QString& text);
    void clear();
    // Whether the field draws its text itself just now.
    bool drawsOwnText() const { return ownText_.has_value(); }
    // Whether it last put that text together from its font's glyphs
    // measured once, rather than laying it out.
    bool ownTextFromMeasuredGlyphs() const { return ownText_ && ownLaidOut_ && ownPlain_; }
    // Whether the field's last own drawing blitted its panel from a kept
    // picture rather than asking the style for it.
    bool ownPanelFromPicture() const { return ownPanelFromPicture_; }
    // How many panel pictures were painted since start (the repaint checks).
    static int panelPicturesPainted();
    // Paints an idle field into another painter, translated to the field's
    // top left, as the field's own paint would, and no more than the part
    // given (a pseudo root draws its controls this way: a moving value costs
    // no pass through the widget system's rendering). False, with nothing
    // drawn, when the line edit has to paint the field itself: an edit
    // open, the focus, a text it has to scroll, a child on the field.
    bool drawInPainter(QPainter& p, const QRect& part);
    // The widget's own, except in a pseudo root's hidden tree, where the
    // request goes straight to the root that draws the field: a moving value
    // costs no pass over the hidden window.
    using QLineEdit::update;
    void update();
    void update(const QRect& rect);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void applyBackground();
    // Gives a text the field draws itself to the line edit.
    void handOverText();

private:
    // Draws the field as the line edit would draw it with the text, into
    // the painter given or one of its own; false (nothing drawn) when the
    // line edit has to scroll it.
    // `clippedTo`, when given, is a rectangle the painter's clip already
    // lies within.
    bool drawOwnText(QPainter* into = nullptr, const QRect* clippedTo = nullptr);
    // The style's panel under the text, from a picture of it kept for its
    // look where the painter takes the picture pixel for pixel.
    void drawOwnPanel(QPainter& p, const QStyleOptionFrame& panel);
    // Whether the field's own text can be drawn without the line edit.
    bool ownTextDrawable() const;
    // Lays the text out in the field's font as the line edit would.
    void layOutOwnText();
    // The laid-out own text's measures: where the caret before character
    // `i` stands, the width, the height of its line.
    qreal ownCursorX(int i) const;
    qreal ownTextWidth() const;
    int ownLineHeight() const;
    // Where a new text the field draws itself differs on screen from the
    // one drawn last: the characters between their common start and end,
    // in both texts, with room for the glyphs' overhang. Invalid when the
    // text as a whole moves or is not known to be on screen (the field is
    // then drawn whole). Lays the new text out.
    QRect changedOwnTextRect(const QString& drawn, const QString& next);

    std::optional<QString> ownText_;
    QTextLayout ownLayout_;
    bool ownLaidOut_ = false;
    int ownAscent_ = 0;
    // A text made only of the characters numbers and times are written
    // with is put together from the font's glyphs measured once, not laid
    // out anew for each value: its glyph run and the caret positions
    // (ownCarets_[i] before character i, the last one the width).
    PlainGlyphs* ownGlyphs_ = nullptr;
    bool ownGlyphsResolved_ = false;
    // How far a glyph's ink may reach past its advance, in the field's font.
    int ownOverhang_ = 0;
    bool ownPlain_ = false;
    // Points into ownRunGlyphs_ and ownRunPositions_, as does the part run.
    QGlyphRun ownRun_;
    // The run's glyphs whose ink can reach into a part being drawn (a
    // value that moves on repaints its last digits alone): the others
    // would only be clipped away, glyph by glyph.
    QGlyphRun ownPartRun_;
    const QGlyphRun* ownRunWithin(const QRect& part, int originX);
    QList<quint32> ownRunGlyphs_;
    QList<QPointF> ownRunPositions_;
    std::vector<qreal> ownCarets_;
    // The last own text drawn and where: the line's origin, the width the
    // line edit gave it, the contents rectangle it was clipped to.
    struct OwnDrawing {
        QString text;
        int originX = 0;
        int widthUsed = 0;
        int ascent = 0;
        QRect clip;
    };
    std::optional<OwnDrawing> ownDrawn_;
    // What an idle field's drawing takes from its style and font, worked
    // out again only when something it is worked out from changed: every
    // value a playing show moves is drawn with it.
    struct OwnLookKey {
        FieldPanelKey panel;
        QSize size;
        QFont font;
        QMargins textMargins;
        bool operator==(const OwnLookKey&) const = default;
    };
    struct OwnLook {
        OwnLookKey key;
        QRect contents;
        int lineHeight = 0;
        int ascent = 0;
        // A frameless panel of a fill no one sees, in the style whose panel
        // is only that fill.
        bool panelUnseen = false;
        // The panel's kept picture, at the device scale it was made for.
        QImage panel;
        qreal panelScale = 0;
        int panelHints = 0;
    };
    const OwnLook& ownLookFor(const QStyleOptionFrame& panel);
    std::optional<OwnLook> ownLook_;
    QStyleOptionFrame ownPanelOption_;
    bool ownPanelFromPicture_ = false;
    bool ignoreMouseEvents_ = false;
    bool hasCustomAttributedStringValue_ = false;
    bool copyOnly_ = false;
    bool drawsBackground_ = false;
    QColor backgroundColor_;
    QMenu* copyMenu_ = nullptr;
};

} // namespace ui
