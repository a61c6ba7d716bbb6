#pragma once
// A media server divides what it renders into mixes: the global surface
// (mix 000, the whole canvas), outputs shown on a screen or video output,
// and further mixes placed on the surface or inside other mixes. The server
// publishes the layout as its preference "mixes", a dictionary with one entry
// per mix under its number as "%03d"; scalars travel as texts.
//
// MixRectangle is one mix; the class keeps the one process-wide set of mixes
// read from such a dictionary, the geometry that places every mix on the
// surface, and writes the set back. The program reads it for the numbers and
// names of a server's mixes; the editing operations (adding, deleting,
// renumbering, sizing the surface, saving) are built for the layout editor
// this program does not have and stay unused. Main thread only.

#include "platform/foundation/Foundation.h"
#include "platform/foundation/PlGeometry.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

class MixRectangle;
using MixRectangleRef = platform::PlRef<MixRectangle>;

using MixPoint = platform::PlPoint;
using MixRect = platform::PlRect;
using Matrix3 = std::array<double, 9>; // row-major

inline constexpr int kPxMixVersion = 4100;
inline constexpr int kMixNumberMax = 999;

// Free helpers of the geometry and the dictionary's four-character codes.
MixPoint offsetPoint(MixPoint p, MixPoint offset);
MixPoint tweenPoint(MixPoint a, MixPoint b);
MixPoint rotatePoint(MixPoint p, double sine, double cosine);
// The code's four bytes, most significant first (a zero byte ends the text).
std::string fourCCfromInt(uint32_t code);
// The first four bytes of the text, most significant first; a shorter text
// is padded with zero bytes.
uint32_t intFromFourCC(const std::string& text);
Matrix3 m3_identity();
Matrix3 m3_product(const Matrix3& a, const Matrix3& b);
void m3_translate(Matrix3& m, MixPoint t);
void m3_rotate(Matrix3& m, double degrees);

class MixRectangle final : public platform::PlBase {
public:
    MixRectangle();

    // ---- The configuration (class level) ---------------------------------------
    // Brings the model in line with a received "mixes" value; true when it
    // changed anything.
    static bool applyRemoteChanges(const platform::PlObject& received);
    // Every mix by number.
    static std::vector<MixRectangleRef> sortedMixRectangles();
    static void configureWithDictionary(const platform::PlDictionary& dict);
    // Version 0 (or none) and the current version pass.
    static bool compatibilityCheck(const platform::PlObject& dict);
    static platform::PlDictionary rebuildDict();
    static void updateConfiguration();
    static void _privateConfigMixKey(const platform::PlString& key, const platform::PlDictionary& dict);
    static bool _privateDeleteMix(int number);

    // ---- Process-wide state ------------------------------------------------------
    static const platform::PlDictionary& mixRectangles();
    static MixRectangleRef mixRectangleAtIndex(int number);
    static std::vector<MixRectangleRef> screenMixes();
    static MixRect worldRect();
    static MixPoint worldCentre();
    static double worldAspect();
    static int worldChanged();
    static bool uiAutoresizeSurface();
    static void setUiAutoresizeSurface(bool on);
    static int pxMixVersion();
    static int updateConfigIncrement();
    static int screenIncrement();
    static int outputsChangeIncrement();
    static bool updateInProgress();
    static void setRemoteUpdateMixFlag();
    static std::string _direct_summary();
    static std::string tableDescription();
    // Forgets every mix and the surface (a fresh process).
    static void resetForTesting();

    // ---- Editing (unused by this program) ---------------------------------------
    static int addNewMix(platform::PlSize size, int screen, bool isOutput, int screenGroup);
    static void deleteMixes(const std::set<int>& numbers);
    bool changeIndex(int number);
    static std::optional<std::string> setWorldRect(MixRect rect);
    static std::optional<std::string> isRectInvalid(MixRect rect, platform::PlSize minSize, MixRect maxRect);
    static MixRect constrainRectSize(MixRect rect, platform::PlSize minSize, MixRect maxRect);
    static MixRect constrainRectOrigin(MixRect rect, platform::PlSize minSize, MixRect maxRect);
    static MixRect uiMaxRect();
    static std::optional<std::string> performAutoresizeGlobalSurfaceIfNeeded();
    static void saveToDisk(bool archive);
    static void saveIfModified();
    static void mixesModified();
    static bool configureWithFileAtPath(const std::string& path);
    static void noteConfigurationChangePending();
    static void applyPendingChanges();
    static int firstMixForDMX_Master(unsigned master);
    static MixRect currentRect() { return {}; }
    static platform::PlSize currentSize() { return {}; }
    static void reset() {}
    static void endDrawingDestination() {}

    bool needScreenWarning() const;
    bool hasChildOutputs() const;
    bool allChildOutputsHaveSameRotation() const;
    bool allChildrenHaveSameRotation() const;
    void transformFromWorld(MixPoint& p);
    void transformToWorld(MixPoint& p);

