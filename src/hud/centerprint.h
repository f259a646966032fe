// Text printed in the centre of the screen.
#pragma once
#include "engine/clientinterfaces.h"

class CCenterPrint : public ICenterPrint {
public:
};

ICenterPrint* Get_CenterPrintInterface();
