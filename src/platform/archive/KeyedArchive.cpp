#include "platform/archive/KeyedArchive.h"

#include "platform/foundation/PlPropertyList.h"

#include <plist/plist.h>

#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <typeindex>
#include <unordered_map>
#include <utility>

namespace platform {

namespace {

constexpr std::int64_t kArchiveVersion = 100000;
constexpr const char* kArchiverName = "NSKeyedArchiver";

// The coders, by archive name and by C++ type.
struct Registry {
    std::shared_mutex lock;
    std::map<std::string, std::shared_ptr<const KeyedClassCoder>> byName;
    std::unordered_map<std::type_index, std::shared_ptr<const KeyedClassCoder>> byType;
};

Registry& TheRegistry() {
    static Registry r;
    return r;
}

std::shared_ptr<const KeyedClassCoder> CoderForType(const std::type_info& type) {
    Registry& r = TheRegistry();
    std::shared_lock guard(r.lock);
    auto it = r.byType.find(std::type_index(type));
    return it == r.byType.end() ? nullptr : it->second;
}

std::shared_ptr<const KeyedClassCoder> CoderForName(const std::string& name) {
    Registry& r = TheRegistry();
    std::shared_lock guard(r.lock);
    auto it = r.byName.find(name);
    return it == r.byName.end() ? nullptr : it->second;
}

// Keys of an object's own values may not clash with "$class": the platform
// doubles a leading "$".
std::string StoredKey(std::string_view key) {
    if (!key.empty() && key.front() == '$') return "$" + std::string(key);
    return std::string(key);
}

struct PlistFree {
    void operator()(plist_t p) const {
        if (p) plist_free(p);
    }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// The property-list classes and the names the platform gives them.
const std::vector<std::string>& ChainOf(const char* name) {
    static const std::map<std::string, std::vector<std::string>> chains = {
        {"NSArray", {"NSArray", "NSObject"}},
        {"NSMutableArray", {"NSMutableArray", "NSArray", "NSObject"}},
        {"NSDictionary", {"NSDictionary", "NSObject"}},
        {"NSMutableDictionary", {"NSMutableDictionary", "NSDictionary", "NSObject"}},
        {"NSDate", {"NSDate", "NSObject"}},
        {"NSMutableString", {"NSMutableString", "NSString", "NSObject"}},
        {"NSMutableData", {"NSMutableData", "NSData", "NSObject"}},
    };
    return chains.at(name);
}

} // namespace

void RegisterKeyedClassCoder(KeyedClassCoder coder) {
    auto shared = std::make_shared<const KeyedClassCoder>(std::move(coder));
    Registry& r = TheRegistry();
    std::unique_lock guard(r.lock);
    if (auto old = r.byName.find(shared->className); old != r.byName.end() && old->second->type)
        r.byType.erase(std::type_index(*old->second->type));
    r.byName[shared->className] = shared;
    if (shared->type) r.byType[std::type_index(*shared->type)] = shared;
}

// ---------------------------------------------------------------------------
// Writing

struct KeyedArchiver::Impl {
    static constexpr int kMaxDepth = 256;

    std::vector<plist_t> objects; // owned until the archive is made
    PlistPtr top{plist_new_dict()};
    std::vector<plist_t> current; // the dictionary being filled; top at the bottom
    std::unordered_map<const PlBase*, std::uint64_t> uidOfObject;
    // Every object met is held until the archive is made: callers hand in
    // temporaries, and a later one built at a freed one's address must not
    // be taken for it.
    std::vector<PlObject> held;
    std::map<std::string, std::uint64_t> uidOfString;
    std::map<std::string, std::uint64_t> uidOfClass;
    std::string error;
    int depth = 0;
    bool finished = false;

    KeyedArchiver* owner;

    explicit Impl(KeyedArchiver* o) : owner(o) {
        objects.push_back(plist_new_string("$null"));
        current.push_back(top.get());
    }
    ~Impl() {
        for (plist_t p : objects)
            if (p) plist_free(p);
    }

    void place(std::uint64_t uid, plist_t node) {
        plist_free(objects[uid]);
        objects[uid] = node;
    }

    bool failed() const { return !error.empty(); }

    void fail(std::string why) {
        if (error.empty()) error = std::move(why);
    }

    void set(PlTextRef key, plist_t value) {
        if (failed() || finished) {
            plist_free(value);
            return;
        }
        plist_dict_set_item(current.back(), StoredKey(key.view()).c_str(), value);
    }

