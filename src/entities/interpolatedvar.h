// Interpolated variables: each watches one networked field of an entity and
// keeps a short, time-stamped history of the values received for it. Every
// frame the field is given the value the history holds for "now minus the
// interpolation amount", so that entities move smoothly between snapshots
// that arrive less often than frames are drawn.
//
// Sections:
//   kind flags and the interface the entity code drives
//   interpolation context, network-update time, console variables, hooks
//   element operations (the extension point for new element kinds)
//   CInterpolatedVarArrayBase and its one- and N-element forms
//   template definitions
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "lattice/convar.h"
#include "lattice/utlvector.h"
#include "math/matrix.h"
#include "math/vector.h"

// ---- Kind flags and the interface ---------------------------------------

constexpr uint8_t LATCH_ANIMATION_VAR = 0x1;       // recorded at the entity's animation time
constexpr uint8_t LATCH_SIMULATION_VAR = 0x2;      // recorded at the entity's simulation time
constexpr uint8_t EXCLUDE_AUTO_LATCH = 0x4;        // never recorded by the automatic latch
constexpr uint8_t EXCLUDE_AUTO_INTERPOLATE = 0x8;  // not interpolated by the per-frame pass
constexpr uint8_t INTERPOLATE_LINEAR_ONLY = 0x10;  // two-point interpolation only, never the curve

class IInterpolatedVar {
public:
    virtual ~IInterpolatedVar() = default;
    // The live field (not owned) and the kind flags.
    virtual void BindValue(void* value, uint8_t kindFlags) = 0;
    virtual void SetInterpAmount(float seconds) = 0;
    // Adds the live value to the history at `time`; true when it differs
    // from the newest entry (or the history was empty).
    virtual bool RecordChange(float time) = 0;
    // The history becomes three copies of the live value at the current time.
    virtual void ResetHistory() = 0;
    // Writes the value at `time` minus the interpolation amount into the
    // live field; true when no further change can come from the history.
    virtual bool InterpolateAt(float time) = 0;
    virtual uint8_t GetKindFlags() const = 0;
    // Copies the last recorded value back into the live field; the bytes
    // copied.
    virtual int32_t RestoreNetworkedValue() = 0;
    // Copies history and state from a variable of the same class and element
    // count; anything else is left alone.
    virtual void CopyFrom(const IInterpolatedVar& other) = 0;
    virtual const char* GetLabel() const = 0;
    virtual void SetLabel(const char* label) = 0;
};

// ---- Interpolation context, network-update time, settings ---------------

// How the history may be read right now. Contexts nest: each use pushes one
// and pops it when done, so the enclosing one comes back unchanged.
struct InterpolationContext {
    InterpolationContext* pPrevious = nullptr;
    uint8_t allowExtrapolation = 0;  // 1: a history that ran out may be carried forward
    float lastSnapshotTime = 0.0f;   // seconds, the engine's time of the newest snapshot
};

// The innermost context, or null; without one nothing extrapolates.
const InterpolationContext* InterpolationContext_Current();
// Links `context` in front of the current one; it must outlive its pop.
void InterpolationContext_Push(InterpolationContext* context);
// Unlinks `context` when it is the innermost one; anything else is ignored,
// so an unbalanced pop cannot cut off contexts that are still in use.
void InterpolationContext_Pop(InterpolationContext* context);

// A context for the life of a scope. It starts as a copy of the enclosing
// context's settings (no extrapolation, snapshot time 0 when there is none).
class CInterpolationContextScope {
public:
    CInterpolationContextScope();
    ~CInterpolationContextScope();
    void SetAllowExtrapolation(bool allow) { m_Context.allowExtrapolation = allow ? 1 : 0; }
    void SetLastSnapshotTime(float seconds) { m_Context.lastSnapshotTime = seconds; }

