#pragma once

namespace vlum {

// What a parameter asks of the object that writes its value into the DMX
// frame. The DMX kinds derive from it.
class GenOutputMgr {
public:
    virtual void DoOutput() = 0;

protected:
    ~GenOutputMgr() = default;
};

} // namespace vlum
