// In-world GUI screens: a flat panel of the GUI toolkit placed on a world
// rectangle (on a map entity or on a weapon's model), painted in 3D with an
// overlay that also writes depth, and used with the crosshair and the two
// attack buttons. The server sends which panel to show, as an index into the
// "TesselScreen" string table, with the rectangle's size and flags.
//
// Geometry: with forward, right and up from the absolute angles, the
// rectangle's upper-left corner is the absolute origin, its width runs along
// forward and its height along -right; the visible face looks along up.
#pragma once
#include <cstdint>

#include "engine/enginetrace.h"
#include "engine/spatialpartition.h"
#include "entities/c_baseentity.h"
#include "entities/ehandle.h"
#include "lattice/materialref.h"
#include "lattice/utlvector.h"
#include "math/matrix4x4.h"
#include "hud/panelmetaclassmgr.h"

DECLARE_NET_RECV_TABLE(DT_TesselScreen)

namespace tessel {
class Panel;
}

// m_fScreenFlags bits.
constexpr int32_t SCREEN_FLAG_ACTIVE = 0x1;
constexpr int32_t SCREEN_FLAG_OWNER_TEAM_ONLY = 0x2;  // seen and used only by the owner's team
constexpr int32_t SCREEN_FLAG_ON_VIEW_MODEL = 0x4;    // carried by the view model

// The user-command buttons a screen turns into mouse buttons.
constexpr int32_t SCREEN_BUTTON_LEFT = 0x1;     // primary attack
constexpr int32_t SCREEN_BUTTON_RIGHT = 0x800;  // secondary attack

class C_TesselScreen : public C_BaseEntity {
public:
    C_TesselScreen();
    ~C_TesselScreen() override;

    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "C_TesselScreen"; }  // 13
    const char* GetTypeLabel() const override { return "C_TesselScreen"; }      // 16

    // ---- Updates ----
    void OnBeforeDataChange(int32_t updateType) override;
    // Makes the panel when the screen is new or its panel index changed, and
    // finds the overlay material when its index changed.
    void OnDataChanged(int32_t updateType) override;

    // ---- Drawing ----
    bool WantsToDraw() override;
    int32_t ChooseRenderGroup() override;  // 78
    // On an attachment of the move parent when m_nAttachmentIndex names one.
    void GetAttachedOriginAndAngles(C_BaseEntity* parent, Vector& origin, QAngle& angles) override;  // 76
    // 1 when the panel and its overlay were drawn, else 0.
    int32_t DrawModel(int32_t flags) override;
    void DrawOverlay();

    // ---- Use ----
    // Destroys any held panel and makes one of the meta-class `typeName`;
    // the pixel size is the new panel's, 0 by 0 without one.
    void CreatePanel(const char* typeName);
    bool FacesAway(const Vector& point);
    bool ShownToTeam(int32_t team);
    // The ray against the rectangle: u across the width and v down the
    // height (0..1 inside), t along the ray.
    bool IntersectRay(const TraceRay& ray, float& u, float& v, float* t);
    void TakeFocus();
    void DropFocus();
    void SetButtonState(int32_t buttons);
    // Turns the player's view into the panel's cursor and mouse buttons
    // while the screen has focus.
    void RunClientThink() override;

    bool IsActive() const { return (m_fScreenFlags & SCREEN_FLAG_ACTIVE) != 0; }
    bool AcceptsInput() const { return m_bAcceptsInput != 0; }
    // Set by the panel from its meta-class's "acceptsinput".
    void SetAcceptsInput(bool accepts) { m_bAcceptsInput = accepts ? 1 : 0; }
    tessel::Panel* GetPanel() const { return m_PanelHolder.Get(); }
    int32_t GetPixelWidth() const { return m_nPixelWidth; }
    int32_t GetPixelHeight() const { return m_nPixelHeight; }
    IMaterial* GetOverlayMaterial() const { return m_OverlayMaterial.Get(); }
    IMaterial* GetWriteZMaterial() const { return m_WriteZMaterial.Get(); }
    const Matrix4x4& GetPanelToWorld() const { return m_PanelToWorld; }
    bool IsLosingFocus() const { return m_bLoseThinkNextFrame != 0; }
    int32_t HeldButtons() const { return m_nButtonState; }
    int32_t PressedButtons() const { return m_nButtonPressed; }
    int32_t ReleasedButtons() const { return m_nButtonReleased; }

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);

    // ---- State, in order ----
    int32_t m_nPixelWidth = 0;   // from the created panel; 0 without one
    int32_t m_nPixelHeight = 0;  // from the created panel; 0 without one
    float m_flWidth = 0.0f;      // networked: world units along forward
    float m_flHeight = 0.0f;     // networked: world units along -right
    int32_t m_nPanelName = 0;    // networked: index in "TesselScreen"
    int32_t m_nButtonState = 0;  // held buttons
    int32_t m_nButtonPressed = 0;
    int32_t m_nButtonReleased = 0;
    int32_t m_nOldPx = -1;  // last cursor position sent, pixels
    int32_t m_nOldPy = -1;
    int32_t m_nOldButtonState = 0;
    int32_t m_nAttachmentIndex = 0;   // networked: 0 or less is none
    int32_t m_nOverlayMaterial = -1;  // networked: index in "Materials", -1 none
    int32_t m_fScreenFlags = 0;       // networked: SCREEN_FLAG_*
    int32_t m_nOldPanelName = -1;
    int32_t m_nOldOverlayMaterial = -1;
    uint8_t m_bLoseThinkNextFrame = 0;
    uint8_t m_bAcceptsInput = 1;
    CMaterialRef m_WriteZMaterial;   // "engine/writez"
    CMaterialRef m_OverlayMaterial;  // the overlay, else the write-z material
    Matrix4x4 m_PanelToWorld;
    CMetaClassPanelHolder m_PanelHolder;

private:
    // The three corners IntersectRay spans: upper left, upper right and
    // lower left.
    void GetCorners(Vector& upperLeft, Vector& upperRight, Vector& lowerLeft);
    void UpdateOverlayMaterial();
};

// The screen the local player's crosshair rests on: the nearest of the
// usable screens within reach of the eye that the view ray meets inside its
// rectangle; null when none.
C_TesselScreen* FindTesselScreenUnderCrosshair(const Vector& eyePosition, const QAngle& eyeAngles,
                                               int32_t team);

// Collects the screens among the partition's elements, as handles, so a
// screen removed before the walk is simply not found.
class CTesselScreenEnumerator final : public IPartitionEnumerator {
public:
    PartitionIteration EnumElement(IHandleEntity* element) override;
    int32_t Count() const { return m_Screens.Count(); }
    C_TesselScreen* Get(int32_t index) const;

private:
    CUtlVector<EHandle> m_Screens;
};