    CInterpolationContextScope(const CInterpolationContextScope&) = delete;
    CInterpolationContextScope& operator=(const CInterpolationContextScope&) = delete;

private:
    InterpolationContext m_Context;
};

// The engine's last snapshot time, taken when a network update begins; each
// RecordChange stamps it as the variable's last change time.
void SetNetworkUpdateTime(float seconds);
float GetNetworkUpdateTime();

// The engine's current time (seconds); 0 before the engine hands over its
// globals.
float InterpolatedVars_CurrentTime();

// Installed by the entity code: called when "cl_interp" or "cl_interp_npcs"
// changes (every entity re-applies its amounts), and when "cl_interp_all"
// becomes non-zero (every entity that needs interpolation joins the list).
// Null uninstalls.
void InterpolatedVars_SetAmountsChangedHook(void (*hook)());
void InterpolatedVars_SetInterpolateAllHook(void (*hook)());

extern ConVar cl_interp;              // seconds of lag, 0.01 to 1.0
extern ConVar cl_interp_npcs;         // seconds of lag for non-player characters when above cl_interp
extern ConVar cl_interpolate;         // 0 turns interpolation off
extern ConVar cl_extrapolate;         // 0 turns extrapolation off
extern ConVar cl_extrapolate_amount;  // seconds a history may be carried past its newest entry
extern ConVar cl_interp_all;          // non-zero keeps every entity in the interpolation list
extern ConVar sv_alternateticks;      // server simulates on alternate ticks

// ---- Element operations -------------------------------------------------

// What interpolating one element of a kind needs. A new element kind (the
// animation layers) supplies a specialisation with the same members:
//   kThreePoint  whether the three-point curve applies to the kind
//   Shift        a + (b - a) * f, used to move the curve's oldest point
//   Curve        the three-point value at fraction u of the way from p1 to p2
//   TwoPoint     the value at fraction u of the way from a to b
//   Extrapolate  older carried towards and past newest by factor (> 1)
template <class T>
struct InterpolatedElementOps;

// Numbers and positions: straight lines and the cubic Hermite curve whose
// tangents are the differences to the neighbouring samples.
template <class T>
struct LinearElementOps {
    static constexpr bool kThreePoint = true;
    static T Shift(const T& a, const T& b, float f) { return a + (b - a) * f; }
    static void Curve(T& out, const T& p0, const T& p1, const T& p2, float u, bool) {
        const float u2 = u * u;
        const float u3 = u2 * u;
        out = p1 * (2.0f * u3 - 3.0f * u2 + 1.0f) + p2 * (3.0f * u2 - 2.0f * u3) +
              (p1 - p0) * (u3 - 2.0f * u2 + u) + (p2 - p1) * (u3 - u2);
    }
    // d/du of Curve.
    static T CurveDerivative(const T& p0, const T& p1, const T& p2, float u) {
        const float u2 = u * u;
        return p1 * (6.0f * u2 - 6.0f * u) + p2 * (6.0f * u - 6.0f * u2) +
               (p1 - p0) * (3.0f * u2 - 4.0f * u + 1.0f) + (p2 - p1) * (3.0f * u2 - 2.0f * u);
    }
    static void TwoPoint(T& out, const T& a, const T& b, float u, bool) { out = a + (b - a) * u; }
    static void Extrapolate(T& out, const T& older, const T& newest, float factor) {
        out = older + (newest - older) * factor;
    }
};

template <>
struct InterpolatedElementOps<Vector> : LinearElementOps<Vector> {};
template <>
struct InterpolatedElementOps<float> : LinearElementOps<float> {};

