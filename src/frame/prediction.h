// Client-side prediction of the local player.
#pragma once
#include "engine/clientinterfaces.h"

class CPrediction : public IPrediction {
public:
    virtual ~CPrediction() = default;
    // After the entities took the data of a network update. Comparing the
    // predicted fields with the received ones comes with the prediction
    // code.
    virtual void AfterEntityPacket() {}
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
