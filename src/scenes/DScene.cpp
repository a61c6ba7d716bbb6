#include "scenes/DScene.h"

#include "foundation/VLog.h"
#include "foundation/VNSStringUtilCategory.h"
#include "platform/archive/KeyedArchive.h"

#include <atomic>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <mutex>

using platform::PlData;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlRef;
using platform::PlString;

namespace {

std::atomic<DSceneSunTimes*> sSunTimes{nullptr};

PlString UnsignedText(std::uint64_t v) {
    return PlString(std::to_string(v));
}

PlString SignedText(std::int64_t v) {
    return PlString(std::to_string(v));
}

// A stored text value; anything else in its place reads as none.
PlString TextOf(const PlObject& o) {
    return o.isString() ? PlString::cast(o) : PlString();
}

DSceneID IdOf(std::int64_t v) {
    return v > 0 && v <= static_cast<std::int64_t>(UINT32_MAX) ? static_cast<DSceneID>(v) : kNoSceneID;
}

} // namespace

void DScene::InstallSunTimes(DSceneSunTimes* sun) {
    sSunTimes.store(sun);
}

DSceneSunTimes* DScene::InstalledSunTimes() {
    return sSunTimes.load();
}

double DScene::sunHours(bool sunrise) {
    DSceneSunTimes* sun = sSunTimes.load();
    if (!sun) return 0;
    return sunrise ? sun->sunrise() : sun->sunset();
}

std::int64_t DScene::integerValueOf(const PlObject& value) {
    if (value.isNumber()) return value.integerValue();
    if (!value.isString()) return 0;
    // As a text's integer value reads: blanks, a sign, digits up to the first
    // other character; beyond the 64-bit range it stays at the limit.
    const std::string& s = PlString::cast(value).str();
    std::size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    std::int64_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        const int d = s[i] - '0';
        if (v > (INT64_MAX - d) / 10) return negative ? INT64_MIN : INT64_MAX;
        v = v * 10 + d;
    }
    return negative ? -v : v;
}

PlString DScene::keyFromUniqueID(DSceneID id) {
    return id == kNoSceneID ? PlString() : UnsignedText(id);
}

PlRef<DScene> DScene::dummySceneWithKey(const PlString& key) {
    if (key.isNil()) return nullptr;
    const DSceneID id = IdOf(integerValueOf(key));
    if (id == kNoSceneID) return nullptr;
    PlRef<DScene> scene = platform::PlMake<DScene>();
    scene->uniqueID_ = id;
    scene->key_ = key;
    return scene;
}

PlRef<DScene> DScene::initWithDictionary(const PlDictionary& dict) {
    PlRef<DScene> s = platform::PlMake<DScene>();
    if (dict.isNil()) return s;
    s->setUniqueID(IdOf(integerValueOf(dict.objectForKey("uniqueID"))));
    if (dict.containsKey("sortIndex")) s->setSortIndex(integerValueOf(dict.objectForKey("sortIndex")));
    s->setImageData(dict.objectForKey("image").asData());
    s->setName(TextOf(dict.objectForKey("name")));
    s->setMaxtime(TextOf(dict.objectForKey("maxtime")));
    // The stored key is taken as it is: an anchored scene's key is its cache,
    // and the anchor is not read yet.
    const PlString tc = TextOf(dict.objectForKey("timecode"));
    if (!tc.isNil()) s->setTimecode(tc);
    s->setAnchorTime(TextOf(dict.objectForKey("anchorTime")));
    s->setAnchorRelativeTime(TextOf(dict.objectForKey("anchorRelativeTime")));
    s->setTrigger(TextOf(dict.objectForKey("trigger")));
    s->setAutoFollowTime(TextOf(dict.objectForKey("autoFollowTime")));
    s->setLinkUniqueID(IdOf(integerValueOf(dict.objectForKey("linkUniqueID"))));
    const std::int64_t loops = integerValueOf(dict.objectForKey("loopCount"));
    s->setLoopCount(loops > 0 && loops <= UINT32_MAX ? static_cast<std::uint32_t>(loops) : 0);
    s->setSeparator(TextOf(dict.objectForKey("separator")));
    s->setMarker(TextOf(dict.objectForKey("marker")));
    s->showData_ = dict;
    return s;
}

void DScene::WriteThrough(const char* key, const PlObject& value) const {
    if (showData_.isNil()) return;
    if (value.isNil())
        showData_.removeObjectForKey(key);
    else
        showData_.setObject(value, key);
}

void DScene::setUniqueID(DSceneID id) {
    uniqueID_ = id;
    key_ = keyFromUniqueID(id);
    WriteThrough("uniqueID", UnsignedText(id));
}

