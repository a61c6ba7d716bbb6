// A server's content database and the daemon's file transfer: offered to
// content tools, started by nothing in the program itself. Each fetch runs
// on a thread of its own; its result reaches the model and its observers on
// the main thread.

#include "servers/status/PexaObject.h"

#include "foundation/OvLog.h"
#include "platform/foundation/PlPropertyList.h"
#include "platform/runloop/MainThread.h"
#include "servers/net/PexaNetworkInterface.h"
#include "servers/status/PxO_Control_Status.h"
#include "servers/status/PxOStatusSockets.h"

using platform::PlData;
using platform::PlDictionary;
using platform::PlObject;
using platform::PlString;

namespace {

// The parser's error text is dropped, so a caller can tell a failed parse only from the value it
// gets back.
PlObject ParsePropertyList(const std::vector<uint8_t>& bytes) {
    std::string error;
    return platform::PlPropertyList::propertyListWithBytes(bytes.data(), bytes.size(),
                                                          platform::PlMutability::MutableContainersAndLeaves, nullptr, &error);
}

// One path joined to another as path components are: one slash between.
std::string JoinPath(std::string folder, std::string rest) {
    while (!rest.empty() && rest.front() == '/') rest.erase(rest.begin());
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // A rest made only of slashes is empty by now and gives the folder alone. A folder of "/"
    // keeps its slash, because the loop above stops at one character, and the last line then adds
    // none: "/" and "/a" give "/a", while "/Data/" and "/a" give "/Data/a".
    if (rest.empty()) return folder;
    if (folder.empty()) return rest;
    return folder.back() == '/' ? folder + rest : folder + "/" + rest;
}

} // namespace

// The dictionary handed out is built under the lock, so a reader does not hold the member itself
// while setContentDatabase replaces it.
PlDictionary PexaObject::contentDatabase() const {
    std::lock_guard<std::mutex> hold(contentLock_);
    return contentDatabase_.isNil() ? PlDictionary() : PlDictionary::dictionaryWithDictionary(contentDatabase_);
}

void PexaObject::setContentDatabase(const PlDictionary& database) {
    std::lock_guard<std::mutex> hold(contentLock_);
    contentDatabase_ = database;
}

std::string PexaObject::contentTimeStamp() const {
    std::lock_guard<std::mutex> hold(contentLock_);
    return contentTimeStamp_;
}

void PexaObject::setContentTimeStamp(const std::string& stamp) {
    std::lock_guard<std::mutex> hold(contentLock_);
    contentTimeStamp_ = stamp;
}

// Compares the stamp stored inside the database with the one last set on the model. Each getter
// takes contentLock_ for itself, so this must not be called with the lock held: the mutex is not
// recursive. While isUpdating_ is set, both this and contentDatabaseValid answer false; otherwise
// they weigh the same two stamps in opposite ways.
bool PexaObject::needsContentUpdate() const {
    if (isUpdating_.load()) return false;
    return contentDatabase().stringForKey(".DatabaseTimestamp").str() != contentTimeStamp();
}

bool PexaObject::contentDatabaseValid() const {
    if (isUpdating_.load()) return false;
    return contentDatabase().stringForKey(".DatabaseTimestamp").str() == contentTimeStamp();
}

// Does nothing without an address, a port or a stamp to compare with, or when the stored database
// already bears that stamp. The flag is raised before startFetch because a refused start lowers it
// again; raised afterwards, it would stay up with no exchange behind it.
void PexaObject::updateContentDatabase() {
    if (address_ == 0 || bftpTcpPort_ <= 0 || contentTimeStamp().empty() || isUpdating_.load()) return;
    if (contentDatabase().stringForKey(".DatabaseTimestamp").str() == contentTimeStamp()) return;
    isUpdating_.store(true);
    startFetch(0, {});
}

void PexaObject::fetchThumbnailData(const std::array<uint8_t, 8>& file) {
    startFetch(1, file);
}

// Byte 0 takes the kind, byte 2 the folder and byte 3 the file, so kind 1, folder 2, file 5 gives
// {1, 0, 2, 5, 0, 0, 0, 0}. Each number must lie in 0 to 255, as it has one byte.
void PexaObject::fetchThumbnailData(int kind, int folder, int file) {
    fetchThumbnailData({static_cast<uint8_t>(kind), 0, static_cast<uint8_t>(folder), static_cast<uint8_t>(file), 0, 0,
                        0, 0});
}

void PexaObject::fetchDatabaseEntry(const std::array<uint8_t, 8>& file) {
    startFetch(2, file);
}

void PexaObject::fetchDatabaseFolderEntry(const std::array<uint8_t, 8>& file) {
    startFetch(3, file);
}

void PexaObject::cleanUpAfterSync() {
    startFetch(4, {});
}

// The reference captured by the thread's function keeps this object alive until the exchange has
// ended. Address, port and reachability are copied here so that the thread does not read members
// the main thread may be changing.
void PexaObject::startFetch(int opcode, const std::array<uint8_t, 8>& file) {
    platform::PlRef<PexaObject> self(this);
    const uint32_t address = address_;
    const int port = bftpTcpPort_;
    const bool reachable = isReachable_;
    // Refused, it ends as the exchange would: the update is no longer under
    // way, and the operator's next request asks again.
    if (!StartServerExchange([self, opcode, file, address, port, reachable] {
            self->updateWithTCP(opcode, file, address, port, reachable);
        }))
        isUpdating_.store(false);
}

