// The level's world as the server first sends it: the session's game folder
// holds weapon scripts (one only enciphered), "CWorld" arrives at index 0
// with the map's settings, the module's precache reads the scripts and asks
// for the world's sprites, and the settings reach the engine once.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

class IBaseClientDLL;

namespace host {

class FakeEngine;
class ClientNetworkLayer;

// The key "weapon_sealed.ctx" is enciphered under. It belongs to the host's
// test rules, which hand it to the module as a game that ships enciphered
// scripts would; the module holds no key of its own.
extern const unsigned char kSessionScriptKey[8];

// The weapons whose plain scripts the session ships, in the order the file
// system lists them.
const std::vector<std::string>& SessionWeaponScripts();

// Writes "scripts/weapon_*.txt" and the enciphered "scripts/weapon_sealed.ctx"
// below the sandbox folder; false when a file could not be written.
bool SeedWeaponScripts(const std::string& sandboxRoot);

// True when the world was created at index 0, read every plain script and
// left the enciphered one alone (the session's rules give no key), asked
// for the eight sprites in order, sent the occlusion and prop-fade pairs
// once, sent nothing more on a later update, and was released again.
bool RunWorldEntity(IBaseClientDLL* client, ClientNetworkLayer& net, FakeEngine& engine, std::FILE* out);

}  // namespace host
