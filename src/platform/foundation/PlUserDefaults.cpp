#include "platform/foundation/PlUserDefaults.h"

#include "platform/foundation/PlBundle.h"
#include "platform/foundation/PlFileIO.h"
#include "platform/foundation/PlFolders.h"
#include "platform/foundation/PlLog.h"
#include "platform/foundation/PlNotificationCenter.h"
#include "platform/foundation/PlPropertyList.h"
#include "platform/foundation/PlValueImpl.h"

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

using namespace detail;

namespace {

using ValueMap = std::map<std::string, PlObject, std::less<>>;

bool ValidDomain(std::string_view d) {
    if (d.empty() || d.size() > 200 || d.front() == '.') return false;
    for (char c : d)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '-' || c == '_'))
            return false;
    return true;
}

// Equal and of the same kinds all the way down: storing true over 1 is a change.
bool SameValue(const PlObject& a, const PlObject& b, int depth = 0) {
    if (a.isIdenticalTo(b)) return true;
    if (a.kind() != b.kind() || depth > kMaxWalkDepth) return false;
    switch (a.kind()) {
    case PlKind::Number:
        return AsNumber(a)->type == AsNumber(b)->type && a.isEqual(b);
    case PlKind::Array: {
        const auto &x = AsArray(a)->items, &y = AsArray(b)->items;
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (!SameValue(x[i], y[i], depth + 1)) return false;
        return true;
    }
    case PlKind::Dictionary: {
        const auto &x = AsDict(a)->items, &y = AsDict(b)->items;
        if (x.size() != y.size()) return false;
        for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
            if (i->first != j->first || !SameValue(i->second, j->second, depth + 1)) return false;
        return true;
    }
    default:
        return a.isEqual(b);
    }
}

bool SameMaps(const ValueMap& x, const ValueMap& y) {
    if (x.size() != y.size()) return false;
    for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
        if (i->first != j->first || !SameValue(i->second, j->second)) return false;
    return true;
}

PlDictionary ToDictionary(const ValueMap& m) {
    DictMap items(m.begin(), m.end());
    return MakeDictionary(std::move(items), false);
}

std::string TimeText() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

// Holds the lock file of a domain while its file is read, merged and replaced.
class FileLock {
public:
    explicit FileLock(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd_ < 0) return;
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

} // namespace

struct PlUserDefaultsRegistry {
    std::mutex m;
    std::map<std::string, PlRef<PlUserDefaults>, std::less<>> domains;

    static PlUserDefaultsRegistry& get() {
        static PlUserDefaultsRegistry* r = [] {
            auto* reg = new PlUserDefaultsRegistry();
            // Changes not yet synchronised still reach the files when the program ends normally.
            std::atexit([] {
                std::map<std::string, PlRef<PlUserDefaults>, std::less<>> all;
                {
                    std::lock_guard lock(get().m);
                    all = get().domains;
                }
                for (auto& [name, d] : all) {
                    std::string error;
                    bool outside = false;
                    if (!d->synchronizeQuietly(&error, outside))
                        PlLog(PlLogLevel::Error, "user defaults " + name + " not saved at exit: " + error);
                }
            });
            return reg;
        }();
        return *r;
    }

    PlRef<PlUserDefaults> forDomain(std::string_view domain) {
        std::lock_guard lock(m);
        auto it = domains.find(domain);
        if (it != domains.end()) return it->second;
        const PlString folder = PlFolders::pathForFolder(PlFolder::Preferences);
        PlRef<PlUserDefaults> d(new PlUserDefaults(std::string(domain), folder.str()));
        domains.emplace(std::string(domain), d);
        return d;
    }
};

PlRef<PlUserDefaults> PlUserDefaults::standardUserDefaults() {
    return PlUserDefaultsRegistry::get().forDomain(PlBundle::mainBundle().bundleIdentifier().str());
}

void PlUserDefaults::resetStandardUserDefaults() {
    auto& reg = PlUserDefaultsRegistry::get();
    const std::string domain = PlBundle::mainBundle().bundleIdentifier().str();
    PlRef<PlUserDefaults> old;
    {
        std::lock_guard lock(reg.m);
        auto it = reg.domains.find(domain);
        if (it == reg.domains.end()) return;
        old = it->second;
        reg.domains.erase(it);
    }
    std::string error;
    if (!old->synchronize(&error))
        PlLog(PlLogLevel::Error, "user defaults " + domain + " not saved: " + error);
}

