// The first-person model of the weapon in a player's hand. Each player has
// two. The server picks the weapon, model and sequence; the client places
// the model at the eyes with a lag toward the turning direction, draws it in
// the view-model pass, converts its attachments between the view-model
// field of view and the world view, advances its own cycle and plays the
// sound events of its animations.
#pragma once
#include <cstdint>

#include "animation/c_baseanimating.h"
#include "engine/clientinterfaces.h"
#include "lattice/utlvector.h"

class C_BaseCombatWeapon;
class C_BasePlayer;

DECLARE_NET_RECV_TABLE(DT_BaseViewModel)

// Animation events that play their text as a sound from the owner.
constexpr int32_t AE_CL_PLAYSOUND = 5004;
constexpr int32_t AE_VIEWMODEL_SOUND = 15;

class C_BaseViewModel : public C_BaseAnimating {
public:
    C_BaseViewModel();
    ~C_BaseViewModel() override;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);

    // ---- Inherited slots ----
    const char* GetClassTypeName() const override { return "C_BaseViewModel"; }
    const char* GetTypeLabel() const override { return "C_BaseViewModel"; }
    datadesc_t* GetPredictionFieldList() override;
    NetClassEntry* GetNetClassEntry() override;
    void SpawnLocal() override;
    // Creates no light effects; only drops the interpolation history when
    // the interpolation-reset effect bit is set.
    void UpdateLightEffects() override;
    int32_t ChooseRenderGroup() override { return RENDER_GROUP_VIEW_MODEL_OPAQUE; }
    bool WantsToDraw() override;
    bool IsSeeThrough() override;
    uint8_t ReadFxBlend() override;
    int32_t DrawModel(int32_t flags) override;
    ShadowType_t GetShadowKind() override { return 0; }
    // The attachment hook bone setup runs on each attachment it computes.
    void AdjustAttachment(int32_t index, Vector& origin, QAngle& angles) override;
    void OnDataChanged(int32_t updateType) override;
    void PostDataUpdate(int32_t updateType) override;
    // The cycle follows the animation time at the sequence's rate; a restart
    // the server counted and this client has not drawn yet starts it again.
    // `interval` (seconds) is the time since the animation time for an
    // entity that neither animates on the client nor is predicted; 0 means
    // up to now.
    float AdvanceCycle(float interval) override;
    bool IsViewModelEntity() override { return true; }
    // Sound events (15 and 5004) play from the owner; the rest go to the
    // local player's active weapon first, then to the animated entity.
    void HandleAnimEvent(const Vector& origin, const QAngle& angles, int32_t event,
                         const char* options) override;

    // ---- Added operations, in this order ----
    // Restarts the animation on the sequence and counts the restart.
    virtual void PlaySequence(int32_t sequence);  // 1
    // Shows `weapon` with the model of that name; a null or empty name
    // keeps the model.
    virtual void ShowWeaponModel(const char* modelName, C_BaseCombatWeapon* weapon);  // 2
    // Pulls the origin back against the turning direction and offsets it by
    // the pitch of the unlagged angles.
    virtual void ApplyLag(Vector& origin, QAngle& angles, const QAngle& unlaggedAngles);  // 3
    // Puts the model at the owner's eyes with the weapon's bob, the lag and
    // a tenth of the view's shake.
    virtual void PlaceInView(C_BasePlayer* owner, const Vector& eyeOrigin, const QAngle& eyeAngles);  // 4
    virtual C_BaseEntity* ResolveOwner() const;                                                       // 5
    // Null when the weapon handle does not resolve to a weapon.
    virtual C_BaseCombatWeapon* GetWeapon() const;  // 6

    // ---- Animation ----
    // Moves the point between the view-model field of view and the world
    // view (`inverse`: world to view model). Leaves it unchanged when either
    // field of view has no usable tangent. Reads only the current view, so
    // entities carried by a view model use it too.
    static void AdjustPointForViewModelFOV(Vector& point, bool inverse);
    // The attachment hook the animating code runs on each attachment
    // origin it computes: view-model field of view to world view.
    virtual void FormatViewModelAttachment(int32_t index, Vector& origin);
    // Undoes the attachment conversion on one point.
    void UncorrectViewModelAttachment(Vector& point) const { AdjustPointForViewModelFOV(point, true); }

    // The sequence proxy's and the weapon proxy's rules, for received values.
    void ReceiveSequence(int32_t sequence);
    void ReceiveWeapon(const EHandle& weapon);

    int32_t GetDrawnParity() const { return m_nDrawnParity; }
    const Vector& GetLastFacing() const { return m_vecLastFacing; }
    void SetLastFacing(const Vector& facing) { m_vecLastFacing = facing; }

    // ---- Fields ----
    int32_t m_nViewModelIndex = 0;  // 0 or 1: which of the owner's two
    EHandle m_hOwner;
    float m_flTimeWeaponIdle = 0.0f;  // predicted only
    int32_t m_Activity = 0;           // predicted only
    int32_t m_nAnimationParity = 0;   // 3 bits; advanced by each PlaySequence

private:
    int32_t m_nDrawnParity = 0;  // m_nAnimationParity at the last view-model draw
    Vector m_vecLastFacing;      // the direction the lag follows

public:
    EHandle m_hWeapon;

private:
    // Kept for the layout the game's view models extend; unused here.
    CUtlVector<int32_t> m_Unused;
};
