// Every caste weapon of the ants and termites in the session: a world's
// precache creates each one by its map class name (a few read scripts the
// session ships, the rest keep their defaults), then the server's way in
// networks each one by its networked class, and the session prints each
// one's class, type, identifier, record and table.
#pragma once
#include <cstdio>

class IBaseClientDLL;
class IClientEntityList;

namespace host {

class FakeEngine;

// The weapons the world's precache creates by name: the 48 caste weapons
// and the physics jaws' base "weapon_physcannon".
constexpr int kCasteWeaponsByName = 49;
// What they leave in the weapon-script dictionary until unload: a record
// and a name each, made by the level's first world precache whether or not
// a script was there (this session's scripts only fill records in).
constexpr int kClientBlocksKeptAfterWeaponFamily = 2 * kCasteWeaponsByName;

// True when every member was created by name with its script or its
// defaults, and every one with a networked class of its own came back by
// that class with the names and identifier of the family's table.
bool RunWeaponFamily(IBaseClientDLL* client, IClientEntityList* entities, FakeEngine& engine, std::FILE* out);

}  // namespace host
