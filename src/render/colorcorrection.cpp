/*
 * Blends color lookup tables over the rendered view, with weights set by networked entities. When
 * either kind of entity is created it loads its named lookup through the shared color correction
 * system and keeps the handle; from then on its think writes a weight for that handle. The
 * screen-space effect later collects the active weights into its material, copies the frame to a
 * texture and draws it back through that material. Entities and effect meet only in the system
 * behind g_pColorCorrectionSystem, so a weight has to be written before Render runs to count in
 * that frame.
 */
#include "render/colorcorrection.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/engineclient.h"
#include "engine/materialsystem.h"
#include "entities/c_baseplayer.h"
#include "entities/networkedfactory.h"
#include "frame/clientthinklist.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "frame/rendertargets.h"
#include "frame/sharedutil.h"
#include "frame/stringtablehooks.h"
#include "lattice/convar.h"
#include "lattice/keyvalues.h"
#include "lattice/libconnect.h"
#include "plinth/dbg.h"
#include "render/viewdebug.h"
#include "render/viewvectors.h"

ConVar mat_colorcorrection("mat_colorcorrection", "1", 0);

// ============================================================================
// Receive tables and registration
// ============================================================================

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define CC_FIELD(field) static_cast<int32_t>(offsetof(C_ColorCorrection, field))
#define VOLUME_FIELD(field) static_cast<int32_t>(offsetof(C_ColorCorrectionVolume, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_ColorCorrection)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_Vector("m_vecOrigin", CC_FIELD(m_vecCorrectionOrigin)),
    NetProp_Float("m_minFalloff", CC_FIELD(m_minFalloff)),
    NetProp_Float("m_maxFalloff", CC_FIELD(m_maxFalloff)),
    NetProp_Float("m_maxWeight", CC_FIELD(m_maxWeight)),
    NetProp_String("m_netLookupFilename", CC_FIELD(m_netLookupFilename), kColorCorrectionFileNameBytes),
    NetProp_Int("m_bEnabled", CC_FIELD(m_bEnabled), 1),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_ColorCorrectionVolume)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_Float("m_Weight", VOLUME_FIELD(m_Weight)),
    NetProp_String("m_lookupFilename", VOLUME_FIELD(m_lookupFilename), kColorCorrectionFileNameBytes),
END_NET_RECV_TABLE()
    // clang-format on

    datadesc_t* C_ColorCorrectionVolume::GetSaveFieldList() {
    // Of this class's own fields only the weight is listed; the base class's fields come in
    // through its list, passed to DataDesc_Make below.
    static fielddesc_t s_Fields[] = {
        fielddesc_t{},
        DataDesc_Field(FIELD_FLOAT, "m_Weight", VOLUME_FIELD(m_Weight), 1, FIELDDESC_SAVE),
    };
    // Static, so it is built on the first call and the returned address stays valid afterwards.
    static datadesc_t s_Desc =
        DataDesc_Make(s_Fields, "C_ColorCorrectionVolume", C_BaseEntity::GetSaveFieldList());
    return &s_Desc;
}

#undef VOLUME_FIELD
#undef CC_FIELD
#pragma GCC diagnostic pop

namespace {

// Pairs the network name with the factory and receive table. GetNetClassEntry hands out the
// address of this same object.
NetClassEntry g_ColorCorrectionClass("CColorCorrection", &C_ColorCorrection::CreateNetworked, nullptr,
                                     &DT_ColorCorrection::g_RecvTable);
NetClassEntry g_ColorCorrectionVolumeClass("CColorCorrectionVolume",
                                           &C_ColorCorrectionVolume::CreateNetworked, nullptr,
                                           &DT_ColorCorrectionVolume::g_RecvTable);

// Below this DirectX support level the hardware has no shader to apply
// the lookups with.
constexpr int32_t kMinSupportLevel = 90;

}  // namespace

// ============================================================================
// The lookups
// ============================================================================

ColorCorrectionHandle_t ColorCorrection_LoadLookup(const char (&fileName)[kColorCorrectionFileNameBytes]) {
    IColorCorrectionSystem* system = g_pColorCorrectionSystem;
    // Callers take the invalid handle as a reason not to schedule any thinking.
    if (!system) return INVALID_COLORCORRECTION_HANDLE;
    // The name comes from the server: it must end inside its field and stay
    // inside the game's folders before the engine opens anything by it.
    char name[kColorCorrectionFileNameBytes];
    const void* end = std::memchr(fileName, '\0', sizeof fileName);
    // The terminator test comes first, so an unterminated field is refused before the name check
    // sees it.
    if (!end || !StringTables_IsSafeResourceName(fileName)) {
        Warning("Color correction lookup name refused\n");
        return INVALID_COLORCORRECTION_HANDLE;
    }
    // Copies the characters and the terminator: a 5-character name takes 6 bytes. The terminator
    // was found inside the field, so the copy fits the equally large buffer.
    std::memcpy(name, fileName, static_cast<size_t>(static_cast<const char*>(end) - fileName) + 1);
    const ColorCorrectionHandle_t handle = system->AddLookup(name);
    // The load is bracketed by lock and unlock of the same handle; keep the three calls in this
    // order.
    system->LockLookup(handle);
    system->LoadLookup(handle, name);
    system->UnlockLookup(handle);
    return handle;
}

