// The session's blood and small temp entities: the server sends one event
// of each class (a blood stream and a blood sprite, metal sparks, a
// ricochet, an energy splash, bubbles, fizz, a funnel, the removal of a
// player's attachments and an impact) and a weapon's "ShellEject", with the
// tools recording. The host reports what each left that it can see: live
// particles (from the client's effect dump) and "TempEntity" records; the
// local temp entities (sprites, bubbles, casings) are recorded by the fakes,
// not drawn. The records are then played back as the tools would, and the
// frames run until every particle is gone again.
#pragma once
#include <cstdio>

class IBaseClientDLL;
class IClientEntityList;

namespace host {

class FakeEngine;
class HostModule;

// True when every event arrived with every property known, the stream, the
// sprite's burst, the funnel and the impact made exactly their particles,
// each recording event left one record, the replays drew the stream and
// the sprite's burst again without recording, and all particles went.
bool RunBloodAndSmallTempEntitySession(const HostModule& module, IBaseClientDLL* client,
                                       IClientEntityList* entities, FakeEngine& engine, std::FILE* out);

}  // namespace host
