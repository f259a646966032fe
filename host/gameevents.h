// The engine's game-event manager as the host keeps it: the events it knows
// with the declared type of each key, the listeners registered by name, and
// events created, filled and fired on the client side.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/gameevents.h"

namespace host {

enum class EventKeyType { Bool, Byte, Short, Long, Float, String };

struct EventKeyDecl {
    std::string name;
    EventKeyType type;
};

class FakeGameEvent final : public IGameEvent {
public:
    FakeGameEvent(std::string name, const std::vector<EventKeyDecl>* keys)
        : m_name(std::move(name)), m_keys(keys) {}

    const char* GetName() const override { return m_name.c_str(); }
    bool IsEmpty(const char* key) override;
    bool GetBool(const char* key, bool defaultValue) override;
    int32_t GetInt(const char* key, int32_t defaultValue) override;
    float GetFloat(const char* key, float defaultValue) override;
    const char* GetString(const char* key, const char* defaultValue) override;
    void SetBool(const char* key, bool value) override { SetInt(key, value ? 1 : 0); }
    void SetInt(const char* key, int32_t value) override;
    void SetFloat(const char* key, float value) override;
    void SetString(const char* key, const char* value) override;

private:
    struct Value {
        EventKeyType type;
        double number = 0.0;
        std::string text;
    };
    const EventKeyDecl* Declared(const char* key) const;
    void Store(const EventKeyDecl& decl, double number, const std::string& text);

    std::string m_name;
    const std::vector<EventKeyDecl>* m_keys;
    std::map<std::string, Value> m_values;
};

class FakeGameEventManager final : public IGameEventManager2 {
public:
    // Knows the events of the client's game from the start.
    FakeGameEventManager();

    bool AddListener(IGameEventListener2* listener, const char* name, bool serverSide) override;
    bool FindListener(IGameEventListener2* listener, const char* name) override;
    void RemoveListener(IGameEventListener2* listener) override;
    IGameEvent* CreateEvent(const char* name) override;
    bool FireEventClientSide(IGameEvent* event) override;
    void FreeEvent(IGameEvent* event) override;

    // Declares (or redeclares) an event and its typed keys.
    void Declare(const std::string& name, std::vector<EventKeyDecl> keys);
    // An event as the server sends it: created, filled with text values
    // (converted to the declared types) and fired on the client side. False
    // when the name is unknown.
    bool FireFromServer(const std::string& name,
                        const std::vector<std::pair<std::string, std::string>>& values);

    // Client-side registrations of a name.
    int ListenerCount(const std::string& name) const;
    // Events fired so far, by name, and the names in firing order.
    int Fired(const std::string& name) const;
    const std::vector<std::string>& FiredNames() const { return m_firedNames; }
    // The names emptied; the counts by name stay.
    void ClearFiredNames() { m_firedNames.clear(); }
    // Drops the fired names and the counts by name (a record that grows
    // with every name the server fires). Declarations, listeners and live
    // events stay.
    void Forget() {
        m_firedNames.clear();
        m_fired.clear();
    }
    // True when none of what Forget drops is held and no event made is
    // still outstanding: a caller fires or frees those itself.
    bool HoldsNothing() const { return m_firedNames.empty() && m_fired.empty() && m_live.empty(); }
    // Events created and neither fired nor freed.
    int Outstanding() const { return static_cast<int>(m_live.size()); }

private:
    struct Registration {
        IGameEventListener2* listener;
        std::string name;
        bool serverSide;
    };

    std::map<std::string, std::vector<EventKeyDecl>> m_declared;
    std::vector<Registration> m_registrations;
    std::vector<std::unique_ptr<FakeGameEvent>> m_live;
    std::map<std::string, int> m_fired;
    std::vector<std::string> m_firedNames;
};

}  // namespace host