    std::uint64_t append(plist_t node) {
        objects.push_back(node);
        return objects.size() - 1;
    }

    std::uint64_t classUID(const std::string& name, const std::vector<std::string>& chain) {
        auto it = uidOfClass.find(name);
        if (it != uidOfClass.end()) return it->second;
        plist_t entry = plist_new_dict();
        plist_dict_set_item(entry, "$classname", plist_new_string(name.c_str()));
        plist_t classes = plist_new_array();
        for (const auto& c : chain) plist_array_append_item(classes, plist_new_string(c.c_str()));
        plist_dict_set_item(entry, "$classes", classes);
        std::uint64_t uid = append(entry);
        uidOfClass.emplace(name, uid);
        return uid;
    }

    plist_t uidArray(const std::vector<PlObject>& items) {
        std::vector<std::uint64_t> uids;
        uids.reserve(items.size());
        for (const auto& item : items) uids.push_back(uidOf(item));
        plist_t array = plist_new_array();
        for (auto u : uids) plist_array_append_item(array, plist_new_uid(u));
        return array;
    }

    // The object's place in "$objects", coding it at its first appearance.
    std::uint64_t uidOf(const PlObject& object) {
        if (object.isNil() || failed()) return 0;
        if (object.isString()) {
            const std::string& text = object.asString().str();
            auto it = uidOfString.find(text);
            if (it != uidOfString.end()) return it->second;
            std::uint64_t uid = append(plist_new_string(text.c_str()));
            uidOfString.emplace(text, uid);
            return uid;
        }
        if (auto it = uidOfObject.find(object.get()); it != uidOfObject.end()) return it->second;
        if (depth >= kMaxDepth) {
            fail("object graph nested deeper than " + std::to_string(kMaxDepth) + " levels");
            return 0;
        }
        // The place is taken first, so that an object met again while its
        // own contents are coded refers to it instead of recursing forever.
        std::uint64_t uid = append(plist_new_string("$null"));
        uidOfObject.emplace(object.get(), uid);
        held.push_back(object);
        ++depth;
        plist_t node = encodeNode(object);
        --depth;
        if (!node) return 0;
        place(uid, node);
        return uid;
    }

