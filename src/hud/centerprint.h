// Text printed in the centre of the screen.
#pragma once
#include "engine/clientinterfaces.h"

class CCenterPrint : public ICenterPrint {
public:
    // Ends the shown text; nothing while no label exists.
    void Clear() {}
};

ICenterPrint* Get_CenterPrintInterface();
CCenterPrint* Get_CenterPrint();
