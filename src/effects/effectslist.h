// Client-side effects that are neither particles nor entities (tracer
// streaks, spark lines, rings): each draws itself as a camera-facing mesh
// and says when its own clock has run out. All of them live in one list of
// fixed size that the view renderer draws once per scene.
#pragma once
#include <cstdint>

class ConVar;

class CClientSideEffect {
public:
    // The name is not copied: it must outlive the effect (a literal).
    explicit CClientSideEffect(const char* name) : m_pszName(name) {}
    CClientSideEffect(const CClientSideEffect&) = delete;
    CClientSideEffect& operator=(const CClientSideEffect&) = delete;
    virtual ~CClientSideEffect() = default;

    // Ages the effect by the frame time (seconds) and draws it.
    virtual void Draw(double frameTime) = 0;
    virtual const char* GetName() { return m_pszName; }
    virtual bool IsActive() { return m_bActive != 0; }
    // Lets go of what the effect holds; the list deletes it afterwards.
    virtual void Destroy() { m_bActive = 0; }
    // Each kind adds its own Update (ageing by the frame time) after these.

protected:
    const char* m_pszName;
    uint8_t m_bActive = 1;
};

class IEffectsList {
public:
    virtual ~IEffectsList() = default;
    // The list owns what it is given, taken or not.
    virtual void AddEffect(CClientSideEffect* effect) = 0;
    // Draws (and ages by the frame time, seconds) every effect listed.
    virtual void DrawEffects(double frameTime) = 0;
    virtual void RemoveAllEffects() = 0;
};

class CEffectsList final : public IEffectsList {
public:
    // Enough for a busy fire fight; past it new effects are refused rather
    // than the list growing during a frame.
    static constexpr int32_t kMaxEffects = 256;

    CEffectsList() = default;
    CEffectsList(const CEffectsList&) = delete;
    CEffectsList& operator=(const CEffectsList&) = delete;

    // A null effect is ignored. When the list is full the effect is refused
    // with "No room for effect %s\n" (developer level 1) and deleted.
    void AddEffect(CClientSideEffect* effect) override;
    // Last to first: each effect draws, then leaves the list when it has
    // expired, so an effect is still drawn in the frame its clock runs out.
    void DrawEffects(double frameTime) override;
    void RemoveAllEffects() override;

    int32_t Count() const { return m_nEffects; }
    // Null outside 0..Count()-1.
    CClientSideEffect* EffectAt(int32_t i) const { return i >= 0 && i < m_nEffects ? m_pEffects[i] : nullptr; }

private:
    void RemoveAt(int32_t i);

    CClientSideEffect* m_pEffects[kMaxEffects] = {};  // owned
    int32_t m_nEffects = 0;
};

extern IEffectsList* g_pEffectsList;
// The one list behind g_pEffectsList, for the code that reads its contents.
CEffectsList& ClientSideEffects();

// Non-zero: thin tracer streaks keep at least half a pixel of width, with
// a faint glow around them.
extern ConVar tracer_extra;