PlRef<PlUserDefaults> PlUserDefaults::userDefaultsForDomain(PlTextRef domain) {
    if (!ValidDomain(domain.view())) {
        PlLog(PlLogLevel::Error,
              "user defaults domain '" + std::string(domain.view()) + "' is not a valid name");
        return PlRef<PlUserDefaults>();
    }
    return PlUserDefaultsRegistry::get().forDomain(domain.view());
}

PlRef<PlUserDefaults> PlUserDefaults::defaultsWithFolder(std::string domain, std::string folder) {
    return PlRef<PlUserDefaults>(new PlUserDefaults(std::move(domain), std::move(folder)));
}

PlUserDefaults::PlUserDefaults(std::string domain, std::string folder)
    : domain_(std::move(domain)), folder_(std::move(folder)) {
    while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
    if (ValidDomain(domain_) && !folder_.empty()) {
        path_ = folder_ + "/" + domain_ + ".plist";
        // A write of an earlier run that was cut short leaves its temporary.
        PlRemoveStaleTemporaries(path_);
    } else
        PlLog(PlLogLevel::Error,
              "user defaults domain '" + domain_ + "' is not a valid name: nothing is stored");
}

PlUserDefaults::~PlUserDefaults() {
    std::string error;
    bool outside = false;
    if (!synchronizeQuietly(&error, outside))
        PlLog(PlLogLevel::Error, "user defaults " + domain_ + " not saved: " + error);
}

bool PlUserDefaults::refreshLocked() const {
    if (path_.empty()) {
        loaded_ = true;
        return false;
    }
    // The file this process is writing is no other's change.
    if (writing_) return false;
    PlFileStamp now = PlStatFile(path_);
    if (loaded_ && now == stamp_) return false;
    ValueMap fresh;
    bool damaged = false;
    if (now.exists) {
        std::string bytes, error;
        PlFileStamp read;
        PlObject o;
        if (PlReadFile(path_, kPlDefaultMaxFileBytes, bytes, &error, &read)) {
            now = read;
            o = PlPropertyList::propertyListWithBytes(bytes.data(), bytes.size(), PlMutability::Immutable,
                                                      nullptr, &error);
            if (!o.isNil() && !o.isDictionary()) error = "the file does not hold a dictionary";
        }
        if (auto* d = AsDict(o)) {
            for (const auto& [k, v] : d->items) fresh.emplace_hint(fresh.end(), k, v);
        } else {
            damaged = true;
            damageReason_ = error;
            PlLog(PlLogLevel::Error,
                  "user defaults file " + path_ + " cannot be read (" + error +
                      "): its values are not used, and it is kept aside before it is replaced");
        }
    }
    loaded_ = true;
    stamp_ = now;
    damaged_ = damaged;
    if (damaged) return false;
    const bool changed = !SameMaps(disk_, fresh);
    disk_.swap(fresh);
    return changed;
}

PlObject PlUserDefaults::lookupLocked(std::string_view key) const {
    refreshLocked();
    if (auto p = pending_.find(key); p != pending_.end()) {
        if (!p->second.isNil()) return p->second;
    } else if (auto d = disk_.find(key); d != disk_.end()) {
        return d->second;
    }
    if (auto r = registered_.find(key); r != registered_.end()) return r->second;
    return PlObject();
}

PlObject PlUserDefaults::objectForKey(PlTextRef key) const {
    std::lock_guard lock(m_);
    return lookupLocked(key.view());
}

