/*
 * Shows toolkit panels on rectangles in the world and turns the player's view and attack buttons
 * into their mouse input. Networked updates pick the panel and overlay through string tables;
 * DrawModel paints the panel and then the overlay with the same matrix.
 * FindTesselScreenUnderCrosshair picks a usable screen near the eye. TakeFocus starts a think on
 * every frame, SetButtonState supplies the button edges that RunClientThink sends, and DropFocus
 * asks for one last think that releases the mouse and stops the thinking. Drawing and picking
 * share the entity's origin and angles, so their geometry must stay in step.
 */
#include "entities/c_tesselscreen.h"

#include <cmath>
#include <cstddef>

#include "animation/c_baseanimating.h"
#include "engine/clientinterfaces.h"
#include "engine/materialsystem.h"
#include "engine/stringtables.h"
#include "entities/c_baseplayer.h"
#include "entities/c_baseviewmodel.h"
#include "entities/collisionmaths.h"
#include "entities/networkedfactory.h"
#include "entities/tesselscreenpanel.h"
#include "frame/clienteffectprecache.h"
#include "frame/cliententitylist.h"
#include "frame/clientthinklist.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "frame/stringtablehooks.h"
#include "lattice/libconnect.h"
#include "math/mathlib.h"
#include "render/viewrender.h"
#include "tessel/panel.h"
#include "tessel/screeninput.h"

namespace {

constexpr const char* kWriteZMaterial = "engine/writez";
constexpr const char* kScreenTextureGroup = "TESSEL textures";

// The view ray the finder casts, and how far in front of a screen the eye
// may stand for the screen to be picked.
constexpr float kPickRayLength = 160.0f;
constexpr float kPickRadius = 80.0f;
// The ray the focused think casts from the eye.
constexpr float kThinkRayLength = 1000.0f;
// After focus is lost the hit may lie far off the panel. The cursor is held
// within a panel's size of the panel's edge, so the release still lands off
// it but the pixel position cannot overflow.
constexpr float kCursorSlackMin = -1.0f;
constexpr float kCursorSlackMax = 2.0f;
// Well inside the int32_t range, so the cast in CursorPixel is defined even for a huge pixel size
// doubled by the slack.
constexpr double kMaxCursorPixels = 1073741824.0;  // 2^30

// The name a string table holds at an index from the server; null when the
// table or the index has none.
const char* TableString(INetworkStringTable* table, int32_t index) {
    if (!table || index < 0 || index >= table->GetNumStrings()) return nullptr;
    const char* text = table->GetString(index);
    // An empty entry counts as no name, so callers need only test for null.
    return (text && text[0]) ? text : nullptr;
}

// Turns a fraction across the panel into a pixel, after holding it within the slack. With 640
// pixels, 0.5 gives 320.5 and so 320, while -3 is held at -1 and gives -639.5, cut to -639. A NaN
// would pass every comparison here and make the cast undefined, which is why RunClientThink tests
// for finite values first.
int32_t CursorPixel(int32_t pixels, float fraction) {
    if (fraction < kCursorSlackMin) fraction = kCursorSlackMin;
    if (fraction > kCursorSlackMax) fraction = kCursorSlackMax;
    double p = static_cast<double>(pixels) * static_cast<double>(fraction) + 0.5;
    if (p > kMaxCursorPixels) p = kMaxCursorPixels;
    if (p < -kMaxCursorPixels) p = -kMaxCursorPixels;
    return static_cast<int32_t>(p);  // truncates towards zero
}

}  // namespace