void DScene::setSortIndex(std::int64_t index) {
    sortIndex_ = index;
    WriteThrough("sortIndex", SignedText(index));
}

void DScene::setName(const PlString& name) {
    name_ = name;
    WriteThrough("name", name);
}

void DScene::setMaxtime(const PlString& seconds) {
    maxtime_ = seconds;
    WriteThrough("maxtime", seconds);
}

void DScene::setAnchorTime(const PlString& anchor) {
    anchorTime_ = anchor;
    WriteThrough("anchorTime", anchor);
}

void DScene::setAnchorRelativeTime(const PlString& key) {
    anchorRelativeTime_ = key;
    WriteThrough("anchorRelativeTime", key);
}

void DScene::setTrigger(const PlString& trigger) {
    trigger_ = trigger;
    WriteThrough("trigger", trigger);
}

void DScene::setAutoFollowTime(const PlString& seconds) {
    autoFollowTime_ = seconds;
    WriteThrough("autoFollowTime", seconds);
}

void DScene::setLinkUniqueID(DSceneID id) {
    linkUniqueID_ = id;
    WriteThrough("linkUniqueID", UnsignedText(id));
}

void DScene::setLoopCount(std::uint32_t count) {
    loopCount_ = count;
    WriteThrough("loopCount", UnsignedText(count));
}

void DScene::setSeparator(const PlString& text) {
    separator_ = text;
    WriteThrough("separator", text);
}

void DScene::setMarker(const PlString& text) {
    marker_ = text;
    WriteThrough("marker", text);
}

void DScene::setImageData(const PlData& jpeg) {
    imageData_ = jpeg.length() > 0 ? jpeg : PlData();
    WriteThrough("image", imageData_);
}

PlString DScene::AnchoredTimecode() const {
    TCVal t = TCValWithDouble(sunHours(anchorTime_.hasPrefix("sunrise")) * 3600.0);
    const double offset = keyToTCval(anchorRelativeTime_).tcDouble;
    const std::string& a = anchorTime_.str();
    if (a == "sunset+" || a == "sunrise+")
        t.SafeAddWithWrap(offset);
    else if (a == "sunset-" || a == "sunrise-")
        t.SafeAddWithWrap(-offset);
    else
        t = TCValWithDouble(sunHours(false) * 3600.0);
    return TCvalToKey(t);
}

PlString DScene::timecode() const {
    if (anchorTime_.isNil()) return timecode_;
    return AnchoredTimecode();
}

TCVal DScene::tcVal() const {
    const PlString key = timecode();
    if (key.length() != 8) return kTCValInvalid;
    return keyToTCval(key);
}

void DScene::setTimecode(const PlString& given) {
    if (given.isNil()) {
        timecode_ = PlString();
        setAnchorTime(PlString());
        setAnchorRelativeTime(PlString());
        WriteThrough("timecode", PlObject());
        return;
    }
    const PlString key = anchorTime_.isNil() ? given : AnchoredTimecode();
    if (key.length() != 0 && key.length() != 8) {
        VLog::LogFmt(134, "Scene timecode %s invalid.  Must be stored in validated 8 char key format.",
                     key.UTF8String());
        return;
    }
    timecode_ = key;
    WriteThrough("timecode", key);
}

platform::PlComparisonResult DScene::compare(const DScene& other) const {
    return sortIndex_ < other.sortIndex_ ? platform::PlComparisonResult::Ascending
                                         : platform::PlComparisonResult::Descending;
}

bool DScene::hasName() const {
    return name_.length() > 0 && name_.str() != "**";
}

std::uint32_t DScene::cueNumFromSceneName() const {
    if (name_.length() == 0) return 0;
    std::size_t n = 0;
    for (const char16_t c : name_.utf16())
        if ((c >= u'0' && c <= u'9') || c == u'.' || c == u'-') ++n;
    if (n == 0) return 0;
    return VNSStringUtilCategory::toCueSpec(name_.substringToIndex(n));
}

PlDictionary DScene::becomeShowData() {
    if (!showData_.isNil()) return showData_;
    showData_ = PlDictionary::mutableDictionaryWith(
        {{"uniqueID", UnsignedText(uniqueID_)}, {"sortIndex", SignedText(sortIndex_)}});
    setName(name_);
    if (!timecode_.isNil()) setTimecode(timecode_);
    setTrigger(trigger_);
    setAutoFollowTime(autoFollowTime_);
    setLinkUniqueID(linkUniqueID_);
    setLoopCount(loopCount_);
    setSeparator(separator_);
    setMarker(marker_);
    WriteThrough("anchorTime", anchorTime_);
    WriteThrough("anchorRelativeTime", anchorRelativeTime_);
    WriteThrough("maxtime", maxtime_);
    WriteThrough("image", imageData_);
    return showData_;
}

