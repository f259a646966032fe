// Snow flakes falling inside the map's snowfall volumes near the local player.
// One client-only manager entity serves every volume; it exists from the first
// snowfall volume until any weather volume goes away.
#pragma once

class C_BaseEntity;

// Adds a snowfall volume (its collision bounds bound the flakes), creating the
// manager when there is none. A volume already listed is not added twice.
void RegisterSnowVolume(C_BaseEntity* entity);

// Destroys the manager and forgets every volume; nothing when there is none.
void SnowFall_DestroyManager();