    plist_t encodeNode(const PlObject& object) {
        switch (object.kind()) {
        case PlKind::Number: {
            PlNumber n = object.asNumber();
            if (n.isBoolean()) return plist_new_bool(n.boolValue());
            if (n.isReal()) return plist_new_real(n.doubleValue());
            return plist_new_uint(static_cast<std::uint64_t>(n.integerValue()));
        }
        case PlKind::Data: {
            PlData d = object.asData();
            return plist_new_data(reinterpret_cast<const char*>(d.bytes()), d.length());
        }
        case PlKind::Date: {
            plist_t dict = plist_new_dict();
            plist_dict_set_item(dict, "NS.time",
                                plist_new_real(object.asDate().timeIntervalSinceReferenceDate()));
            plist_dict_set_item(dict, "$class", plist_new_uid(classUID("NSDate", ChainOf("NSDate"))));
            return dict;
        }
        case PlKind::Array: {
            PlArray a = object.asArray();
            plist_t items = uidArray(a.objects());
            plist_t dict = plist_new_dict();
            plist_dict_set_item(dict, "NS.objects", items);
            const char* name = a.isMutable() ? "NSMutableArray" : "NSArray";
            plist_dict_set_item(dict, "$class", plist_new_uid(classUID(name, ChainOf(name))));
            return dict;
        }
        case PlKind::Dictionary: {
            PlDictionary d = object.asDictionary();
            std::vector<PlObject> keys, values;
            for (auto& [k, v] : d.entries()) {
                keys.push_back(k);
                values.push_back(v);
            }
            plist_t keyArray = uidArray(keys);
            plist_t valueArray = uidArray(values);
            plist_t dict = plist_new_dict();
            plist_dict_set_item(dict, "NS.keys", keyArray);
            plist_dict_set_item(dict, "NS.objects", valueArray);
            const char* name = d.isMutable() ? "NSMutableDictionary" : "NSDictionary";
            plist_dict_set_item(dict, "$class", plist_new_uid(classUID(name, ChainOf(name))));
            return dict;
        }
        case PlKind::Custom: {
            const PlBase& raw = *object.get();
            auto coder = CoderForType(typeid(raw));
            if (!coder || !coder->encode) {
                fail("no coder is registered for objects of class " + object.className());
                return nullptr;
            }
            PlistPtr dict(plist_new_dict());
            current.push_back(dict.get());
            coder->encode(*object.get(), *owner);
            current.pop_back();
            if (failed()) return nullptr;
            plist_dict_set_item(dict.get(), "$class",
                                plist_new_uid(classUID(coder->className, coder->classes)));
            return dict.release();
        }
        default:
            fail("a value of class " + object.className() + " cannot be archived");
            return nullptr;
        }
    }
};

KeyedArchiver::KeyedArchiver() : impl_(std::make_unique<Impl>(this)) {}
KeyedArchiver::~KeyedArchiver() = default;

void KeyedArchiver::encodeObject(const PlObject& object, PlTextRef key) {
    Impl& m = *impl_;
    if (m.failed() || m.finished) return;
    std::uint64_t uid = m.uidOf(object);
    if (m.failed()) return;
    m.set(key, plist_new_uid(uid));
}

void KeyedArchiver::encodeBool(bool value, PlTextRef key) {
    impl_->set(key, plist_new_bool(value));
}
void KeyedArchiver::encodeInt32(std::int32_t value, PlTextRef key) {
    impl_->set(key, plist_new_uint(static_cast<std::uint64_t>(static_cast<std::int64_t>(value))));
}
void KeyedArchiver::encodeInt64(std::int64_t value, PlTextRef key) {
    impl_->set(key, plist_new_uint(static_cast<std::uint64_t>(value)));
}
void KeyedArchiver::encodeFloat(float value, PlTextRef key) {
    impl_->set(key, plist_new_real(value));
}
void KeyedArchiver::encodeDouble(double value, PlTextRef key) {
    impl_->set(key, plist_new_real(value));
}
void KeyedArchiver::encodeBytes(const void* bytes, std::size_t length, PlTextRef key) {
    impl_->set(key, plist_new_data(static_cast<const char*>(bytes), bytes ? length : 0));
}

void KeyedArchiver::failWithError(std::string why) {
    impl_->fail(std::move(why));
}
bool KeyedArchiver::failed() const {
    return impl_->failed();
}
const std::string& KeyedArchiver::error() const {
    return impl_->error;
}

PlData KeyedArchiver::finishEncoding(std::string* error, Format format) {
    Impl& m = *impl_;
    auto refuse = [&]() {
        if (error) *error = m.error;
        return PlData();
    };
    if (m.failed()) return refuse();
    if (m.finished) {
        m.fail("the archive was finished already");
        return refuse();
    }
    m.finished = true;
    PlistPtr root(plist_new_dict());
    plist_dict_set_item(root.get(), "$archiver", plist_new_string(kArchiverName));
    plist_dict_set_item(root.get(), "$version", plist_new_uint(kArchiveVersion));
    plist_t objects = plist_new_array();
    for (plist_t& p : m.objects) plist_array_append_item(objects, std::exchange(p, nullptr));
    m.objects.clear();
    plist_dict_set_item(root.get(), "$objects", objects);
    plist_dict_set_item(root.get(), "$top", m.top.release());
    char* bytes = nullptr;
    std::uint32_t length = 0;
    if (format == Format::Binary)
        plist_to_bin(root.get(), &bytes, &length);
    else
        plist_to_xml(root.get(), &bytes, &length);
    if (!bytes) {
        m.fail("the archive could not be written");
        return refuse();
    }
    PlData data = PlData::dataWithBytes(bytes, length);
    if (format == Format::Binary)
        plist_to_bin_free(bytes);
    else
        plist_to_xml_free(bytes);
    return data;
}

PlData KeyedArchiver::archivedDataWithRootObject(const PlObject& root, std::string* error, Format format) {
    KeyedArchiver archiver;
    archiver.encodeObject(root, "root");
    return archiver.finishEncoding(error, format);
}

// ---------------------------------------------------------------------------
// Reading

struct KeyedUnarchiver::Impl {
    Limits limits;
    std::vector<std::string> allowed;
    PlArray objects;
    std::vector<PlDictionary> current; // the object being decoded; "$top" at the bottom
    std::vector<PlObject> decoded;     // by UID, once decoded
    std::vector<std::uint8_t> state;   // 0 not yet, 1 being decoded, 2 done
    std::string error;
    int depth = 0;