PlString PlUserDefaults::stringForKey(PlTextRef key) const {
    return objectForKey(key).stringValue();
}
PlArray PlUserDefaults::arrayForKey(PlTextRef key) const {
    return objectForKey(key).asArray();
}
PlArray PlUserDefaults::stringArrayForKey(PlTextRef key) const {
    PlArray a = arrayForKey(key);
    for (const auto& e : a.objects())
        if (!e.isString()) return PlArray();
    return a;
}
PlDictionary PlUserDefaults::dictionaryForKey(PlTextRef key) const {
    return objectForKey(key).asDictionary();
}
PlData PlUserDefaults::dataForKey(PlTextRef key) const {
    return objectForKey(key).asData();
}
std::int64_t PlUserDefaults::integerForKey(PlTextRef key) const {
    return objectForKey(key).integerValue();
}
float PlUserDefaults::floatForKey(PlTextRef key) const {
    return objectForKey(key).floatValue();
}
double PlUserDefaults::doubleForKey(PlTextRef key) const {
    return objectForKey(key).doubleValue();
}
bool PlUserDefaults::boolForKey(PlTextRef key) const {
    return objectForKey(key).boolValue();
}

PlDictionary PlUserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(m_);
    refreshLocked();
    ValueMap all = registered_;
    for (const auto& [k, v] : disk_) all.insert_or_assign(k, v);
    for (const auto& [k, v] : pending_) {
        if (!v.isNil())
            all.insert_or_assign(k, v);
        else if (auto r = registered_.find(k); r != registered_.end())
            all.insert_or_assign(k, r->second);
        else
            all.erase(k);
    }
    return ToDictionary(all);
}

PlDictionary PlUserDefaults::persistentDomain() const {
    std::lock_guard lock(m_);
    refreshLocked();
    ValueMap all = disk_;
    for (const auto& [k, v] : pending_) {
        if (v.isNil())
            all.erase(k);
        else
            all.insert_or_assign(k, v);
    }
    return ToDictionary(all);
}

void PlUserDefaults::setObject(const PlObject& value, PlTextRef key) {
    if (value.isNil()) {
        removeObjectForKey(key);
        return;
    }
    if (!value.isPropertyList()) {
        PlLog(PlLogLevel::Error, "user defaults: a value of class " + value.className() + " for key '" +
                                     std::string(key.view()) + "' is not a property list and was not stored");
        return;
    }
    PlObject copy = value.deepCopy();
    {
        std::lock_guard lock(m_);
        refreshLocked();
        PlObject current;
        if (auto p = pending_.find(key.view()); p != pending_.end())
            current = p->second;
        else if (auto d = disk_.find(key.view()); d != disk_.end())
            current = d->second;
        if (!current.isNil() && SameValue(current, copy)) return;
        pending_.insert_or_assign(std::string(key.view()), copy);
    }
    postChange();
}

void PlUserDefaults::setInteger(std::int64_t value, PlTextRef key) {
    setObject(PlNumber::numberWithInteger(value), key);
}
void PlUserDefaults::setBool(bool value, PlTextRef key) {
    setObject(PlNumber::numberWithBool(value), key);
}
void PlUserDefaults::setDouble(double value, PlTextRef key) {
    setObject(PlNumber::numberWithDouble(value), key);
}
void PlUserDefaults::setFloat(float value, PlTextRef key) {
    setObject(PlNumber::numberWithDouble(value), key);
}

void PlUserDefaults::removeObjectForKey(PlTextRef key) {
    {
        std::lock_guard lock(m_);
        refreshLocked();
        auto p = pending_.find(key.view());
        const bool stored = p != pending_.end() ? !p->second.isNil() : disk_.count(key.view()) != 0;
        if (!stored) return;
        pending_.insert_or_assign(std::string(key.view()), PlObject());
    }
    postChange();
}

void PlUserDefaults::setPersistentDomain(const PlDictionary& values) {
    if (!values.isNil() && !values.isPropertyList()) {
        PlLog(PlLogLevel::Error, "user defaults: the new domain holds values that are not property lists");
        return;
    }
    PlDictionary copy = values.deepCopy().asDictionary();
    {
        std::lock_guard lock(m_);
        refreshLocked();
        for (const auto& [k, v] : disk_)
            if (!copy.containsKey(k)) pending_.insert_or_assign(k, PlObject());
        for (auto& [k, v] : pending_)
            if (!copy.containsKey(k)) v = PlObject();
        for (const auto& [k, v] : copy.entries()) pending_.insert_or_assign(k.str(), v);
    }
    postChange();
}

