// A jaw and an acid in the session: the jaw bites a box standing in front of
// its owner's eye, then swings into empty air once the box has gone; the
// acid charges, holds and lets go. One line per step, with the view-model
// animation, the owner's stamina and the sounds heard.
#pragma once
#include <cstdint>
#include <cstdio>

class IClientEntityList;

namespace host {

class ClientNetworkLayer;
class FakeEngine;

// The network indexes the step uses from its first: the jaw, the acid and
// the bitten box.
constexpr int32_t kJawSessionEntities = 3;
// What the two weapon scripts leave in the weapon-script dictionary until
// unload: a record and a name each.
constexpr int kClientBlocksKeptAfterJawAndAcid = 4;

// Networks the three entities at firstIndex.. for the player at
// `ownerIndex`, runs the bite, the miss and the charge, and leaves the
// entities to the caller. True when each step came as the scripts say.
bool RunJawAndAcid(ClientNetworkLayer& net, FakeEngine& engine, IClientEntityList* entityList,
                   int32_t ownerIndex, int32_t firstIndex, std::FILE* out);

}  // namespace host
