#include "servers/mixes/MixRectangle.h"

#include "foundation/OvLog.h"
#include "platform/foundation/PlNotificationCenter.h"
#include "platform/foundation/PlNumberText.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

using platform::PlArray;
using platform::PlDictionary;
using platform::PlObject;
using platform::PlSize;
using platform::PlString;

namespace {

// ---- Process-wide state --------------------------------------------------------------

struct MixState {
    PlDictionary mixRectangles; // "%03d" -> mix; nil until the first configuration
    std::vector<MixRectangleRef> screenMixes;
    MixRect worldRect{};
    double worldAspect = 1.0;
    MixPoint worldCentre{};
    int worldChanged = 0;
    bool uiAutoresizeSurface = true;
    int pxMixVersion = 0;
    bool updateInProgress = false;
    bool pendingChanges = false;
    bool remoteUpdateMixFlag = false;
    int updateConfigIncrement = 0;
    int screenIncrement = 0;
    int outputsChangeIncrement = 0;
    std::string directSummary;
    double lastModified = 0;
};

MixState& S() {
    static MixState state;
    return state;
}

std::string Key(int number) {
    char key[16];
    std::snprintf(key, sizeof key, "%03d", number);
    return key;
}

std::string Format(const char* format, double a, double b) {
    char text[96];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// ---- Reading the texts of an entry -----------------------------------------------------

int IntOf(const PlDictionary& d, const char* key) {
    const PlObject v = d.objectForKey(key);
    return v.isNil() ? 0 : v.intValue();
}
int64_t Int64Of(const PlDictionary& d, const char* key) {
    const PlObject v = d.objectForKey(key);
    return v.isNil() ? 0 : v.integerValue();
}
float FloatOf(const PlDictionary& d, const char* key) {
    const PlObject v = d.objectForKey(key);
    return v.isNil() ? 0.0f : v.floatValue();
}
bool BoolOf(const PlDictionary& d, const char* key) {
    const PlObject v = d.objectForKey(key);
    return !v.isNil() && v.boolValue();
}

// Up to `count` numbers separated by commas; missing ones read 0.
std::array<double, 4> Numbers(const PlObject& text, int count) {
    std::array<double, 4> out{};
    if (!text.isString()) return out;
    const std::string s = PlString::cast(text).str();
    std::size_t at = 0;
    for (int i = 0; i < count && at <= s.size(); ++i) {
        const std::size_t comma = s.find(',', at);
        const std::string part = s.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        out[static_cast<std::size_t>(i)] = PlString(part).doubleValue();
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return out;
}

MixRect RectOf(const PlDictionary& d) {
    const auto n = Numbers(d.objectForKey("rect"), 4);
    return platform::PlMakeRect(n[0], n[1], n[2], n[3]);
}
MixPoint PointOf(const PlDictionary& d, const char* key) {
    const auto n = Numbers(d.objectForKey(key), 2);
    return {n[0], n[1]};
}

PlString Text(const std::string& s) {
    return PlString(s);
}
PlString IntText(int64_t v) {
    return PlString(std::to_string(v));
}
PlString UIntText(uint64_t v) {
    return PlString(std::to_string(v));
}
PlString FloatText(float v) {
    // The float's shortest decimal text, as the platform writes a float.
    return PlString(platform::PlNumber::numberWithFloat(v).stringValue());
}

// ---- Rectangles -------------------------------------------------------------------------

double MaxX(const MixRect& r) {
    return r.origin.x + r.size.width;
}
double MaxY(const MixRect& r) {
    return r.origin.y + r.size.height;
}
bool IsEmpty(const MixRect& r) {
    return r.size.width <= 0 || r.size.height <= 0;
}
MixRect Union(const MixRect& a, const MixRect& b) {
    if (IsEmpty(a)) return b;
    if (IsEmpty(b)) return a;
    const double x = std::min(a.origin.x, b.origin.x), y = std::min(a.origin.y, b.origin.y);
    return platform::PlMakeRect(x, y, std::max(MaxX(a), MaxX(b)) - x, std::max(MaxY(a), MaxY(b)) - y);
}
bool Contains(const MixRect& outer, const MixRect& inner) {
    if (IsEmpty(inner)) return false;
    return inner.origin.x >= outer.origin.x && inner.origin.y >= outer.origin.y && MaxX(inner) <= MaxX(outer) &&
           MaxY(inner) <= MaxY(outer);
}
std::string RectText(const MixRect& r) {
    return platform::PlStringFromRect(r);
}

// sine and cosine of an angle in degrees, exact at multiples of 90.
void SinCos(double degrees, double& s, double& c) {
    const double turns = degrees / 90.0;
    if (std::fabs(turns - std::round(turns)) < 1e-12) {
        const int q = ((static_cast<int>(std::llround(turns)) % 4) + 4) % 4;
        static constexpr double kS[] = {0, 1, 0, -1}, kC[] = {1, 0, -1, 0};
        s = kS[q];
        c = kC[q];
        return;
    }
    const double a = degrees * M_PI / 180.0;
    s = std::sin(a);
    c = std::cos(a);
}

double Round256(double v) {
    return std::round(v * 256.0) / 256.0;
}

} // namespace

// ---- Free helpers ----------------------------------------------------------------------------

MixPoint offsetPoint(MixPoint p, MixPoint offset) {
    return {p.x + offset.x, p.y + offset.y};
}
MixPoint tweenPoint(MixPoint a, MixPoint b) {
    return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5};
}
MixPoint rotatePoint(MixPoint p, double sine, double cosine) {
    return {p.x * cosine - p.y * sine, p.x * sine + p.y * cosine};
}

std::string fourCCfromInt(uint32_t code) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((code >> shift) & 0xFF);
        if (c == 0) break;
        s.push_back(c);
    }
    return s;
}

