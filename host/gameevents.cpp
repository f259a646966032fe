/*
 * Stands in for the engine's game events: a table of declared events, the events made from them,
 * and the listeners that hear them. A created event accepts only the keys its declaration lists
 * and converts each value to the declared type. Firing calls the matching client-side listeners,
 * counts the event by name and then frees it, so an event can be fired once. Text from a server
 * takes the same path through FireFromServer. The manager owns the live events; callers hold plain
 * pointers to them.
 */
#include "host/gameevents.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace host {

namespace {

// A whole number of a text, held within what the integer types can take:
// any text the server sends converts without overflow.
int64_t Whole(double value) {
    // Converting a NaN or an out-of-range double to an integer is undefined in C++, so both are
    // handled before the cast. The limit of 9.0e18 lies just inside the 64-bit range.
    if (!(value == value)) return 0;  // NaN
    if (value >= 9.0e18) return INT64_C(9000000000000000000);
    if (value <= -9.0e18) return -INT64_C(9000000000000000000);
    return static_cast<int64_t>(value);
}

// Numbers as the declared type holds them.
double Narrow(EventKeyType type, double value) {
    // Integers lose their fraction and then wrap to the width of the type: 300 as a Byte becomes
    // 44, -1 becomes 255, and 40000 as a Short becomes -25536. A Bool is 1 for anything but zero,
    // so 0.5 counts as true.
    switch (type) {
        case EventKeyType::Bool:
            return value != 0.0 ? 1.0 : 0.0;
        case EventKeyType::Byte:
            return static_cast<double>(static_cast<uint8_t>(Whole(value)));
        case EventKeyType::Short:
            return static_cast<double>(static_cast<int16_t>(Whole(value)));
        case EventKeyType::Long:
            return static_cast<double>(static_cast<int32_t>(Whole(value)));
        case EventKeyType::Float:
            return static_cast<double>(static_cast<float>(value));
        case EventKeyType::String:
            break;
    }
    return value;
}

// The integer cast has no range check of its own; callers pass values that Narrow or an int32_t
// has already bounded. Floats get the six significant digits of %g, so 1234567 reads
// "1.23457e+06".
std::string NumberText(EventKeyType type, double value) {
    char text[64];
    if (type == EventKeyType::Float)
        std::snprintf(text, sizeof text, "%g", value);
    else
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    return text;
}

}  // namespace

// A null result is how the setters learn to ignore a key: setting an undeclared or null one
// changes nothing and reports nothing.
const EventKeyDecl* FakeGameEvent::Declared(const char* key) const {
    if (!key || !m_keys) return nullptr;
    for (const EventKeyDecl& decl : *m_keys)
        if (decl.name == key) return &decl;
    return nullptr;
}

// Keeps a number and a text for every value, so each getter can read any type. A String key keeps
// its text as given and takes the leading number, "12abc" giving 12 and "abc" giving 0. For other
// types the text is rebuilt from the narrowed number, so "300" sent to a Byte key reads back as 44
// and "44".
void FakeGameEvent::Store(const EventKeyDecl& decl, double number, const std::string& text) {
    Value& value = m_values[decl.name];
    value.type = decl.type;
    if (decl.type == EventKeyType::String) {
        value.text = text;
        value.number = std::atof(text.c_str());
    } else {
        value.number = Narrow(decl.type, number);
        value.text = NumberText(decl.type, value.number);
    }
}

// A null key asks whether the event holds no values at all. A key that is declared but was never
// set counts as empty.
bool FakeGameEvent::IsEmpty(const char* key) {
    if (!key) return m_values.empty();
    return m_values.find(key) == m_values.end();
}

// Reads the stored number even for a String key, so "1" is true while the word "true" parses to 0
// and is false.
bool FakeGameEvent::GetBool(const char* key, bool defaultValue) {
    auto it = key ? m_values.find(key) : m_values.end();
    return it == m_values.end() ? defaultValue : it->second.number != 0.0;
}

// Whole drops the fraction, so a stored 2.9 reads as 2. The default is returned only when the key
// was never set or is null.
int32_t FakeGameEvent::GetInt(const char* key, int32_t defaultValue) {
    auto it = key ? m_values.find(key) : m_values.end();
    return it == m_values.end() ? defaultValue : static_cast<int32_t>(Whole(it->second.number));
}

