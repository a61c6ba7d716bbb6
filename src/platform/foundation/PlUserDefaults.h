#pragma once
// User defaults: settings per domain, kept as a binary property list
// "<domain>.plist" in the application's preferences folder
// ($XDG_CONFIG_HOME/Helmar). The standard defaults use the application's
// domain (the bundle identifier), which is also the preferences domain of the
// process-wide debugging switches.
//
// Values are stored as immutable deep copies and answered immutable (make a
// mutable copy to edit). A lookup goes to this process's changes, then the
// file, then the registered defaults. Changes reach the file on synchronize()
// (and at exit): the file is re-read first, changed keys are laid over it
// under a lock file, and it is replaced atomically, so several processes of
// the user can share a domain. A reader notices another process's rewrite of
// the file at its next lookup. A file that cannot be read is kept aside
// ("<domain>.plist.damaged-<time>") before it is ever replaced.
//
// Thread-safe. Changes made through this object post
// kPlUserDefaultsDidChangeNotification (object: this defaults object) on the
// default notification centre, synchronously on the changing thread; so does a
// synchronize() that picked up another process's changes.

#include "platform/foundation/PlBase.h"
#include "platform/foundation/PlFileIO.h"
#include "platform/foundation/PlObject.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

inline constexpr const char* kPlUserDefaultsDidChangeNotification = "PlUserDefaultsDidChangeNotification";
// Posted (object: the defaults object) when a settings file that could not
// be read was kept aside; takeSetAsideReports() answers which and why.
inline constexpr const char* kPlUserDefaultsFileSetAsideNotification = "PlUserDefaultsFileSetAsideNotification";

class PlUserDefaults : public PlBase {
public:
    // The application's domain, shared by the whole process.
    static PlRef<PlUserDefaults> standardUserDefaults();
    // Synchronises the standard defaults and lets them go: the next
    // standardUserDefaults() starts afresh from the file (registered defaults are gone).
    static void resetStandardUserDefaults();
    // A named domain (initWithSuiteName:), shared per name by the whole process;
    // null for a name that cannot be a file name.
    static PlRef<PlUserDefaults> userDefaultsForDomain(PlTextRef domain);

    // Defaults of their own for the domain, in `folder` (tools and tests); not shared.
    static PlRef<PlUserDefaults> defaultsWithFolder(std::string domain, std::string folder);
    ~PlUserDefaults() override;

    const std::string& domain() const noexcept { return domain_; }
    // The settings file, empty when the domain is not a valid name.
    const std::string& filePath() const noexcept { return path_; }

    PlObject objectForKey(PlTextRef key) const;
    // A string, or a number's text.
    PlString stringForKey(PlTextRef key) const;
    PlArray arrayForKey(PlTextRef key) const;
    // An array whose elements are all strings, else nil.
    PlArray stringArrayForKey(PlTextRef key) const;
    PlDictionary dictionaryForKey(PlTextRef key) const;
    PlData dataForKey(PlTextRef key) const;
    std::int64_t integerForKey(PlTextRef key) const;
    float floatForKey(PlTextRef key) const;
    double doubleForKey(PlTextRef key) const;
    bool boolForKey(PlTextRef key) const;
    // Registered defaults with the stored values laid over them.
    PlDictionary dictionaryRepresentation() const;
    // The stored values only.
    PlDictionary persistentDomain() const;

    // Stores a copy; a nil value removes the key; a value that is not a
    // property list is refused with a log line.
    void setObject(const PlObject& value, PlTextRef key);
    void setValue(const PlObject& value, PlTextRef key) { setObject(value, key); }
    void setInteger(std::int64_t value, PlTextRef key);
    void setBool(bool value, PlTextRef key);
    void setDouble(double value, PlTextRef key);
    void setFloat(float value, PlTextRef key);
    void removeObjectForKey(PlTextRef key);
    // Replaces every stored value (an empty dictionary empties the domain).
    void setPersistentDomain(const PlDictionary& values);
    // Fallbacks for keys that hold nothing; not stored.
    void registerDefaults(const PlDictionary& defaults);