uint32_t intFromFourCC(const std::string& text) {
    uint32_t code = 0;
    for (std::size_t i = 0; i < 4; ++i)
        code = (code << 8) | (i < text.size() ? static_cast<uint8_t>(text[i]) : 0u);
    return code;
}

Matrix3 m3_identity() {
    return {1, 0, 0, 0, 1, 0, 0, 0, 1};
}

Matrix3 m3_product(const Matrix3& a, const Matrix3& b) {
    Matrix3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0;
            for (int k = 0; k < 3; ++k) sum += a[static_cast<std::size_t>(i * 3 + k)] * b[static_cast<std::size_t>(k * 3 + j)];
            r[static_cast<std::size_t>(i * 3 + j)] = sum;
        }
    return r;
}

void m3_translate(Matrix3& m, MixPoint t) {
    Matrix3 tr = m3_identity();
    tr[2] = t.x;
    tr[5] = t.y;
    m = m3_product(tr, m);
}

void m3_rotate(Matrix3& m, double degrees) {
    double s = 0, c = 1;
    SinCos(degrees, s, c);
    const Matrix3 rot = {c, -s, 0, s, c, 0, 0, 0, 1};
    m = m3_product(rot, m);
}

// ---- One mix ----------------------------------------------------------------------------------

MixRectangle::MixRectangle() = default;

void MixRectangle::setMixIndex(int number) {
    mixIndex_ = number;
    char text[16];
    std::snprintf(text, sizeof text, "%03d", number);
    idText_ = std::string(text).substr(0, 7);
}

std::string MixRectangle::name() const {
    if (!name_.empty()) return name_;
    char text[40];
    std::snprintf(text, sizeof text, "Untitled Mix %03d", mixIndex_);
    return text;
}

void MixRectangle::setName(const std::string& name) {
    if (name == name_) return;
    name_ = name;
    needsSave_ = true;
}

void MixRectangle::setRect(MixRect rect) {
    if (rect == rect_) return;
    rect_ = rect;
    forceUpdate();
}

void MixRectangle::setParent(unsigned parent) {
    parent_ = parent;
    forceUpdate();
}

void MixRectangle::setScreen_index(int index) {
    screen_index_ = index;
    forceUpdate();
}

void MixRectangle::setMix_rotation(float degrees) {
    mix_rotation_ = degrees;
    check_unnatural();
    forceUpdate();
}

void MixRectangle::setMix_offset(MixPoint offset) {
    mix_offset_ = offset;
    check_unnatural();
    forceUpdate();
}

void MixRectangle::setFlip_screen(bool flip) {
    flip_screen_ = flip;
    check_unnatural();
    forceUpdate();
}

void MixRectangle::setUnique_ui_color_id(int id) {
    if (id != unique_ui_color_id_) needsSave_ = true;
    unique_ui_color_id_ = id;
}

void MixRectangle::setScreen_real_uid(uint64_t uid) {
    if (uid != screen_real_uid_) ++S().screenIncrement;
    screen_real_uid_ = uid;
}

void MixRectangle::setMatrixControls(const PlDictionary& controls) {
    matrixControls_ = controls;
    matrixValid_ = false;
    hasMatrix_ = !controls.isNil();
    for (const MixRectangleRef& child : children_) child->matrixValid_ = false;
}

void MixRectangle::setMatrix3d(const float* matrix) {
    if (matrix) std::memcpy(matrix3d_.data(), matrix, sizeof(float) * 16);
}

void MixRectangle::setMaster_num(unsigned master) {
    if (master != master_num_) {
        master_num_ = master;
        forceUpdate();
    }
    if (!isOutput_) return;
    bool hasMaster = master_num_ != 0;
    if (!hasMaster && parent_ != 0) {
        const MixRectangleRef p = mixRectangleAtIndex(static_cast<int>(parent_));
        hasMaster = p && !p->master.isNil();
    }
    static const std::string kMarker = " (Master";
    static const std::string kNoMaster = " - NO DMX Master";
    std::string n = name();
    if (const std::size_t at = n.find(kMarker); at != std::string::npos) {
        std::size_t end = at + kMarker.size();
        while (end < n.size() && n[end] >= '0' && n[end] <= '9') ++end;
        if (end < n.size() && n[end] == ')') ++end;
        n.erase(at, end - at);
    }
    auto removeAll = [](std::string& s, const std::string& what) {
        for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what)) s.erase(at, what.size());
    };
    if (hasMaster) {
        removeAll(n, kNoMaster);
        char padded[32], plain[32];
        std::snprintf(padded, sizeof padded, "Output %03d", mixIndex_);
        std::snprintf(plain, sizeof plain, "Output %d", mixIndex_);
        if (master_num_ != 0 && static_cast<int>(master_num_) != mixIndex_ && (n == padded || n == plain))
            n += kMarker + std::to_string(master_num_) + ")";
        for (const MixRectangleRef& child : children_) {
            if (!child->isOutput_) continue;
            std::string cn = child->name();
            if (cn.find(kNoMaster) == std::string::npos) continue;
            removeAll(cn, kNoMaster);
            child->setName(cn);
        }
    } else if (parent_ == 0 && n.find(kNoMaster) == std::string::npos) {
        n += kNoMaster;
    }
    setName(n);
}

MixRect MixRectangle::worldrect() {
    if (rects_updated_ != updated_) recalculate();
    return worldrect_;
}

MixRect MixRectangle::camerarect() {
    if (rects_updated_ != updated_) recalculate();
    return camerarect_;
}

bool MixRectangle::matrixValid() {
    if (matrixChanged != S().worldChanged) {
        matrixValid_ = false;
        matrixChanged = S().worldChanged;
    }
    return matrixValid_;
}

