// Steps shared by the sessions that drive the client frame by frame.
#pragma once
#include <cmath>

#include "engine/clientinterfaces.h"
#include "host/engineframe.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"

namespace host {

// The "EffectDispatch" string table, made and hooked into the client when
// the level has none yet.
inline FakeNetworkStringTable* EffectDispatchTable(FakeEngine& engine, IBaseClientDLL* client) {
    auto* names = static_cast<FakeNetworkStringTable*>(engine.stringTables.FindTable("EffectDispatch"));
    if (!names) {
        names = engine.stringTables.CreateStringTable("EffectDispatch");
        client->HookStringTable("EffectDispatch");
    }
    return names;
}

// Networks a player at `index` and makes it the engine's local player, as
// the effects draw only for one; `previous` gets the local player before.
// False, with the previous local player restored, when none could be made.
inline bool NetworkLocalPlayer(ClientNetworkLayer& net, FakeEngine& engine, int32_t index, int32_t& previous) {
    previous = engine.engineClient.GetLocalPlayer();
    engine.engineClient.SetLocalPlayerIndex(index);
    if (net.CreateEntity("CBasePlayer", index, 1, {})) return true;
    engine.engineClient.SetLocalPlayerIndex(previous);
    return false;
}

// Undoes NetworkLocalPlayer: the player goes and `previous` is the engine's
// local player again.
inline void ReleaseLocalPlayer(ClientNetworkLayer& net, FakeEngine& engine, int32_t index, int32_t previous) {
    net.ReleaseEntity(index);
    engine.engineClient.SetLocalPlayerIndex(previous);
}

// The main view's forward direction laid level (unit, z 0): where the
// sessions put what they show.
inline Vector MainViewAheadLevel(FakeEngine& engine) {
    const double yaw = static_cast<double>(engine.renderView.MainViewAngles().y) * 3.14159265358979 / 180.0;
    return Vector(static_cast<float>(std::cos(yaw)), static_cast<float>(std::sin(yaw)), 0.0f);
}

}  // namespace host