    bool failed() const { return !error.empty(); }
    void fail(std::string why) {
        if (error.empty()) error = std::move(why);
    }

    bool isAllowed(const std::string& name) const {
        for (const auto& a : allowed)
            if (a == name) return true;
        return false;
    }

    void load(const void* bytes, std::size_t length) {
        if (!bytes || length == 0) return fail("no archive data");
        if (length > limits.maxBytes) return fail("archive larger than the limit");
        PlReadLimits plistLimits;
        plistLimits.maxBytes = limits.maxBytes;
        plistLimits.maxObjects = limits.maxObjects * 4;
        std::string why;
        PlObject plist = PlPropertyList::propertyListWithBytes(bytes, length, PlMutability::Immutable,
                                                               nullptr, &why, plistLimits);
        if (plist.isNil()) return fail("not a keyed archive: " + why);
        PlDictionary root = plist.asDictionary();
        if (root.isNil() || root.stringForKey("$archiver").str() != kArchiverName)
            return fail("not a keyed archive");
        PlNumber version = root.numberForKey("$version");
        if (version.isNil() || !version.isInteger() || version.integerValue() != kArchiveVersion)
            return fail("keyed archive of an unknown version");
        objects = root.arrayForKey("$objects");
        PlDictionary top = root.dictionaryForKey("$top");
        if (objects.isNil() || top.isNil()) return fail("keyed archive without objects or top");
        if (objects.count() > limits.maxObjects)
            return fail("keyed archive with more objects than the limit");
        decoded.resize(objects.count());
        state.assign(objects.count(), 0);
        current.push_back(top);
    }

    // A reference is stored as a one-entry dictionary {"CF$UID": n}.
    static bool AsUID(const PlObject& value, std::uint64_t& uid) {
        PlDictionary d = value.asDictionary();
        if (d.isNil() || d.count() != 1) return false;
        PlNumber n = d.numberForKey("CF$UID");
        if (n.isNil() || !n.isInteger() || n.integerValue() < 0) return false;
        uid = static_cast<std::uint64_t>(n.integerValue());
        return true;
    }

    PlObject valueFor(PlTextRef key) const {
        if (current.empty()) return PlObject();
        return current.back().objectForKey(StoredKey(key.view()));
    }

    std::string className(const PlDictionary& entry, std::uint64_t uid) {
        std::uint64_t classUid = 0;
        if (!AsUID(entry.objectForKey("$class"), classUid) || classUid == 0 || classUid >= objects.count()) {
            fail("object " + std::to_string(uid) + " of the archive has no class");
            return std::string();
        }
        PlDictionary classEntry = objects.objectAtIndex(classUid).asDictionary();
        PlString name = classEntry.stringForKey("$classname");
        if (name.isNil() || name.str().empty()) {
            fail("object " + std::to_string(uid) + " of the archive has a damaged class entry");
            return std::string();
        }
        return name.str();
    }

    std::vector<PlObject> objectsOf(const PlDictionary& entry, const char* key, std::uint64_t uid,
                                    KeyedUnarchiver& owner) {
        std::vector<PlObject> out;
        PlArray refs = entry.arrayForKey(key);
        if (refs.isNil()) {
            fail("object " + std::to_string(uid) + " of the archive lacks its " + key);
            return out;
        }
        out.reserve(refs.count());
        for (const auto& ref : refs.objects()) {
            std::uint64_t u = 0;
            if (!AsUID(ref, u)) {
                fail("object " + std::to_string(uid) +
                     " of the archive holds something other than a reference");
                return {};
            }
            PlObject item = decodeUID(u, owner);
            if (failed()) return {};
            out.push_back(std::move(item));
        }
        return out;
    }

    PlObject decodeUID(std::uint64_t uid, KeyedUnarchiver& owner) {
        if (failed() || uid == 0) return PlObject();
        if (uid >= objects.count()) {
            fail("reference to object " + std::to_string(uid) + ", which the archive lacks");
            return PlObject();
        }
        if (state[uid] == 2) return decoded[uid];
        if (state[uid] == 1) {
            fail("object " + std::to_string(uid) + " of the archive contains itself");
            return PlObject();
        }
        if (depth >= limits.maxDepth) {
            fail("keyed archive nested deeper than the limit");
            return PlObject();
        }
        state[uid] = 1;
        ++depth;
        PlObject result = decodeEntry(objects.objectAtIndex(uid), uid, owner);
        --depth;
        if (failed()) return PlObject();
        state[uid] = 2;
        decoded[uid] = result;
        return result;
    }

