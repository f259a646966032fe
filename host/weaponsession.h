// The game's weapon base in the session: a weapon networked to a player of
// the game reads its script when it spawns, then attacks while its owner
// holds the button, paying the script's stamina at the script's refire
// times until the owner has too little left.
#pragma once
#include <cstdint>
#include <cstdio>

class IClientEntityList;

namespace host {

class ClientNetworkLayer;
class FakeEngine;

// What the weapon leaves until unload: its script's record and name in the
// weapon-script dictionary, whose storage the world's scripts already made.
constexpr int kClientBlocksKeptAfterGameWeapon = 2;

// Networks a "base_combat_weapon" at `weaponIndex` owned by the player at
// `ownerIndex`, spawns it and runs a few commands with attack held, one
// line each. The caller releases the weapon. True when every attack and
// refusal came as the script says.
bool RunGameWeapon(ClientNetworkLayer& net, FakeEngine& engine, IClientEntityList* entityList, int32_t ownerIndex,
                   int32_t weaponIndex, std::FILE* out);

}  // namespace host