    // Writes this process's changes and reads other processes' (see above);
    // false with an error text when the file could not be written. While a
    // WriteHold stands it writes nothing (see there) and answers true.
    bool synchronize(std::string* error = nullptr);
    // As synchronize(), whatever holds stand: for a process that is about to
    // end, or to hand its settings to another copy of the program.
    bool synchronizeNow(std::string* error = nullptr);
    // As synchronize(), but the file is written on a thread of its own, so
    // that the caller goes on while settings that hold a whole show reach
    // the disk. What is written is what the settings hold when the call is
    // made; lookups and changes go on meanwhile, and a change made during the
    // write is left for the next synchronize. `done` gets the outcome on the
    // writing thread once the settings know it. While a WriteHold stands,
    // or when nothing is to be written, it does what synchronize() does and
    // calls `done` before it returns. A synchronize() or synchronizeNow()
    // waits for the write first, so that what it answers is on the disk.
    void synchronizeInBackground(std::function<void(bool written, const std::string& error)> done);

    // Holds this process's writes back for a stretch of work that changes
    // several keys and synchronises after each (a show being opened: its
    // mirror, where its file is, the neighbours' own settings), so that the
    // file, which can hold a whole show, is rewritten once at the stretch's
    // end instead of at every step. While a hold stands, synchronize() still
    // takes other processes' changes but keeps this process's pending. Holds
    // nest. end() lifts the hold and leaves the one write to its owner's next
    // synchronize() (whose answer is then the write's); a hold that goes
    // without end() (an early return) writes what is pending when it was the
    // last. The writes at exit and of synchronizeNow() never wait for a hold.
    class WriteHold {
    public:
        explicit WriteHold(PlUserDefaults& defaults);
        ~WriteHold();
        WriteHold(const WriteHold&) = delete;
        WriteHold& operator=(const WriteHold&) = delete;
        void end();

    private:
        PlRef<PlUserDefaults> defaults_;
        bool ended_ = false;
    };
    bool writesHeld() const;

    // A settings file that could not be read and was kept aside before the
    // settings started afresh: where it was, what it is called now and why
    // it could not be read. The operator must learn of each one.
    struct SetAsideReport {
        std::string path;
        std::string keptAs;
        std::string reason;
    };
    // The reports since the last call, oldest first.
    std::vector<SetAsideReport> takeSetAsideReports();

private:
    struct PreparedWrite;
    PlUserDefaults(std::string domain, std::string folder);
    bool refreshLocked() const;
    // The steps of a write: what is to be written, taken under the lock
    // (false: nothing is, and *answer says how synchronize() answers); the
    // write itself, which needs no lock; and what the settings learn of it.
    bool prepareWriteLocked(std::string* error, bool& changedOutside, PreparedWrite& write, bool& answer);
    bool writePrepared(const PreparedWrite& write, std::string& error, PlFileStamp& written) const;
    void commitWriteLocked(PreparedWrite& write, const PlFileStamp& written);
    // Until the write handed to another thread is done.
    void waitForWriteLocked(std::unique_lock<std::mutex>& lock);
    PlObject lookupLocked(std::string_view key) const;
    bool synchronizeLocked(std::string* error, bool& changedOutside);
    bool synchronizeQuietly(std::string* error, bool& changedOutside);
    bool synchronizeWith(std::string* error, bool evenIfHeld);
    void postChange();
    friend struct PlUserDefaultsRegistry;

    std::string domain_;
    std::string folder_;
    std::string path_;
    mutable std::mutex m_;
    mutable std::map<std::string, PlObject, std::less<>> disk_; // as last read from the file
    mutable PlFileStamp stamp_;                                 // the file version disk_ holds
    mutable bool loaded_ = false;
    mutable bool damaged_ = false; // the file on disk could not be read: keep it before replacing it
    mutable std::string damageReason_;
    std::vector<SetAsideReport> setAside_;
    int holds_ = 0; // WriteHolds standing
    // A write handed to a thread of its own is under way: its own renaming
    // of the file is no other process's change.
    bool writing_ = false;
    std::condition_variable writeDone_;
    // This process's changes since the last synchronize (nil: removed).
    std::map<std::string, PlObject, std::less<>> pending_;
    std::map<std::string, PlObject, std::less<>> registered_;
};

} // namespace platform