    PlObject decodeEntry(const PlObject& entry, std::uint64_t uid, KeyedUnarchiver& owner) {
        switch (entry.kind()) {
        case PlKind::String:
        case PlKind::Number:
        case PlKind::Data:
            return entry;
        case PlKind::Dictionary:
            break;
        default:
            fail("object " + std::to_string(uid) + " of the archive is of an unexpected kind");
            return PlObject();
        }
        PlDictionary dict = entry.asDictionary();
        std::string name = className(dict, uid);
        if (failed()) return PlObject();
        if (name == "NSArray" || name == "NSMutableArray") {
            auto items = objectsOf(dict, "NS.objects", uid, owner);
            if (failed()) return PlObject();
            return name == "NSArray" ? PlArray::arrayWithVector(items)
                                     : PlArray::mutableArrayWithVector(items);
        }
        if (name == "NSDictionary" || name == "NSMutableDictionary") {
            auto keys = objectsOf(dict, "NS.keys", uid, owner);
            auto values = objectsOf(dict, "NS.objects", uid, owner);
            if (failed()) return PlObject();
            if (keys.size() != values.size()) {
                fail("dictionary " + std::to_string(uid) + " of the archive has unmatched keys and values");
                return PlObject();
            }
            PlDictionary out = PlDictionary::mutableDictionary();
            for (std::size_t i = 0; i < keys.size(); ++i) {
                if (!keys[i].isString() || values[i].isNil()) {
                    fail("dictionary " + std::to_string(uid) +
                         " of the archive has a key that is not a string");
                    return PlObject();
                }
                out.setObject(values[i], keys[i].asString());
            }
            return name == "NSDictionary" ? PlObject(out.copy()) : PlObject(out);
        }
        if (name == "NSString" || name == "NSMutableString") {
            PlString s = dict.stringForKey("NS.string");
            if (s.isNil()) fail("string " + std::to_string(uid) + " of the archive has no text");
            return name == "NSString" ? PlObject(s) : s.mutableCopy();
        }
        if (name == "NSData" || name == "NSMutableData") {
            PlData d = dict.dataForKey("NS.data");
            if (d.isNil()) fail("data " + std::to_string(uid) + " of the archive has no bytes");
            return name == "NSData" ? PlObject(d) : d.mutableCopy();
        }
        if (name == "NSDate") {
            PlNumber t = dict.numberForKey("NS.time");
            if (t.isNil() || t.isBoolean() || !std::isfinite(t.doubleValue())) {
                fail("date " + std::to_string(uid) + " of the archive has no time");
                return PlObject();
            }
            return PlDate::dateWithTimeIntervalSinceReferenceDate(t.doubleValue());
        }
        if (!isAllowed(name)) {
            fail("the archive holds an object of class " + name + ", which is not expected here");
            return PlObject();
        }
        auto coder = CoderForName(name);
        if (!coder || !coder->decode) {
            fail("no coder is registered for class " + name);
            return PlObject();
        }
        current.push_back(dict);
        PlObject result = coder->decode(owner);
        current.pop_back();
        if (!failed() && result.isNil())
            fail("object " + std::to_string(uid) + " of class " + name + " is unusable");
        return result;
    }

    // The number under the key, or nil when the key is missing; anything but
    // a number fails the read.
    PlNumber numberFor(PlTextRef key) {
        PlObject v = valueFor(key);
        if (v.isNil() || failed()) return PlNumber();
        if (!v.isNumber()) {
            fail("the value for key " + std::string(key.view()) + " is not a number");
            return PlNumber();
        }
        return v.asNumber();
    }