void MixRectangle::forceUpdate() {
    needsSave_ = true;
    ++updated_;
    if (forcing_) return;
    forcing_ = true;
    for (const MixRectangleRef& child : children_) child->forceUpdate();
    forcing_ = false;
}

void MixRectangle::findChildren() {
    children_.clear();
    for (const MixRectangleRef& m : sortedMixRectangles()) {
        if (m->parent_ != 0 && static_cast<int>(m->parent_) == mixIndex_ && m.get() != this) {
            children_.push_back(m);
            m->forceUpdate();
        }
    }
}

void MixRectangle::check_unnatural() {
    unnatural_ = mix_rotation_ != 0 || mix_offset_.x != 0 || mix_offset_.y != 0;
}

void MixRectangle::recalculate() {
    if (calculating_) return; // a parent that is its own ancestor keeps its last place
    calculating_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{calculating_};
    const double H = S().worldRect.size.height;
    const MixRect R = rect_;
    // 1. On the surface.
    MixRect W = R;
    if (parent_ != 0) {
        const MixRectangleRef p = mixRectangleAtIndex(static_cast<int>(parent_));
        if (p && p.get() != this) {
            const MixRect pw = p->worldrect();
            W.origin = offsetPoint(R.origin, pw.origin);
        }
    }
    worldrect_ = W;
    // 2.
    renderChildren_ = std::any_of(children_.begin(), children_.end(), [](const MixRectangleRef& c) { return c->isOutput_; });
    // 3. Camera space has y upwards from the surface's bottom.
    MixRect C = W;
    C.origin.y = H - (W.origin.y + W.size.height);
    camerarect_ = C;
    // 4.-5.
    const double hw = W.size.width / 2, hh = W.size.height / 2;
    const MixPoint c{C.origin.x + hw, C.origin.y + hh};
    Matrix3 T = m3_identity();
    if (mix_rotation_ != 0) m3_rotate(T, -mix_rotation_);
    m3_translate(T, c);
    tex_transform_ = T;
    // 6. Corners about the centre, and the show corners 4 units inwards.
    const std::array<MixPoint, 4> corners = {MixPoint{-hw, hh}, MixPoint{-hw, -hh}, MixPoint{hw, -hh}, MixPoint{hw, hh}};
    static constexpr std::array<MixPoint, 4> kInward = {MixPoint{4, -4}, MixPoint{4, 4}, MixPoint{-4, 4}, MixPoint{-4, -4}};
    auto transform = [&T](MixPoint p) {
        const float w = static_cast<float>(T[6] * p.x + T[7] * p.y + T[8]);
        const float x = static_cast<float>(T[0] * p.x + T[1] * p.y + T[2]);
        const float y = static_cast<float>(T[3] * p.x + T[4] * p.y + T[5]);
        return MixPoint{Round256(x / w), Round256(y / w)};
    };
    for (std::size_t i = 0; i < 4; ++i) {
        const MixPoint p{corners[i].x + mix_offset_.x, corners[i].y - mix_offset_.y};
        texverts_[i] = transform(p);
        showverts_[i] = transform(offsetPoint(p, kInward[i]));
    }
    // 8.
    rects_updated_ = updated_;
    // 9. Bounds in camera space and in world space.
    cam_minx_ = cam_maxx_ = static_cast<float>(texverts_[0].x);
    cam_miny_ = cam_maxy_ = static_cast<float>(texverts_[0].y);
    for (const MixPoint& p : texverts_) {
        cam_minx_ = std::min(cam_minx_, static_cast<float>(p.x));
        cam_maxx_ = std::max(cam_maxx_, static_cast<float>(p.x));
        cam_miny_ = std::min(cam_miny_, static_cast<float>(p.y));
        cam_maxy_ = std::max(cam_maxy_, static_cast<float>(p.y));
    }
    mix_cam_bounds_ = platform::PlMakeRect(cam_minx_, cam_miny_, cam_maxx_ - cam_minx_, cam_maxy_ - cam_miny_);
    for (std::size_t i = 0; i < 4; ++i) worldverts_[i] = {texverts_[i].x, H - texverts_[i].y};
    mix_world_bounds_ = mix_cam_bounds_;
    mix_world_bounds_.origin.y = H - (mix_cam_bounds_.origin.y + mix_cam_bounds_.size.height);
    // 10.
    cam_centre_ = {mix_cam_bounds_.origin.x + mix_cam_bounds_.size.width / 2 + orgOffset.x,
                   mix_cam_bounds_.origin.y + mix_cam_bounds_.size.height / 2 + orgOffset.y};
    // 11.
    parent_viewport_ = R;
    if (parent_ != 0) {
        const MixRectangleRef p = mixRectangleAtIndex(static_cast<int>(parent_));
        if (p && p.get() != this) parent_viewport_.origin.y = p->worldrect_.size.height - (R.origin.y + R.size.height);
    }
    // 12. A rotation off the right angles needs a mask of its own.
    mask_id_.reset();
    if (mix_rotation_ != 0) {
        const double q = mix_rotation_ / 90.0;
        const double frac = std::fabs(q - std::trunc(q));
        if (frac >= 0.0001 && frac <= 1 - 0.0001) {
            char text[96];
            std::snprintf(text, sizeof text, "%0.0fx%0.0f:%0.2f", mix_cam_bounds_.size.width,
                          mix_cam_bounds_.size.height, static_cast<double>(mix_rotation_));
            mask_id_ = text;
        }
    }
    // 13.
    matrixValid_ = false;
    hasMatrix_ = !matrixControls_.isNil();
    if (mixIndex_ == 0) ++S().worldChanged;
}

