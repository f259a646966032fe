// Collision text from the fuzzer's bytes, read through the host's key parser
// by the client's solid reader, its model object maker and its world
// builder, and as a surface-property file. Whatever the text says, every
// parser is released, names stay terminated, objects are made only from the
// data's own collision models, and the world object is the first made.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/physics.h"
#include "entities/physics.h"
#include "entities/physobjectutil.h"
#include "entities/physworld.h"
#include "frame/engineinterfaces.h"
#include "host/fakephysics.h"
#include "host/fakesurfaceprops.h"
#include "host/modeltable.h"
#include "plinth/dbg.h"

namespace {

void Quiet(SpewType, int, const char*) {}

// Calls abort directly instead of using assert, so the checks also hold in builds with NDEBUG.
void Check(bool condition) {
    if (!condition) std::abort();
}

// The search is bounded by the field's size, so an unterminated name gives false without reading
// past it.
bool Terminated(const char* field, size_t size) { return std::memchr(field, 0, size) != nullptr; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_quiet = (SpewOutput_Set(Quiet), true);
    (void)s_quiet;
    // The copy adds the terminator that the raw input lacks. Readers taking c_str() see the text
    // only up to its first zero byte.
    const std::string text(reinterpret_cast<const char*>(data), size);

    host::FakePhysics physics;
    host::FakePhysicsCollision collision;
    host::FakePhysicsSurfaceProps props;
    host::ModelTable models;
    auto* environment = static_cast<host::FakePhysicsEnvironment*>(physics.CreateEnvironment());
    // These fakes are locals, so the previous state is saved here and put back before they go.
    const ClientPhysicsState savedState = ClientPhysics();
    ClientPhysics().environment = environment;
    g_pPhysicsCollision = &collision;
    g_pPhysicsSurfaceProps = &props;
    g_pModelInfo = &models;
    // The parity of the input's length picks the setting, so both are covered without spending a
    // byte of text.
    collision.SetSupportsVirtualTerrain(size % 2 == 1);

    host::ParseSurfaceText(props, "fuzz.txt", text.c_str());

    CPhysCollide boxes[3];
    CPhysCollide* solids[3] = {&boxes[0], &boxes[1], &boxes[2]};
    // Each index equals its position; the addresses later show which collision model an object was
    // made from.
    for (int i = 0; i < 3; ++i) boxes[i].index = i;
    PhysCollisionData collide{3, 0, solids, text.c_str()};
    const int32_t model = models.AddStudio("models/fuzz.mdl", Vector(-1, -1, -1), Vector(1, 1, 1));
    models.Edit(model)->collisionData = &collide;
    models.Edit(model)->contents = 0x20;

    // -1 accepts any solid, 0 to 2 are the real ones, 3 is just past the end and the last is the
    // largest int32_t.
    for (int32_t index : {-1, 0, 1, 2, 3, 0x7FFFFFFF}) {
        PhysSolid solid;
        const bool found = PhysModelParseSolid(solid, nullptr, &collide, index);
        Check(!found || index < 0 || solid.index == index);
        // Checked even when nothing was found, so a failed parse must still leave a terminated,
        // usable record.
        Check(Terminated(solid.name, sizeof(solid.name)) && Terminated(solid.parent, sizeof(solid.parent)) &&
              Terminated(solid.surfaceprop, sizeof(solid.surfaceprop)));
        Check(solid.params.enableCollisions && solid.params.gameData == nullptr);
    }

    // Null is a valid outcome, as the text may describe nothing usable.
    IPhysicsObject* object = PhysModelCreate(nullptr, model, Vector(), QAngle(), nullptr);
    if (object) {
        const CPhysCollide* made = object->GetCollide();
        Check(made == &boxes[0] || made == &boxes[1] || made == &boxes[2]);
        // 0x20 is the contents set on the model above; bit 0x01 must be present as well, and
        // further bits are allowed.
        Check((object->GetContents() & 0x21u) == 0x21u);
        PhysDestroyObject(object, nullptr);
    }
    // Also holds after a null result: a failed creation may leave no object behind. The world
    // builder below thus starts from an empty environment.
    Check(environment->ObjectCount() == 0);

    IPhysicsObject* world = PhysCreateWorld(nullptr, &collide, g_PhysDefaultObjectParams);
    // With no objects the result must be null; otherwise it must be object 0, even if more were
    // made.
    Check(world == (environment->ObjectCount() > 0 ? environment->Object(0) : nullptr));
    for (int i = 0; i < environment->ObjectCount(); ++i) {
        const CPhysCollide* made = environment->Object(i)->GetCollide();
        Check(made == &boxes[0] || made == &boxes[1] || made == &boxes[2]);
    }
    Check(collision.LiveParsers() == 0);

    // The globals must let go of the fakes before the return destroys them.
    ClientPhysics() = savedState;
    g_pPhysicsCollision = nullptr;
    g_pPhysicsSurfaceProps = nullptr;
    g_pModelInfo = nullptr;
    return 0;
}
