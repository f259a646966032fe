// The game's single-instance holder: a base class that knows the one object
// of its derived class, made on first use or registered by the object itself.
//
// Who deletes the object is decided once, when it becomes the instance: an
// object made by `instance` is deleted at module exit if it is still the
// instance then; one registered with `set` and the "delete at exit" flag
// clear belongs to someone else (a viewport, say) and is never deleted here.
// The base's own destructor only forgets the object: it runs while that very
// object is being destroyed, so deleting there would destroy it twice.
#pragma once

namespace qm::common {

template <typename T>
class singleton {
public:
    // The object, made (and marked for deletion at exit) on the first call.
    static T& instance() {
        if (!s_instance) {
            T* made = new T;
            set(made, true);
        }
        return *s_instance;
    }
    // The object when there is one, else null; never makes one.
    static T* get() { return s_instance; }
    // Makes `object` the instance. With `deleteAtExit` the module's exit
    // deletes it if it is still the instance then.
    static void set(T* object, bool deleteAtExit) {
        s_instance = object;
        s_base = object;
        s_deleteAtExit = object && deleteAtExit;
        (void)&s_exit;  // the exit hook exists once an instance has
    }
    // Forgets the instance without deleting it; the caller now owns it.
    static void clear() { set(nullptr, false); }
    static bool delete_at_exit() { return s_deleteAtExit; }

protected:
    singleton() = default;
    // Forgets the object if it is the instance; never deletes.
    virtual ~singleton() {
        if (s_base == this) clear();
    }

public:
    singleton(const singleton&) = delete;
    singleton& operator=(const singleton&) = delete;

private:
    // Runs when the module's statics are destroyed.
    struct exit_hook {
        ~exit_hook() {
            if (T* object = s_instance; object && s_deleteAtExit) {
                clear();
                delete object;
            }
        }
    };

    static inline T* s_instance = nullptr;
    // The instance as its base, kept from when it was set: the destructor
    // compares against it after the derived part is gone.
    static inline singleton* s_base = nullptr;
    static inline bool s_deleteAtExit = false;
    static inline exit_hook s_exit;
};

}  // namespace qm::common