    std::int64_t integerFor(PlTextRef key, std::int64_t lo, std::int64_t hi) {
        PlNumber n = numberFor(key);
        if (n.isNil()) return 0;
        double asDouble = n.doubleValue();
        std::int64_t v = n.isReal() ? static_cast<std::int64_t>(0) : n.integerValue();
        if (n.isReal()) {
            if (!std::isfinite(asDouble) || asDouble < static_cast<double>(lo) ||
                asDouble > static_cast<double>(hi)) {
                fail("the value for key " + std::string(key.view()) + " is out of range");
                return 0;
            }
            v = static_cast<std::int64_t>(asDouble);
        }
        if (v < lo || v > hi) {
            fail("the value for key " + std::string(key.view()) + " is out of range");
            return 0;
        }
        return v;
    }
};

KeyedUnarchiver::KeyedUnarchiver(const void* bytes, std::size_t length,
                                 std::vector<std::string> allowedClasses, const Limits& limits)
    : impl_(std::make_unique<Impl>()) {
    impl_->limits = limits;
    impl_->allowed = std::move(allowedClasses);
    impl_->load(bytes, length);
}

KeyedUnarchiver::KeyedUnarchiver(const PlData& data, std::vector<std::string> allowedClasses,
                                 const Limits& limits)
    : KeyedUnarchiver(data.bytes(), data.length(), std::move(allowedClasses), limits) {}

KeyedUnarchiver::~KeyedUnarchiver() = default;

bool KeyedUnarchiver::containsValueForKey(PlTextRef key) const {
    return !impl_->valueFor(key).isNil();
}

PlObject KeyedUnarchiver::decodeObjectForKey(PlTextRef key) {
    Impl& m = *impl_;
    if (m.failed()) return PlObject();
    PlObject v = m.valueFor(key);
    if (v.isNil()) return PlObject();
    std::uint64_t uid = 0;
    if (!Impl::AsUID(v, uid)) {
        m.fail("the value for key " + std::string(key.view()) + " is not an object reference");
        return PlObject();
    }
    return m.decodeUID(uid, *this);
}

bool KeyedUnarchiver::decodeBoolForKey(PlTextRef key) {
    PlNumber n = impl_->numberFor(key);
    return !n.isNil() && n.boolValue();
}

std::int32_t KeyedUnarchiver::decodeInt32ForKey(PlTextRef key) {
    return static_cast<std::int32_t>(impl_->integerFor(key, std::numeric_limits<std::int32_t>::min(),
                                                       std::numeric_limits<std::int32_t>::max()));
}

std::int64_t KeyedUnarchiver::decodeInt64ForKey(PlTextRef key) {
    return impl_->integerFor(key, std::numeric_limits<std::int64_t>::min(),
                             std::numeric_limits<std::int64_t>::max());
}

float KeyedUnarchiver::decodeFloatForKey(PlTextRef key) {
    return static_cast<float>(decodeDoubleForKey(key));
}

double KeyedUnarchiver::decodeDoubleForKey(PlTextRef key) {
    PlNumber n = impl_->numberFor(key);
    return n.isNil() ? 0.0 : n.doubleValue();
}

PlData KeyedUnarchiver::decodeBytesForKey(PlTextRef key) {
    Impl& m = *impl_;
    PlObject v = m.valueFor(key);
    if (v.isNil() || m.failed()) return PlData();
    if (!v.isData()) {
        m.fail("the value for key " + std::string(key.view()) + " is not data");
        return PlData();
    }
    return v.asData();
}

PlString KeyedUnarchiver::decodeStringForKey(PlTextRef key) {
    PlObject o = decodeObjectForKey(key);
    if (o.isNil() || o.isString()) return o.asString();
    impl_->fail("the object for key " + std::string(key.view()) + " is not a string");
    return PlString();
}

PlArray KeyedUnarchiver::decodeArrayForKey(PlTextRef key) {
    PlObject o = decodeObjectForKey(key);
    if (o.isNil() || o.isArray()) return o.asArray();
    impl_->fail("the object for key " + std::string(key.view()) + " is not an array");
    return PlArray();
}

void KeyedUnarchiver::failWithError(std::string why) {
    impl_->fail(std::move(why));
}
bool KeyedUnarchiver::failed() const {
    return impl_->failed();
}
const std::string& KeyedUnarchiver::error() const {
    return impl_->error;
}

PlObject KeyedUnarchiver::unarchivedObject(const void* bytes, std::size_t length,
                                           std::vector<std::string> allowedClasses, std::string* error,
                                           const Limits& limits) {
    KeyedUnarchiver u(bytes, length, std::move(allowedClasses), limits);
    PlObject root = u.decodeObjectForKey("root");
    if (!u.failed() && root.isNil()) u.failWithError("the archive holds no root object");
    if (u.failed()) {
        if (error) *error = u.error();
        return PlObject();
    }
    return root;
}

PlObject KeyedUnarchiver::unarchivedObject(const PlData& data, std::vector<std::string> allowedClasses,
                                           std::string* error, const Limits& limits) {
    return unarchivedObject(data.bytes(), data.length(), std::move(allowedClasses), error, limits);
}

} // namespace platform