// ============================================================================
// Receive table and registration
// ============================================================================

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define SCREEN_FIELD(field) static_cast<int32_t>(offsetof(C_TesselScreen, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_TesselScreen)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_Float("m_flWidth", SCREEN_FIELD(m_flWidth)),
    NetProp_Float("m_flHeight", SCREEN_FIELD(m_flHeight)),
    NetProp_Int("m_fScreenFlags", SCREEN_FIELD(m_fScreenFlags), 4),
    NetProp_Int("m_nPanelName", SCREEN_FIELD(m_nPanelName), 4),
    NetProp_Int("m_nAttachmentIndex", SCREEN_FIELD(m_nAttachmentIndex), 4),
    NetProp_Int("m_nOverlayMaterial", SCREEN_FIELD(m_nOverlayMaterial), 4),
END_NET_RECV_TABLE()
// clang-format on

#undef SCREEN_FIELD
#pragma GCC diagnostic pop

        namespace {

    NetClassEntry g_TesselScreenClass("CTesselScreen", &C_TesselScreen::CreateNetworked, nullptr,
                                      &DT_TesselScreen::g_RecvTable);

    // Holds "engine/writez" for the level, so every screen's lookup finds it
    // loaded.
    class PrecacheEffectTesselScreen final : public IClientEffect {
    public:
        void Cache(bool precache) override {
            if (!precache) {
                // Gives back the single reference taken below; clearing the pointer makes a second
                // release do nothing and lets the next precache look the material up again.
                if (m_pMaterial) m_pMaterial->DecrementReferenceCount();
                m_pMaterial = nullptr;
                return;
            }
            // A repeated precache must not take a second reference, as the release drops just one.
            if (m_pMaterial || !materials) return;
            IMaterial* found = materials->FindMaterial(kWriteZMaterial, "ClientEffect textures", true);
            // The error material is not kept, so the pointer stays null and a later precache tries
            // again.
            if (!found || found->IsErrorMaterial()) return;
            found->IncrementReferenceCount();
            m_pMaterial = found;
        }

    private:
        IMaterial* m_pMaterial = nullptr;  // one reference while held
    };
    PrecacheEffectTesselScreen g_PrecacheEffectTesselScreen;

}  // namespace

IClientNetworkable* C_TesselScreen::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_TesselScreen>(entityIndex, serial);
}

NetClassEntry* C_TesselScreen::GetNetClassEntry() { return &g_TesselScreenClass; }

// ============================================================================
// Construction and updates
// ============================================================================

C_TesselScreen::C_TesselScreen() {
    m_WriteZMaterial.Init(kWriteZMaterial, kScreenTextureGroup);
    // The overlay index starts at -1, so a server value of -1 is no change and
    // UpdateOverlayMaterial never runs for it. This copy gives such a screen its overlay.
    m_OverlayMaterial.CopyFrom(m_WriteZMaterial);
}

// The panel was created with a pointer to this screen, so it is destroyed while the screen's
// members still exist.
C_TesselScreen::~C_TesselScreen() { m_PanelHolder.Destroy(); }

void C_TesselScreen::OnBeforeDataChange(int32_t updateType) {
    C_BaseEntity::OnBeforeDataChange(updateType);
    // Kept before the new values are written over the fields; OnDataChanged compares against these
    // copies to find what changed.
    m_nOldPanelName = m_nPanelName;
    m_nOldOverlayMaterial = m_nOverlayMaterial;
}

void C_TesselScreen::OnDataChanged(int32_t updateType) {
    C_BaseEntity::OnDataChanged(updateType);
    // Creation is tested apart from the index: the index starts at 0, so a new screen whose panel
    // is entry 0 could compare as unchanged and get no panel.
    if (updateType == DATA_UPDATE_CREATED || m_nPanelName != m_nOldPanelName) {
        // Only ever a meta-class lookup: an index without a name makes no
        // panel at all.
        CreatePanel(TableString(g_pStringTableTesselScreen, m_nPanelName));
        // The new panel has seen no press. With the held buttons cleared, a button still down
        // counts as newly pressed at the next SetButtonState.
        m_nButtonState = 0;
    }
    if (m_nOverlayMaterial != m_nOldOverlayMaterial) UpdateOverlayMaterial();
}

void C_TesselScreen::UpdateOverlayMaterial() {
    m_OverlayMaterial.Release();
    // An index the table has no name for is taken as none.
    if (const char* name = TableString(g_pStringTableMaterials, m_nOverlayMaterial))
        m_OverlayMaterial.Init(name, kScreenTextureGroup);
    else
        m_OverlayMaterial.CopyFrom(m_WriteZMaterial);
}

void C_TesselScreen::CreatePanel(const char* typeName) {
    m_PanelHolder.Destroy();
    // Cleared before the early return and before creation, so neither a missing name nor a failed
    // creation leaves the old panel's size behind.
    m_nPixelWidth = 0;
    m_nPixelHeight = 0;
    if (!typeName) return;
    TesselScreenInitData_t initData;
    initData.m_pEntity = this;
    if (tessel::Panel* panel = m_PanelHolder.Create(typeName, nullptr, kMetaClassPanelSortOrder, &initData))
        panel->GetDimensions(m_nPixelWidth, m_nPixelHeight);
}

