#pragma once
// Drawing points and rectangles of the code shared with the console family:
// single precision, y growing upward, a rectangle held as left, top, right,
// bottom (top >= bottom when valid); the all-zero rectangle is the empty one.


extern const double kDegreesPerRadian; // 180 / pi

struct SDrawingPoint {
    float x = 0;
    float y = 0;

    SDrawingPoint() = default;
    SDrawingPoint(float px, float py) : x(px), y(py) {}

    void RotateAboutOrigin(double radians);
    void RotateAboutOriginDegrees(double degrees);

    SDrawingPoint& operator+=(const SDrawingPoint& p) {
        x += p.x;
        y += p.y;
        return *this;
    }
    SDrawingPoint& operator-=(const SDrawingPoint& p) {
        x -= p.x;
        y -= p.y;
        return *this;
    }
    SDrawingPoint operator+(const SDrawingPoint& p) const { return {x + p.x, y + p.y}; }
    SDrawingPoint operator-(const SDrawingPoint& p) const { return {x - p.x, y - p.y}; }
};

struct SDrawingRect {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;

    SDrawingRect() = default;
    SDrawingRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
    explicit SDrawingRect(const SDrawingPoint& p) : left(p.x), top(p.y), right(p.x), bottom(p.y) {}
    SDrawingRect& operator=(const SDrawingPoint& p) { return *this = SDrawingRect(p); }

    void SetEmpty() { *this = SDrawingRect(); }
    void Clear() { SetEmpty(); }
    bool IsEmpty() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    bool IsValid() const { return right >= left && top >= bottom; }
    float Width() const { return right - left; }
    float Height() const { return top - bottom; }
    // Kept for the shared callers; rectangles here are not snapped.
    void Round(float) {}

    // Union (an empty operand counts as the point at the origin).
    SDrawingRect operator|(const SDrawingRect& r) const;
    SDrawingRect& operator|=(const SDrawingRect& r) { return *this = *this | r; }
    SDrawingRect operator|(const SDrawingPoint& p) const { return *this | SDrawingRect(p); }
    SDrawingRect& operator|=(const SDrawingPoint& p) { return *this = *this | p; }
    // Intersection; the empty rectangle when they do not meet.
    SDrawingRect operator&(const SDrawingRect& r) const;
    SDrawingRect& operator&=(const SDrawingRect& r) { return *this = *this & r; }
    SDrawingRect operator+(const SDrawingPoint& p) const { return {left + p.x, top + p.y, right + p.x, bottom + p.y}; }
    SDrawingRect& operator+=(const SDrawingPoint& p) { return *this = *this + p; }
    SDrawingRect operator-(const SDrawingPoint& p) const { return {left - p.x, top - p.y, right - p.x, bottom - p.y}; }
    SDrawingRect& operator-=(const SDrawingPoint& p) { return *this = *this - p; }
    SDrawingRect operator*(double factor) const;
    SDrawingRect& operator*=(double factor) { return *this = *this * factor; }

    // Left and top edges inside, right and bottom outside.
    bool Contains(const SDrawingPoint& p) const { return bottom < p.y && p.y <= top && left <= p.x && p.x < right; }
    // The other inside, edges included.
    bool Contains(const SDrawingRect& r) const {
        return top >= r.top && r.bottom >= bottom && r.left >= left && right >= r.right;
    }
    // 1 above, 2 below; plus 4 right of it, 8 left of it.
    int GetBitCode(const SDrawingPoint& p) const;
    // The trivial-reject test of line clipping: false only when both ends lie
    // beyond the same side (or the rectangle is empty).
    bool IntersectsWithLine(const SDrawingPoint& a, const SDrawingPoint& b) const;
};
