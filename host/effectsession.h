// The session's named client effects: dispatch events from the server,
// named through the "EffectDispatch" table, and the same effects fired again
// by the tools replaying what they recorded.
#pragma once
#include <cstdio>

class IBaseClientDLL;

namespace host {

class HostModule;
class ClientNetworkLayer;
class FakeEngine;

// Runs after the world's first update; true when every named event ran,
// the unnamed one did nothing and each replay posted no second record.
bool RunEffectDispatch(const HostModule& client, IBaseClientDLL* clientDll, ClientNetworkLayer& net,
                       FakeEngine& engine, std::FILE* out);

}  // namespace host