// ============================================================================
// Drawing
// ============================================================================

bool C_TesselScreen::WantsToDraw() { return (m_fEffects & EF_NODRAW) == 0; }

int32_t C_TesselScreen::ChooseRenderGroup() {
    // The view model flag overrides whatever group the base class would choose.
    if (m_fScreenFlags & SCREEN_FLAG_ON_VIEW_MODEL) return RENDER_GROUP_VIEW_MODEL_TRANSLUCENT;
    return C_BaseEntity::ChooseRenderGroup();
}

void C_TesselScreen::GetAttachedOriginAndAngles(C_BaseEntity* parent, Vector& origin, QAngle& angles) {
    if (parent && parent->GetRenderPart() && m_nAttachmentIndex > 0) {
        // Bone access must be pushed and popped in pairs, so the result is stored and the pop done
        // before either way out. When no attachment is found, the base class places the screen
        // instead.
        C_BaseAnimating::PushBoneAccess(true, true, "C_TesselScreen::GetAttachedOriginAndAngles");
        // An index the parent has no attachment for is taken as none.
        const bool found = parent->GetRenderPart()->GetAttachmentPose(m_nAttachmentIndex, origin, angles);
        C_BaseAnimating::PopBoneAccess("C_TesselScreen::GetAttachedOriginAndAngles");
        if (found) {
            // The view model draws its attachments in its own field of view;
            // the screen is placed in the world's.
            if (m_fScreenFlags & SCREEN_FLAG_ON_VIEW_MODEL)
                C_BaseViewModel::AdjustPointForViewModelFOV(origin, true);
            return;
        }
    }
    C_BaseEntity::GetAttachedOriginAndAngles(parent, origin, angles);
}

int32_t C_TesselScreen::DrawModel(int32_t) {
    tessel::Panel* panel = GetPanel();
    if (!panel || !IsActive()) return 0;
    C_BasePlayer* local = C_BasePlayer::LocalPlayer();
    if (!local || !ShownToTeam(local->GetTeamIndex())) return 0;
    // Tested from the origin of the view being drawn, not from the player's eye, since the two can
    // differ.
    if (FacesAway(View_CurrentOrigin())) return 0;

    // Set before painting because DrawOverlay loads this same matrix; a stale one would part the
    // overlay from the panel.
    m_PanelToWorld.SetFromAnglesAndOrigin(GetWorldPosition(), GetWorldRotation());
    tessel::Surface_PaintPanelIn3D(panel, m_PanelToWorld, m_nPixelWidth, m_nPixelHeight, m_flWidth,
                                   m_flHeight);
    DrawOverlay();
    return 1;
}

void C_TesselScreen::DrawOverlay() {
    // The frame's material system: the stub while a measurement swaps it in.
    if (!g_pMaterialSystem) return;
    g_pMaterialSystem->MatrixMode(MATERIAL_MODEL);
    g_pMaterialSystem->PushMatrix();
    g_pMaterialSystem->LoadMatrix(m_PanelToWorld);
    g_pMaterialSystem->Bind(m_OverlayMaterial.Get());
    MaterialQuadVertex corners[4];
    // The corners run clockwise from the upper left in the panel's own space, with y falling down
    // the panel. A screen 64 by 48 gives (0, 0), (64, 0), (64, -48) and (0, -48), so t grows
    // downwards as the panel's pixel rows do.
    corners[0].position = Vector(0.0f, 0.0f, 0.0f);
    corners[1].position = Vector(m_flWidth, 0.0f, 0.0f);
    corners[2].position = Vector(m_flWidth, -m_flHeight, 0.0f);
    corners[3].position = Vector(0.0f, -m_flHeight, 0.0f);
    corners[1].s = 1.0f;
    corners[2].s = 1.0f;
    corners[2].t = 1.0f;
    corners[3].t = 1.0f;
    g_pMaterialSystem->DrawQuad(corners);
    // Undoes the push above, so whatever is drawn next does not inherit the panel's matrix.
    g_pMaterialSystem->PopMatrix();
}

// ============================================================================
// Use
// ============================================================================

bool C_TesselScreen::FacesAway(const Vector& point) {
    Vector up;
    QAngle_ToBasis(GetWorldRotation(), nullptr, nullptr, &up);
    return DotProduct(GetWorldPosition() - point, up) > 0.0f;
}

