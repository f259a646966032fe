// The move helper: the small service through which movement and prediction
// reach the world outside the player (touches, movement sounds, names, the
// world handle, the physics surface table). The client has exactly one, a
// static object whose address is the module-wide pointer from load to unload.
#pragma once
#include <cstdint>

#include "engine/enginetrace.h"
#include "entities/ehandle.h"
#include "lattice/utlvector.h"
#include "math/vector.h"
#include "plinth/platform.h"

class IPhysicsSurfaceProps;

// Animations movement hands to AnimatePlayer.
constexpr int32_t MOVE_ANIM_WALK = 1;
constexpr int32_t MOVE_ANIM_JUMP = 2;

class IMoveHelper {
public:
    virtual const char* GetEntityName(EHandle handle) = 0;
    virtual void ClearTouches() = 0;
    // False, adding nothing, when this command already touched the entity.
    virtual bool RecordTouch(const TraceResult& trace, const Vector& velocity) = 0;
    virtual void ApplyTouches() = 0;
    virtual void PrintOnNotifyLine(int32_t line, const char* format, ...) QM_PRINTF_FORMAT(3, 4) = 0;
    // A sound script to the local player; a null name plays nothing.
    virtual void PlayMoveSound(const Vector& origin, const char* soundName) = 0;
    // A sample to the local player; a null sample plays nothing.
    virtual void PlayMoveSample(const Vector& origin, int32_t channel, const char* sample, float volume,
                                int32_t soundLevel, int32_t flags, int32_t pitch) = 0;
    virtual void PlayEventHook(int32_t event) = 0;
    // True when the player survives the fall.
    virtual bool ApplyFallDamage() = 0;
    virtual void AnimatePlayer(int32_t animation) = 0;
    virtual IPhysicsSurfaceProps* GetSurfaceTable() = 0;
    virtual bool IsWorldHandle(EHandle handle) = 0;
    virtual ~IMoveHelper() = default;
};

// Null only before the module is loaded and after it is unloaded.
extern IMoveHelper* g_pMoveHelper;

// One touch of one command: the player's velocity when it touched, then the
// trace that found the touch.
struct MoveTouchRecord {
    Vector velocity;
    TraceResult trace;
};

class CMoveHelperClient final : public IMoveHelper {
public:
    // Makes this object the module-wide helper.
    CMoveHelperClient();

    const char* GetEntityName(EHandle handle) override;
    void ClearTouches() override;
    bool RecordTouch(const TraceResult& trace, const Vector& velocity) override;
    void ApplyTouches() override;
    void PrintOnNotifyLine(int32_t line, const char* format, ...) override QM_PRINTF_FORMAT(3, 4);
    void PlayMoveSound(const Vector& origin, const char* soundName) override;
    void PlayMoveSample(const Vector& origin, int32_t channel, const char* sample, float volume,
                        int32_t soundLevel, int32_t flags, int32_t pitch) override;
    void PlayEventHook(int32_t event) override;
    bool ApplyFallDamage() override;
    void AnimatePlayer(int32_t animation) override;
    IPhysicsSurfaceProps* GetSurfaceTable() override;
    bool IsWorldHandle(EHandle handle) override;
    // Forgets the module-wide pointer and frees the touch list.
    ~CMoveHelperClient() override;

    int32_t TouchCount() const { return m_Touches.Count(); }
    const MoveTouchRecord& Touch(int32_t i) const { return m_Touches[i]; }

private:
    // Kept across commands so a steady frame does not allocate.
    CUtlVector<MoveTouchRecord> m_Touches;
};