// Angles: orientations are joined on the sphere of rotations, so the shorter
// way round is taken and no gimbal wobble shows; an angle marked looping is
// blended per component instead. The curve does not apply to them.
template <>
struct InterpolatedElementOps<QAngle> {
    static constexpr bool kThreePoint = false;
    static QAngle Shift(const QAngle& a, const QAngle&, float) { return a; }
    static void Curve(QAngle& out, const QAngle&, const QAngle& p1, const QAngle& p2, float u, bool looping) {
        TwoPoint(out, p1, p2, u, looping);
    }
    static void TwoPoint(QAngle& out, const QAngle& a, const QAngle& b, float u, bool looping) {
        if (looping) {
            for (int i = 0; i < 3; ++i) out[i] = a[i] + (b[i] - a[i]) * u;
        } else if (a == b) {
            out = a;
        } else {
            Slerp(out, a, b, u);
        }
    }
    static void Extrapolate(QAngle& out, const QAngle& older, const QAngle& newest, float factor) {
        Slerp(out, older, newest, factor);
    }
    static void Slerp(QAngle& out, const QAngle& a, const QAngle& b, float t) {
        Quaternion qa, qb, q;
        Quaternion_FromQAngle(a, qa);
        Quaternion_FromQAngle(b, qb);
        Quaternion_Slerp(qa, qb, t, q);
        Quaternion_ToQAngle(q, out);
    }
};

// ---- The variables ------------------------------------------------------

// One received sample of all n elements.
template <class T>
struct HistoryEntry {
    float time = 0.0f;              // seconds, the time the values were recorded at
    CUtlVector<T> values;           // the variable's element count of values
    HistoryEntry* pPrev = nullptr;  // the next newer entry; the newest's is the oldest
    HistoryEntry* pNext = nullptr;  // the next older entry; the oldest's is the newest
};

// The neighbours of a target time in a history. prev == next is a hold of
// one entry; a non-null oldest selects the three-point curve.
template <class T>
struct HistoryNeighbours {
    const HistoryEntry<T>* prev = nullptr;    // at or before the target time
    const HistoryEntry<T>* next = nullptr;    // after it
    const HistoryEntry<T>* oldest = nullptr;  // before prev, for the curve
    float fraction = 0.0f;                    // of the way from prev to next, at most 2
    bool noMoreChanges = false;
};

template <class T>
class CInterpolatedVarArrayBase : public IInterpolatedVar {
    static_assert(std::is_trivially_copyable_v<T>, "history values are copied and compared as bytes");

public:
    using Entry = HistoryEntry<T>;
    using Ops = InterpolatedElementOps<T>;

    explicit CInterpolatedVarArrayBase(const char* label = nullptr) : m_pLabel(label) {}
    ~CInterpolatedVarArrayBase() override;

    void BindValue(void* value, uint8_t kindFlags) override;
    void SetInterpAmount(float seconds) override { m_flInterpAmount = seconds; }
    bool RecordChange(float time) override;
    void ResetHistory() override;
    bool InterpolateAt(float time) override;
    uint8_t GetKindFlags() const override { return m_KindFlags; }
    int32_t RestoreNetworkedValue() override;
    void CopyFrom(const IInterpolatedVar& other) override;
    const char* GetLabel() const override { return m_pLabel; }
    void SetLabel(const char* label) override { m_pLabel = label; }

    // A change of count (0 to 255) frees and re-creates the last-recorded
    // values and looping flags zero-filled, and resets the history. Counts
    // outside that range are refused with a warning.
    void SetElementCount(int32_t count);
    int32_t GetElementCount() const { return m_nElementCount; }
    // Looping elements (angles that wrap) are blended per component.
    void SetLooping(bool looping, int32_t element = 0);
    bool IsLooping(int32_t element = 0) const;
    // Writes one element of every history entry (a value the client, not
    // the server, decides); an element outside the count does nothing.
    void SetElementInHistory(int32_t element, const T& value);

