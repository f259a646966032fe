/*
 * Checks networked lights from entity creation to release. RunLightSession sends a glow, a sun, a
 * spot light, a spotlight end and a player with EF_DIMLIGHT through a ClientNetworkLayer, then
 * runs whole engine frames so the client can turn them into effects. It reads the results back
 * from the engine's light pool, the entities' glow overlays and the shadow manager, and compares
 * them with fixed expected values. A second pass with r_newflashlight at 0 checks the other
 * flashlight path. Temporary state, such as the wall and the local player index, is undone before
 * the last frames, which must leave the pool without the checked lights.
 */
#include "host/lightsession.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "effects/c_lightglow.h"
#include "effects/c_sun.h"
#include "engine/cliententitylist.h"
#include "engine/clientinterfaces.h"
#include "entities/c_baseplayer.h"
#include "entities/icliententity.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"
#include "host/scenehelpers.h"
#include "host/sessiontick.h"
#include "lattice/convar.h"

namespace host {

// Order matters: the first becomes the sun's m_nMaterial, the second its m_nOverlayMaterial.
const char* const kLightSessionMaterials[2] = {"sprites/sunglow", "sprites/sunhalo"};

namespace {

// Indexes no other part of the session uses.
constexpr int32_t kGlowIndex = 1970;
constexpr int32_t kSunIndex = 1971;
constexpr int32_t kSpotIndex = 1972;
constexpr int32_t kSpotEndIndex = 1973;
constexpr int32_t kLitPlayerIndex = 1974;
// The taken-slot check and the release loop walk this range from first to last, so the indexes
// above must stay consecutive.
constexpr int32_t kFirstLightIndex = kGlowIndex;
constexpr int32_t kLastLightIndex = kLitPlayerIndex;
constexpr int32_t kFrames = 6;

// The spot light's beam meets this wall 300 units out, three quarters of
// its 400-unit reach.
const Vector kSpotOrigin(0.0f, 4000.0f, 64.0f);
// With the wall at 300 of 400 units, a quarter of the reach is left, and its square is the 1/16
// expected of the end light's colour. Changing either distance changes the 15, 8 and 4 tested
// below.
constexpr float kSpotReach = 400.0f;
constexpr float kWallDistance = 300.0f;

// Red goes in the top byte, alpha in the lowest: (255, 200, 120, 255) gives 0xFFC878FF. The shifts
// are done unsigned because a red of 128 or more would reach the sign bit of an int.
int32_t PackedColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return static_cast<int32_t>((uint32_t{r} << 24) | (uint32_t{g} << 16) | (uint32_t{b} << 8) | a);
}
// The base table's colour: r in the low byte.
int32_t BaseColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    // The reverse byte order of PackedColor: (255, 128, 64, 255) gives 0xFF4080FF. Swapping the
    // two helpers would exchange red with alpha and green with blue.
    return static_cast<int32_t>(uint32_t{r} | (uint32_t{g} << 8) | (uint32_t{b} << 16) | (uint32_t{a} << 24));
}

// The glow overlays of the session's glow and sun that are active now.
int32_t ActiveOverlays(IClientEntityList* entities) {
    int32_t active = 0;
    // static_cast checks nothing at run time, so the label asked for must name the class cast to.
    // An entity that isn't found adds nothing to the count.
    if (auto* glow = static_cast<C_LightGlow*>(EntityLabelled(entities, kGlowIndex, "C_LightGlow")))
        active += glow->m_Glow.m_bActivated ? 1 : 0;
    if (auto* sun = static_cast<C_Sun*>(EntityLabelled(entities, kSunIndex, "C_Sun")))
        active += (sun->m_Overlay.m_bActivated ? 1 : 0) + (sun->m_GlowOverlay.m_bActivated ? 1 : 0);
    return active;
}

// A null light is reported as "none", so callers can pass a failed lookup straight in.
std::string LightText(const char* what, const dlight_t* light) {
    if (!light) return std::string(what) + " none";
    char text[160];
    std::snprintf(text, sizeof text, "%s key %d colour %d %d %d radius %.0f flags %d", what, light->key, light->r,
                  light->g, light->b, static_cast<double>(light->radius), light->flags);
    return text;
}

}  // namespace