// Hides a screen only when its flag limits it to a team, the asking team is above 0 and an owner
// is found on another team. A team of 0 or less, or an owner the entity list cannot resolve, lets
// the screen show.
bool C_TesselScreen::ShownToTeam(int32_t team) {
    if (!(m_fScreenFlags & SCREEN_FLAG_OWNER_TEAM_ONLY) || team <= 0) return true;
    C_BaseEntity* owner = ClientEntityList().BaseEntityFromHandle(m_hOwnerEntity);
    return !owner || owner->GetTeamIndex() == team;
}

void C_TesselScreen::GetCorners(Vector& upperLeft, Vector& upperRight, Vector& lowerLeft) {
    Vector forward, right;
    QAngle_ToBasis(GetWorldRotation(), &forward, &right, nullptr);
    upperLeft = GetWorldPosition();
    upperRight = upperLeft + forward * m_flWidth;
    // The panel is painted and overlaid down its matrix's -y axis, which is
    // +right: picking must use the same side, or the cursor would answer a
    // mirror image of the drawn panel.
    lowerLeft = upperLeft + right * m_flHeight;
}

bool C_TesselScreen::IntersectRay(const TraceRay& ray, float& u, float& v, float* t) {
    Vector upperLeft, upperRight, lowerLeft;
    GetCorners(upperLeft, upperRight, lowerLeft);
    // A true result does not settle that the hit is inside the rectangle; both callers test u and
    // v against 0 to 1 themselves.
    return Ray_IntersectParallelogram(ray, upperLeft, upperRight, lowerLeft, u, v, t);
}

void C_TesselScreen::TakeFocus() { ScheduleClientThink(CLIENT_THINK_ALWAYS); }

// Only marks the loss. The think started by TakeFocus must run once more to send the release, and
// it is RunClientThink that then clears the mark and unschedules itself.
void C_TesselScreen::DropFocus() {
    m_bLoseThinkNextFrame = 1;
    m_nOldButtonState = 0;
}

// Takes the full set of held buttons and derives the edges from the previous set. Going from 0x1
// to 0x801 gives pressed 0x800 and released 0; going on to 0x800 gives pressed 0 and released 0x1.
// The edges stand until the next call, as RunClientThink reads them without clearing them.
void C_TesselScreen::SetButtonState(int32_t buttons) {
    m_nOldButtonState = m_nButtonState;
    m_nButtonState = buttons;
    m_nButtonPressed = buttons & ~m_nOldButtonState;
    m_nButtonReleased = m_nOldButtonState & ~buttons;
}

void C_TesselScreen::RunClientThink() {
    tessel::Panel* panel = GetPanel();
    C_BasePlayer* local = C_BasePlayer::LocalPlayer();
    if (!panel || !local) return;

    const Vector eye = local->ComputeEyeOrigin();
    Vector forward;
    QAngle_ToForward(local->ComputeEyeAngles(), forward);
    TraceRay ray;
    ray.Init(eye, eye + forward * kThinkRayLength);
    float u = 0.0f, v = 0.0f, t = 0.0f;
    // A ray nearly parallel to the screen can give infinite or NaN coordinates, which must not
    // reach CursorPixel.
    const bool hit = IntersectRay(ray, u, v, &t) && std::isfinite(u) && std::isfinite(v);
    const bool losing = m_bLoseThinkNextFrame != 0;
    // A focus drop must reach the release below even when the view has left
    // the plane altogether; otherwise the button stays down and the screen
    // thinks every frame from then on.
    if (!hit && !losing) return;
    // While focus is kept, a view outside the rectangle sends nothing. When focus is being lost it
    // goes on, so the cursor can move off the panel before the release.
    if (hit && !losing && (u < 0.0f || u > 1.0f || v < 0.0f || v > 1.0f)) return;

    // Input goes to this panel until ReleaseInput at the end, so there must be no return in
    // between.
    tessel::ToolkitScreenInput::DirectInputTo(panel);
    if (hit) {
        const int32_t x = CursorPixel(m_nPixelWidth, u);
        const int32_t y = CursorPixel(m_nPixelHeight, v);
        // The move is sent ahead of the presses, so a click lands on the pixel now under the
        // crosshair. An unchanged pixel is not sent again.
        if (x != m_nOldPx || y != m_nOldPy) {
            tessel::ToolkitScreenInput::CursorMoved(x, y);
            m_nOldPx = x;
            m_nOldPy = y;
        }
        if (m_nButtonPressed & SCREEN_BUTTON_LEFT)
            tessel::ToolkitScreenInput::MousePressed(tessel::SCREEN_MOUSE_LEFT);
        if (m_nButtonPressed & SCREEN_BUTTON_RIGHT)
            tessel::ToolkitScreenInput::MousePressed(tessel::SCREEN_MOUSE_RIGHT);
    }
    // Losing focus releases the left button even when SetButtonState recorded no edge for it.
    if ((m_nButtonReleased & SCREEN_BUTTON_LEFT) || losing)
        tessel::ToolkitScreenInput::MouseReleased(tessel::SCREEN_MOUSE_LEFT);
    if (m_nButtonReleased & SCREEN_BUTTON_RIGHT)
        tessel::ToolkitScreenInput::MouseReleased(tessel::SCREEN_MOUSE_RIGHT);
    // Done last, once the release has been sent: this was the final think until TakeFocus
    // schedules another.
    if (losing) {
        m_bLoseThinkNextFrame = 0;
        ScheduleClientThink(CLIENT_THINK_NEVER);
    }
    tessel::ToolkitScreenInput::ReleaseInput(panel);
}