std::string MixRectangle::description() const {
    char head[160];
    std::snprintf(head, sizeof head, "MixRectangle %d: '%s' ", mixIndex_, name_.c_str());
    std::string text = head + RectText(rect_);
    char line[200];
    if (parent_ != 0) {
        std::snprintf(line, sizeof line, "\r      Parent: %03u - worldrect %s", parent_, RectText(worldrect_).c_str());
        text += line;
    }
    if (screen_index_ != 0) {
        std::snprintf(line, sizeof line, "\r      Screen: %d, DisplayID: %llx", screen_index_,
                      static_cast<unsigned long long>(screen_uid));
        text += line;
    }
    if (orgOffset.x != 0 || orgOffset.y != 0) text += Format("\r      Offset: %0.1f,%0.1f", orgOffset.x, orgOffset.y);
    if (!projection.isNil()) text += "\r      Has projection";
    int n = 0;
    for (const MixRectangleRef& child : children_) {
        std::snprintf(line, sizeof line, "\r      Child %d: %03d", ++n, child->mixIndex_);
        text += line;
    }
    return text;
}

void MixRectangle::configure(int number, MixRect rect, unsigned parent, const PlDictionary& d) {
    setMixIndex(number);
    setRect(rect);
    setParent(parent);
    const PlObject n = d.objectForKey("name");
    setName(n.isString() ? PlString::cast(n).str() : std::string());
    fitMode = IntOf(d, "fit_mode");
    setScreen_index(IntOf(d, "screen_index"));
    screen_uid = static_cast<uint64_t>(Int64Of(d, "screen_uid"));
    orgOffset = PointOf(d, "org_offset");
    projection = d.dictionaryForKey("projection");
    setMatrixControls(d.dictionaryForKey("matrix_controls"));
    topo = d.dictionaryForKey("topo");
    showHUD_ = BoolOf(d, "show_hud");
    setUnique_ui_color_id(IntOf(d, "unique_ui_color_id"));
    needsSave_ = false;
    tex_transform_ = m3_identity();
    setMix_rotation(FloatOf(d, "mix_rotation"));
    screen_rotation = FloatOf(d, "screen_rotation");
    screen_wscale = FloatOf(d, "screen_wscale");
    isOutput_ = BoolOf(d, "is_output");
    setMix_offset(PointOf(d, "mix_offset"));
    tex_source = static_cast<unsigned>(IntOf(d, "tex_source"));
    off_screen = BoolOf(d, "off_screen");
    sync_screen = BoolOf(d, "sync_screen");
    setFlip_screen(BoolOf(d, "flip_screen"));
    screen_type = IntOf(d, "screen_type");
    screen_surface_scale = FloatOf(d, "screen_surface_scale");
    screen_update_fs = BoolOf(d, "screen_update_fs");
    decklink_uid = static_cast<uint32_t>(Int64Of(d, "decklink_uid"));
    const PlObject format = d.objectForKey("decklink_format");
    decklink_format_ = format.isString() ? intFromFourCC(PlString::cast(format).str()) : 0;
    const PlArray list = d.arrayForKey("multi_mix");
    multi_mix = list.isNil() ? PlArray() : list;
    multiMix_ = !list.isNil() && list.count() > 0;
    setMaster_num(static_cast<unsigned>(IntOf(d, "master_num")));
    master_mix = static_cast<unsigned>(IntOf(d, "master_mix"));
    screen_group = IntOf(d, "screen_group");
    if (screen_index_ > 0) isOutput_ = true;
    screen_errors = 0;
}

PlDictionary MixRectangle::entryDictionary() {
    const PlDictionary d = PlDictionary::mutableDictionary();
    char rectText[128];
    std::snprintf(rectText, sizeof rectText, "%0.0f,%0.0f,%0.0f,%0.0f", rect_.origin.x, rect_.origin.y,
                  rect_.size.width, rect_.size.height);
    d.setObject(PlString(rectText), "rect");
    d.setObject(Text(name()), "name");
    d.setObject(IntText(fitMode), "fit_mode");
    if (parent_ != 0) d.setObject(IntText(parent_), "parent");
    if (screen_index_ != 0) d.setObject(IntText(screen_index_), "screen_index");
    if (screen_uid != 0) d.setObject(UIntText(screen_uid), "screen_uid");
    if (orgOffset.x != 0 || orgOffset.y != 0) d.setObject(Text(Format("%0.0f,%0.0f", orgOffset.x, orgOffset.y)), "org_offset");
    if (mix_offset_.x != 0 || mix_offset_.y != 0)
        d.setObject(Text(Format("%0.1f,%0.1f", mix_offset_.x, mix_offset_.y)), "mix_offset");
    if (!projection.isNil()) d.setObject(projection.deepMutableCopy(), "projection");
    if (!matrixControls_.isNil()) d.setObject(matrixControls_.deepMutableCopy(), "matrix_controls");
    if (!topo.isNil()) d.setObject(topo.deepMutableCopy(), "topo");
    if (showHUD_) d.setObject(PlString("1"), "show_hud");
    if (mixIndex_ != 0) d.setObject(IntText(unique_ui_color_id_), "unique_ui_color_id");
    if (mixIndex_ == 0) {
        d.setObject(PlString(S().uiAutoresizeSurface ? "1" : "0"), "ui_autoresize_raster");
        d.setObject(IntText(kPxMixVersion), "kPxMixVersion");
    }
    if (mix_rotation_ != 0) d.setObject(FloatText(mix_rotation_), "mix_rotation");
    if (screen_rotation != 0) d.setObject(FloatText(screen_rotation), "screen_rotation");
    if (screen_wscale != 0) d.setObject(FloatText(screen_wscale), "screen_wscale");
    if (screen_surface_scale != 0) d.setObject(FloatText(screen_surface_scale), "screen_surface_scale");
    if (isOutput_) d.setObject(PlString("1"), "is_output");
    if (off_screen) d.setObject(PlString("1"), "off_screen");
    if (sync_screen) d.setObject(PlString("1"), "sync_screen");
    if (flip_screen_) d.setObject(PlString("1"), "flip_screen");
    if (screen_update_fs) d.setObject(PlString("1"), "screen_update_fs");
    if (tex_source != 0) d.setObject(IntText(tex_source), "tex_source");
    if (screen_type != 0) d.setObject(IntText(screen_type), "screen_type");
    if (master_num_ != 0) d.setObject(IntText(master_num_), "master_num");
    if (master_mix != 0) d.setObject(IntText(master_mix), "master_mix");
    if (screen_group != 0) d.setObject(IntText(screen_group), "screen_group");
    if (decklink_uid != 0) d.setObject(UIntText(decklink_uid), "decklink_uid");
    if (decklink_format_ != 0) d.setObject(Text(fourCCfromInt(decklink_format_)), "decklink_format");
    if (multiMix_) d.setObject(multi_mix.isNil() ? PlArray::array() : multi_mix, "multi_mix");
    needsSave_ = false;
    return d;
}

