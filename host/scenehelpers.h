// Small pieces the client scenes and sessions build their worlds from: the
// player resource's per-player tables, the base tables a class's values sit
// under, the rules class named as a server names it, the soft discs the
// pheromones are drawn with, and the mesh log's draws of one material.
// One home each: the unity trees (the sanitizer test tree, the fuzz tree
// and the Windows host's) join host files sixteen at a time, so a second
// file-local copy would clash with the first as soon as a new file moved
// the batches.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "host/netlayer.h"

class C_BaseEntity;
class IBaseClientDLL;
class IClientEntityList;
class IMaterial;

namespace host {

class FakeEngine;
struct ClientSceneContext;

// The player resource's table `name`: one element per player slot, named
// as the server numbers them ("000", "001", ...), each `value(slot)`.
ServerProp PerPlayer(const char* name, const std::function<int32_t(int32_t slot)>& value);

// `props` at a class's own level, wrapped `depth` base tables up, with `own`
// (the outermost class's values) beside them.
ServerPropList WrappedInBases(int32_t depth, ServerPropList props, const ServerPropList& own = {});

// The props of a class's own table under `depth` base tables, the innermost
// holding `props`.
ServerProp UnderBases(int32_t depth, ServerPropList props);
// How deep the entity's table sits under the player's: player, combat
// character, flex, overlay, animating, entity.
constexpr int32_t kPlayerBaseTables = 6;

// The player of a scene's own list whose entity index is `index`; null when
// none is.
template <class Player, size_t N>
const Player* PlayerAt(const Player (&players)[N], int32_t index) {
    for (const Player& player : players)
        if (player.index == index) return &player;
    return nullptr;
}

// The same table over a scene's own players: `value(player)` at a player's
// slot, 0 at the slots no player of `players` is at.
template <class Player, size_t N, class Value>
ServerProp PerPlayer(const char* name, const Player (&players)[N], Value value) {
    return PerPlayer(name, [&](int32_t slot) {
        const Player* player = PlayerAt(players, slot);
        return player ? static_cast<int32_t>(value(*player)) : 0;
    });
}

// The client's entity at `index` when its class is `classTypeName`; null
// when there is none or it is of another class. The module's classes are
// reached through their own names and virtuals only.
C_BaseEntity* EntityOfClass(IClientEntityList* entities, int32_t index, const char* classTypeName);
template <class T>
T* EntityOfClass(IClientEntityList* entities, int32_t index, const char* classTypeName) {
    return static_cast<T*>(EntityOfClass(entities, index, classTypeName));
}

// The same by the entity's type label (GetTypeLabel) instead of its class
// type name.
C_BaseEntity* EntityLabelled(IClientEntityList* entities, int32_t index, const char* typeLabel);
template <class T>
T* EntityLabelled(IClientEntityList* entities, int32_t index, const char* typeLabel) {
    return static_cast<T*>(EntityLabelled(entities, index, typeLabel));
}

// A picture scene's local player: a network layer made over the client's
// classes, a "CBasePlayer" networked at `index` as the engine's local
// player (`previous` gets the one before) and the game entered. False,
// with nothing left made, when the player could not be.
bool EnterGameAsLocalPlayer(ClientSceneContext& context, std::unique_ptr<ClientNetworkLayer>& net, int32_t index,
                            int32_t& previous);
// Undoes it once the scene's other entities went: the player goes,
// `previous` is the local player again, the game is left and the layer
// gone. Nothing when there is no layer.
void LeaveGameAsLocalPlayer(FakeEngine& engine, std::unique_ptr<ClientNetworkLayer>& net, int32_t index,
                            int32_t previous);

// Names the game's rules class in "GameRulesCreation", as a server does when
// a level starts; the table is made when the engine has none yet. True when
// the client had hooked the table.
bool NameRules(FakeEngine& engine, IBaseClientDLL& client);

// The draws of `material` the engine's mesh log holds.
int MeshDrawsOf(FakeEngine& engine, const IMaterial* material);

// A soft disc, as the pheromones and the HUD's sprites are drawn: `side` x
// `side` RGBA texels, clear outside the disc that fills it. `shade(d, texel)` colours each texel inside, `d`
// being its squared distance from the centre over the radius squared: 0 in the middle, below 1 up to the rim.
template <class Shade>
std::vector<uint8_t> SoftDisc(int32_t side, Shade shade) {
    std::vector<uint8_t> rgba(static_cast<size_t>(side * side * 4), 0);
    const float centre = (side - 1) / 2.0f;
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x) {
            const float dx = (x - centre) / centre, dy = (y - centre) / centre;
            const float d = dx * dx + dy * dy;
            if (d >= 1.0f) continue;
            shade(d, &rgba[static_cast<size_t>((y * side + x) * 4)]);
        }
    return rgba;
}

}  // namespace host
