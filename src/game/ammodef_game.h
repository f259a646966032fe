// The game's ammunition table, shared by bullets, weapons, combat characters
// and the game rules.
#pragma once

class CAmmoDef;

// The one table, built on the first call and destroyed at module exit. The
// game defines no ammunition types, so every name lookup gives -1 and every
// query by index gives the table's default.
CAmmoDef* Get_AmmoDef();

// Puts another table in the game's place (tests fill one through a
// subclass); null goes back to the game's. The table is borrowed.
void Install_AmmoDef(CAmmoDef* table);