IClientNetworkable* C_ColorCorrection::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_ColorCorrection>(entityIndex, serial);
}

NetClassEntry* C_ColorCorrection::GetNetClassEntry() { return &g_ColorCorrectionClass; }

void C_ColorCorrection::OnDataChanged(int32_t updateType) {
    C_BaseEntity::OnDataChanged(updateType);
    // The lookup is loaded once, at creation. Later updates only change the fields that the think
    // reads, and a new file name does not load another lookup.
    if (updateType != DATA_UPDATE_CREATED || !g_pColorCorrectionSystem) return;
    m_CCHandle = ColorCorrection_LoadLookup(m_netLookupFilename);
    if (m_CCHandle != INVALID_COLORCORRECTION_HANDLE) ScheduleClientThink(CLIENT_THINK_ALWAYS);
}

// Full weight up to minFalloff, then a linear fade to zero at maxFalloff. With limits 100 and 300
// and a maxWeight of 0.8, distance 150 gives a falloff of 0.25 and a weight of 0.6. Swapped limits
// reverse the ramp: no weight up close, full weight far out.
float C_ColorCorrection::WeightAtDistance(float distance, float minFalloff, float maxFalloff,
                                          float maxWeight) {
    // Equal distances make a sharp edge; the ratio would divide by zero.
    float falloff;
    if (maxFalloff == minFalloff)
        falloff = distance <= minFalloff ? 0.0f : 1.0f;
    else
        falloff = std::clamp((distance - minFalloff) / (maxFalloff - minFalloff), 0.0f, 1.0f);
    return (1.0f - falloff) * maxWeight;
}

void C_ColorCorrection::RunClientThink() {
    IColorCorrectionSystem* system = g_pColorCorrectionSystem;
    if (!system || m_CCHandle == INVALID_COLORCORRECTION_HANDLE) return;
    // Writes zero instead of just returning, so the weight from an earlier think does not stay in
    // force.
    if (!m_bEnabled) {
        system->SetLookupWeight(m_CCHandle, 0.0f);
        return;
    }
    // Distance is measured from the player at index 1. While there is none, the lookup's weight is
    // left untouched.
    C_BasePlayer* player = Player_FromIndex(1);
    if (!player) return;
    const float distance = player->GetWorldPosition().DistanceFrom(m_vecCorrectionOrigin);
    system->SetLookupWeight(m_CCHandle, WeightAtDistance(distance, m_minFalloff, m_maxFalloff, m_maxWeight));
    C_BaseEntity::RunClientThink();
}

IClientNetworkable* C_ColorCorrectionVolume::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_ColorCorrectionVolume>(entityIndex, serial);
}

NetClassEntry* C_ColorCorrectionVolume::GetNetClassEntry() { return &g_ColorCorrectionVolumeClass; }

void C_ColorCorrectionVolume::OnDataChanged(int32_t updateType) {
    C_BaseEntity::OnDataChanged(updateType);
    if (updateType != DATA_UPDATE_CREATED || !g_pColorCorrectionSystem) return;
    m_CCHandle = ColorCorrection_LoadLookup(m_lookupFilename);
    if (m_CCHandle != INVALID_COLORCORRECTION_HANDLE) ScheduleClientThink(CLIENT_THINK_ALWAYS);
}

// Unlike the point entity, the volume does no distance work here: its weight arrives over the
// network and is passed on unchanged.
void C_ColorCorrectionVolume::RunClientThink() {
    if (g_pColorCorrectionSystem && m_CCHandle != INVALID_COLORCORRECTION_HANDLE)
        g_pColorCorrectionSystem->SetLookupWeight(m_CCHandle, m_Weight);
}

// ============================================================================
// The screen-space effect
// ============================================================================