    float GetInterpAmount() const { return m_flInterpAmount; }
    int32_t HistoryCount() const { return m_nHistoryCount; }
    float GetLastChangeTime() const { return m_flLastChangeTime; }
    const T& LastRecorded(int32_t element = 0) const { return m_LastRecorded[element]; }
    // The newest entry; older ones follow through pNext until it comes round
    // again. Null when the history is empty.
    const Entry* GetHistoryHead() const { return m_pHistory; }
    // The values of the second-newest entry, or null when the history holds
    // fewer than two (the caller then uses the live value).
    const T* GetPrev() const { return m_nHistoryCount >= 2 ? m_pHistory->pNext->values.Base() : nullptr; }

    // The neighbours of target time t (already less the interpolation
    // amount); false, with nothing found, when the history is empty.
    bool FindHistoryNeighbours(float t, HistoryNeighbours<T>& out) const;

    // Velocity (per second) of each element at `time`, into out[0..n); only
    // vector variables have one (the others write zeros). Not a constrained
    // member: every compiler must be able to instantiate the whole class.
    void GetDerivative(Vector* out, float time) const;

    CInterpolatedVarArrayBase(const CInterpolatedVarArrayBase&) = delete;
    CInterpolatedVarArrayBase& operator=(const CInterpolatedVarArrayBase&) = delete;

protected:
    // The entry older than `hold` to extrapolate from, when the context and
    // this variable allow carrying the history past `hold`; else null.
    const Entry* ExtrapolationSource(const Entry* hold) const;
    // Deletes every entry at or before x, except the three newest.
    void PruneHistory(float x);

private:
    Entry* AllocEntry();
    void LinkAsHead(Entry* e);
    void LinkAsTail(Entry* e);
    void Unlink(Entry* e);
    void FreeEntry(Entry* e);
    void ClearHistory();
    void DeleteFreeEntries();
    bool SameValues(const T* a, const T* b) const {
        return std::memcmp(a, b, static_cast<size_t>(m_nElementCount) * sizeof(T)) == 0;
    }
    void WriteValues(const T* values) {
        std::memcpy(m_pValue, values, static_cast<size_t>(m_nElementCount) * sizeof(T));
    }

    T* m_pValue = nullptr;        // the live field, n elements, not owned
    Entry* m_pHistory = nullptr;  // newest entry of a circular list, newest first
    int32_t m_nHistoryCount = 0;
    CUtlVector<T> m_LastRecorded;     // the live value at the last RecordChange
    float m_flLastChangeTime = 0.0f;  // network-update time of the last RecordChange
    uint8_t m_KindFlags = 0;
    uint8_t m_nElementCount = 0;
    CUtlVector<uint8_t> m_Looping;   // per element: 1 = blend per component
    float m_flInterpAmount = 0.0f;   // seconds this variable lags behind
    const char* m_pLabel = nullptr;  // debug name, not owned
    // Entries pruned from the history, kept for the next records so that a
    // steady stream of snapshots allocates nothing. Linked through pNext.
    Entry* m_pFreeEntries = nullptr;
};

template <class T, int N>
class CInterpolatedVarArray : public CInterpolatedVarArrayBase<T> {
    static_assert(N >= 1 && N <= 255, "the element count is a byte");

public:
    explicit CInterpolatedVarArray(const char* label = nullptr) : CInterpolatedVarArrayBase<T>(label) {
        this->SetElementCount(N);
    }
};

template <class T>
class CInterpolatedVar : public CInterpolatedVarArrayBase<T> {
public:
    explicit CInterpolatedVar(const char* label = nullptr) : CInterpolatedVarArrayBase<T>(label) {
        this->SetElementCount(1);
    }
    const T& LastRecorded() const { return CInterpolatedVarArrayBase<T>::LastRecorded(0); }
};

// ---- Template definitions -----------------------------------------------

namespace interp_detail {
// Samples closer than this are one instant: no fraction or slope is taken
// between them.
constexpr float kSameTime = 0.0001f;
// Extrapolation needs samples at least this far apart; closer ones give a
// slope too steep to trust.
constexpr float kMinExtrapolationSpan = 0.001f;
// History kept behind the interpolation target when recording; the next
// interpolation trims it much closer.
constexpr float kRecordKeepSeconds = 2.0f;
// History kept behind the target while interpolating.
constexpr float kInterpolateKeepSeconds = 0.05f;
void WarnBadElementCount(const char* label, int32_t count);
}  // namespace interp_detail

