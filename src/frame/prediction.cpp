#include "frame/prediction.h"

#include "frame/interface.h"
#include "lattice/convar.h"

ConVar cl_predict("cl_predict", "1", 0x200, "Perform client side prediction.");
ConVar cl_showerror("cl_showerror", "0", 0x4000,
                    "Show prediction errors, 2 for above plus detailed field deltas.");

namespace {
CSDKPrediction g_Prediction;
}

CPrediction* prediction = &g_Prediction;

EXPOSE_SINGLE_INTERFACE_GLOBALVAR(CSDKPrediction, IPrediction, VCLIENT_PREDICTION_INTERFACE_VERSION,
                                  g_Prediction);
