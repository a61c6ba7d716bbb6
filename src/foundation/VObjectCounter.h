#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <typeinfo>

// Live objects per class name, logged to the system log each time the total
// moves by the step (never, until a step is set).
class VObjectCounter {
public:
    VObjectCounter() = delete;

    static void inc(const std::string& className);
    static void dec(const std::string& className);
    static void inc(const char* className) { inc(std::string(className)); }
    static void dec(const char* className) { dec(std::string(className)); }
    template <class T>
    static void inc(const T& object) {
        inc(ClassName(typeid(object)));
    }
    template <class T>
    static void dec(const T& object) {
        dec(ClassName(typeid(object)));
    }
    static int64_t total();
    static void log();
    static void autoLogInc(int64_t step);
    static std::map<std::string, int64_t> counts();
    static void reset();

private:
    static std::string ClassName(const std::type_info& type);
};
