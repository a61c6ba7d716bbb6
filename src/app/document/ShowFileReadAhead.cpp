#include "app/document/ShowFileReadAhead.h"

#include "app/PxOController.h"
#include "app/document/PxDocument.h"

#include <exception>
#include <system_error>
#include <utility>

ShowFileReadAhead::ShowFileReadAhead(std::string path) : path_(std::move(path)) {
    try {
        thread_ = std::thread([this] {
            // Nothing may escape the thread (the program would end): a
            // reading that fails leaves the file to the check.
            try {
                read();
            } catch (const std::exception&) {
                data_ = platform::PlDictionary();
            }
        });
    } catch (const std::system_error&) {
        // No thread to spare: the check reads the file itself.
    }
}

ShowFileReadAhead::~ShowFileReadAhead() { wait(); }

void ShowFileReadAhead::wait() {
    if (thread_.joinable()) thread_.join();
}

void ShowFileReadAhead::read() {
    std::string bytes, why;
    platform::PlFileStamp read;
    if (!platform::PlReadFile(path_, PxDocument::kMaxShowFileBytes, bytes, &why, &read)) return;
    platform::PlDictionary data =
        PxOController::showDataFromBytes(bytes.data(), bytes.size(), &why, platform::PlMutability::Immutable);
    if (data.isNil()) return;
    stamp_ = read;
    data_ = std::move(data);
}

platform::PlDictionary ShowFileReadAhead::take(const std::string& path, platform::PlFileStamp* stamp) {
    wait();
    platform::PlDictionary data = std::exchange(data_, platform::PlDictionary());
    const platform::PlFileStamp read = std::exchange(stamp_, platform::PlFileStamp());
    if (data.isNil() || path != path_ || !(platform::PlStatFile(path) == read)) return {};
    if (stamp) *stamp = read;
    return data;
}