template <class T>
CInterpolatedVarArrayBase<T>::~CInterpolatedVarArrayBase() {
    ClearHistory();
    DeleteFreeEntries();
}

template <class T>
void CInterpolatedVarArrayBase<T>::BindValue(void* value, uint8_t kindFlags) {
    m_pValue = static_cast<T*>(value);
    m_KindFlags = kindFlags;
}

template <class T>
typename CInterpolatedVarArrayBase<T>::Entry* CInterpolatedVarArrayBase<T>::AllocEntry() {
    Entry* e = m_pFreeEntries;
    if (e) {
        m_pFreeEntries = e->pNext;
    } else {
        e = new Entry;
        e->values.AssignArray(nullptr, m_nElementCount);
    }
    e->pPrev = e->pNext = nullptr;
    return e;
}

template <class T>
void CInterpolatedVarArrayBase<T>::FreeEntry(Entry* e) {
    e->pPrev = nullptr;
    e->pNext = m_pFreeEntries;
    m_pFreeEntries = e;
}

template <class T>
void CInterpolatedVarArrayBase<T>::LinkAsHead(Entry* e) {
    LinkAsTail(e);
    m_pHistory = e;
}

template <class T>
void CInterpolatedVarArrayBase<T>::LinkAsTail(Entry* e) {
    if (!m_pHistory) {
        e->pPrev = e->pNext = e;
        m_pHistory = e;
    } else {
        Entry* tail = m_pHistory->pPrev;
        e->pNext = m_pHistory;
        e->pPrev = tail;
        tail->pNext = e;
        m_pHistory->pPrev = e;
    }
    ++m_nHistoryCount;
}

template <class T>
void CInterpolatedVarArrayBase<T>::Unlink(Entry* e) {
    if (e->pNext == e) {
        m_pHistory = nullptr;
    } else {
        e->pPrev->pNext = e->pNext;
        e->pNext->pPrev = e->pPrev;
        if (m_pHistory == e) m_pHistory = e->pNext;
    }
    --m_nHistoryCount;
}

template <class T>
void CInterpolatedVarArrayBase<T>::ClearHistory() {
    while (m_pHistory) {
        Entry* e = m_pHistory;
        Unlink(e);
        FreeEntry(e);
    }
}

template <class T>
void CInterpolatedVarArrayBase<T>::DeleteFreeEntries() {
    while (m_pFreeEntries) {
        Entry* e = m_pFreeEntries;
        m_pFreeEntries = e->pNext;
        delete e;
    }
}

template <class T>
void CInterpolatedVarArrayBase<T>::SetElementCount(int32_t count) {
    if (count < 0 || count > 255) {
        interp_detail::WarnBadElementCount(m_pLabel, count);
        return;
    }
    if (count == m_nElementCount) return;
    // Entries are sized for the old count; none may be reused.
    ClearHistory();
    DeleteFreeEntries();
    m_nElementCount = static_cast<uint8_t>(count);
    m_LastRecorded.ClearAndFree();
    m_LastRecorded.AssignArray(nullptr, count);
    if (count > 0)
        std::memset(static_cast<void*>(m_LastRecorded.Base()), 0, static_cast<size_t>(count) * sizeof(T));
    m_Looping.ClearAndFree();
    m_Looping.AssignArray(nullptr, count);
    if (count > 0) std::memset(m_Looping.Base(), 0, static_cast<size_t>(count));
    ResetHistory();
}

template <class T>
void CInterpolatedVarArrayBase<T>::SetLooping(bool looping, int32_t element) {
    if (element >= 0 && element < m_nElementCount) m_Looping[element] = looping ? 1 : 0;
}

