/*
 * Fires one temp entity for each row of a table through a client network layer and judges it by
 * what the host can count before and after: live particles, world decals and player decals. The
 * decal switch, logo files, sprite and decal index are set up first, because the table's
 * properties and expected counts are fixed from them when it is built. Decal expectations drop to
 * 0 when the decal variable is missing or the world is not in the entity list. One failed event
 * makes the final answer false, but the remaining events still run and report.
 */
#include "host/tereceiverssession_particles.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/cliententitylist.h"
#include "engine/clientinterfaces.h"
#include "host/fakeengine.h"
#include "host/modulespew.h"
#include "host/netlayer.h"
#include "lattice/convar.h"

namespace host {

namespace {

// The player whose logo the session sprays, and the checksum the engine has
// for the logo: its file names are "0badf00d".
constexpr int32_t kLogoPlayer = 1;
// Written as two hex digits a byte, these four bytes give the name used in kLogoDownload and in
// the texture and material paths below, so all of them must change together.
constexpr uint8_t kLogoChecksum[4] = {0x0b, 0xad, 0xf0, 0x0d};
constexpr const char* kLogoDownload = "downloads/0badf00d.dat";

// The position travels as three separate floats, one for each axis. The particle base event sends
// this list as it is, while the show line and sparks nest it as their own "baseclass" table.
ServerPropList ParticleBase(float x, float y, float z) {
    return {ServerProp::Table("baseclass", {}), ServerProp::Float("m_vecOrigin[0]", x),
            ServerProp::Float("m_vecOrigin[1]", y), ServerProp::Float("m_vecOrigin[2]", z)};
}

// The engine's side of a player's logo: its information, the download and
// the two materials the decal is drawn with.
void PrepareLogo(FakeEngine& engine) {
    // This has to run before the session looks for the download and before the logo event is
    // fired: the first looks for the file written here, the second names the player whose
    // information is set here.
    PlayerInfo info;
    std::strncpy(info.name, "sprayer", sizeof info.name - 1);
    info.hasCustomFile = true;
    std::memcpy(info.customFileChecksum, kLogoChecksum, sizeof kLogoChecksum);
    engine.engineClient.SetPlayerInfo(kLogoPlayer, info);
    // A failed open is passed over here; if no such file exists already, the session's later
    // FileExists test lowers the expected player decals to 0.
    if (FsHandle file = engine.fileSystem.Open(kLogoDownload, "wb")) {
        // The bytes after the four letters are zero, and the whole 64-byte array is written.
        const char logo[64] = "logo";
        engine.fileSystem.Write(logo, sizeof logo, file);
        engine.fileSystem.Close(file);
    }
    engine.materialSystem.AddTexture("temp/0badf00d");
}

}  // namespace

void AddPlayerLogoMaterials(FakeEngine& engine) {
    char name[32];
    // Numbers start at 1 and are padded to two digits: 1 gives "decals/playerlogo01" and 64 gives
    // "decals/playerlogo64", whose 19 characters and terminator fit the buffer.
    for (int32_t i = 1; i <= 64; ++i) {
        std::snprintf(name, sizeof name, "decals/playerlogo%2.2d", i);
        engine.materialSystem.AddMaterial(name);
    }
}

bool RunParticleTempEntitySession(IBaseClientDLL* client, IClientEntityList* entities, FakeEngine& engine,
                                  std::FILE* out) {
    ClientNetworkLayer net(client->GetClientClassList(), entities, &engine.globals);
    // Every particle count below is taken through this command, so without it no event can be
    // judged and the session fails at once.
    ConCommand* dump = engine.console.FindCommand("cl_particles_dump_effects");
    if (!dump) {
        std::fprintf(out, "client: particle temp entities: no effect dump: FAIL\n");
        return false;
    }
    ConVar* decals = engine.console.FindVar("r_decals");
    if (decals) decals->SetIntValue(1);
    PrepareLogo(engine);
    // World decals need the engine's switch and the world in the entity
    // list; a logo also needs its download.
    const bool worldListed = entities && entities->GetClientEntity(0) != nullptr;
    const bool decalsOn = decals != nullptr && worldListed;
    const bool logoReady = decalsOn && engine.fileSystem.FileExists(kLogoDownload);
    // An index of 0 or less counts as not registered, so a sprite added earlier is reused and only
    // a missing one is added, with a box from -8 to 8 on each axis.
    const int32_t sprite = engine.modelInfo.GetModelIndex("sprites/glow01.kmt") > 0
                               ? engine.modelInfo.GetModelIndex("sprites/glow01.kmt")
                               : engine.modelInfo.AddSprite("sprites/glow01.kmt", Vector(-8, -8, -8), Vector(8, 8, 8));
    // Set on a reused sprite too, because the sprite event's report line speaks of 4 frames.
    engine.modelInfo.Edit(sprite)->frameCount = 4;
    const int32_t decal = engine.engineEffects.AddDecal("decals/scorch1");

    // Unlike the two counts above it, playerDecals has no "any" value and must match exactly. Prop
    // decals have no field here because they are printed but not judged.
    struct Event {
        const char* serverClass;
        ServerPropList props;
        int particles;      // live particles it must add; -1: any
        int worldDecals;    // -1: any
        int playerDecals;
        const char* handedTo;
    };
    // The show line runs from (0, 0, 64) to (4, 0, 64) and must add exactly 2 particles, while
    // sparks, muzzle flash and smoke accept any count.
    const Event events[] = {
        {"CTEParticleSystem", ParticleBase(0, 0, 64), 0, 0, 0, "nothing (the particle receivers' base)"},
        {"CTEShowLine",
         {ServerProp::Table("baseclass", ParticleBase(0, 0, 64)), ServerProp::Vec("m_vecEnd", 4, 0, 64)},
         2, 0, 0, "the temp-entity particle renderer"},
        {"CTESparks",
         {ServerProp::Table("baseclass", ParticleBase(0, 0, 64)), ServerProp::Int("m_nMagnitude", 2),
          ServerProp::Int("m_nTrailLength", 2), ServerProp::Vec("m_vecDir", 0, 0, 1)},
         -1, 0, 0, "the effects interface's sparks"},
        {"CTEMuzzleFlash",
         {ServerProp::Table("baseclass", {}), ServerProp::Vec("m_vecOrigin", 0, 0, 64),
          ServerProp::Vec("m_vecAngles", 0, 90, 0), ServerProp::Float("m_flScale", 1.0f), ServerProp::Int("m_nType", 1)},
         -1, 0, 0, "the effects interface's muzzle flash"},
        {"CTESmoke",
         {ServerProp::Table("baseclass", {}), ServerProp::Vec("m_vecOrigin", 0, 0, 64),
          ServerProp::Int("m_nModelIndex", sprite), ServerProp::Float("m_fScale", 1.0f),
          ServerProp::Int("m_nFrameRate", 10)},
         -1, 0, 0, "the effects interface's smoke"},
        {"CTESprite",
         {ServerProp::Table("baseclass", {}), ServerProp::Vec("m_vecOrigin", 0, 0, 64),
          ServerProp::Int("m_nModelIndex", sprite), ServerProp::Float("m_fScale", 0.5f),
          ServerProp::Int("m_nBrightness", 200)},
         0, 0, 0, "a local temp entity playing its 4 frames once"},
        {"CTESpriteSpray",
         {ServerProp::Table("baseclass", {}), ServerProp::Vec("m_vecOrigin", 0, 0, 64),
          ServerProp::Vec("m_vecDirection", 0, 0, 1), ServerProp::Int("m_nModelIndex", sprite),
          ServerProp::Float("m_fNoise", 0.5f), ServerProp::Int("m_nCount", 4), ServerProp::Int("m_nSpeed", 100)},
         0, 0, 0, "local temp entities (a spray of 4)"},
        {"CTEPhysicsProp",
         {ServerProp::Table("baseclass", {}), ServerProp::Vec("m_vecOrigin", 0, 0, 64),
          ServerProp::Float("m_angRotation[0]", 0), ServerProp::Float("m_angRotation[1]", 0),
          ServerProp::Float("m_angRotation[2]", 0), ServerProp::Vec("m_vecVelocity", 0, 0, 10),
          ServerProp::Int("m_nModelIndex", 0), ServerProp::Int("m_nFlags", 0), ServerProp::Int("m_nSkin", 0),
          ServerProp::Int("m_nEffects", 0)},
         0, 0, 0, "the local temp entities' thrown prop (no model: none)"},
        {"CTEWorldDecal",
         {ServerProp::Table("baseclass", {}), ServerProp::Vec("m_vecOrigin", 0, 0, 0), ServerProp::Int("m_nIndex", decal)},
         0, decalsOn ? 1 : 0, 0, "a decal on the world"},
        {"CTEProjectedDecal",
         {ServerProp::Table("baseclass", {}), ServerProp::Vec("m_vecOrigin", 0, 0, 64),
          ServerProp::Vec("m_angRotation", 90, 0, 0), ServerProp::Float("m_flDistance", 4096.0f),
          ServerProp::Int("m_nIndex", decal)},
         0, 0, 0, "a decal where a trace straight down meets"},
        {"CTEPlayerDecal",
         {ServerProp::Table("baseclass", {}), ServerProp::Vec("m_vecOrigin", 0, 0, 0), ServerProp::Int("m_nEntity", 0),
          ServerProp::Int("m_nPlayer", kLogoPlayer)},
         0, 0, logoReady ? 1 : 0, "player 1's logo on the world"},
    };

    bool ok = true;
    for (const Event& event : events) {
        // The recorders keep what earlier events left, so each event is measured as a difference:
        // 3 world decals before and 4 after count as 1.
        const int particlesBefore = LiveParticles(dump);
        const size_t worldBefore = engine.engineEffects.PointDecalShots().size();
        const size_t playerBefore = engine.engineEffects.PlayerDecalShots().size();
        const size_t propBefore = engine.staticProps.decals.size();
        const bool fired = net.FireTempEntity(event.serverClass, event.props) != nullptr;
        const int particles = LiveParticles(dump) - particlesBefore;
        const int world = static_cast<int>(engine.engineEffects.PointDecalShots().size() - worldBefore);
        const int player = static_cast<int>(engine.engineEffects.PlayerDecalShots().size() - playerBefore);
        const int prop = static_cast<int>(engine.staticProps.decals.size() - propBefore);
        // Three things must hold together: the layer answered with a non-null result, its last
        // statistics show nothing unmatched, and the counts agree with the table, where a negative
        // expectation skips the comparison.
        const bool eventOk = fired && net.LastStats().unmatched == 0 &&
                             (event.particles < 0 || particles == event.particles) &&
                             (event.worldDecals < 0 || world == event.worldDecals) && player == event.playerDecals;
        ok = ok && eventOk;
        std::fprintf(out,
                     "client: temp entity \"%s\": %d particle(s), %d world decal(s), %d prop decal(s), %d "
                     "player decal(s); handed to %s: %s\n",
                     event.serverClass, particles, world, prop, player, event.handedTo, eventOk ? "ok" : "FAIL");
    }
    // This line is for the reader of the log only; a "no" does not change the answer.
    std::fprintf(out, "client: player logo copied into place: %s%s\n",
                 engine.fileSystem.FileExists("materials/temp/0badf00d.ktf") ? "yes" : "no",
                 decals ? "" : " (the engine has no \"r_decals\": decals stay off)");
    return ok;
}

}  // namespace host