std::string DScene::description() const {
    if (isManualUndo()) return "DScene Manual Change";
    auto text = [](const PlString& s) { return s.isNil() ? std::string("(null)") : s.str(); };
    auto orNil = [](const PlString& s) { return s.isNil() ? std::string("(nil)") : s.str(); };
    return PlString::stringWithFormat(
               "DScene %s: sort %lld tc %s max %s  AF '%s' key %u link %u loop %u sep %s marker %s",
               text(name_), static_cast<long long>(sortIndex_), text(timecode_), text(maxtime_),
               text(autoFollowTime_), uniqueID_, linkUniqueID_, loopCount_, orNil(separator_), orNil(marker_))
        .str();
}

// ---- Coder form ----

void DScene::encodeWithCoder(platform::KeyedArchiver& a) const {
    a.encodeInt32(static_cast<std::int32_t>(uniqueID_), "uniqueID");
    // A record not placed yet travels as -1, which reads back as not placed.
    const std::int32_t sort =
        sortIndex_ >= 0 && sortIndex_ <= INT32_MAX ? static_cast<std::int32_t>(sortIndex_) : -1;
    a.encodeInt32(sort, "sortIndex");
    a.encodeObject(imageData_, "image");
    a.encodeObject(name_, "name");
    a.encodeObject(maxtime_, "maxtime");
    a.encodeObject(timecode_, "timecode");
    a.encodeObject(anchorTime_, "anchorTime");
    a.encodeObject(anchorRelativeTime_, "anchorRelativeTime");
    a.encodeObject(trigger_, "trigger");
    a.encodeObject(autoFollowTime_, "autoFollowTime");
    a.encodeInt32(static_cast<std::int32_t>(linkUniqueID_), "linkUniqueID");
    a.encodeInt32(static_cast<std::int32_t>(loopCount_), "loopCount");
    a.encodeObject(separator_, "separator");
    a.encodeObject(marker_, "marker");
}

PlRef<DScene> DScene::initWithCoder(platform::KeyedUnarchiver& u) {
    PlRef<DScene> s = platform::PlMake<DScene>();
    s->setUniqueID(static_cast<DSceneID>(u.decodeInt32ForKey("uniqueID")));
    const std::int32_t sort = u.decodeInt32ForKey("sortIndex");
    s->setSortIndex(sort >= 0 ? sort : kNotPlaced);
    const PlObject image = u.decodeObjectForKey("image");
    if (!image.isNil() && !image.isData()) u.failWithError("scene image is not data");
    s->setImageData(image.asData());
    s->setName(u.decodeStringForKey("name"));
    s->setMaxtime(u.decodeStringForKey("maxtime"));
    const PlString tc = u.decodeStringForKey("timecode");
    if (!tc.isNil()) s->setTimecode(tc);
    s->setAnchorTime(u.decodeStringForKey("anchorTime"));
    s->setAnchorRelativeTime(u.decodeStringForKey("anchorRelativeTime"));
    s->setTrigger(u.decodeStringForKey("trigger"));
    s->setAutoFollowTime(u.decodeStringForKey("autoFollowTime"));
    s->setLinkUniqueID(static_cast<DSceneID>(u.decodeInt32ForKey("linkUniqueID")));
    s->setLoopCount(static_cast<std::uint32_t>(u.decodeInt32ForKey("loopCount")));
    s->setSeparator(u.decodeStringForKey("separator"));
    s->setMarker(u.decodeStringForKey("marker"));
    return u.failed() ? nullptr : s;
}

void DScene::RegisterArchiving() {
    static std::once_flag once;
    std::call_once(once, [] {
        platform::RegisterKeyedClass<DScene>(
            kArchiveClassName, {kArchiveClassName, "NSObject"},
            [](const DScene& s, platform::KeyedArchiver& a) { s.encodeWithCoder(a); },
            [](platform::KeyedUnarchiver& u) { return DScene::initWithCoder(u); });
    });
}

PlData DScene::archivedData() const {
    RegisterArchiving();
    return platform::KeyedArchiver::archivedDataWithRootObject(
        PlObject(PlRef<DScene>(const_cast<DScene*>(this))));
}

PlRef<DScene> DScene::unarchive(const PlData& archive) {
    RegisterArchiving();
    if (archive.length() == 0) return nullptr;
    std::string error;
    const PlObject o = platform::KeyedUnarchiver::unarchivedObject(archive, {kArchiveClassName}, &error);
    PlRef<DScene> s = o.as<DScene>();
    if (!s && !error.empty()) VLog::LogFmt(2, "scene archive refused: %s", error.c_str());
    return s;
}