template <class T>
bool CInterpolatedVarArrayBase<T>::IsLooping(int32_t element) const {
    return element >= 0 && element < m_nElementCount && m_Looping[element] != 0;
}

template <class T>
void CInterpolatedVarArrayBase<T>::SetElementInHistory(int32_t element, const T& value) {
    if (element < 0 || element >= m_nElementCount) return;
    Entry* e = m_pHistory;
    for (int32_t i = 0; i < m_nHistoryCount && e; ++i, e = e->pNext) e->values[element] = value;
}

template <class T>
bool CInterpolatedVarArrayBase<T>::RecordChange(float time) {
    if (!m_pValue || m_nElementCount == 0) return false;  // nothing to record
    const bool changed = !m_pHistory || !SameValues(m_pValue, m_pHistory->values.Base());

    // A record at the same instant or earlier replaces what is there: the
    // history stays strictly newest first.
    while (m_pHistory && !(m_pHistory->time < time - interp_detail::kSameTime)) {
        Entry* e = m_pHistory;
        Unlink(e);
        FreeEntry(e);
    }
    Entry* e = AllocEntry();
    e->time = time;
    std::memcpy(e->values.Base(), m_pValue, static_cast<size_t>(m_nElementCount) * sizeof(T));
    LinkAsHead(e);

    std::memcpy(m_LastRecorded.Base(), m_pValue, static_cast<size_t>(m_nElementCount) * sizeof(T));
    m_flLastChangeTime = GetNetworkUpdateTime();

    PruneHistory(InterpolatedVars_CurrentTime() - m_flInterpAmount - interp_detail::kRecordKeepSeconds);
    return changed;
}

template <class T>
void CInterpolatedVarArrayBase<T>::PruneHistory(float x) {
    // Recording keeps the history in order, newest first (an entry never
    // follows one older than itself), so the entries at or before x are the
    // oldest ones: the walk starts at the tail and ends at the first entry
    // later than x, touching only what it deletes.
    while (m_nHistoryCount > 3) {
        Entry* oldest = m_pHistory->pPrev;
        if (!(oldest->time <= x)) break;
        Unlink(oldest);
        FreeEntry(oldest);
    }
}

template <class T>
void CInterpolatedVarArrayBase<T>::ResetHistory() {
    ClearHistory();
    if (!m_pValue || m_nElementCount == 0) return;
    const float now = InterpolatedVars_CurrentTime();
    for (int i = 0; i < 3; ++i) {
        Entry* e = AllocEntry();
        e->time = now;
        std::memcpy(e->values.Base(), m_pValue, static_cast<size_t>(m_nElementCount) * sizeof(T));
        LinkAsHead(e);
    }
    std::memcpy(m_LastRecorded.Base(), m_pValue, static_cast<size_t>(m_nElementCount) * sizeof(T));
}

template <class T>
int32_t CInterpolatedVarArrayBase<T>::RestoreNetworkedValue() {
    if (!m_pValue || m_nElementCount == 0) return 0;
    WriteValues(m_LastRecorded.Base());
    return static_cast<int32_t>(m_nElementCount * sizeof(T));
}

template <class T>
void CInterpolatedVarArrayBase<T>::CopyFrom(const IInterpolatedVar& other) {
    if (&other == this) return;
    const auto* src = dynamic_cast<const CInterpolatedVarArrayBase<T>*>(&other);
    if (!src || src->m_nElementCount != m_nElementCount) return;
    const size_t bytes = static_cast<size_t>(m_nElementCount) * sizeof(T);

    ClearHistory();
    if (const Entry* from = src->m_pHistory) {
        do {
            Entry* e = AllocEntry();
            e->time = from->time;
            std::memcpy(e->values.Base(), from->values.Base(), bytes);
            LinkAsTail(e);
            from = from->pNext;
        } while (from != src->m_pHistory);
    }
    if (bytes) {
        std::memcpy(m_LastRecorded.Base(), src->m_LastRecorded.Base(), bytes);
        std::memcpy(m_Looping.Base(), src->m_Looping.Base(), m_nElementCount);
    }
    m_flLastChangeTime = src->m_flLastChangeTime;
    m_flInterpAmount = src->m_flInterpAmount;
}