namespace {

// Defined ahead of the registration: globals in one file are constructed in order, so the effect
// exists before its address is handed over.
CColorCorrectionEffect g_ColorCorrectionEffect;
CScreenSpaceEffectRegistration g_ColorCorrectionRegistration("colorcorrection", &g_ColorCorrectionEffect);

// The engine's lookups need a frame to settle after load; the first
// correction would blend stale tables.
bool g_bFirstColorCorrectionRender = true;

// The weights the shader reads: the default lookup's, then the first four.
constexpr int32_t kShaderLookups = 4;
constexpr const char* kWeightVars[kShaderLookups] = {"$weight0", "$weight1", "$weight2", "$weight3"};

// Looks the variable up by name on each call; a null result is skipped quietly.
void SetFloatVar(IMaterial* material, const char* name, float value) {
    bool found = false;
    IMaterialVar* var = material->FindVar(name, &found, false);
    if (var) var->SetFloatValue(value);
}

void SetIntVar(IMaterial* material, const char* name, int32_t value) {
    bool found = false;
    IMaterialVar* var = material->FindVar(name, &found, false);
    if (var) var->SetIntValue(value);
}

}  // namespace

CColorCorrectionEffect& ColorCorrectionEffect() { return g_ColorCorrectionEffect; }
// Passing true makes the next Render that gets as far as drawing skip its draw again.
void ColorCorrection_SetFirstRender(bool first) { g_bFirstColorCorrectionRender = first; }

void CColorCorrectionEffect::Init() {
    m_Material.Init("engine/colorcorrection", "Other textures");
    m_bEnabled = false;
}

void CColorCorrectionEffect::Shutdown() { m_Material.Release(); }

void CColorCorrectionEffect::SetParameters(KeyValues* params) {
    // Only a value stored as a string counts: "0" turns the split off, "1" turns it on. A missing
    // key, another type or null params leaves the current setting.
    if (params && params->GetValueType("split_screen") == KeyValues::TYPE_STRING)
        m_bSplitScreen = params->GetInt("split_screen") != 0;
}

void CColorCorrectionEffect::Enable(bool enabled) {
    // Only switching on depends on the support level. A refused request leaves the flag as it was,
    // and switching off goes through on any hardware.
    if (enabled && DXSupportLevel() < kMinSupportLevel) {
        Msg("Color correction can not be enabled when not in DX9 mode.\n");
        return;
    }
    m_bEnabled = enabled;
}

void CColorCorrectionEffect::Render(int32_t x, int32_t y, int32_t width, int32_t height) {
    IColorCorrectionSystem* system = g_pColorCorrectionSystem;
    if (mat_colorcorrection.GetInt() == 0 || !system) return;
    if (DXSupportLevel() < kMinSupportLevel) {
        // Clears the setting itself, so later calls leave at the first test until something sets
        // it again.
        mat_colorcorrection.SetIntValue(0);
        return;
    }

    // The count and the weights are read between Begin and End, and both ways out from here close
    // the pass.
    system->BeginWeightPass();
    const int32_t lookups = system->GetNumActiveLookups();
    IMaterial* material = m_Material.Get();
    if (lookups == 0 || !material) {
        // The pass still closes: the engine keeps no half-open pass.
        system->EndWeightPass();
        return;
    }
    // Index -1 asks for the default lookup's weight; active lookups count from 0.
    SetFloatVar(material, "$weight_default", system->GetActiveLookupWeight(-1));
    // Writes all four slots even when fewer lookups are active, so none keeps its value from an
    // earlier Render.
    for (int32_t i = 0; i < kShaderLookups; ++i)
        SetFloatVar(material, kWeightVars[i], system->GetActiveLookupWeight(i));
    SetIntVar(material, "$num_lookups", lookups);
    SetIntVar(material, "$use_fb_texture", 1);
    system->EndWeightPass();

    ViewRect copied;
    // The material samples this copy, since the target being drawn to cannot reliably be read at
    // the same time. The rectangle that was filled comes back in copied.
    View_CopyFrameToTexture(0, x, y, width, height, false, &copied);
    // Corrects only the right half, leaving the left for comparison. A view at x 0, 1280 wide, is
    // drawn from x 640 with width 640. The source rectangle is halved on its own numbers, so both
    // sides stay matched.
    if (m_bSplitScreen) {
        copied.width /= 2;
        copied.x += copied.width;
        width /= 2;
        x += width;
    }

    const bool first = g_bFirstColorCorrectionRender;
    // Cleared only once a Render gets this far; calls that left earlier, for instance with no
    // active lookups, do not use up the skipped first draw.
    g_bFirstColorCorrectionRender = false;
    if (first || !materials) return;
    ITexture* texture = RenderTarget_FullFrame(0);
    const int32_t textureWidth = texture ? texture->GetActualWidth() : width;
    const int32_t textureHeight = texture ? texture->GetActualHeight() : height;
    // Source corners name the first and last texel, hence the -1: x 640 with width 640 runs from
    // 640 to 1279.
    materials->DrawScreenSpaceRectangle(
        material, x, y, width, height, static_cast<float>(copied.x), static_cast<float>(copied.y),
        static_cast<float>(copied.x + copied.width - 1), static_cast<float>(copied.y + copied.height - 1),
        textureWidth, textureHeight);
}