void PlUserDefaults::registerDefaults(const PlDictionary& defaults) {
    PlDictionary copy = defaults.deepCopy().asDictionary();
    std::lock_guard lock(m_);
    for (const auto& [k, v] : copy.entries())
        if (v.isPropertyList()) registered_.insert_or_assign(k.str(), v);
}

struct PlUserDefaults::PreparedWrite {
    std::unique_ptr<FileLock> fileLock; // other processes wait for the file until the write is done
    ValueMap merged;                    // the file's values as they will be
    ValueMap pending;                   // this process's changes that it holds
    PlDictionary values;
};

bool PlUserDefaults::prepareWriteLocked(std::string* error, bool& changedOutside, PreparedWrite& write,
                                        bool& answer) {
    changedOutside = false;
    answer = false;
    if (path_.empty()) {
        if (error) *error = "the domain '" + domain_ + "' is not a valid name";
        answer = pending_.empty();
        return false;
    }
    if (pending_.empty()) {
        changedOutside = refreshLocked();
        answer = true;
        return false;
    }
    if (!PlCreateDirectories(folder_, 0700, error)) return false;
    write.fileLock = std::make_unique<FileLock>(path_ + ".lock");
    changedOutside = refreshLocked();
    write.merged = disk_;
    for (const auto& [k, v] : pending_) {
        if (v.isNil())
            write.merged.erase(k);
        else
            write.merged.insert_or_assign(k, v);
    }
    if (damaged_ && stamp_.exists) {
        const std::string aside = path_ + ".damaged-" + TimeText();
        if (std::rename(path_.c_str(), aside.c_str()) != 0) {
            // A file that could not be read and cannot be kept aside is never
            // written over: it may hold settings that only this reader refused.
            const int e = errno;
            if (error)
                *error = "the unreadable settings file " + path_ + " could not be kept aside (" +
                         std::strerror(e) + ")";
            return false;
        }
        PlLog(PlLogLevel::Warning, "unreadable user defaults file kept as " + aside);
        setAside_.push_back({path_, aside, damageReason_});
        damaged_ = false;
    }
    write.pending = pending_;
    write.values = ToDictionary(write.merged);
    return true;
}

bool PlUserDefaults::writePrepared(const PreparedWrite& write, std::string& error, PlFileStamp& written) const {
    // The settings can hold a whole show: its bytes go to the file as the
    // writer makes them, never whole in memory.
    return PlWriteFileAtomicallyFrom(
        path_,
        [&](const PlFileWrite& sink, std::string& why) {
            return PlPropertyList::writePropertyList(write.values, PlPropertyListFormat::Binary, sink, &why);
        },
        &error, &written, 0600);
}

void PlUserDefaults::commitWriteLocked(PreparedWrite& write, const PlFileStamp& written) {
    disk_.swap(write.merged);
    stamp_ = written;
    damaged_ = false;
    // A change made while the file was written is not in it: it stays for
    // the next synchronize.
    for (const auto& [k, v] : write.pending) {
        const auto p = pending_.find(k);
        if (p != pending_.end() && p->second.isIdenticalTo(v)) pending_.erase(p);
    }
}

void PlUserDefaults::waitForWriteLocked(std::unique_lock<std::mutex>& lock) {
    writeDone_.wait(lock, [this] { return !writing_; });
}

bool PlUserDefaults::synchronizeLocked(std::string* error, bool& changedOutside) {
    PreparedWrite write;
    bool answer = false;
    if (!prepareWriteLocked(error, changedOutside, write, answer)) return answer;
    std::string localError;
    std::string& err = error ? *error : localError;
    PlFileStamp written;
    if (!writePrepared(write, err, written)) return false;
    commitWriteLocked(write, written);
    return true;
}

bool PlUserDefaults::synchronizeQuietly(std::string* error, bool& changedOutside) {
    std::unique_lock lock(m_);
    waitForWriteLocked(lock);
    return synchronizeLocked(error, changedOutside);
}

bool PlUserDefaults::synchronize(std::string* error) {
    return synchronizeWith(error, false);
}