template <class T>
bool CInterpolatedVarArrayBase<T>::FindHistoryNeighbours(float t, HistoryNeighbours<T>& out) const {
    out = HistoryNeighbours<T>{};
    if (!m_pHistory) return false;

    const Entry* next = nullptr;
    const Entry* e = m_pHistory;
    do {
        if (e->time == 0.0f) break;  // a zeroed entry ends what the history knows
        if (e->time > t) {
            next = e;
            e = e->pNext;
            continue;
        }
        out.prev = e;
        if (!next) {
            out.next = e;
            out.noMoreChanges = true;
            return true;
        }
        out.next = next;
        const float span = next->time - e->time;
        if (span > interp_detail::kSameTime) {
            const float f = (t - e->time) / span;
            out.fraction = f < 2.0f ? f : 2.0f;
        }
        if (!(m_KindFlags & INTERPOLATE_LINEAR_ONLY) && e->pNext != m_pHistory &&
            e->time - e->pNext->time > interp_detail::kSameTime)
            out.oldest = e->pNext;
        out.noMoreChanges = next == m_pHistory && SameValues(e->values.Base(), next->values.Base()) &&
                            (!out.oldest || SameValues(e->values.Base(), out.oldest->values.Base()));
        return true;
    } while (e != m_pHistory);

    // Every entry was newer than t, or a zeroed entry was met: hold the
    // oldest usable one.
    out.prev = out.next = next ? next : e;
    return true;
}

template <class T>
const typename CInterpolatedVarArrayBase<T>::Entry* CInterpolatedVarArrayBase<T>::ExtrapolationSource(
    const Entry* hold) const {
    const InterpolationContext* context = InterpolationContext_Current();
    if (!context || !context->allowExtrapolation) return nullptr;
    if (hold->pNext == m_pHistory) return nullptr;  // hold is the oldest entry
    const Entry* older = hold->pNext;
    if (older->time == 0.0f) return nullptr;
    if (!(m_flInterpAmount > 0.000001f)) return nullptr;
    // A variable the newest snapshot did not touch has stopped moving on the
    // server; carrying it on would run away.
    if (context->lastSnapshotTime > m_flLastChangeTime) return nullptr;
    return older;
}

template <class T>
bool CInterpolatedVarArrayBase<T>::InterpolateAt(float time) {
    if (!m_pValue || m_nElementCount == 0) return true;
    const float t = time - m_flInterpAmount;
    HistoryNeighbours<T> nb;
    if (!FindHistoryNeighbours(t, nb)) return true;

    const int n = m_nElementCount;
    const T* prev = nb.prev->values.Base();
    const T* next = nb.next->values.Base();
    if (nb.oldest) {
        const T* oldest = nb.oldest->values.Base();
        const float spanNext = nb.next->time - nb.prev->time;
        const float spanOld = nb.prev->time - nb.oldest->time;
        // Unequal spacing would bend the curve; the oldest point is moved to
        // prev's time less the newer span, along the line towards prev.
        const bool shift = Ops::kThreePoint && std::fabs(spanNext - spanOld) > interp_detail::kSameTime &&
                           spanOld > interp_detail::kSameTime;
        const float k = shift ? 1.0f - spanNext / spanOld : 0.0f;
        for (int i = 0; i < n; ++i) {
            const T p0 = shift ? Ops::Shift(oldest[i], prev[i], k) : oldest[i];
            Ops::Curve(m_pValue[i], p0, prev[i], next[i], nb.fraction, m_Looping[i] != 0);
        }
    } else if (nb.prev == nb.next) {
        const Entry* older = ExtrapolationSource(nb.prev);
        const float span = older ? nb.prev->time - older->time : 0.0f;
        if (!older || std::fabs(span) < interp_detail::kMinExtrapolationSpan || nb.prev->time >= t) {
            WriteValues(prev);
        } else {
            const float limit = cl_extrapolate_amount.GetFloat();
            const float ahead = t - nb.prev->time;
            const float e = ahead < limit ? ahead : limit;
            const float factor = 1.0f + e / span;
            const T* from = older->values.Base();
            for (int i = 0; i < n; ++i) Ops::Extrapolate(m_pValue[i], from[i], prev[i], factor);
        }
    } else {
        for (int i = 0; i < n; ++i)
            Ops::TwoPoint(m_pValue[i], prev[i], next[i], nb.fraction, m_Looping[i] != 0);
    }

    const bool noMoreChanges = nb.noMoreChanges;
    PruneHistory(t - interp_detail::kInterpolateKeepSeconds);
    return noMoreChanges;
}

