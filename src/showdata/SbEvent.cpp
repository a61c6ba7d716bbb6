#include "showdata/SbEvent.h"

SbEvent* SbEvent::Obj() {
    static SbEvent* sObj = new SbEvent();
    return sObj;
}
