#pragma once
// A large timecode readout: hours, minutes, seconds and frames as two-digit
// groups between colons, drawn from digit images (rendered from a font, or
// cut from a supplied character strip), redrawing only the digits that
// changed; tinted red to show errors.

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdint>

class QPainter;

class PexaTCDisplayCell {
public:
    // Hours, minutes, seconds and frames as plain numbers in the bytes from
    // high to low.
    void setTimeCodeValue(std::uint32_t value);
    // Seconds since midnight, the frames at `fps` (30 when 0).
    void setTime(double seconds);
    void setHasErrors(bool errors);
    bool hasErrors() const { return hasErrors_; }
    void loadFont(const QString& fontName, const QColor& colour, const QColor& background);
    // A strip of the digits 0 to 9 and the colon, cut at `areas`.
    void setCharImage(const QImage& strip);
    QImage charImage() const { return charImage_; }

    QStringList areas; // "{{x, y}, {w, h}}" or "x y w h" rectangles, 11 of them
    QColor bgColour;
    QColor textColour{Qt::white};
    QString fontName = QStringLiteral("Helvetica");
    int fps = 0;

    // Lays the digits out in a cell of this size.
    void buildRectList(const QSize& size);
    // Makes the digit images (when the layer is made).
    void drawStructure(QPainter& painter);
    // Draws the dirty digits; every digit after an error change.
    void drawDirtyParts(QPainter& painter);
    bool isDirty() const { return dirty_; }

    const std::array<int, 8>& nibbles() const { return nibbles_; }
    const std::array<QRect, 8>& parts() const { return parts_; }
    const std::array<QRect, 4>& colons() const { return colons_; }
    QSizeF digitSize() const { return digitSize_; }

private:
    void markDirty(int part);

    std::array<int, 8> nibbles_{{-1, -1, -1, -1, -1, -1, -1, -1}};
    std::array<bool, 8> partDirty_{};
    std::array<QRect, 8> parts_;
    std::array<QRect, 4> colons_;
    std::array<QImage, 11> digits_;
    QSizeF digitSize_;
    QRect frame_;
    QImage charImage_;
    bool imageSet_ = false;
    bool hasErrors_ = false;
    bool errChanged_ = false;
    bool dirty_ = true;
    int colonWidth_ = 0;
};

class PexaTCDisplay final : public QWidget {
public:
    explicit PexaTCDisplay(QWidget* parent = nullptr);

    PexaTCDisplayCell& cell() { return cell_; }
    void setTime(double seconds);
    void setTimeCodeValue(std::uint32_t value);
    bool hasErrors() const { return cell_.hasErrors(); }
    void setHasErrors(bool errors);
    void loadWithFont(const QString& fontName, const QColor& colour, const QColor& background);
    // The strip from an image resource, its areas from the property list of
    // that name, the background the opaque grey of the level.
    void loadResources(const QString& imageName, const QString& mapName, double grey);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void changed();

    PexaTCDisplayCell cell_;
    QImage layer_; // the structure and the digits drawn so far
};
