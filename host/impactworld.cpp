/*
 * Fills an engine with surfaces, sounds and solids that bullets can hit. One loop index ties a
 * material's name, letter, surface and wall together, so these lists must stay in the same order.
 * The engine keeps what is added; the returned struct carries only the surface indices.
 */
#include "host/impactworld.h"

#include <string>

#include "engine/physics.h"
#include "host/fakeengine.h"
#include "host/fakephysics.h"
#include "host/fakesound.h"
#include "host/fakestaticprops.h"
#include "host/traceworld.h"

namespace host {

namespace {

// Runs parallel to kMaterialOrder: entry 3, "glass", belongs to 'G'. A name too few would leave a
// null pointer for the loop to build a string from.
const char* const kSurfaceNames[ImpactWorld::kMaterials] = {"concrete", "wood",     "metal",   "glass",
                                                            "grubwing", "dirt",     "computer"};

}  // namespace

ImpactWorld BuildImpactWorld(FakeEngine& engine) {
    ImpactWorld world;
    for (int32_t m = 0; m < ImpactWorld::kMaterials; ++m) {
        const std::string name = kSurfaceNames[m];
        const std::string sound = name + ".BulletImpact";
        PhysSurfaceRecord record{};
        record.gameMaterial = static_cast<uint16_t>(ImpactWorld::kMaterialOrder[m]);
        // The string comes first because the surface record carries its index.
        record.bulletImpact = engine.physicsSurfaceProps.AddString(sound);
        world.surfaces[m] = engine.physicsSurfaceProps.AddSurface(name, record);
        SoundScriptEntry entry;
        entry.name = sound;
        entry.waves = {"impacts/" + name + ".wav"};
        engine.soundEmitter.AddScript(entry);

        const Vector at = world.WallPoint(m);
        // Walls are 40 wide at a spacing of 40, so neighbours meet without gaps: material 2 spans
        // y 60 to 100.
        const TraceWorld::BoxId wall =
            engine.trace.AddWorldBox(at + Vector(0.0f, -20.0f, -50.0f), at + Vector(10.0f, 20.0f, 50.0f), 1);
        engine.trace.SetSurface(wall, static_cast<int16_t>(world.surfaces[m]));
    }
    // Sky above everything: impacts on it show no burst.
    const TraceWorld::BoxId sky = engine.trace.AddWorldBox(Vector(-500, -500, 200), Vector(500, 500, 210), 1);
    engine.trace.SetSurface(sky, static_cast<int16_t>(world.surfaces[0]));
    engine.trace.SetSurfaceFlags(sky, 0x4);

    FakeStaticProp prop;
    prop.mins = Vector(-4, -4, -4);
    prop.maxs = Vector(4, 4, 4);
    prop.surfaceProps = static_cast<int16_t>(world.surfaces[0]);
    prop.origin = Vector(60, -10, 0);
    engine.staticProps.props.push_back(prop);
    // push_back copied the first prop, so the second differs only in place and colour.
    prop.origin = Vector(60, 10, 0);
    prop.materialColor = Vector(0.5f, 0.4f, 0.3f);
    engine.staticProps.props.push_back(prop);
    return world;
}

}  // namespace host