float FakeGameEvent::GetFloat(const char* key, float defaultValue) {
    auto it = key ? m_values.find(key) : m_values.end();
    return it == m_values.end() ? defaultValue : static_cast<float>(it->second.number);
}

// The pointer leads into the event's own storage: it must not be used after the key is set again
// or the event is freed, which firing does.
const char* FakeGameEvent::GetString(const char* key, const char* defaultValue) {
    auto it = key ? m_values.find(key) : m_values.end();
    return it == m_values.end() ? defaultValue : it->second.text.c_str();
}

// Number and text are both passed because Store picks one by the declared type: 5 set on a String
// key is kept as "5".
void FakeGameEvent::SetInt(const char* key, int32_t value) {
    if (const EventKeyDecl* decl = Declared(key)) Store(*decl, value, NumberText(EventKeyType::Long, value));
}

void FakeGameEvent::SetFloat(const char* key, float value) {
    if (const EventKeyDecl* decl = Declared(key)) Store(*decl, value, NumberText(EventKeyType::Float, value));
}

// A null value is stored as empty text, so the key then counts as set and the getters no longer
// return their default.
void FakeGameEvent::SetString(const char* key, const char* value) {
    const EventKeyDecl* decl = Declared(key);
    if (!decl) return;
    const std::string text = value ? value : "";
    Store(*decl, std::atof(text.c_str()), text);
}

// Only names declared here can be created, fired or listened to until Declare adds more, so a new
// event or key has to be entered before code can use it.
FakeGameEventManager::FakeGameEventManager() {
    using T = EventKeyType;
    Declare("player_connect", {{"name", T::String},
                               {"index", T::Byte},
                               {"userid", T::Short},
                               {"networkid", T::String},
                               {"address", T::String}});
    Declare("player_disconnect",
            {{"userid", T::Short}, {"reason", T::String}, {"name", T::String}, {"networkid", T::String}});
    Declare("player_team",
            {{"userid", T::Short}, {"team", T::Byte}, {"oldteam", T::Byte}, {"disconnect", T::Bool}});
    Declare("player_changename", {{"userid", T::Short}, {"oldname", T::String}, {"newname", T::String}});
    Declare("server_cvar", {{"cvarname", T::String}, {"cvarvalue", T::String}});
    Declare("game_newmap", {{"mapname", T::String}});
    Declare("player_death", {{"userid", T::Short}, {"attacker", T::Short}, {"weapon", T::String}});
    {
        // The loop adds user_id1 and score1 up to user_id10 and score10, which makes 22 keys with
        // the two above.
        std::vector<EventKeyDecl> keys = {{"team", T::Byte}, {"users", T::String}};
        for (int i = 1; i <= 10; ++i) {
            keys.push_back({"user_id" + std::to_string(i), T::Short});
            keys.push_back({"score" + std::to_string(i), T::Short});
        }
        Declare("team_win", std::move(keys));
    }
    Declare("qm_message", {{"message", T::Byte}, {"param1", T::Short}});
    Declare("player_capture_point_succeed",
            {{"team", T::Byte}, {"users", T::String}, {"location_name", T::String}});
    Declare("player_capture_point_aborted",
            {{"userid", T::Short}, {"team", T::Byte}, {"location_name", T::String}});
    Declare("server_spawn",
            {{"hostname", T::String}, {"address", T::String}, {"port", T::Short}, {"mapname", T::String}});
    // The spectator-TV director's events.
    Declare("qxtv_cameraman", {{"index", T::Short}});
    Declare("qxtv_fixed", {{"posx", T::Long},
                           {"posy", T::Long},
                           {"posz", T::Long},
                           {"theta", T::Short},
                           {"phi", T::Short},
                           {"fov", T::Short},
                           {"target", T::Short}});
    Declare("qxtv_chase", {{"target1", T::Short},
                           {"target2", T::Short},
                           {"distance", T::Short},
                           {"theta", T::Short},
                           {"phi", T::Short},
                           {"offset", T::Short},
                           {"inertia", T::Byte},
                           {"ineye", T::Byte}});
    Declare("qxtv_message", {{"text", T::String}});
    // The rest of what the map overview follows.
    Declare("round_start", {{"timelimit", T::Long}, {"fraglimit", T::Long}, {"objective", T::String}});
    Declare("player_info", {{"name", T::String}, {"index", T::Byte}, {"userid", T::Short}});
    Declare("player_spawn", {{"userid", T::Short}});
}