    // ---- One mix -------------------------------------------------------------------
    int mixIndex() const { return mixIndex_; }
    void setMixIndex(int number);
    const std::string& idText() const { return idText_; }
    // The stored name, or "Untitled Mix %03d" of the number when unset.
    std::string name() const;
    const std::string& storedName() const { return name_; }
    void setName(const std::string& name);
    MixRect rect() const { return rect_; }
    void setRect(MixRect rect);
    unsigned parent() const { return parent_; }
    void setParent(unsigned parent);
    int screen_index() const { return screen_index_; }
    void setScreen_index(int index);
    float mix_rotation() const { return mix_rotation_; }
    void setMix_rotation(float degrees);
    MixPoint mix_offset() const { return mix_offset_; }
    void setMix_offset(MixPoint offset);
    bool flip_screen() const { return flip_screen_; }
    void setFlip_screen(bool flip);
    unsigned master_num() const { return master_num_; }
    void setMaster_num(unsigned master);
    int unique_ui_color_id() const { return unique_ui_color_id_; }
    void setUnique_ui_color_id(int id);
    uint64_t screen_real_uid() const { return screen_real_uid_; }
    void setScreen_real_uid(uint64_t uid);
    const platform::PlDictionary& matrixControls() const { return matrixControls_; }
    void setMatrixControls(const platform::PlDictionary& controls);
    void setMatrix3d(const float* matrix);

    MixRect worldrect();
    MixRect camerarect();
    bool matrixValid();
    platform::PlSize size() const { return rect_.size; }
    const std::array<MixPoint, 4>& texVerts() const { return texverts_; }
    const std::array<MixPoint, 4>& showVerts() const { return showverts_; }
    const std::array<MixPoint, 4>& worldVerts() const { return worldverts_; }
    const Matrix3& tex_transform() const { return tex_transform_; }
    const std::array<float, 16>& matrix3d() const { return matrix3d_; }
    MixRect mix_cam_bounds() const { return mix_cam_bounds_; }
    MixRect mix_world_bounds() const { return mix_world_bounds_; }
    MixRect parent_viewport() const { return parent_viewport_; }
    MixPoint cam_centre() const { return cam_centre_; }
    const std::optional<std::string>& mask_id() const { return mask_id_; }
    const std::vector<MixRectangleRef>& children() const { return children_; }
    const std::vector<MixRectangleRef>& multiMixes() const { return multiMixes_; }
    bool isOutput() const { return isOutput_; }
    bool unnatural() const { return unnatural_; }
    bool needsSave() const { return needsSave_; }
    bool showHUD() const { return showHUD_; }
    bool renderChildren() const { return renderChildren_; }
    bool multiMix() const { return multiMix_; }
    bool hasMatrix() const { return hasMatrix_; }
    int updated() const { return updated_; }
    uint32_t decklink_format() const { return decklink_format_; }

    void forceUpdate();
    void findChildren();
    void check_unnatural();
    void recalculate();
    std::string description() const override;

    // Kept and written back; what they mean is the server's business.
    int fitMode = 0;
    int model_updated = 0;
    MixPoint orgOffset{};
    MixPoint live_offset{};
    unsigned tex_source = 0;
    platform::PlDictionary projection;
    platform::PlDictionary topo;
    platform::PlObject model;
    uint64_t screen_uid = 0;
    float screen_wscale = 0;
    float screen_rotation = 0;
    float screen_surface_scale = 0;
    uint32_t decklink_uid = 0;
    bool hasSurface = false;
    bool off_screen = false;
    bool sync_screen = false;
    bool screen_update_fs = false;
    platform::PlArray multi_mix;
    platform::PlObject privateSurface;
    unsigned master_mix = 0;
    int screen_errors = 0;
    int screen_type = 0;
    int screen_group = 0;
    int matrixChanged = 0;
    // The output master's controller and the screen object: never set here.
    platform::PlObject master;
    platform::PlObject screen;

private:
    friend class MixRectangleAccess;
    void configure(int number, MixRect rect, unsigned parent, const platform::PlDictionary& entry);
    platform::PlDictionary entryDictionary();

    int mixIndex_ = 0;
    int updated_ = 0;
    int rects_updated_ = -1;
    std::array<MixPoint, 4> texverts_{};
    std::array<MixPoint, 4> showverts_{};
    std::array<MixPoint, 4> worldverts_{};
    Matrix3 tex_transform_ = m3_identity();
    MixRect rect_{};
    MixRect mix_cam_bounds_{};
    MixRect mix_world_bounds_{};
    MixRect worldrect_{};
    MixRect camerarect_{};
    MixRect parent_viewport_{};
    float cam_minx_ = 0, cam_miny_ = 0, cam_maxx_ = 0, cam_maxy_ = 0;
    MixPoint mix_offset_{};
    MixPoint cam_centre_{};
    float mix_rotation_ = 0;
    unsigned parent_ = 0;
    std::vector<MixRectangleRef> children_;
    std::vector<MixRectangleRef> multiMixes_;
    std::string name_;
    std::optional<std::string> mask_id_;
    int screen_index_ = 0;
    uint32_t decklink_format_ = 0;
    std::string idText_ = "000";
    bool needsSave_ = false;
    bool renderChildren_ = false;
    bool showHUD_ = false;
    bool multiMix_ = false;
    bool isOutput_ = false;
    bool unnatural_ = false;
    bool flip_screen_ = false;
    unsigned master_num_ = 0;
    std::array<float, 16> matrix3d_{};
    bool hasMatrix_ = false;
    bool matrixValid_ = false;
    platform::PlDictionary matrixControls_;
    int unique_ui_color_id_ = 0;
    uint64_t screen_real_uid_ = 0;
    // A layout from the network may make two mixes each other's parent: the
    // walks up and down the parents stop where they came round again.
    bool forcing_ = false;
    bool calculating_ = false;
};