// ============================================================================
// Finding the screen under the crosshair
// ============================================================================

PartitionIteration CTesselScreenEnumerator::EnumElement(IHandleEntity* element) {
    if (!element) return PartitionIteration::Continue;
    C_BaseEntity* entity = ClientEntityList().BaseEntityFromHandle(element->GetOwnHandle());
    if (dynamic_cast<C_TesselScreen*>(entity)) m_Screens.Append(entity->GetOwnHandle());
    return PartitionIteration::Continue;
}

C_TesselScreen* CTesselScreenEnumerator::Get(int32_t index) const {
    if (index < 0 || index >= m_Screens.Count()) return nullptr;
    // Resolved afresh on each call, so a screen gone since the walk comes back as null and the
    // caller skips it.
    return dynamic_cast<C_TesselScreen*>(ClientEntityList().BaseEntityFromHandle(m_Screens[index]));
}

// Gathers the screens around the eye, drops those that cannot be used, then casts the view ray at
// the rest and keeps the smallest t. The cheap tests come before the ray test.
C_TesselScreen* FindTesselScreenUnderCrosshair(const Vector& eyePosition, const QAngle& eyeAngles,
                                               int32_t team) {
    Vector forward;
    QAngle_ToForward(eyeAngles, forward);
    TraceRay ray;
    ray.Init(eyePosition, eyePosition + forward * kPickRayLength);

    if (!g_pSpatialPartition) return nullptr;
    CTesselScreenEnumerator enumerator;
    g_pSpatialPartition->EnumerateElementsInSphere(PARTITION_CLIENT_NON_STATIC, eyePosition, kPickRadius,
                                                   &enumerator);

    C_TesselScreen* best = nullptr;
    float bestFraction = 2.0f;
    for (int32_t i = enumerator.Count() - 1; i >= 0; --i) {
        C_TesselScreen* screen = enumerator.Get(i);
        if (!screen) continue;
        if (screen->FacesAway(eyePosition) || !screen->IsActive() || !screen->ShownToTeam(team) ||
            !screen->AcceptsInput())
            continue;
        Vector up;
        QAngle_ToBasis(screen->GetWorldRotation(), nullptr, nullptr, &up);
        // This is the distance straight out from the screen's plane, not to its corner: an eye 50
        // units in front and 70 to the side measures 50 and passes, though the corner is about 86
        // away.
        const float inFront = DotProduct(eyePosition - screen->GetWorldPosition(), up);
        if (inFront < 0.0f || inFront > kPickRadius) continue;
        float u = 0.0f, v = 0.0f, t = 0.0f;
        if (!screen->IntersectRay(ray, u, v, &t)) continue;
        if (u < 0.0f || u > 1.0f || v < 0.0f || v > 1.0f) continue;
        // With hits at 0.5 and 0.3 the second wins. On equal values the one met first stays, which
        // is the later in the list, as the loop runs backwards.
        if (t < bestFraction) {
            best = screen;
            bestFraction = t;
        }
    }
    return best;
}