// ---- The configuration -----------------------------------------------------------------------

bool MixRectangle::compatibilityCheck(const PlObject& dict) {
    if (!dict.isDictionary()) return true;
    const PlObject surface = PlDictionary::cast(dict).objectForKey("000");
    if (!surface.isDictionary()) return true;
    const int version = IntOf(PlDictionary::cast(surface), "kPxMixVersion");
    if (version == 0 || version == kPxMixVersion) return true;
    OvLogNoFlood(kOvLogError, "[Mixes] ERROR: incompatible Pexa App mixes version %d", version);
    return false;
}

bool MixRectangle::applyRemoteChanges(const PlObject& received) {
    if (!received.isDictionary()) return false;
    const PlDictionary given = PlDictionary::cast(received);
    const PlDictionary own = rebuildDict();
    if (given.isEqual(own)) return false;
    if (!compatibilityCheck(given)) return false;
    MixState& s = S();
    std::vector<std::string> a = given.keys(), b = own.keys();
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    if (a == b) {
        s.updateInProgress = true;
        for (const std::string& key : a) {
            if (!given.objectForKey(key).isEqual(own.objectForKey(key))) _privateConfigMixKey(PlString(key), given);
        }
        if (s.remoteUpdateMixFlag) updateConfiguration();
        s.updateInProgress = false;
        s.remoteUpdateMixFlag = false;
        return true;
    }
    configureWithDictionary(given);
    s.remoteUpdateMixFlag = false;
    return true;
}

std::vector<MixRectangleRef> MixRectangle::sortedMixRectangles() {
    std::vector<MixRectangleRef> list;
    if (S().mixRectangles.isNil()) return list;
    for (const auto& [key, value] : S().mixRectangles.entries()) {
        (void)key;
        if (MixRectangleRef m = value.as<MixRectangle>()) list.push_back(m);
    }
    std::stable_sort(list.begin(), list.end(), [](const MixRectangleRef& x, const MixRectangleRef& y) {
        if (!x || !y) return false;
        return x->mixIndex_ < y->mixIndex_;
    });
    return list;
}

void MixRectangle::configureWithDictionary(const PlDictionary& dict) {
    if (dict.isNil() || !compatibilityCheck(dict)) return;
    MixState& s = S();
    s.updateInProgress = true;
    if (s.mixRectangles.isNil()) s.mixRectangles = PlDictionary::mutableDictionary();
    std::set<std::string> left;
    for (const std::string& k : s.mixRectangles.keys()) left.insert(k);
    for (const auto& [key, value] : dict.entries()) {
        (void)value;
        left.erase(Key(key.intValue()));
        left.erase(key.str());
        _privateConfigMixKey(key, dict);
    }
    for (const std::string& k : left) {
        const int number = PlString(k).intValue();
        if (number > 0) {
            _privateDeleteMix(number);
            ++s.outputsChangeIncrement;
        }
    }
    updateConfiguration();
    s.updateInProgress = false;
}

void MixRectangle::_privateConfigMixKey(const PlString& key, const PlDictionary& dict) {
    const PlObject value = dict.objectForKey(key);
    if (!value.isDictionary()) return;
    // Mix numbers run from 000 to 999; a server that names another number
    // is wrong, and the server model sizes its tables by the highest one.
    const int number = key.intValue();
    if (number < 0 || number > kMixNumberMax) return;
    const PlDictionary entry = PlDictionary::cast(value);
    const MixRect rect = RectOf(entry);
    int parent = IntOf(entry, "parent");
    if (parent >= 1000 || parent < 0) parent = 0;
    MixState& s = S();
    if (number == 0) {
        s.worldRect = rect;
        s.uiAutoresizeSurface = entry.containsKey("ui_autoresize_raster") ? BoolOf(entry, "ui_autoresize_raster") : true;
        s.pxMixVersion = IntOf(entry, "kPxMixVersion");
    }
    if (s.mixRectangles.isNil()) s.mixRectangles = PlDictionary::mutableDictionary();
    const std::string k = Key(number);
    MixRectangleRef mix = mixRectangleAtIndex(number);
    if (!mix) {
        mix = platform::PlMake<MixRectangle>();
        s.mixRectangles.setObject(PlObject(mix), k);
    }
    mix->configure(number, rect, static_cast<unsigned>(parent), entry);
}

