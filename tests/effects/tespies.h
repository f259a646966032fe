// Stand-ins for the services the small temp entities hand their events to:
// an effects interface and a local temp-entity manager that keep each call
// they get, by name and with its arguments, and draw nothing. A test swaps
// them into g_pEffects and g_pTempEnts for as long as it lives.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "effects/effectsclient.h"
#include "effects/tempents.h"
#include "engine/clientinterfaces.h"
#include "math/vector.h"

namespace tetest {

// One recorded call. Which arguments are kept is decided by each override. The pointer is untyped
// because it holds an entity for Fizz and a model for SpawnLocalModel; integers are stored as
// floats, exact up to 2^24.
struct SpyCall {
    std::string name;
    std::vector<Vector> vectors;  // in argument order; angles as vectors
    std::vector<float> numbers;   // every other argument, in order
    const void* entity = nullptr;
};

// Keeps calls in the order they arrived, across all names, so a test can also check the order
// between different effects.
class SpyLog {
public:
    // Names must match exactly, case included. A misspelt name gives 0 rather than an error.
    int32_t CountOf(const std::string& name) const {
        int32_t n = 0;
        for (const SpyCall& c : calls) n += c.name == name ? 1 : 0;
        return n;
    }
    // Searches from the newest call backwards and returns null when there is none. The pointer
    // leads into the vector, so the next recorded call may invalidate it.
    const SpyCall* Last(const std::string& name) const {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->name == name) return &*it;
        return nullptr;
    }
    std::vector<SpyCall> calls;
};

// Installs itself on construction and puts the earlier interface back on destruction. Nested spies
// must therefore be destroyed in reverse order, as locals are, or a stale pointer would be
// restored.
class SpyEffects final : public IEffects {
public:
    // The old pointer is saved in the initialiser, before the body overwrites the global.
    SpyEffects() : m_saved(g_pEffects) { g_pEffects = this; }
    ~SpyEffects() { g_pEffects = m_saved; }
    // A copy's destructor would restore the saved pointer while the first spy was still in use, so
    // copying is ruled out.
    SpyEffects(const SpyEffects&) = delete;
    SpyEffects& operator=(const SpyEffects&) = delete;

    void ReleaseEffectsSlot() override {}
    // Recorded by name alone, so a test can count beams but not look at their arguments.
    void Beam(const Vector&, const Vector&, int32_t, int32_t, uint8_t, uint8_t, float, uint8_t, uint8_t,
              uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t) override {
        log.calls.push_back({"Beam", {}, {}, nullptr});
    }
    // Numbers hold the model index, scale and frame rate, in that order.
    void Smoke(const Vector& origin, int32_t modelIndex, float scale, float frameRate) override {
        log.calls.push_back({"Smoke", {origin}, {static_cast<float>(modelIndex), scale, frameRate}, nullptr});
    }
    // Just the position is kept; the two integers and the direction pointer are dropped, so the
    // pointer is not followed.
    void Sparks(const Vector& position, int32_t, int32_t, const Vector*) override {
        log.calls.push_back({"Sparks", {position}, {}, nullptr});
    }
    void Dust(const Vector& position, const Vector& direction, float, float) override {
        log.calls.push_back({"Dust", {position, direction}, {}, nullptr});
    }
    void MuzzleFlash(const Vector& origin, const QAngle&, float, int32_t) override {
        log.calls.push_back({"MuzzleFlash", {origin}, {}, nullptr});
    }
    void MetalSparks(const Vector& position, const Vector& direction) override {
        log.calls.push_back({"MetalSparks", {position, direction}, {}, nullptr});
    }
    // The flag is stored as 1 for explosive and 0 otherwise.
    void EnergySplash(const Vector& position, const Vector& direction, bool explosive) override {
        log.calls.push_back({"EnergySplash", {position, direction}, {explosive ? 1.0f : 0.0f}, nullptr});
    }
    void Ricochet(const Vector& position, const Vector& direction) override {
        log.calls.push_back({"Ricochet", {position, direction}, {}, nullptr});
    }
    // Time stands still at 0, and the spy reports itself as running on the client.
    float GetCurrentTime() override { return 0.0f; }
    bool RunsOnServer() override { return false; }
    void SetSoundsSuppressed(int32_t) override {}

    SpyLog log;

private:
    IEffects* m_saved;
};

// The real manager for everything else, so that a test's other temp
// entities behave as they would.
class SpyTempEnts final : public CTempEnts {
public:
    // The base manager is built first, then takes the global's place. On destruction the global is
    // restored before the base is torn down.
    SpyTempEnts() : m_saved(g_pTempEnts) { g_pTempEnts = this; }
    ~SpyTempEnts() override { g_pTempEnts = m_saved; }

    // Numbers 0 to 3 are red, green, blue and alpha, 4 and 5 the spray and drop models, and 6 the
    // size.
    void BloodSprite(const Vector& origin, int32_t r, int32_t g, int32_t b, int32_t a, int32_t sprayModel,
                     int32_t dropModel, float size) override {
        log.calls.push_back(
            {"BloodSprite",
             {origin},
             {static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), static_cast<float>(a),
              static_cast<float>(sprayModel), static_cast<float>(dropModel), size},
             nullptr});
    }
    // Numbers hold height, model, count and speed. BubbleTrail uses the same layout with the water
    // height first, so checks on either can share indexes.
    void Bubbles(const Vector& mins, const Vector& maxs, float height, int32_t model, int32_t count,
                 float speed) override {
        log.calls.push_back({"Bubbles",
                             {mins, maxs},
                             {height, static_cast<float>(model), static_cast<float>(count), speed},
                             nullptr});
    }
    void BubbleTrail(const Vector& start, const Vector& end, float waterHeight, int32_t model, int32_t count,
                     float speed) override {
        log.calls.push_back({"BubbleTrail",
                             {start, end},
                             {waterHeight, static_cast<float>(model), static_cast<float>(count), speed},
                             nullptr});
    }
    // The entity is kept as a bare address to compare with; it is not followed or kept alive.
    void Fizz(C_BaseEntity* entity, int32_t model, int32_t density, int32_t current) override {
        log.calls.push_back(
            {"Fizz",
             {},
             {static_cast<float>(model), static_cast<float>(density), static_cast<float>(current)},
             entity});
    }
    void KillAttachedTents(int32_t player) override {
        log.calls.push_back({"KillAttachedTents", {}, {static_cast<float>(player)}, nullptr});
    }
    // The vectors are the origin, then the ejection angles, then the shell's own angles, with
    // angle components copied unchanged into x, y and z.
    void EjectShell(const Vector& origin, const QAngle& direction, const QAngle& shell,
                    int32_t type) override {
        log.calls.push_back(
            {"EjectShell",
             {origin, Vector(direction.x, direction.y, direction.z), Vector(shell.x, shell.y, shell.z)},
             {static_cast<float>(type)},
             nullptr});
    }

    // The model pointer goes into the entity field, so a test compares that field with the model
    // it passed.
    void SpawnLocalModel(const model_t* model, const Vector& origin, const QAngle& angles,
                         const Vector& velocity, float lifetime, int32_t flags) override {
        log.calls.push_back({"SpawnLocalModel",
                             {origin, Vector(angles.x, angles.y, angles.z), velocity},
                             {lifetime, static_cast<float>(flags)},
                             model});
    }

    SpyLog log;

private:
    ITempEnts* m_saved;
};

}  // namespace tetest
