// The game's hand view model: the weapon model sits exactly at the eye,
// with none of the base's weapon bob, turning lag or view shake, so that
// what the player aims with is where the eye is.
#pragma once
#include "entities/c_baseviewmodel.h"

DECLARE_NET_RECV_TABLE(DT_base_view_model)

class c_base_view_model : public C_BaseViewModel {
public:
    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    const char* GetClassTypeName() const override { return "base_view_model"; }
    const char* GetTypeLabel() const override { return "c_base_view_model"; }

    // The eye's position and angles become the parent-relative ones as
    // they are.
    void PlaceInView(C_BasePlayer* owner, const Vector& eyeOrigin, const QAngle& eyeAngles) override;

    // ---- Added operation ----
    // Placed with the third-person camera's pose rather than the eye's:
    // never, the model belongs to the eye.
    virtual bool follows_camera() const { return false; }
};