// Declaring a name again replaces its earlier key list.
void FakeGameEventManager::Declare(const std::string& name, std::vector<EventKeyDecl> keys) {
    m_declared[name] = std::move(keys);
}

// A repeated registration succeeds without adding an entry, so a listener hears an event once. The
// first entry stays as it was, including its serverSide flag.
bool FakeGameEventManager::AddListener(IGameEventListener2* listener, const char* name, bool serverSide) {
    if (!listener || !name || !m_declared.count(name)) return false;
    if (FindListener(listener, name)) return true;
    m_registrations.push_back({listener, name, serverSide});
    return true;
}

bool FakeGameEventManager::FindListener(IGameEventListener2* listener, const char* name) {
    if (!name) return false;
    return std::any_of(m_registrations.begin(), m_registrations.end(),
                       [&](const Registration& r) { return r.listener == listener && r.name == name; });
}

// Drops the listener from every event name at once, client-side and server-side alike.
void FakeGameEventManager::RemoveListener(IGameEventListener2* listener) {
    m_registrations.erase(std::remove_if(m_registrations.begin(), m_registrations.end(),
                                         [&](const Registration& r) { return r.listener == listener; }),
                          m_registrations.end());
}

// The manager keeps ownership; the returned pointer holds until FreeEvent or FireEventClientSide
// is called with it.
IGameEvent* FakeGameEventManager::CreateEvent(const char* name) {
    if (!name) return nullptr;
    auto it = m_declared.find(name);
    if (it == m_declared.end()) return nullptr;
    m_live.push_back(std::make_unique<FakeGameEvent>(name, &it->second));
    return m_live.back().get();
}

// Takes over the event: after a call with a non-null event the pointer is dead. The result is
// true, and the firing counted, even when nobody listens.
bool FakeGameEventManager::FireEventClientSide(IGameEvent* event) {
    if (!event) return false;
    const std::string name = event->GetName();
    ++m_fired[name];
    m_firedNames.push_back(name);
    // A listener may register or remove listeners while it hears the event:
    // the ones registered when firing began are called, unless removed.
    const std::vector<Registration> snapshot = m_registrations;
    for (const Registration& r : snapshot) {
        if (r.serverSide || r.name != name) continue;
        // Checked again before each call because an earlier listener may have removed this one,
        // whose pointer in the snapshot may then no longer be valid.
        if (!FindListener(r.listener, r.name.c_str())) continue;
        r.listener->FireGameEvent(event);
    }
    // Freed only after the last listener has returned, so a listener may read the event during its
    // call but must not keep the pointer.
    FreeEvent(event);
    return true;
}

// Matches by address without reading through the pointer, so null or an event not in the live list
// removes nothing.
void FakeGameEventManager::FreeEvent(IGameEvent* event) {
    m_live.erase(std::remove_if(m_live.begin(), m_live.end(),
                                [&](const std::unique_ptr<FakeGameEvent>& e) { return e.get() == event; }),
                 m_live.end());
}

// Values arrive as text and are converted by SetString to each key's declared type; undeclared
// keys are dropped. An undeclared event name gives false and is not counted.
bool FakeGameEventManager::FireFromServer(const std::string& name,
                                          const std::vector<std::pair<std::string, std::string>>& values) {
    IGameEvent* event = CreateEvent(name.c_str());
    if (!event) return false;
    for (const auto& [key, value] : values) event->SetString(key.c_str(), value.c_str());
    return FireEventClientSide(event);
}

// Leaves out server-side registrations, since FireEventClientSide skips them too.
int FakeGameEventManager::ListenerCount(const std::string& name) const {
    return static_cast<int>(
        std::count_if(m_registrations.begin(), m_registrations.end(),
                      [&](const Registration& r) { return !r.serverSide && r.name == name; }));
}

// Looks the name up without inserting it, so asking about an event that never fired gives 0 and
// leaves the table unchanged.
int FakeGameEventManager::Fired(const std::string& name) const {
    auto it = m_fired.find(name);
    return it == m_fired.end() ? 0 : it->second;
}

}  // namespace host
