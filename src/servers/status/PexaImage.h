#pragma once

// One live picture of a server (a layer, an output or a mix): the JPEG bytes
// as they arrived, decoded only when a view asks for the picture, with its
// size, the size of the picture it was scaled from and when it arrived. A
// view that asks for the picture marks it wanted for the scheduler's next
// looks, so pictures nobody shows stop being requested.

#include "platform/foundation/Foundation.h"
#include "platform/foundation/PlGeometry.h"
#include "servers/util/PexaImageUtils.h"

class QPainter;

class PexaImage : public platform::PlBase {
public:
    // Looks the scheduler counts a drawn picture as wanted.
    static constexpr int kWantedLooks = 5;

    PexaImage() = default;
    explicit PexaImage(int index) : pexaObjectImageIndex_(index) {}
    // A picture holding the bytes of a bundle resource (none when missing).
    static platform::PlRef<PexaImage> imageWithResourceNamed(const std::string& name);

    // Keeps the bytes; the last decoded picture stays until the next decode.
    void setImageData(const platform::PlData& data);
    // Marks the picture wanted, decodes pending bytes and answers the last
    // decoded picture (none before the first).
    PxCGImageRef cg_image();
    // Counts one look down: 0 once the countdown ran out, else what is left.
    int wanted();
    // The aspect of the original picture fitted and centred in the
    // rectangle; the rectangle itself while there is no picture.
    platform::PlRect getCenteredRect(const platform::PlRect& rect);
    // Draws the decoded picture into the rectangle, upside down when asked.
    void drawInContext(QPainter& context, const platform::PlRect& rect, bool flipped);

    const platform::PlData& imageData() const { return imageData_; }
    platform::PlSize imageSize() const { return imageSize_; }
    void setImageSize(platform::PlSize size) { imageSize_ = size; }
    platform::PlSize originalSize() const { return originalSize_; }
    void setOriginalSize(platform::PlSize size) { originalSize_ = size; }
    double arrived() const { return arrived_; }
    void setArrived(double time) { arrived_ = time; }
    int pexaObjectImageIndex() const { return pexaObjectImageIndex_; }
    void setPexaObjectImageIndex(int index) { pexaObjectImageIndex_ = index; }
    // The countdown as it stands, without counting a look.
    int wantedCountdown() const { return wanted_; }
    std::string className() const override { return "PexaImage"; }

private:
    platform::PlData imageData_;
    platform::PlSize imageSize_{};
    platform::PlSize originalSize_{};
    double arrived_ = 0;
    int wanted_ = 0;
    PxCGImageRef image_;
    int pexaObjectImageIndex_ = 0;
};
