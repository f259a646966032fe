// The second first-person model the server gives a player for the game's
// heads-up pictures. It is drawn like the predicted view model, except that
// a living spectator or unassigned player never sees it.
#pragma once
#include <cstdint>

#include "entities/c_predictedviewmodel.h"

DECLARE_NET_RECV_TABLE(DT_HudViewModel)

class C_HudViewModel : public C_PredictedViewModel {
public:
    // Teams below this one are the unassigned and the spectators.
    static constexpr int32_t kFirstPlayingTeam = 2;

    // Drawn as soon as it has a model: the server does not clear no-draw.
    C_HudViewModel();
    ~C_HudViewModel() override;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);

    const char* GetClassTypeName() const override { return "C_HudViewModel"; }
    const char* GetTypeLabel() const override { return "CHudViewModel"; }
    NetClassEntry* GetNetClassEntry() override;
    // Hidden while its owner lives off the playing teams; else the entity's
    // usual test. A dead owner keeps it.
    bool WantsToDraw() override;
};
