// The server's side of the session's networked test entities: entities of
// server class "CBaseEntity" created with a full "DT_BaseEntity" update, then
// moved and turned by every network update, some of them leaving the player's
// view now and then and coming back a few updates later (unless told to stay
// in view).
#pragma once
#include <cstdint>

#include "host/netlayer.h"
#include "math/vector.h"

namespace host {

// The server class and table the script sends.
constexpr const char* kScriptServerClass = "CBaseEntity";

// Updates in one round of an entity's visibility, and how many of them at its
// end it spends out of view. Entities are staggered so that only a few leave
// or come back in one update.
constexpr int32_t kScriptViewCycle = 32;
constexpr int32_t kScriptUpdatesAway = 4;

class EntityScript {
public:
    // `count` entities at network indexes from `firstIndex` on, each with
    // the model `modelIndex` whose bounds are `mins`, `maxs`; tests may
    // send another server class.
    EntityScript(ClientNetworkLayer& net, int32_t count, int32_t firstIndex, int32_t modelIndex,
                 const Vector& mins, const Vector& maxs, const char* serverClass = kScriptServerClass);

    // Network update number `update` (0 creates the entities) of snapshot
    // tick `tick`, after the layer's BeginSnapshot.
    void Update(int32_t update, int32_t tick);
    // The server drops every entity (the level ends).
    void ReleaseAll();
    // Entities that stay in view are sent every update, never hidden.
    void SetStaysInView(bool stays) { m_staysInView = stays; }

    int32_t Count() const { return m_count; }
    // The creation updates' decoding, summed: every property sent should
    // have found its receive property.
    const DecodeStats& CreationStats() const { return m_creation; }
    // Entities the layer would not create, update, hide, show or release.
    int32_t Refused() const { return m_refused; }

private:
    // Where entity `i` is at update `update`: on a circle of its own east of
    // the view's frustum, turning as it goes.
    void Pose(int32_t i, int32_t update, Vector& origin, Vector& angles) const;

    ClientNetworkLayer& m_net;
    const char* m_serverClass;
    int32_t m_count;
    int32_t m_firstIndex;
    int32_t m_modelIndex;
    Vector m_mins;
    Vector m_maxs;
    DecodeStats m_creation;
    int32_t m_refused = 0;
    bool m_staysInView = false;
    // The changed update's properties: built once, values rewritten.
    ServerPropList m_changed;
};

}  // namespace host