bool MixRectangle::_privateDeleteMix(int number) {
    MixState& s = S();
    const MixRectangleRef mix = number >= 1 && number <= 998 ? mixRectangleAtIndex(number) : MixRectangleRef();
    if (!mix) {
        OvPrintf("deleteMix: couldn't find mix %d\n", number);
        return false;
    }
    OvPrintf("deleteMix %d, %s\n", number, mix->description().c_str());
    mix->children_.clear();
    mix->multiMixes_.clear();
    s.mixRectangles.removeObjectForKey(Key(number));
    return true;
}

PlDictionary MixRectangle::rebuildDict() {
    const PlDictionary d = PlDictionary::mutableDictionary();
    for (const MixRectangleRef& m : sortedMixRectangles()) d.setObject(m->entryDictionary(), Key(m->mixIndex_));
    return d;
}

void MixRectangle::updateConfiguration() {
    MixState& s = S();
    s.updateInProgress = true;
    if (s.mixRectangles.isNil()) s.mixRectangles = PlDictionary::mutableDictionary();
    for (const MixRectangleRef& m : sortedMixRectangles()) {
        m->findChildren();
        m->multiMixes_.clear();
        if (!m->multi_mix.isNil() && m->multi_mix.count() > 0) {
            for (const PlObject& n : m->multi_mix.objects())
                if (const MixRectangleRef other = mixRectangleAtIndex(n.intValue())) m->multiMixes_.push_back(other);
            m->multiMix_ = true;
        }
    }
    MixRect all{};
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (int pass = 0; pass < 2; ++pass) {
            all = MixRect{};
            for (const MixRectangleRef& m : sortedMixRectangles()) {
                m->recalculate();
                if (!m->off_screen && !m->multiMix_) all = Union(all, m->mix_world_bounds_);
            }
        }
        if (!IsEmpty(s.worldRect) || IsEmpty(all)) break;
        OvPuts("MixRectangles: creating default mix 000");
        MixRect surface = all;
        surface.size.width = std::trunc((surface.size.width + 15) / 16) * 16;
        const MixRectangleRef m = platform::PlMake<MixRectangle>();
        m->setMixIndex(0);
        m->setName("global surface (default)");
        m->setRect(surface);
        s.worldRect = surface;
        if (const MixRectangleRef empty = mixRectangleAtIndex(0)) {
            // The empty surface it replaces lets go of the mixes it held.
            empty->children_.clear();
            empty->multiMixes_.clear();
        }
        s.mixRectangles.setObject(PlObject(m), "000");
    }
    s.worldAspect = s.worldRect.size.height != 0 ? s.worldRect.size.width / s.worldRect.size.height : 1.0;
    s.worldCentre = {s.worldRect.origin.x + s.worldRect.size.width / 2, s.worldRect.origin.y + s.worldRect.size.height / 2};
    if (!IsEmpty(all) && !Contains(s.worldRect, all))
        OvPrintf("MixRectangles: Mix 000 (%s) does not enclose all mixes (%s)\n", RectText(s.worldRect).c_str(),
                 RectText(all).c_str());
    const std::size_t before = s.screenMixes.size();
    s.screenMixes.clear();
    for (const MixRectangleRef& m : sortedMixRectangles())
        if (m->screen_index_ != 0) s.screenMixes.push_back(m);
    if (!s.screenMixes.empty()) {
        const auto all_ = sortedMixRectangles();
        if (std::none_of(all_.begin(), all_.end(), [](const MixRectangleRef& m) { return m->showHUD_; }))
            s.screenMixes.front()->showHUD_ = true;
    }
    if (s.screenMixes.size() != before) ++s.outputsChangeIncrement;
    const int screens = static_cast<int>(s.screenMixes.size());
    const int table = static_cast<int>(s.mixRectangles.count());
    const std::string outputs = screens == 1 ? "1 Output" : std::to_string(screens) + " Outputs";
    std::string mixes;
    if (table == screens + 2)
        mixes = "1 Mix";
    else
        mixes = std::to_string(table == screens ? 0 : table - screens - 1) + " Mixes";
    s.directSummary = outputs + ", " + mixes;
    platform::PlNotificationCenter::defaultCenter().postNotificationName("PexaScreenCheckConfigurationsNotification");
    s.updateInProgress = false;
    s.pendingChanges = false;
    ++s.updateConfigIncrement;
}

// ---- Process-wide state -----------------------------------------------------------------------

const PlDictionary& MixRectangle::mixRectangles() {
    return S().mixRectangles;
}

MixRectangleRef MixRectangle::mixRectangleAtIndex(int number) {
    if (S().mixRectangles.isNil() || number < 0) return {};
    const PlObject o = S().mixRectangles.objectForKey(Key(number));
    return o.as<MixRectangle>();
}

std::vector<MixRectangleRef> MixRectangle::screenMixes() {
    return S().screenMixes;
}
MixRect MixRectangle::worldRect() {
    return S().worldRect;
}
MixPoint MixRectangle::worldCentre() {
    return S().worldCentre;
}
double MixRectangle::worldAspect() {
    return S().worldAspect;
}
int MixRectangle::worldChanged() {
    return S().worldChanged;
}
bool MixRectangle::uiAutoresizeSurface() {
    return S().uiAutoresizeSurface;
}
void MixRectangle::setUiAutoresizeSurface(bool on) {
    S().uiAutoresizeSurface = on;
}
int MixRectangle::pxMixVersion() {
    return S().pxMixVersion;
}
int MixRectangle::updateConfigIncrement() {
    return S().updateConfigIncrement;
}
int MixRectangle::screenIncrement() {
    return S().screenIncrement;
}
int MixRectangle::outputsChangeIncrement() {
    return S().outputsChangeIncrement;
}
bool MixRectangle::updateInProgress() {
    return S().updateInProgress;
}
void MixRectangle::setRemoteUpdateMixFlag() {
    S().remoteUpdateMixFlag = true;
}
std::string MixRectangle::_direct_summary() {
    return S().directSummary.empty() ? std::string("?") : S().directSummary;
}
std::string MixRectangle::tableDescription() {
    std::string text;
    for (const MixRectangleRef& m : sortedMixRectangles()) text += m->description() + "\n";
    return text;
}
void MixRectangle::resetForTesting() {
    // Mixes hold their children and the mixes they combine: those links are
    // cut first so that a layout with loops in it does not outlive the table.
    for (const MixRectangleRef& m : sortedMixRectangles()) {
        m->children_.clear();
        m->multiMixes_.clear();
    }
    S() = MixState{};
}

