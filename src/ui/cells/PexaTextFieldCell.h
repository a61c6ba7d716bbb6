#pragma once
// Small text cells of lists and forms in the program theme's colours:
// - PexaTextFieldCell draws a plain text line (a leading "?" shows the rest
//   as a warning in red, a leading "!" in bold) or, given a dictionary, a
//   status row of a synchronisation queue: the state's coloured square, a
//   progress tint, the item's name and its transfer rate;
// - PexaTextEntryCell is an entry cell with the theme's selection, caret
//   and background colours;
// - PexaBlankView fills itself with the theme's text-field colour.

#include "ui/cells/DkCell.h"

#include <QVariant>
#include <QWidget>

#include <cstdint>

class QLineEdit;

namespace ui {

// The four-character state codes, packed big-endian.
constexpr uint32_t FourCharCode(const char (&c)[5]) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(c[0])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(c[1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(c[2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(c[3]));
}

class PexaTextFieldCell : public DkCell {
public:
    // How a status row is drawn for its state.
    struct StatusLook {
        bool square = false;
        platform::PlColorRef squareColor;
        bool tinted = false;
        bool progressBar = false;
    };
    // What a drawing put where (for tests and hit checks).
    struct Drawn {
        QRectF square;
        QRectF progress;
        QString text;  // the name part
        QString extra; // ", …" after it
    };

    PexaTextFieldCell();

    // A dictionary (QVariantMap) makes the cell a status row; anything else
    // is its text and returns it to plain text.
    void setObjectValue(const QVariant& value);
    const QVariantMap* valueDict() const { return hasDict_ ? &valueDict_ : nullptr; }
    QString stringValue() const { return title(); }

    bool headerCell() const { return headerCell_; }
    void setHeaderCell(bool header) { headerCell_ = header; }
    float fontSize() const { return fontSize_; }
    void setFontSize(float size) { fontSize_ = size; }
    static void setLogSlowest(bool on);
    static bool logSlowest();

    static StatusLook lookForStatus(const QVariantMap& row);
    // The row's text parts as they are drawn.
    static Drawn textForRow(const QVariantMap& row);

    Drawn drawWithFrame(QPainter& p, const QRectF& frame, const CellView& view);

private:
    Drawn drawPlainText(QPainter& p, const QRectF& frame, const CellView& view);
    Drawn drawStatusRow(QPainter& p, const QRectF& frame);

    bool headerCell_ = false;
    float fontSize_ = 0;
    bool hasDict_ = false;
    QVariantMap valueDict_;
};

class PexaTextEntryCell : public DkCell {
public:
    PexaTextEntryCell();
    // The colour source: any theme answers the three colours the cell uses;
    // the shared program theme when none was given.
    DkTheme* attributes() const;
    void setAttributes(DkTheme* theme) { attributes_ = theme; }
    bool isBezeled() const { return bezeled_; }
    void setBezeled(bool bezeled) { bezeled_ = bezeled; }
    const QString& stringValue() const { return title(); }

    // The field editor's colours: the selection's background, the caret
    // (unless the editor keeps the standard text background).
    QLineEdit* setUpFieldEditorAttributes(QLineEdit* editor) const;
    void drawWithFrame(QPainter& p, const QRectF& frame, const CellView& view);
    platform::PlColorRef highlightColorWithFrame(const QRectF& frame, const CellView& view) const;

private:
    DkTheme* attributes_ = nullptr;
    bool bezeled_ = false;
};

class PexaBlankView final : public QWidget {
public:
    explicit PexaBlankView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace ui
