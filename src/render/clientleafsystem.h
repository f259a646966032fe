// Files renderables into the world's leaves.
#pragma once
#include "engine/clientinterfaces.h"

class CClientLeafSystem : public IClientLeafSystem {
public:
};