bool PlUserDefaults::synchronizeNow(std::string* error) {
    return synchronizeWith(error, true);
}

bool PlUserDefaults::synchronizeWith(std::string* error, bool evenIfHeld) {
    bool outside = false;
    bool setAside = false;
    bool ok = true;
    {
        std::unique_lock lock(m_);
        if (holds_ > 0 && !evenIfHeld) {
            outside = refreshLocked();
        } else {
            waitForWriteLocked(lock);
            const size_t before = setAside_.size();
            ok = synchronizeLocked(error, outside);
            setAside = setAside_.size() != before;
        }
    }
    if (outside) postChange();
    if (setAside && retainCount() > 0)
        PlNotificationCenter::defaultCenter().postNotificationName(kPlUserDefaultsFileSetAsideNotification,
                                                                   PlObject(static_cast<PlBase*>(this)));
    return ok;
}

void PlUserDefaults::synchronizeInBackground(std::function<void(bool written, const std::string& error)> done) {
    auto write = std::make_shared<PreparedWrite>();
    bool outside = false, setAside = false, answer = true, handed = false;
    std::string error;
    {
        std::unique_lock lock(m_);
        waitForWriteLocked(lock);
        const size_t before = setAside_.size();
        if (holds_ > 0) {
            outside = refreshLocked();
        } else if (prepareWriteLocked(&error, outside, *write, answer)) {
            writing_ = true;
            handed = true;
        }
        setAside = setAside_.size() != before;
    }
    if (outside) postChange();
    if (setAside && retainCount() > 0)
        PlNotificationCenter::defaultCenter().postNotificationName(kPlUserDefaultsFileSetAsideNotification,
                                                                   PlObject(static_cast<PlBase*>(this)));
    if (!handed) {
        if (done) done(answer, error);
        return;
    }
    // The values are immutable copies: the writer reads them while this
    // process goes on changing its own.
    auto work = [self = PlRef<PlUserDefaults>(this), write, done = std::move(done)] {
        std::string why;
        PlFileStamp written;
        bool ok = false;
        // Nothing may escape this thread: the program would end, and the
        // next write would wait for this one for ever.
        try {
            ok = self->writePrepared(*write, why, written);
        } catch (const std::exception& e) {
            why = e.what();
        }
        write->fileLock.reset();
        {
            std::lock_guard lock(self->m_);
            if (ok) self->commitWriteLocked(*write, written);
            self->writing_ = false;
        }
        self->writeDone_.notify_all();
        if (done) done(ok, why);
    };
    try {
        std::thread(work).detach();
    } catch (const std::system_error&) {
        work(); // no thread to be had: written here
    }
}

PlUserDefaults::WriteHold::WriteHold(PlUserDefaults& defaults) : defaults_(&defaults) {
    std::lock_guard lock(defaults_->m_);
    ++defaults_->holds_;
}

void PlUserDefaults::WriteHold::end() {
    if (ended_) return;
    ended_ = true;
    std::lock_guard lock(defaults_->m_);
    --defaults_->holds_;
}

PlUserDefaults::WriteHold::~WriteHold() {
    if (ended_) return;
    end();
    bool owed;
    {
        std::lock_guard lock(defaults_->m_);
        owed = defaults_->holds_ == 0 && !defaults_->pending_.empty();
    }
    std::string error;
    if (owed && !defaults_->synchronize(&error))
        PlLog(PlLogLevel::Error, "user defaults " + defaults_->domain_ + " not saved: " + error);
}

bool PlUserDefaults::writesHeld() const {
    std::lock_guard lock(m_);
    return holds_ > 0;
}

std::vector<PlUserDefaults::SetAsideReport> PlUserDefaults::takeSetAsideReports() {
    std::lock_guard lock(m_);
    std::vector<SetAsideReport> reports;
    reports.swap(setAside_);
    return reports;
}

void PlUserDefaults::postChange() {
    // Never from the destructor: a reference to a dying object would delete it twice.
    if (retainCount() <= 0) return;
    PlNotificationCenter::defaultCenter().postNotificationName(kPlUserDefaultsDidChangeNotification,
                                                               PlObject(static_cast<PlBase*>(this)));
}

} // namespace platform
