#include "frame/prediction.h"

#include "frame/interface.h"

namespace {
CSDKPrediction g_Prediction;
}

CPrediction* prediction = &g_Prediction;

EXPOSE_SINGLE_INTERFACE_GLOBALVAR(CSDKPrediction, IPrediction, VCLIENT_PREDICTION_INTERFACE_VERSION, g_Prediction);
