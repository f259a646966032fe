// The game's single-instance holder for objects made on first use.
#pragma once

namespace qm::common {

template <typename T>
class singleton {
public:
    // The object, made on the first call.
    static T& instance() {
        if (!s_instance) s_instance = new T;
        return *s_instance;
    }
    // The object when it exists, else null; never makes one.
    static T* existing() { return s_instance; }
    // Forgets the object without deleting it; the caller now owns it.
    static T* release() {
        T* object = s_instance;
        s_instance = nullptr;
        return object;
    }

private:
    static inline T* s_instance = nullptr;
};

}  // namespace qm::common
