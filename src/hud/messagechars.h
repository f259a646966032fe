// Short text strings drawn at pixel positions.
#pragma once
#include "hud/globalpanels.h"

class CMessageChars : public CGlobalPanelRecord {
public:
    // Removes every string.
    void Clear();
};

CMessageChars* Get_MessageChars();
