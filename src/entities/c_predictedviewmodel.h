// The view model when it takes part in prediction: only the local player's
// own view model is predicted, and the weapon sways behind quick turns of
// the view by following the view angles of a moment ago.
#pragma once
#include <cstdint>

#include "entities/c_baseviewmodel.h"
#include "entities/interpolatedvar.h"
#include "lattice/convar.h"

DECLARE_NET_RECV_TABLE(DT_PredictedViewModel)

extern ConVar cl_wpn_sway_interp;  // seconds the lag angles trail the view
extern ConVar cl_wpn_sway_scale;   // units of sway per unit of lagged direction; 0 turns it off

class C_PredictedViewModel : public C_BaseViewModel {
public:
    C_PredictedViewModel();
    ~C_PredictedViewModel() override;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);

    const char* GetClassTypeName() const override { return "C_PredictedViewModel"; }
    const char* GetTypeLabel() const override { return "CPredictedViewModel"; }
    NetClassEntry* GetNetClassEntry() override;
    // Only the local player's own view model: another player's is moved by
    // the server alone.
    bool WantsPrediction() override;
    // The sway takes the place of the view model's own lag.
    void ApplyLag(Vector& origin, QAngle& angles, const QAngle& unlaggedAngles) override {
        ApplyViewLag(origin, angles, unlaggedAngles);
    }

    // Moves origin so that the weapon trails the view: the further the view
    // has turned in the last cl_wpn_sway_interp seconds, the further back
    // toward where it came from. startAngles is not used.
    void ApplyViewLag(Vector& origin, QAngle& angles, const QAngle& startAngles);

    const QAngle& GetLagAngles() const { return m_vLagAngles; }

private:
    CInterpolatedVar<QAngle> m_LagAnglesHistory{"CPredictedViewModel::m_LagAnglesHistory"};
    QAngle m_vLagAngles;  // degrees; the view angles cl_wpn_sway_interp seconds ago
};
