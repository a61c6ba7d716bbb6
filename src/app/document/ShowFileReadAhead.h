#pragma once

// The show file named on the command line, read and decoded on a thread of
// its own while the program starts up (the log, the application object, the
// model), so that the check of the file that opens it finds its show data
// ready instead of reading and decoding tens of megabytes then. Only a file
// that read and decoded without fault, and is still as it was read, is
// handed over: anything else is read again by the check, which says what is
// wrong with it as for any other file.

#include "platform/foundation/Foundation.h"
#include "platform/foundation/PlFileIO.h"

#include <string>
#include <thread>

class ShowFileReadAhead {
public:
    explicit ShowFileReadAhead(std::string path);
    // Waits for the reading, whose result nobody took.
    ~ShowFileReadAhead();
    ShowFileReadAhead(const ShowFileReadAhead&) = delete;
    ShowFileReadAhead& operator=(const ShowFileReadAhead&) = delete;

    // Until the reading is done.
    void wait();
    // Waits for the reading; the show data read immutable, and the file's
    // stamp when read, if `path` is the file read and it is unchanged since;
    // nil otherwise. Given once.
    platform::PlDictionary take(const std::string& path, platform::PlFileStamp* stamp);

private:
    void read();

    const std::string path_;
    platform::PlFileStamp stamp_;
    platform::PlDictionary data_;
    std::thread thread_;
};
