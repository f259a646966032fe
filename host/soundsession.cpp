/*
 * Feeds one collision and a short run of friction events to the fake physics environment and
 * checks the sounds the client makes of them. Script texts and two surfaces are registered first,
 * then a sleeping object is created that belongs to an entity already networked, so the session
 * needs one to exist. Events are queued at the start of frames, and the recorder's log is counted
 * by line prefix after the last frame.
 */
#include "host/soundsession.h"

#include <string>

#include "engine/cliententitylist.h"
#include "engine/clientinterfaces.h"
#include "entities/c_baseentity.h"
#include "host/engineframe.h"
#include "host/fakeengine.h"
#include "host/fakephysics.h"
#include "host/session.h"

namespace host {

namespace {

// The phase's scripts: what the surface sounds name.
constexpr const char* kSoundScripts =
    "\"Host.Anvil.Impact\" { \"channel\" \"6\" \"volume\" \"0.9\" \"soundlevel\" \"SNDLVL_80dB\" "
    "\"wave\" \"host/anvil_hit.wav\" }\n"
    "\"Host.Anvil.Scrape\" { \"channel\" \"4\" \"volume\" \"1\" \"pitch\" \"90,110\" \"soundlevel\" \"70\" "
    "\"wave\" \"host/anvil_scrape.wav\" }\n";
// Sliding energies, frame by frame; frames past the list have no contact.
constexpr float kScrapeEnergies[] = {9000.0f, 11000.0f, 13000.0f, 13000.0f};
// Longer than the list of energies: friction is queued in frames 0 to 3, and the 12 frames after
// them give the scrape time to end.
constexpr int kSoundFrames = 16;

}  // namespace

bool RunSoundSession(IBaseClientDLL* client, IClientEntityList* entities, FakeEngine& engine,
                     std::FILE* out) {
    FakePhysicsEnvironment* environment = engine.physicsModule.Environment();
    C_BaseEntity* owner = nullptr;
    // Takes the first entity found in the eight slots after the players'; which one it is doesn't
    // matter, as it only serves as the object's owner.
    for (int32_t index = kSessionPlayerSlots + 1; !owner && index <= kSessionPlayerSlots + 8; ++index) {
        IClientEntity* entity = entities ? entities->GetClientEntity(index) : nullptr;
        owner = entity ? static_cast<C_BaseEntity*>(entity) : nullptr;
    }
    if (!environment || !owner) {
        std::fprintf(out, "sound: %s: FAIL\n",
                     environment ? "no networked entity to sound" : "no physics environment");
        return false;
    }

    engine.soundEmitter.ParseScripts(kSoundScripts);
    PhysSurfaceRecord anvil{};
    anvil.friction = 0.6f;
    anvil.hardness = 0.9f;
    anvil.gameMaterial = 'A';
    // The record holds string indexes, not text, and the names must match the scripts parsed
    // above.
    anvil.impactHard = engine.physicsSurfaceProps.AddString("Host.Anvil.Impact");
    anvil.scrapeSmooth = engine.physicsSurfaceProps.AddString("Host.Anvil.Scrape");
    const int32_t anvilSurface = engine.physicsSurfaceProps.AddSurface("host_anvil", anvil);
    PhysSurfaceRecord felt{};
    felt.friction = 0.9f;
    felt.gameMaterial = 'F';
    const int32_t feltSurface = engine.physicsSurfaceProps.AddSurface("host_felt", felt);

    PhysObjectParams params{};
    params.mass = 10.0f;
    params.name = "anvil";
    // Ties the physics object to its entity.
    params.gameData = owner;
    params.enableCollisions = false;
    CPhysCollide* box = engine.physicsCollision.BBoxToCollide(Vector(-8, -8, -8), Vector(8, 8, 8));
    IPhysicsObject* object =
        environment->CreateObject(box, anvilSurface, Vector(0.0f, 0.0f, 512.0f), QAngle(), &params);
    object->Sleep();  // it stays where it is while the host drives its events

    engine.engineSound.ClearLog();
    ClientViewRect rect{0, 0, 1024, 768};
    for (int frame = 0; frame < kSoundFrames; ++frame) {
        RunEngineFrame({client, engine, nullptr, &rect}, {.atStart = [&] {
            if (frame == 0) {
                // Zeroed, so the second object stays null and the felt side is known by its
                // surface alone.
                PhysCollisionEventData hit{};
                hit.objects[0] = object;
                hit.surfaceProps[0] = anvilSurface;
                hit.surfaceProps[1] = feltSurface;
                hit.deltaCollisionTime = 0.5f;
                hit.collisionSpeed = 240.0f;
                environment->QueueCollision(hit);
            }
            // Contact is at height 504, the underside of the box: its centre is at 512 and it
            // reaches 8 down.
            if (frame < static_cast<int>(sizeof kScrapeEnergies / sizeof kScrapeEnergies[0]))
                environment->QueueFriction(object, kScrapeEnergies[frame], anvilSurface, feltSurface,
                                           Vector(0.0f, 0.0f, 504.0f));
                           }});
    }
    environment->DestroyObject(object);

    int plays = 0, changes = 0, stops = 0;
    for (const std::string& line : engine.engineSound.Log()) {
        std::fprintf(out, "sound: %s\n", line.c_str());
        plays += line.rfind("play ", 0) == 0 ? 1 : 0;
        changes += line.rfind("change ", 0) == 0 ? 1 : 0;
        stops += line.rfind("stop ", 0) == 0 ? 1 : 0;
    }
    // Two plays are the one impact and the one start of the scrape. Further energies must show up
    // as changes of that sound, not as new plays, and the single stop is the scrape's end.
    const bool ok = plays == 2 && changes > 0 && stops == 1 && environment->QueuedEventCount() == 0;
    std::fprintf(out, "sound: %d plays, %d changes, %d stops: %s\n", plays, changes, stops, OkOrFail(ok));
    return ok;
}

}  // namespace host