template <class T>
void CInterpolatedVarArrayBase<T>::GetDerivative(Vector* out, float time) const {
    const int n = m_nElementCount;
    for (int i = 0; i < n; ++i) out[i] = Vector();
    if constexpr (std::is_same_v<T, Vector>) {
        const float t = time - m_flInterpAmount;
        HistoryNeighbours<T> nb;
        if (!FindHistoryNeighbours(t, nb)) return;

        const Vector* prev = nb.prev->values.Base();
        const Vector* next = nb.next->values.Base();
        // Every slope below divides by a span between two samples; samples at one
        // instant give no slope, so the velocity stays zero.
        if (nb.oldest) {
            const float spanNext = nb.next->time - nb.prev->time;
            if (!(spanNext > interp_detail::kSameTime)) return;
            const float spanOld = nb.prev->time - nb.oldest->time;
            const bool shift = std::fabs(spanNext - spanOld) > interp_detail::kSameTime &&
                               spanOld > interp_detail::kSameTime;
            const float k = shift ? 1.0f - spanNext / spanOld : 0.0f;
            const Vector* oldest = nb.oldest->values.Base();
            for (int i = 0; i < n; ++i) {
                const Vector p0 = shift ? Ops::Shift(oldest[i], prev[i], k) : oldest[i];
                // The curve runs over u = 0..1 across the span: per second is per
                // u divided by the span.
                out[i] = Ops::CurveDerivative(p0, prev[i], next[i], nb.fraction) / spanNext;
            }
            return;
        }
        if (nb.prev == nb.next) {
            const Entry* older = ExtrapolationSource(nb.prev);
            const InterpolationContext* context = InterpolationContext_Current();
            if (!older || t < context->lastSnapshotTime) return;
            const float span = nb.prev->time - older->time;
            if (std::fabs(span) < interp_detail::kSameTime) return;
            const float c = cl_extrapolate_amount.GetFloat();
            float d = t - nb.prev->time;
            if (d > 2.0f * c) d = 2.0f * c;
            if (d < 0.0f) d = 0.0f;
            // Past one span of extrapolation the velocity fades out, reaching
            // zero at two spans, where the position stopped moving long before.
            const float scale = d > c ? 1.0f - (d - c) / c : 1.0f;
            const Vector* from = older->values.Base();
            for (int i = 0; i < n; ++i) out[i] = (prev[i] - from[i]) / span * scale;
            return;
        }
        const float span = nb.next->time - nb.prev->time;
        if (!(span > interp_detail::kSameTime)) return;
        for (int i = 0; i < n; ++i) out[i] = (next[i] - prev[i]) / span;
    }
}

// Compiled once, in interpolatedvar.cpp.
extern template class CInterpolatedVarArrayBase<Vector>;
extern template class CInterpolatedVarArrayBase<QAngle>;
extern template class CInterpolatedVarArrayBase<float>;
