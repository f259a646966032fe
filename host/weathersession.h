// The session's weather: a wind entity and a rain volume around the local
// player, run for a few seconds of frames. Each second reports the map wind
// the wind entity published (its direction and speed, jitter included), the
// rain volume's live drops and the streaks the frame drew.
#pragma once
#include <cstdio>

class IBaseClientDLL;
class IClientEntityList;

namespace host {

class FakeEngine;

// True when the wind blew from the first think on at a speed within its
// calm range, and the rain kept drops alive and drew them every second.
bool RunWeatherSession(IBaseClientDLL* client, IClientEntityList* entities, FakeEngine& engine, std::FILE* out);

}  // namespace host
