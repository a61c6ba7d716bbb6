#pragma once
// The timecode entry field. Editing works like a hardware timecode keypad:
// one two-digit field (hours, minutes, seconds, frames) is always selected,
// digits are typed into it in overwrite style, and a separator or an arrow
// moves to the next field. The rules are class functions over a small text
// interface so that other timecode editors (the scene table's timecode
// column) follow the same rules with their own edit state.

#include "fixtures/TCVal.h"
#include "ui/text/VNumericTextField.h"

#include <QColor>
#include <QString>

#include <functional>
#include <optional>

struct TCEditInfo {
    int currField = 0;                // 0 hours, 1 minutes, 2 seconds, 3 frames
    char editDone = 1;                // the next digit starts a new field value
    char isSettingUpFieldEditor = 0;  // the editor is being opened
    int maxHours = 23;
};

struct PexaTCTextRange {
    int location = 0;
    int length = 0;
    friend bool operator==(const PexaTCTextRange&, const PexaTCTextRange&) = default;
};

// What the filters edit: a text with a selection.
class PexaTCTextView {
public:
    virtual ~PexaTCTextView() = default;
    virtual QString string() const = 0;
    virtual void replaceCharactersInRange(PexaTCTextRange range, const QString& text) = 0;
    virtual void setSelectedRange(PexaTCTextRange range) = 0;
};

// A text and selection held in memory (the scene table's editor and tests).
class PexaTCTextBuffer final : public PexaTCTextView {
public:
    explicit PexaTCTextBuffer(QString text = QStringLiteral("00:00:00:00")) : text_(std::move(text)) {}
    QString string() const override { return text_; }
    void replaceCharactersInRange(PexaTCTextRange range, const QString& text) override {
        text_.replace(range.location, range.length, text);
    }
    void setSelectedRange(PexaTCTextRange range) override { selection_ = range; }
    PexaTCTextRange selectedRange() const { return selection_; }

private:
    QString text_;
    PexaTCTextRange selection_{0, 2};
};

class PexaTCTextField : public ui::VNumericTextField {
public:
    explicit PexaTCTextField(QWidget* parent = nullptr);

    // The shared filters. The change filter answers YES when the text view is
    // to apply the change itself, NO when the filter did it. The selection
    // filter answers the range to select.
    static bool textViewShouldChangeTextInRange(PexaTCTextView& textView, PexaTCTextRange range,
                                                const QString& replacement, TCEditInfo* info);
    static PexaTCTextRange textViewWillChangeSelection(PexaTCTextView& textView, PexaTCTextRange from,
                                                       PexaTCTextRange to, TCEditInfo* info);
    // Whether a text is the 11-character form the filters edit (12 allowed
    // while the selection moves).
    static bool splitsIntoFourFields(const QString& text);

    void awakeFromNib();
    int maxHours() const { return maxHours_; }
    void setMaxHours(int hours) { maxHours_ = hours; }
    const TCEditInfo& tcEditInfo() const { return tcEditInfo_; }

    // Shows a time ("hh:mm:ss:ff") unless the operator is typing.
    void setTime(TCVal time);
    // Return or Enter: the typed time, when it reads as one.
    void setCommit(std::function<void(TCVal)> commit) { commit_ = std::move(commit); }
    void commit();

    // The field sits on a widget that fills its background in one solid
    // colour, and the widgets between paint nothing: the field then paints
    // that colour under itself (its rounded corners show it) and counts as
    // opaque, so that a new frame's digits repaint the field alone, not the
    // window and the bars behind it as well. Where no such widget is behind
    // it, the field is drawn over what its parents paint, as any field.
    void setFillsBehindFromFilledParent(bool fills);
    // The colour the field paints under itself; invalid while it is drawn
    // over its parents.
    QColor fillBehind() const { return fillBehind_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    class LineEditView;
    PexaTCTextRange selection() const;
    void selectRange(PexaTCTextRange range);

    TCEditInfo tcEditInfo_;
    int maxHours_ = 0;
    std::function<void(TCVal)> commit_;
    bool clickOpensEntry_ = false;  // the editor was opened by a press not yet released
    // The frame the field was last given and its text: a time within that
    // frame (a display tick comes more often than a frame) makes no text.
    struct ShownFrame {
        bool valid = false;
        TCValTimeStruct at;
        bool dropFrame = false;
        double frameCount = 0;
        QString text;
    };
    std::optional<ShownFrame> shownFrame_;
    // The nearest parent that fills its background, in an opaque solid
    // colour; an invalid colour when there is none.
    QColor filledParentColour() const;
    void refreshFillBehind();
    bool fillsBehindFromParent_ = false;
    QColor fillBehind_;
};
