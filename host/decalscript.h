// The level's decal script, "scripts/decals_subrect.txt": the weighted decal
// lists the client's impacts choose from and the surface translations of
// "Impact.Concrete".
#pragma once
#include <string>

namespace host {

// Lists "Impact.Concrete" (three materials weighted 1, 1 and 2),
// "Impact.Metal" (two, 3 and 1), "Impact.Wood" (one), "Blood" (two) and
// "YellowBlood" (one); translations 'M' to "Impact.Metal", 'W' to
// "Impact.Wood" and 'G' to no list (an empty value). Nine materials.
const char* DecalScriptText();
constexpr int kDecalScriptMaterials = 9;
// Writes text as "scripts/decals_subrect.txt" under a folder the file
// system reads; false when the file cannot be written.
bool WriteDecalScript(const std::string& root, const char* text = DecalScriptText());

}  // namespace host