// ---- Editing (unused by this program) ------------------------------------------------------------

int MixRectangle::addNewMix(PlSize size, int screenNumber, bool isOutput, int screenGroup) {
    MixState& s = S();
    if (s.mixRectangles.isNil()) s.mixRectangles = PlDictionary::mutableDictionary();
    int number = 0;
    for (int n = isOutput ? 1 : 33; n <= 998; ++n)
        if (!mixRectangleAtIndex(n)) {
            number = n;
            break;
        }
    if (number == 0) return 0;
    const MixRectangleRef m = platform::PlMake<MixRectangle>();
    m->setMixIndex(number);
    m->screen_group = screenGroup;
    m->setRect(platform::PlMakeRect(0, 0, size.width, size.height));
    char name[64];
    if (isOutput) {
        std::snprintf(name, sizeof name, "Output %03d%s", number, " - NO DMX Master");
        m->showHUD_ = true;
        m->isOutput_ = true;
        ++s.outputsChangeIncrement;
    } else {
        std::snprintf(name, sizeof name, "Mix %03d", number);
    }
    m->setName(name);
    s.mixRectangles.setObject(PlObject(m), Key(number));
    if (screenNumber != 0) {
        m->setScreen_index(screenNumber);
        m->isOutput_ = true;
        s.screenMixes.push_back(m);
    }
    m->recalculate();
    OvPrintf("addNewMix %d, %s\n", number, m->description().c_str());
    return number;
}

void MixRectangle::deleteMixes(const std::set<int>& numbers) {
    for (int n : numbers) {
        if (n >= 1 && n <= 998) {
            _privateDeleteMix(n);
            ++S().outputsChangeIncrement;
        }
    }
    updateConfiguration();
}

bool MixRectangle::changeIndex(int number) {
    if (number >= 1000 || number < 0 || mixRectangleAtIndex(number)) return false;
    MixState& s = S();
    const int old = mixIndex_;
    const MixRectangleRef self(this);
    s.mixRectangles.removeObjectForKey(Key(old));
    setMixIndex(number);
    s.mixRectangles.setObject(PlObject(self), Key(number));
    for (const MixRectangleRef& m : sortedMixRectangles()) {
        if (m.get() == this) continue;
        if (static_cast<int>(m->parent_) == old) m->setParent(static_cast<unsigned>(number));
        if (static_cast<int>(m->tex_source) == old) m->tex_source = static_cast<unsigned>(number);
        if (!m->multi_mix.isNil()) {
            const PlArray copy = PlArray::mutableArray();
            for (const PlObject& n : m->multi_mix.objects())
                copy.addObject(n.intValue() == old ? PlObject(IntText(number)) : n);
            m->multi_mix = copy;
        }
    }
    return true;
}

std::optional<std::string> MixRectangle::isRectInvalid(MixRect r, PlSize minSize, MixRect maxRect) {
    char text[256];
    if (r.size.width < minSize.width) {
        std::snprintf(text, sizeof text, "width must be at least %d", static_cast<int>(minSize.width));
        return std::string(text);
    }
    if (r.size.height < minSize.height) {
        std::snprintf(text, sizeof text, "height must be at least %d", static_cast<int>(minSize.height));
        return std::string(text);
    }
    if (!Contains(maxRect, r)) return RectText(r) + " does not fit within bounds " + RectText(maxRect);
    return std::nullopt;
}

MixRect MixRectangle::constrainRectSize(MixRect r, PlSize minSize, MixRect maxRect) {
    r.size.width = std::max(r.size.width, minSize.width);
    r.size.height = std::max(r.size.height, minSize.height);
    if (!Contains(maxRect, r)) {
        r.origin.x = std::max(r.origin.x, maxRect.origin.x);
        r.origin.y = std::max(r.origin.y, maxRect.origin.y);
        r.size.width = std::floor(std::min(r.size.width, MaxX(maxRect) - r.origin.x));
        r.size.height = std::floor(std::min(r.size.height, MaxY(maxRect) - r.origin.y));
    }
    return r;
}

MixRect MixRectangle::constrainRectOrigin(MixRect r, PlSize minSize, MixRect maxRect) {
    r.size.width = std::max(r.size.width, minSize.width);
    r.size.height = std::max(r.size.height, minSize.height);
    if (MaxX(r) > MaxX(maxRect)) r.origin.x = std::floor(MaxX(maxRect) - r.size.width);
    if (MaxY(r) > MaxY(maxRect)) r.origin.y = std::floor(MaxY(maxRect) - r.size.height);
    r.origin.x = std::max(r.origin.x, maxRect.origin.x);
    r.origin.y = std::max(r.origin.y, maxRect.origin.y);
    return r;
}

MixRect MixRectangle::uiMaxRect() {
    if (S().uiAutoresizeSurface) return platform::PlMakeRect(0, 0, 8096, 8096);
    MixRect r = S().worldRect;
    r.size.width = std::max(r.size.width, 800.0);
    r.size.height = std::max(r.size.height, 600.0);
    return r;
}

