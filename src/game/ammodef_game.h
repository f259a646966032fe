// The game's ammunition table, shared by bullets, weapons, combat characters
// and the game rules.
#pragma once

class CAmmoDef;

// The one table, built on the first call and destroyed at module exit. The
// game defines no ammunition types, so every name lookup gives -1 and every
// query by index gives the table's default.
CAmmoDef* Get_AmmoDef();
