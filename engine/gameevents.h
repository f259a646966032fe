// The engine's game-event manager ("GAMEEVENTSMANAGER002"): named events
// with typed keys that the server (or the client itself) fires, and the
// listeners that hear them by name.
#pragma once
#include <cstdint>

#define GAMEEVENTSMANAGER_INTERFACE_VERSION "GAMEEVENTSMANAGER002"

// One event. The engine owns it: a created event is either fired (the
// manager frees it afterwards) or handed back through FreeEvent.
class IGameEvent {
public:
    virtual const char* GetName() const = 0;
    // True when the key has no value (or, with a null key, the event has no
    // values at all).
    virtual bool IsEmpty(const char* key = nullptr) = 0;
    // Reads convert from the key's declared type; a key without a value
    // answers the default.
    virtual bool GetBool(const char* key, bool defaultValue = false) = 0;
    virtual int32_t GetInt(const char* key, int32_t defaultValue = 0) = 0;
    virtual float GetFloat(const char* key, float defaultValue = 0.0f) = 0;
    virtual const char* GetString(const char* key, const char* defaultValue = "") = 0;
    // Writes convert into the key's declared type; a key the event does not
    // declare is not stored.
    virtual void SetBool(const char* key, bool value) = 0;
    virtual void SetInt(const char* key, int32_t value) = 0;
    virtual void SetFloat(const char* key, float value) = 0;
    virtual void SetString(const char* key, const char* value) = 0;

protected:
    ~IGameEvent() = default;
};

class IGameEventListener2 {
public:
    virtual ~IGameEventListener2() = default;
    // The event stays the manager's; it is valid only during the call.
    virtual void FireGameEvent(IGameEvent* event) = 0;
};

class IGameEventManager2 {
public:
    // Registers the listener for the events of one name; serverSide false
    // makes it a listener on this client. False for a name the engine does
    // not know. Registering the same pair twice keeps one registration.
    virtual bool AddListener(IGameEventListener2* listener, const char* name, bool serverSide) = 0;
    virtual bool FindListener(IGameEventListener2* listener, const char* name) = 0;
    // Removes every registration of the listener.
    virtual void RemoveListener(IGameEventListener2* listener) = 0;
    // A new event of a known name with no values set; null for an unknown
    // name.
    virtual IGameEvent* CreateEvent(const char* name) = 0;
    // Hands the event to this client's listeners of its name, then frees
    // it; false (the event freed all the same) for a null event.
    virtual bool FireEventClientSide(IGameEvent* event) = 0;
    // Frees an event that was not fired.
    virtual void FreeEvent(IGameEvent* event) = 0;

protected:
    ~IGameEventManager2() = default;
};
