// Short text strings drawn at pixel positions.
#pragma once

class CMessageChars {
public:
    // Removes every string.
    void Clear();
};

CMessageChars* Get_MessageChars();