std::optional<std::string> MixRectangle::setWorldRect(MixRect rect) {
    const MixRect bound = platform::PlMakeRect(0, 0, 8096, 8096);
    const PlSize least{800, 600};
    MixRect r = constrainRectOrigin(rect, least, bound);
    r = constrainRectSize(r, least, bound);
    if (auto fault = isRectInvalid(r, least, bound)) return fault;
    MixState& s = S();
    s.worldRect = r;
    if (const MixRectangleRef surface = mixRectangleAtIndex(0)) surface->setRect(r);
    s.worldAspect = r.size.height != 0 ? r.size.width / r.size.height : 1.0;
    s.worldCentre = {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
    return std::nullopt;
}

std::optional<std::string> MixRectangle::performAutoresizeGlobalSurfaceIfNeeded() {
    MixState& s = S();
    MixRect all = platform::PlMakeRect(0, 0, 800, 600);
    for (int pass = 0; pass < 2; ++pass)
        for (const MixRectangleRef& m : sortedMixRectangles()) m->recalculate();
    for (const MixRectangleRef& m : sortedMixRectangles())
        if (m->mixIndex_ != 0) all = Union(all, m->mix_world_bounds_);
    all.size.width = std::ceil(all.size.width);
    all.size.width = std::ceil(all.size.width / 16) * 16;
    all.size.height = std::ceil(all.size.height);
    all.origin.x = std::max(all.origin.x, 0.0);
    all.origin.y = std::max(all.origin.y, 0.0);
    all.size.width = std::min(all.size.width, 8096.0);
    all.size.height = std::min(all.size.height, 8096.0);
    if (Contains(s.worldRect, all)) {
        if (s.uiAutoresizeSurface && !(s.worldRect == all)) {
            OvLogNoFlood(kOvLogInfo, "MixRectangles: auto-resize global surface shrinking size\n");
            return setWorldRect(all);
        }
    } else {
        OvLogNoFlood(kOvLogInfo, "MixRectangles: Mix 000 (%s) does not enclose all mixes (%s)\n",
                     RectText(s.worldRect).c_str(), RectText(all).c_str());
        if (s.uiAutoresizeSurface) return setWorldRect(all);
    }
    ++s.worldChanged;
    return std::nullopt;
}

void MixRectangle::saveToDisk(bool archive) {
    const PlDictionary info = PlDictionary::mutableDictionaryWith(
        {{"mixes", rebuildDict()}, {"_direct_summary", PlString(_direct_summary())},
         {"archive", platform::PlNumber::numberWithBool(archive)}});
    platform::PlNotificationCenter::defaultCenter().postNotificationName("PexaSaveMixes", info);
    S().lastModified = 0;
}

void MixRectangle::saveIfModified() {
    if (S().lastModified == 0) return;
    OvPuts("### MixRectangle: saving modified mixes");
    saveToDisk(false);
}

void MixRectangle::mixesModified() {
    S().lastModified =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool MixRectangle::configureWithFileAtPath(const std::string& path) {
    const PlDictionary d = PlDictionary::dictionaryWithContentsOfFile(PlString(path));
    if (d.isNil()) return false;
    configureWithDictionary(d);
    return true;
}

void MixRectangle::noteConfigurationChangePending() {
    S().pendingChanges = true;
}

void MixRectangle::applyPendingChanges() {
    if (S().pendingChanges) updateConfiguration();
}

int MixRectangle::firstMixForDMX_Master(unsigned masterNumber) {
    if (masterNumber == 0) return 0;
    for (const MixRectangleRef& m : S().screenMixes) {
        if (m->master_num_ == masterNumber) return m->mixIndex_;
        for (const MixRectangleRef& c : m->children_)
            if (c->master_num_ == masterNumber) return c->mixIndex_;
    }
    return 0;
}

bool MixRectangle::needScreenWarning() const {
    if (screen_uid == screen_real_uid_) return false;
    if (screen_uid != 0) return true;
    for (const MixRectangleRef& m : S().screenMixes)
        if (m->screen_uid == screen_real_uid_) return true;
    return false;
}

bool MixRectangle::hasChildOutputs() const {
    return std::any_of(children_.begin(), children_.end(), [](const MixRectangleRef& c) { return c->isOutput_; });
}

bool MixRectangle::allChildOutputsHaveSameRotation() const {
    std::optional<float> seen;
    for (const MixRectangleRef& c : children_) {
        if (!c->isOutput_) continue;
        if (seen && *seen != c->mix_rotation_) return false;
        seen = c->mix_rotation_;
    }
    return true;
}

bool MixRectangle::allChildrenHaveSameRotation() const {
    // Children and grandchildren, against the first child's rotation.
    if (children_.empty()) return true;
    const float first = children_.front()->mix_rotation_;
    for (const MixRectangleRef& c : children_) {
        if (c->mix_rotation_ != first) return false;
        for (const MixRectangleRef& g : c->children_)
            if (g->mix_rotation_ != first) return false;
    }
    return true;
}

void MixRectangle::transformFromWorld(MixPoint& p) {
    tex_transform_ = m3_identity();
    m3_rotate(tex_transform_, -mix_rotation_);
    const MixPoint q = p;
    p = {tex_transform_[0] * q.x + tex_transform_[1] * q.y, tex_transform_[3] * q.x + tex_transform_[4] * q.y};
}

void MixRectangle::transformToWorld(MixPoint& p) {
    tex_transform_ = m3_identity();
    m3_rotate(tex_transform_, mix_rotation_);
    const MixPoint q = p;
    p = {tex_transform_[0] * q.x + tex_transform_[1] * q.y, tex_transform_[3] * q.x + tex_transform_[4] * q.y};
}
