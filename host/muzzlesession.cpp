/*
 * Fires muzzle flashes and smoke by two routes, as networked events tied to a gun entity and as
 * direct calls on the effects interface, then judges them from recorded counts. Each leg takes a
 * reading, fires inside an engine frame and looks at the difference, so effects left by earlier
 * work do not count. The gun must exist for the first two legs and is released in the middle of
 * the smoke leg; the local player stays until the interface leg is done. All three results are
 * combined only at the end, so one failure does not hide the others.
 */
#include "host/muzzlesession.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/clientinterfaces.h"
#include "host/fakeengine.h"
#include "host/hostmodule.h"
#include "host/modulespew.h"
#include "host/netlayer.h"
#include "host/sessiontick.h"
#include "lattice/convar.h"
#include "tests/host/studiobuilder.h"

namespace host {

namespace {

constexpr int32_t kGunIndex = 1993;  // past the script's entities and the other sessions' guns
// Frames the smoke stream is followed with and without its gun.
constexpr int kStreamFrames = 12;
// A networked muzzle flash's flags: kind 2 (the SMG1) with the first-person
// bit 0x100 clear, seen from outside as the shared attached flash.
constexpr int32_t kThirdPersonSmg1 = 2;
// In front of the local player, who stands at the origin looking along +x.
const Vector kGunAt(256.0f, 0.0f, 64.0f);
const char* const kRicochetScript = "FX_RicochetSound.Ricochet";

// Gives a one-attachment addition to the test ragdoll, registers the model and returns the index
// that the gun's m_nModelIndex will carry.
int32_t AddSmokerModel(FakeEngine& engine) {
    studiotest::StudioModelBuilder m = studiotest::RagdollModel(1);
    studiotest::AttachmentDesc muzzle;
    muzzle.name = "muzzle";
    // Column 3 of the matrix is the translation, so the muzzle sits 24 units along x from its
    // parent.
    muzzle.local.m[0][3] = 24.0f;
    m.AddAttachment(muzzle);
    studiotest::BuiltModel built = m.Build();
    // The built bytes and blocks are moved out, so the model store takes them over and built must
    // not be used again.
    return engine.modelInfo.Studio().Register("models/weapons/session_smoker.mdl", std::move(built.bytes),
                                              std::move(built.blocks));
}

// The listed emitters of one name and their live particles, read from the
// client's effect dump.
struct Listed {
    int emitters = 0;
    int particles = 0;
};
// Takes a new dump on each call and sums the entries whose name matches exactly. It gives zeros
// when none match, so before and after readings can simply be subtracted.
Listed ListedAs(ConCommand* dump, const char* name) {
    Listed listed;
    for (const DumpedEffect& effect : DumpEffects(dump)) {
        if (effect.name != name) continue;
        ++listed.emitters;
        listed.particles += effect.particles;
    }
    return listed;
}

// Quads drawn with any of the named materials in the mesh log.
int QuadsOf(FakeEngine& engine, const std::vector<const IMaterial*>& materials) {
    // Counts four vertices as one quad, so a draw of 36 vertices adds 9. A material listed twice
    // would have its draws counted twice.
    FakeMesh& mesh = engine.materialSystem.Mesh();
    int quads = 0;
    for (int32_t d = 0; d < mesh.DrawCount(); ++d) {
        const FakeMeshDraw& draw = mesh.DrawAt(d);
        for (const IMaterial* m : materials)
            if (draw.material == m) quads += static_cast<int>(draw.vertices.size() / 4);
    }
    return quads;
}

}  // namespace

bool RunMuzzleSmokeSession(const HostModule& client, IBaseClientDLL* clientDll, IClientEntityList* entities,
                           FakeEngine& engine, std::FILE* out) {
    ClientNetworkLayer net(clientDll->GetClientClassList(), entities, &engine.globals);
    ConCommand* dump = engine.console.FindCommand("cl_particles_dump_effects");
    auto* effects = static_cast<IEffects*>(client.Get(IEFFECTS_INTERFACE_VERSION));
    auto* tools = static_cast<IClientTools*>(client.Get(VCLIENTTOOLS_INTERFACE_VERSION));
    // Tested before any model, script or entity is added, so the early return has nothing to undo.
    if (!net.FindClass("CTEEffectDispatch") || !dump || !effects || !tools) {
        std::fprintf(out, "client: muzzle flashes and smoke: no dispatch event class, effect dump, effects or "
                          "tools interface: none fired\n");
        return true;
    }
    FakeNetworkStringTable* names = EffectDispatchTable(engine, clientDll);
    // The events carry these table indices, not the names themselves, so both strings must be in
    // the table before anything is dispatched.
    const int32_t muzzleFlashName = names->AddString("MuzzleFlash");
    const int32_t smokeName = names->AddString("Smoke");
    std::vector<const IMaterial*> flashMaterials;
    // QuadsOf compares material pointers, so the list keeps the ones the material system returned
    // for the four flash sprites and the gunship's.
    for (int n = 1; n <= 4; ++n)
        flashMaterials.push_back(engine.materialSystem.AddMaterial("effects/muzzleflash" + std::to_string(n)));
    flashMaterials.push_back(engine.materialSystem.AddMaterial("effects/gunshipmuzzle"));
    SoundScriptEntry ricochet;
    ricochet.name = kRicochetScript;
    ricochet.waves = {"weapons/fx/rics/ric1.wav"};
    engine.soundEmitter.AddScript(ricochet);

    ClientViewRect rect{0, 0, 1024, 768};
    // The parts point at the layer and the rectangle, and the lambdas below capture by reference,
    // so all of them must stay in scope until the last frame.
    const EngineFrameParts parts{clientDll, engine, &net, &rect};
    // The callable passed in runs as the frame's server updates, so entities and events arrive
    // inside a snapshot and not between frames.
    const auto frame = [&](const auto& news) { RunEngineFrame(parts, {.snapshot = true, .sendUpdates = news}); };
    const auto quiet = [] {};
    // Tells whether the event object was made, not whether an effect came of it. The names and
    // types must match the client's receive table: the origin goes as three separate floats and
    // the angles as one vector, since the decoder skips a value of another type.
    const auto dispatch = [&](int32_t name, int32_t flags) {
        return net.FireTempEntity(
                   "CTEEffectDispatch",
                   {ServerProp::Table("m_EffectData",
                                      {ServerProp::Int("m_iEffectName", name), ServerProp::Int("entindex", kGunIndex),
                                       ServerProp::Int("m_nAttachmentIndex", 1), ServerProp::Int("m_fFlags", flags),
                                       ServerProp::Float("m_vOrigin[0]", kGunAt.x),
                                       ServerProp::Float("m_vOrigin[1]", kGunAt.y),
                                       ServerProp::Float("m_vOrigin[2]", kGunAt.z),
                                       ServerProp::Vec("m_vAngles", -90.0f, 0.0f, 0.0f)})}) != nullptr;
    };

    const int32_t model = AddSmokerModel(engine);
    // Kept so that the caller's local player index can be put back at the end.
    const int32_t localBefore = engine.engineClient.GetLocalPlayer();
    engine.engineClient.SetLocalPlayerIndex(kLocalPlayerIndex);
    bool gunMade = false;
    bool playerMade = false;
    // The model index and origin belong to the base class and go in the nested table, while the
    // sequence is the class's own. The event names this gun by index, so the gun is made a frame
    // ahead of it.
    frame([&] {
        playerMade = net.CreateEntity("CBasePlayer", kLocalPlayerIndex, 1, {}) != nullptr;
        gunMade = net.CreateEntity("CBaseAnimating", kGunIndex, 1,
                                   {ServerProp::Table("baseclass", {ServerProp::Int("m_nModelIndex", model),
                                                                    ServerProp::Vec("m_vecOrigin", kGunAt.x, kGunAt.y,
                                                                                    kGunAt.z)}),
                                    ServerProp::Int("m_nSequence", 0)}) != nullptr;
    });

    // ---- A networked flash on the gun, while the tools record ----
    const Listed flashesBefore = ListedAs(dump, "MuzzleFlash");
    // Recording is on for the firing frame alone, and postsBefore marks where its messages start.
    tools->EnableRecordingMode(true);
    const size_t postsBefore = engine.tools.Posts().size();
    bool flashSent = false;
    frame([&] { flashSent = dispatch(muzzleFlashName, kThirdPersonSmg1); });
    tools->EnableRecordingMode(false);
    const Listed flash = ListedAs(dump, "MuzzleFlash");
    const int flashEmitters = flash.emitters - flashesBefore.emitters;
    const int flashSprites = flash.particles - flashesBefore.particles;
    int records = 0;
    bool recordNamesGun = false;
    for (size_t i = postsBefore; i < engine.tools.Posts().size(); ++i) {
        const ToolMessageNode& tree = engine.tools.Posts()[i].tree;
        if (tree.name != "ParticleSystem_Create" || tree.Get("name") != "FX_MuzzleEffectAttached") continue;
        ++records;
        // Goes down the message tree one level at a time, and any missing level leaves the rest
        // null instead of being followed.
        const ToolMessageNode* sprites = tree.Find("DmeSpriteEmitter");
        const ToolMessageNode* init = sprites ? sprites->Find("initializers") : nullptr;
        const ToolMessageNode* position = init ? init->Find("DmeLinearAttachedPositionInitializer") : nullptr;
        const ToolMessageNode* entindex = position ? position->Find("entindex") : nullptr;
        // The index travels in a pointer-typed value, so the kind is checked before the number. A
        // later record would overwrite the answer, but the leg accepts only one record.
        recordNamesGun = entindex && entindex->isPointer && entindex->pointer == static_cast<uintptr_t>(kGunIndex);
    }
    // A one-frame flash: gone once the next frames have stepped it.
    frame(quiet);
    frame(quiet);
    const int flashLeft = ListedAs(dump, "MuzzleFlash").particles - flashesBefore.particles;
    // One emitter with eight sprites is expected, exactly one tool record that names the gun, and
    // no sprites left after two quiet frames.
    const bool flashOk = gunMade && flashSent && flashEmitters == 1 && flashSprites == 8 && records == 1 &&
                         recordNamesGun && flashLeft == 0;
    std::fprintf(out,
                 "client: \"MuzzleFlash\" on gun %d (flags %d, third person): %d emitter(s) riding its attachment "
                 "with %d sprite(s), %d after two frames; %d \"ParticleSystem_Create\" tool record(s) naming "
                 "entity %d: %s\n",
                 kGunIndex, kThirdPersonSmg1, flashEmitters, flashSprites, flashLeft, records,
                 recordNamesGun ? kGunIndex : -1, flashOk ? "ok" : "FAIL");

    // ---- A smoke stream from the gun's attachment, which the gun outlives ----
    const Listed smokeBefore = ListedAs(dump, "FX_Smoke");
    bool smokeSent = false;
    frame([&] { smokeSent = dispatch(smokeName, 0); });
    const Listed started = ListedAs(dump, "FX_Smoke");
    for (int i = 0; i < kStreamFrames; ++i) frame(quiet);
    const int withGun = ListedAs(dump, "FX_Smoke").particles - smokeBefore.particles;
    // Released inside a frame, as a server's removal would arrive. The reading after it already
    // includes what that frame emitted, so later growth comes from frames without the gun.
    if (gunMade) frame([&] { net.ReleaseEntity(kGunIndex); });
    const int atRelease = ListedAs(dump, "FX_Smoke").particles - smokeBefore.particles;
    int without = 0;
    for (int i = 0; i < kStreamFrames; ++i) {
        frame(quiet);
        without = ListedAs(dump, "FX_Smoke").particles - smokeBefore.particles;
    }
    // The count must still grow after the release. Puffs that merely lingered would keep it level
    // or let it fall, so growth shows that the stream itself goes on.
    const bool streamOk = smokeSent && started.emitters - smokeBefore.emitters == 1 && withGun > 2 &&
                          without > atRelease;
    std::fprintf(out,
                 "client: \"Smoke\" on gun %d: one stream, %d puff(s) after %d frames, %d after %d more frames "
                 "without the gun: %s\n",
                 kGunIndex, withGun, kStreamFrames, without, kStreamFrames, streamOk ? "ok" : "FAIL");

    // ---- The effects interface, as code shared with the server calls it ----
    const Vector at(kGunAt.x, kGunAt.y + 32.0f, kGunAt.z);
    const QAngle angles(0.0f, 90.0f, 0.0f);
    const Listed worldBefore = ListedAs(dump, "MuzzleFlash");
    const Listed puffsBefore = ListedAs(dump, "FX_Smoke");
    const size_t soundsBefore = engine.engineSound.Emitted().size();
    int worldQuads = 0;
    // All four effects start in one frame. The two flashes should give two emitters with nine
    // sprites between them, the smoke four emitters and the ricochet one sound.
    frame([&] {
        effects->MuzzleFlash(at, angles, 1.0f, 1);
        effects->MuzzleFlash(at, angles, 1.0f, 2);
        effects->Smoke(at, 0, 20.0f, 10.0f);
        effects->Ricochet(at, Vector(0.0f, 0.0f, 1.0f));
    });
    frame(quiet);  // the frame after: drawn once simulated
    // Only reported: the quad count takes no part in the verdict.
    worldQuads = QuadsOf(engine, flashMaterials);
    // Read after a single quiet frame, because the first leg expects a flash to be gone after two.
    const Listed world = ListedAs(dump, "MuzzleFlash");
    const Listed puffs = ListedAs(dump, "FX_Smoke");
    int ricochets = 0;
    // Sounds emitted before this leg are skipped, and the rest are matched by the script's only
    // wave.
    for (size_t i = soundsBefore; i < engine.engineSound.Emitted().size(); ++i)
        if (engine.engineSound.Emitted()[i].sample == ricochet.waves[0]) ++ricochets;
    const int worldEmitters = world.emitters - worldBefore.emitters;
    const int worldSprites = world.particles - worldBefore.particles;
    const int puffEmitters = puffs.emitters - puffsBefore.emitters;
    const bool interfaceOk =
        playerMade && worldEmitters == 2 && worldSprites == 9 && puffEmitters == 4 && ricochets == 1;
    std::fprintf(
        out,
        "client: effects interface, seen by local player %d: a flash and the gunship's made %d emitter(s) "
        "of %d sprite(s) (%d quad(s) drawn the frame after), smoke %d puff emitter(s), a ricochet %d "
        "sound(s): %s\n",
        kLocalPlayerIndex, worldEmitters, worldSprites, worldQuads, puffEmitters, ricochets,
        interfaceOk ? "ok" : "FAIL");
    // The player goes while its index is still the local one; the old index is restored only after
    // that frame.
    if (playerMade) frame([&] { net.ReleaseEntity(kLocalPlayerIndex); });
    engine.engineClient.SetLocalPlayerIndex(localBefore);
    std::fprintf(out,
                 "client: (muzzle flashes and smoke: the particle dump, mesh log, tool messages and sound recorder "
                 "stand in for drawing and sound)\n");
    return flashOk && streamOk && interfaceOk;
}

}  // namespace host
