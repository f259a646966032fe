// The game's player movement.
#pragma once
#include "frame/gamemovement.h"

namespace qm {

class movement : public CGameMovement {
public:
};

}  // namespace qm
