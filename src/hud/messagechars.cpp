// The panel that draws the strings comes with the HUD's text panels; until
// then there is never a string to remove.
#include "hud/messagechars.h"

void CMessageChars::Clear() {}

namespace {
CMessageChars g_MessageChars;
}

CMessageChars* Get_MessageChars() { return &g_MessageChars; }