void PexaObject::updateWithTCP(int opcode, const std::array<uint8_t, 8>& file, uint32_t address, int port,
                               bool reachable) {
    // Lowers isUpdating_ on every way out of the function, the early returns for a bad opcode, a
    // missing address or a failed fetch included.
    struct Done {
        std::atomic<bool>& flag;
        ~Done() { flag.store(false); }
    } done{isUpdating_};
    if (opcode < 0 || opcode > 4) {
        OvPrintf("unknown opcode %d\n", opcode);
        return;
    }
    if (address == 0 || !reachable || port <= 0 || port > 65535) return;
    // The opcode is the index into this table, so the range check above must change together with
    // the number of codes.
    static const uint32_t kCodes[] = {pxostat::FourCC("GtDB"), pxostat::FourCC("GtTh"), pxostat::FourCC("GtFD"),
                                      pxostat::FourCC("GtLD"), pxostat::FourCC("CLNP")};
    // Opcodes 1 to 3 send the first four bytes of the file key; 0 and 4 send four zeros. The whole
    // eight bytes go only into the notification, where observers can match the answer to their
    // request.
    std::array<uint8_t, 4> item{};
    if (opcode >= 1 && opcode <= 3) item = {file[0], file[1], file[2], file[3]};
    const std::optional<std::vector<uint8_t>> payload =
        FetchFromDaemon(PexaNetworkInterface::networkInterface().convertLocalAddress(address),
                        static_cast<uint16_t>(port), pxostat::FileTransferRequest(kCodes[opcode], item));
    // A failed exchange ends here without a notification, so an observer must not count on an
    // answer to each request.
    if (!payload) return;
    platform::PlRef<PexaObject> self(this);
    const PlData fileData = PlData::dataWithBytes(file.data(), file.size());
    // Holds its own reference to the model, since the copies taken into the main-thread blocks
    // below run after this function has returned.
    auto post = [self](const char* name, const PlDictionary& info) {
        platform::PlNotificationCenter::defaultCenter().postNotificationName(name, PlObject(self), info);
    };
    switch (opcode) {
    case 0: {
        const PlDictionary database = PlDictionary::cast(ParsePropertyList(*payload));
        // A payload that is not a dictionary leaves the present database in place.
        if (database.isNil()) return;
        platform::PerformOnMainThread([self, database] { self->setContentDatabase(database); });
        return;
    }
    case 1: {
        const PlData data = PlData::dataWithBytes(payload->data(), payload->size());
        platform::PerformOnMainThread([post, fileData, data] {
            post("PexaThumbnailDataNotification",
                 PlDictionary::dictionaryWith({{"file", fileData},
                                               {"notificationName", PlString("PexaThumbnailDataNotification")},
                                               {"data", data}}));
        });
        return;
    }
    case 2:
    case 3: {
        // Both names are string literals, so the bare pointer is still valid when the block runs
        // later on the main thread.
        const char* name = opcode == 2 ? "PexaDatabaseEntryNotification" : "PexaDatabaseFolderEntryNotification";
        const PlObject entry = ParsePropertyList(*payload);
        platform::PerformOnMainThread([post, name, fileData, entry] {
            post(name, PlDictionary::dictionaryWith(
                           {{"file", fileData}, {"notificationName", PlString(name)}, {"data", entry}}));
        });
        return;
    }
    // Only opcode 4 gets here, since the check at the top refuses the rest. Its notification
    // carries no "file" entry.
    default: {
        const PlData data = PlData::dataWithBytes(payload->data(), payload->size());
        platform::PerformOnMainThread([post, data] {
            post("PexaSyncCleanUpNotification",
                 PlDictionary::dictionaryWith(
                     {{"notificationName", PlString("PexaSyncCleanUpNotification")}, {"data", data}}));
        });
        return;
    }
    }
}

std::string PexaObject::fullPathToFile(const std::string& path) const {
    return fullPathToFile(path, contentDatabase());
}

// A relative path is put under the database's main folder, a path starting with "/." is looked up
// among the extra volumes, and everything else comes back unchanged. So does a path whose folder
// or volume the database does not give.
std::string PexaObject::fullPathToFile(const std::string& path, const PlDictionary& database) {
    if (database.isNil()) return path;
    if (!path.empty() && path[0] != '/') {
        const PlString folder = database.stringForKey(".PexaFolderPath");
        if (!folder.isNil()) return JoinPath(folder.str(), path);
        return path;
    }
    if (path.rfind("/.", 0) == 0) {
        // "/.<volume>.<rest>"
        const size_t dot = path.find('.', 2);
        if (dot == std::string::npos) return path;
        // For "/.Vol2.clips/a.mov" the second dot is at 6, the key is the four characters from 2,
        // "Vol2", and the rest starts at 2 + 4 + 1 = 7, "clips/a.mov". With a root of "/B" the
        // result is "/B/clips/a.mov".
        const std::string key = path.substr(2, dot - 2);
        const PlObject volume = database.dictionaryForKey(".ExtraVolumes").objectForKey(key);
        // A volume's entry may be the root path itself or a dictionary that holds it under "path";
        // both forms are tried in turn.
        std::string root = PlString::cast(volume).str();
        if (root.empty()) root = PlDictionary::cast(volume).stringForKey("path").str();
        if (root.empty()) return path;
        const size_t restFrom = 2 + key.size() + 1;
        return JoinPath(root, restFrom < path.size() ? path.substr(restFrom) : std::string());
    }
    return path;
}

void PexaObject::sendContentEditorMessage(const std::string& text, bool set) {
    if (text.empty() || address_ == 0) return;
    PxO_Control_Status::sendMsg(pxostat::ContentMessage(text, set), this);
}
