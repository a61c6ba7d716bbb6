#pragma once

#include "foundation/VEventUtil.h"

// The model's event-text utility; it names classes and keywords for the
// show-data log lines. One instance, made on first use.
class SbEvent : public VEventUtil {
public:
    static SbEvent* Obj();
};
