// Client-side prediction of the local player.
#pragma once
#include "engine/clientinterfaces.h"

class CPrediction : public IPrediction {
public:
};

// The game's prediction object; the module-wide prediction pointer and the
// exported interface both yield its single static instance.
class CSDKPrediction : public CPrediction {
public:
};

extern CPrediction* prediction;

class ConVar;
// "cl_predict": whether the client predicts the local player.
extern ConVar cl_predict;
