// Shared player movement; the game derives its own rules from it.
#pragma once
#include "engine/clientinterfaces.h"

class CGameMovement : public IGameMovement {
public:
};
