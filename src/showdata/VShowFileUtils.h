#pragma once

#include "showdata/VBlob.h"

// The one way the show-data stores hand a changed record over for storage:
// a copy goes to the model queue, whose loop gives it to the show-file
// manager; the primary console can be told first that the index changed.
class VShowFileUtils {
public:
    VShowFileUtils() = delete;

    static void SaveShowBlob(const TRef<VBlob*>& blob, bool notifyPrimary);
};