// Returns true only when every check holds. Both early returns come before the wall is added or
// the local player changed, so they have nothing to undo; past them, a failure is remembered and
// the run goes on to its cleanup.
bool RunLightSession(IBaseClientDLL* client, IClientEntityList* entities, FakeEngine& engine, std::FILE* out) {
    ClientNetworkLayer net(client->GetClientClassList(), entities, &engine.globals);
    for (const char* name : {"CLightGlow", "CSun", "CDynamicLight", "CSpotlightEnd", "qm_player"})
        if (!net.FindClass(name)) {
            std::fprintf(out, "client: lights: no networked class \"%s\"\n", name);
            return false;
        }
    for (int32_t index = kFirstLightIndex; index <= kLastLightIndex; ++index)
        if (entities->GetClientNetworkable(index)) {
            std::fprintf(out, "client: lights: entity slot %d is taken; no lights were sent\n", index);
            return false;
        }

    // The sprites are registered before the sun is created because their model numbers are sent in
    // its properties.
    const int32_t sunModel = engine.modelInfo.AddSprite(kLightSessionMaterials[0], Vector(-1, -1, -1), Vector(1, 1, 1));
    const int32_t haloModel =
        engine.modelInfo.AddSprite(kLightSessionMaterials[1], Vector(-1, -1, -1), Vector(1, 1, 1));
    // The spot's angles are zero, so its beam runs along +x and meets the face at x = 300. The box
    // spans 64 units to each side of the beam, and its id is kept for removal.
    const TraceWorld::BoxId wall =
        engine.trace.AddWorldBox(kSpotOrigin + Vector(kWallDistance, -64.0f, -64.0f),
                                 kSpotOrigin + Vector(kWallDistance + 16.0f, 64.0f, 64.0f), 1);
    // Projected lights are counted as a difference from this figure, so shadows that already exist
    // don't upset the check.
    const int32_t shadowsBefore = engine.shadowMgr.LiveCount();
    const int32_t localBefore = engine.engineClient.GetLocalPlayer();
    engine.engineClient.SetLocalPlayerIndex(kLitPlayerIndex);

    bool received =
        net.CreateEntity("CLightGlow", kGlowIndex, 1,
                         {ServerProp::Int("m_clrRender", PackedColor(255, 200, 120, 255)),
                          ServerProp::Int("m_nHorizontalSize", 16), ServerProp::Int("m_nVerticalSize", 16),
                          ServerProp::Int("m_nMinDist", 32), ServerProp::Int("m_nMaxDist", 256),
                          ServerProp::Int("m_nOuterMaxDist", 2048), ServerProp::Int("m_spawnflags", 0),
                          ServerProp::Vec("m_vecOrigin", 128.0f, 0.0f, 96.0f),
                          ServerProp::Vec("m_angRotation", 0.0f, 180.0f, 0.0f),
                          ServerProp::Float("m_flGlowProxySize", 2.0f), ServerProp::Float("HDRColorScale", 1.0f)}) !=
        nullptr;
    // The && chain stops at the first failure, so later entities aren't created after one. The
    // direction has unit length: 0.36 + 0.64 = 1.
    received = received &&
               net.CreateEntity("CSun", kSunIndex, 1,
                                {ServerProp::Int("m_clrRender", PackedColor(255, 230, 180, 255)),
                                 ServerProp::Int("m_clrOverlay", 0), ServerProp::Vec("m_vDirection", 0.6f, 0.0f, 0.8f),
                                 ServerProp::Int("m_bOn", 1), ServerProp::Int("m_nSize", 16),
                                 ServerProp::Int("m_nOverlaySize", 32), ServerProp::Int("m_nMaterial", sunModel),
                                 ServerProp::Int("m_nOverlayMaterial", haloModel),
                                 ServerProp::Float("HDRColorScale", 1.0f)}) != nullptr;
    // Origin, angles and colour sit in a nested "baseclass" table here, and the colour takes
    // BaseColor's byte order, unlike the glow's and the sun's.
    received = received &&
               net.CreateEntity(
                   "CDynamicLight", kSpotIndex, 1,
                   {ServerProp::Table("baseclass",
                                      {ServerProp::Vec("m_vecOrigin", kSpotOrigin.x, kSpotOrigin.y, kSpotOrigin.z),
                                       ServerProp::Vec("m_angRotation", 0.0f, 0.0f, 0.0f),
                                       ServerProp::Int("m_clrRender", BaseColor(255, 128, 64, 255))}),
                    ServerProp::Int("m_Flags", 0), ServerProp::Int("m_LightStyle", 0),
                    ServerProp::Float("m_Radius", kSpotReach), ServerProp::Int("m_Exponent", 1),
                    ServerProp::Float("m_InnerAngle", 15.0f), ServerProp::Float("m_OuterAngle", 30.0f),
                    ServerProp::Float("m_SpotRadius", 48.0f)}) != nullptr;
    // Alpha 128 matters to the result: the expected red of 100 and blue of 128 are 200 and 255
    // scaled by 128/255.
    received = received &&
               net.CreateEntity("CSpotlightEnd", kSpotEndIndex, 1,
                                {ServerProp::Table("baseclass",
                                                   {ServerProp::Vec("m_vecOrigin", 0.0f, -4000.0f, 0.0f),
                                                    ServerProp::Int("m_clrRender", BaseColor(200, 200, 255, 128))}),
                                 ServerProp::Float("m_flLightScale", 10.0f), ServerProp::Float("m_Radius", 0.0f)}) !=
                   nullptr;
    received = received &&
               net.CreateEntity(
                   "qm_player", kLitPlayerIndex, 1,
                   {UnderBases(kPlayerBaseTables, {ServerProp::Int("m_fEffects", EF_DIMLIGHT),
                                                   ServerProp::Vec("m_vecOrigin", -512.0f, 0.0f, 0.0f)})}) !=
                   nullptr;
    received = received && net.LastStats().unmatched == 0 && net.LastStats().mismatched == 0;
    // No return here: the wall, the local player and the entities still have to be put back, and
    // `received` fails the final result.
    if (!received) std::fprintf(out, "client: lights: the lights or the player NOT RECEIVED\n");

    ClientViewRect rect{0, 0, 1024, 768};
    const EngineFrameParts parts{client, engine, &net, &rect};
    // Captures by reference, so the network layer, the rectangle and the parts must outlive its
    // last call. Each frame carries a snapshot and drops lights that have expired by the engine's
    // current time.
    const auto frame = [&]() {
        RunEngineFrame(parts, {.snapshot = true,
                               .atStart = [&] { engine.engineEffects.DropExpired(engine.globals.curtime); }});
    };
    for (int32_t i = 0; i < kFrames; ++i) frame();

    // One spot entity owns two pool lights: its own under its index, and the one at the beam's end
    // under the negated index, -1972. The pointers are read before another frame runs, since that
    // may change the pool.
    const dlight_t* spot = engine.engineEffects.Find(kSpotIndex);
    const dlight_t* spotEnd = engine.engineEffects.Find(-kSpotIndex);
    const dlight_t* endLight = engine.engineEffects.Find(kSpotEndIndex);
    const int32_t overlays = ActiveOverlays(entities);
    const FakeProjectedShadow* projected = engine.shadowMgr.LatestFlashlight();
    const int32_t projectedLights = engine.shadowMgr.LiveCount() - shadowsBefore;
    std::fprintf(out, "client: lights: pool %d light(s): %s; %s; %s\n", engine.engineEffects.LiveLights(),
                 LightText("spot", spot).c_str(), LightText("spot end", spotEnd).c_str(),
                 LightText("spotlight end", endLight).c_str());
    // The line is left open; whichever branch follows ends it.
    std::fprintf(out, "client: lights: %d glow overlay(s) active, %d projected light(s)", overlays, projectedLights);
    if (projected)
        std::fprintf(out, ", flashlight at (%.1f, %.1f, %.1f) fov %.0f\n",
                     static_cast<double>(projected->flashlightState.position.x),
                     static_cast<double>(projected->flashlightState.position.y),
                     static_cast<double>(projected->flashlightState.position.z),
                     static_cast<double>(projected->flashlightState.fovDegrees));
    else
        std::fprintf(out, ", no flashlight\n");
    // 1/16 of the colour where the beam ends three quarters along.
    const bool poolOk = spot && spotEnd && endLight && spotEnd->r == 15 && spotEnd->g == 8 && spotEnd->b == 4 &&
                        endLight->r == 100 && endLight->b == 128;
    const bool projectedOk = projected != nullptr && projectedLights == 1;

    // The old style: the flashlight's projected light goes, a placed light comes.
    ConVar* newStyle = engine.console.FindVar("r_newflashlight");
    if (newStyle) newStyle->SetIntValue(0);
    frame();
    // The old-style light is keyed by the player's index. The live shadow count must also be back
    // at its starting figure, which shows that the projected light went.
    const dlight_t* placed = engine.engineEffects.Find(kLitPlayerIndex);
    const bool oldStyleOk = newStyle && placed && placed->r == 63 && engine.shadowMgr.LiveCount() == shadowsBefore;
    std::fprintf(out, "client: lights: old-style flashlight: %s\n", LightText("placed", placed).c_str());
    if (newStyle) newStyle->SetIntValue(1);

    bool released = true;
    // ReleaseEntity stands before the && so that it runs for each index even after one has failed.
    for (int32_t index = kFirstLightIndex; index <= kLastLightIndex; ++index)
        released = net.ReleaseEntity(index) && released;
    engine.engineClient.SetLocalPlayerIndex(localBefore);
    engine.trace.RemoveBox(wall);
    // What the entities held goes out with the frames that follow.
    for (int32_t i = 0; i < 4; ++i) frame();
    const bool clearedOk =
        !engine.engineEffects.Find(kSpotEndIndex) && !engine.engineEffects.Find(kLitPlayerIndex);
    // Three overlays are expected: one from the glow and two from the sun.
    const bool ok = received && poolOk && overlays == 3 && projectedOk && oldStyleOk && released && clearedOk;
    std::fprintf(out, "client: lights: %s\n", ok ? "ok" : "FAIL");
    return ok;
}

}  // namespace host
