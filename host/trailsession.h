// The session's trails: a smoke trail, a moving rocket and a spore cloud from
// the server, followed each second through the client's effect dump, and the
// shot-down rocket's flash fired by name.
#pragma once
#include <cstdio>

class IBaseClientDLL;
class IClientEntityList;

namespace host {

class FakeEngine;
class HostModule;

// True when the smoke trail and the spore cloud held particles every second,
// the rocket laid smoke along its path while it moved, and everything went
// with its entity.
bool RunTrailSession(const HostModule& module, IBaseClientDLL* client, IClientEntityList* entities,
                     FakeEngine& engine, std::FILE* out);

}  // namespace host
