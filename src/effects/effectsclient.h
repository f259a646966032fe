// The effects interface shared code uses to spawn common effects.
#pragma once
#include "engine/clientinterfaces.h"

class CEffectsClient : public IEffects {
public:
};
