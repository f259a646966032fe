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

// The neighbours of a target time in a history, as ages: 0 is the newest
// entry, 1 the one before it, and so on; -1 is none. prev == next is a hold
// of one entry; an oldest selects the three-point curve.
struct HistoryNeighbours {
    int32_t prev = -1;      // at or before the target time
    int32_t next = -1;      // after it
    int32_t oldest = -1;    // before prev, for the curve
    float fraction = 0.0f;  // of the way from prev to next, at most 2
    bool noMoreChanges = false;
};

template <class T>
class CInterpolatedVarArrayBase : public IInterpolatedVar {
    static_assert(std::is_trivially_copyable_v<T>, "history values are copied and compared as bytes");

public:
    using Ops = InterpolatedElementOps<T>;

    explicit CInterpolatedVarArrayBase(const char* label = nullptr) : m_pLabel(label) {}
    ~CInterpolatedVarArrayBase() override = default;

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
    // The entry `age` records back (0: the newest), 0 <= age < HistoryCount():
    // its time (seconds) and its element count of values. Times never grow
    // with age.
    float HistoryTime(int32_t age) const { return m_HistoryTimes[SlotOf(age)]; }
    const T* HistoryValues(int32_t age) const {
        return m_HistoryValues.Base() + SlotOf(age) * m_nElementCount;
    }
    // The same values to change in place (what the client decides itself);
    // anything derived from the recorded values is worked out again.
    T* EditHistoryValues(int32_t age) {
        ForgetDerivedValues();
        return m_HistoryValues.Base() + SlotOf(age) * m_nElementCount;
    }
    // The values of the second-newest entry, or null when the history holds
    // fewer than two (the caller then uses the live value).
    const T* GetPrev() const { return m_nHistoryCount >= 2 ? HistoryValues(1) : nullptr; }

    // The neighbours of target time t (already less the interpolation
    // amount); false, with nothing found, when the history is empty.
    bool FindHistoryNeighbours(float t, HistoryNeighbours& out) const;

    // Velocity (per second) of each element at `time`, into out[0..n); only
    // vector variables have one (the others write zeros). Not a constrained
    // member: every compiler must be able to instantiate the whole class.
    void GetDerivative(Vector* out, float time) const;

    CInterpolatedVarArrayBase(const CInterpolatedVarArrayBase&) = delete;
    CInterpolatedVarArrayBase& operator=(const CInterpolatedVarArrayBase&) = delete;

protected:
    // The age of the entry older than `hold` to extrapolate from, when the
    // context and this variable allow carrying the history past `hold`;
    // else -1.
    int32_t ExtrapolationSource(int32_t hold) const;
    // Drops every entry at or before x, except the three newest.
    void PruneHistory(float x);

private:
    // Angles join on the sphere through quaternions; only angle variables
    // keep those of their recorded samples.
    static constexpr bool kKeepsQuaternions = std::is_same_v<T, QAngle>;

    int32_t Capacity() const { return m_HistoryTimes.Count(); }
    int32_t SlotOf(int32_t age) const { return (m_nHead - age) & (Capacity() - 1); }
    // Makes room for one more entry than the history holds; existing
    // entries keep their ages.
    void ReserveForOneMore();
    // A new newest entry at `time` holding the live value.
    void PushNewest(float time, const T* values);
    void ClearHistory() { m_nHistoryCount = 0; }
    void ForgetDerivedValues();
    // The entry's quaternions, worked out on first use after it was recorded.
    const Quaternion* QuaternionsOf(int32_t slot) const;
    // Two-point blend of prev and next, or the carry of `from` through
    // `to` by factor, per element; angles use the recorded samples'
    // quaternions.
    void BlendTwoPoint(int32_t prevSlot, int32_t nextSlot, float u);
    void ExtrapolateFrom(int32_t fromSlot, int32_t toSlot, float factor);
    // The walk from the newest entry, the reference every search must equal.
    int32_t WalkForPrev(float t, int32_t& next) const;
    bool SameValues(const T* a, const T* b) const {
        return std::memcmp(a, b, static_cast<size_t>(m_nElementCount) * sizeof(T)) == 0;
    }
    void WriteValues(const T* values) {
        std::memcpy(m_pValue, values, static_cast<size_t>(m_nElementCount) * sizeof(T));
    }

    T* m_pValue = nullptr;  // the live field, n elements, not owned
    // The history is a ring of slots (a power of two of them, or none),
    // newest at m_nHead, older ones at the slots before it; a slot's values
    // lie together, n to a slot. Storage grows only when every slot is in
    // use and is kept after pruning, so a steady stream allocates nothing.
    CUtlVector<float> m_HistoryTimes;  // seconds, per slot
    CUtlVector<T> m_HistoryValues;     // per slot, n values
    int32_t m_nHead = 0;
    // What bounds it: each entry is later than the one before it (a record
    // at the same time or earlier replaces the newest ones), and every record
    // drops the entries at or before the clock less the interpolation amount
    // and kRecordKeepSeconds, keeping three. Received record times are ticks
    // within 127 of the client's (C_BaseEntity::TickFromOffset) and the
    // client's own records use the clock, so the entries lie between that
    // cut and 127 ticks ahead of the clock: at most one per tick (or per
    // frame, for client records) of that span, plus the three.
    int32_t m_nHistoryCount = 0;
    // Where the last search found prev: target times move forward from frame
    // to frame, so the next search starts there. A slot, checked before use.
    // Mutable because it is only a hint: a search answers what the walk from
    // the newest entry (WalkForPrev) answers, with or without it, so moving
    // it changes nothing a caller can see and the searches stay const.
    mutable int32_t m_nSearchSlot = -1;
    // Angle variables: per slot, the quaternions of its n values and whether
    // they were worked out since the slot was last written.
    mutable CUtlVector<Quaternion> m_HistoryQuaternions;
    mutable CUtlVector<uint8_t> m_QuaternionsReady;
    CUtlVector<T> m_LastRecorded;     // the live value at the last RecordChange
    float m_flLastChangeTime = 0.0f;  // network-update time of the last RecordChange
    uint8_t m_KindFlags = 0;
    uint8_t m_nElementCount = 0;
    CUtlVector<uint8_t> m_Looping;   // per element: 1 = blend per component
    float m_flInterpAmount = 0.0f;   // seconds this variable lags behind
    const char* m_pLabel = nullptr;  // debug name, not owned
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
// Slots a history starts with: a reset fills three.
constexpr int32_t kFirstHistorySlots = 4;
void WarnBadElementCount(const char* label, int32_t count);
}  // namespace interp_detail

template <class T>
void CInterpolatedVarArrayBase<T>::BindValue(void* value, uint8_t kindFlags) {
    m_pValue = static_cast<T*>(value);
    m_KindFlags = kindFlags;
}

template <class T>
void CInterpolatedVarArrayBase<T>::ReserveForOneMore() {
    const int32_t capacity = Capacity();
    if (m_nHistoryCount < capacity) return;
    const int32_t grown = capacity ? capacity * 2 : interp_detail::kFirstHistorySlots;
    const int32_t n = m_nElementCount;
    CUtlVector<float> times;
    CUtlVector<T> values;
    times.AssignArray(nullptr, grown);
    values.AssignArray(nullptr, grown * n);
    // Oldest first from slot 0, so the newest lands at count - 1.
    for (int32_t age = m_nHistoryCount, slot = 0; age-- > 0; ++slot) {
        times[slot] = HistoryTime(age);
        std::memcpy(static_cast<void*>(values.Base() + slot * n), HistoryValues(age),
                    static_cast<size_t>(n) * sizeof(T));
    }
    m_HistoryTimes.ClearAndFree();
    m_HistoryValues.ClearAndFree();
    m_HistoryTimes.AssignArray(times.Base(), grown);
    m_HistoryValues.AssignArray(values.Base(), grown * n);
    m_nHead = m_nHistoryCount - 1;  // with an empty history the next push wraps to slot 0
    m_nSearchSlot = -1;
    if constexpr (kKeepsQuaternions) {
        m_HistoryQuaternions.ClearAndFree();
        m_HistoryQuaternions.AssignArray(nullptr, grown * n);
        m_QuaternionsReady.ClearAndFree();
        m_QuaternionsReady.AssignArray(nullptr, grown);
        std::memset(m_QuaternionsReady.Base(), 0, static_cast<size_t>(grown));
    }
}

template <class T>
void CInterpolatedVarArrayBase<T>::PushNewest(float time, const T* values) {
    ReserveForOneMore();
    m_nHead = (m_nHead + 1) & (Capacity() - 1);
    ++m_nHistoryCount;
    m_HistoryTimes[m_nHead] = time;
    std::memcpy(static_cast<void*>(m_HistoryValues.Base() + m_nHead * m_nElementCount), values,
                static_cast<size_t>(m_nElementCount) * sizeof(T));
    if constexpr (kKeepsQuaternions) m_QuaternionsReady[m_nHead] = 0;
}

template <class T>
void CInterpolatedVarArrayBase<T>::ForgetDerivedValues() {
    if constexpr (kKeepsQuaternions) {
        if (m_QuaternionsReady.Count() > 0)
            std::memset(m_QuaternionsReady.Base(), 0, static_cast<size_t>(m_QuaternionsReady.Count()));
    }
}

template <class T>
const Quaternion* CInterpolatedVarArrayBase<T>::QuaternionsOf(int32_t slot) const {
    Quaternion* q = m_HistoryQuaternions.Base() + slot * m_nElementCount;
    if constexpr (kKeepsQuaternions) {
        if (!m_QuaternionsReady[slot]) {
            const T* values = m_HistoryValues.Base() + slot * m_nElementCount;
            for (int32_t i = 0; i < m_nElementCount; ++i) Quaternion_FromQAngle(values[i], q[i]);
            m_QuaternionsReady[slot] = 1;
        }
    }
    return q;
}

template <class T>
void CInterpolatedVarArrayBase<T>::SetElementCount(int32_t count) {
    if (count < 0 || count > 255) {
        interp_detail::WarnBadElementCount(m_pLabel, count);
        return;
    }
    if (count == m_nElementCount) return;
    // Slots are sized for the old count; none may be reused.
    ClearHistory();
    m_HistoryTimes.ClearAndFree();
    m_HistoryValues.ClearAndFree();
    m_HistoryQuaternions.ClearAndFree();
    m_QuaternionsReady.ClearAndFree();
    m_nHead = 0;
    m_nSearchSlot = -1;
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
    for (int32_t age = 0; age < m_nHistoryCount; ++age) EditHistoryValues(age)[element] = value;
}

template <class T>
bool CInterpolatedVarArrayBase<T>::RecordChange(float time) {
    if (!m_pValue || m_nElementCount == 0) return false;  // nothing to record
    const bool changed = m_nHistoryCount == 0 || !SameValues(m_pValue, HistoryValues(0));

    // A record at the same instant or earlier replaces what is there: the
    // history stays strictly newest first.
    while (m_nHistoryCount > 0 && !(HistoryTime(0) < time - interp_detail::kSameTime)) {
        m_nHead = (m_nHead - 1) & (Capacity() - 1);
        --m_nHistoryCount;
    }
    PushNewest(time, m_pValue);

    std::memcpy(m_LastRecorded.Base(), m_pValue, static_cast<size_t>(m_nElementCount) * sizeof(T));
    m_flLastChangeTime = GetNetworkUpdateTime();

    PruneHistory(InterpolatedVars_CurrentTime() - m_flInterpAmount - interp_detail::kRecordKeepSeconds);
    return changed;
}

template <class T>
void CInterpolatedVarArrayBase<T>::PruneHistory(float x) {
    // Recording keeps the history in order, newest first (an entry never
    // follows one older than itself), so the entries at or before x are the
    // oldest ones: dropping starts at the oldest and ends at the first entry
    // later than x, touching only what it drops.
    while (m_nHistoryCount > 3 && HistoryTime(m_nHistoryCount - 1) <= x) --m_nHistoryCount;
}

template <class T>
void CInterpolatedVarArrayBase<T>::ResetHistory() {
    ClearHistory();
    if (!m_pValue || m_nElementCount == 0) return;
    const float now = InterpolatedVars_CurrentTime();
    for (int i = 0; i < 3; ++i) PushNewest(now, m_pValue);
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
    for (int32_t age = src->m_nHistoryCount; age-- > 0;)
        PushNewest(src->HistoryTime(age), src->HistoryValues(age));
    if (bytes) {
        std::memcpy(m_LastRecorded.Base(), src->m_LastRecorded.Base(), bytes);
        std::memcpy(m_Looping.Base(), src->m_Looping.Base(), m_nElementCount);
    }
    m_flLastChangeTime = src->m_flLastChangeTime;
    m_flInterpAmount = src->m_flInterpAmount;
}

template <class T>
int32_t CInterpolatedVarArrayBase<T>::WalkForPrev(float t, int32_t& next) const {
    next = -1;
    for (int32_t age = 0; age < m_nHistoryCount; ++age) {
        const float time = HistoryTime(age);
        if (time == 0.0f) break;  // a zeroed entry ends what the history knows
        if (!(time > t)) return age;
        next = age;
    }
    return -1;
}

template <class T>
bool CInterpolatedVarArrayBase<T>::FindHistoryNeighbours(float t, HistoryNeighbours& out) const {
    out = HistoryNeighbours{};
    if (m_nHistoryCount == 0) return false;

    // Resumed where the last search stopped, moving to newer entries while
    // they too are at or before t. The walk would stop at the same entry
    // when it is later than zero (so no newer entry is zeroed: times never
    // fall with age), at or before t, and its newer neighbour is after t.
    int32_t prev = -1;
    if (m_nSearchSlot >= 0) {
        int32_t age = (m_nHead - m_nSearchSlot) & (Capacity() - 1);
        if (age < m_nHistoryCount) {
            while (age > 0 && !(HistoryTime(age - 1) > t)) --age;
            const float time = HistoryTime(age);
            if (time > 0.0f && !(time > t)) prev = age;
        }
    }
    int32_t next = prev - 1;
    if (prev < 0) prev = WalkForPrev(t, next);

    if (prev < 0) {
        // Every entry was newer than t, or a zeroed entry was met: hold the
        // oldest usable one.
        out.prev = out.next = next >= 0 ? next : 0;
        return true;
    }
    m_nSearchSlot = SlotOf(prev);
    out.prev = prev;
    if (next < 0) {
        out.next = prev;
        out.noMoreChanges = true;
        return true;
    }
    out.next = next;
    const float prevTime = HistoryTime(prev);
    const float span = HistoryTime(next) - prevTime;
    if (span > interp_detail::kSameTime) {
        const float f = (t - prevTime) / span;
        out.fraction = f < 2.0f ? f : 2.0f;
    }
    if (!(m_KindFlags & INTERPOLATE_LINEAR_ONLY) && prev + 1 < m_nHistoryCount &&
        prevTime - HistoryTime(prev + 1) > interp_detail::kSameTime)
        out.oldest = prev + 1;
    const T* prevValues = HistoryValues(prev);
    out.noMoreChanges = next == 0 && SameValues(prevValues, HistoryValues(next)) &&
                        (out.oldest < 0 || SameValues(prevValues, HistoryValues(out.oldest)));
    return true;
}

template <class T>
int32_t CInterpolatedVarArrayBase<T>::ExtrapolationSource(int32_t hold) const {
    const InterpolationContext* context = InterpolationContext_Current();
    if (!context || !context->allowExtrapolation) return -1;
    if (hold + 1 >= m_nHistoryCount) return -1;  // hold is the oldest entry
    const int32_t older = hold + 1;
    if (HistoryTime(older) == 0.0f) return -1;
    if (!(m_flInterpAmount > 0.000001f)) return -1;
    // A variable the newest snapshot did not touch has stopped moving on the
    // server; carrying it on would run away.
    if (context->lastSnapshotTime > m_flLastChangeTime) return -1;
    return older;
}

template <class T>
void CInterpolatedVarArrayBase<T>::BlendTwoPoint(int32_t prevSlot, int32_t nextSlot, float u) {
    const int n = m_nElementCount;
    const T* prev = m_HistoryValues.Base() + prevSlot * n;
    const T* next = m_HistoryValues.Base() + nextSlot * n;
    if constexpr (kKeepsQuaternions) {
        // What Ops::TwoPoint does, with the samples' quaternions worked out
        // once per record rather than twice per frame.
        const Quaternion* qa = nullptr;
        const Quaternion* qb = nullptr;
        for (int i = 0; i < n; ++i) {
            if (m_Looping[i] != 0 || prev[i] == next[i]) {
                Ops::TwoPoint(m_pValue[i], prev[i], next[i], u, m_Looping[i] != 0);
                continue;
            }
            if (!qa) {
                qa = QuaternionsOf(prevSlot);
                qb = QuaternionsOf(nextSlot);
            }
            Quaternion q;
            Quaternion_Slerp(qa[i], qb[i], u, q);
            Quaternion_ToQAngle(q, m_pValue[i]);
        }
    } else {
        for (int i = 0; i < n; ++i) Ops::TwoPoint(m_pValue[i], prev[i], next[i], u, m_Looping[i] != 0);
    }
}

template <class T>
void CInterpolatedVarArrayBase<T>::ExtrapolateFrom(int32_t fromSlot, int32_t toSlot, float factor) {
    const int n = m_nElementCount;
    if constexpr (kKeepsQuaternions) {
        const Quaternion* qa = QuaternionsOf(fromSlot);
        const Quaternion* qb = QuaternionsOf(toSlot);
        for (int i = 0; i < n; ++i) {
            Quaternion q;
            Quaternion_Slerp(qa[i], qb[i], factor, q);
            Quaternion_ToQAngle(q, m_pValue[i]);
        }
    } else {
        const T* from = m_HistoryValues.Base() + fromSlot * n;
        const T* to = m_HistoryValues.Base() + toSlot * n;
        for (int i = 0; i < n; ++i) Ops::Extrapolate(m_pValue[i], from[i], to[i], factor);
    }
}

template <class T>
bool CInterpolatedVarArrayBase<T>::InterpolateAt(float time) {
    if (!m_pValue || m_nElementCount == 0) return true;
    const float t = time - m_flInterpAmount;
    HistoryNeighbours nb;
    if (!FindHistoryNeighbours(t, nb)) return true;

    const int n = m_nElementCount;
    const int32_t prevSlot = SlotOf(nb.prev);
    const int32_t nextSlot = SlotOf(nb.next);
    const T* prev = m_HistoryValues.Base() + prevSlot * n;
    if (nb.oldest >= 0 && Ops::kThreePoint) {
        const T* next = m_HistoryValues.Base() + nextSlot * n;
        const T* oldest = HistoryValues(nb.oldest);
        const float prevTime = HistoryTime(nb.prev);
        const float spanNext = HistoryTime(nb.next) - prevTime;
        const float spanOld = prevTime - HistoryTime(nb.oldest);
        // Unequal spacing would bend the curve; the oldest point is moved to
        // prev's time less the newer span, along the line towards prev.
        const bool shift =
            std::fabs(spanNext - spanOld) > interp_detail::kSameTime && spanOld > interp_detail::kSameTime;
        const float k = shift ? 1.0f - spanNext / spanOld : 0.0f;
        for (int i = 0; i < n; ++i) {
            const T p0 = shift ? Ops::Shift(oldest[i], prev[i], k) : oldest[i];
            Ops::Curve(m_pValue[i], p0, prev[i], next[i], nb.fraction, m_Looping[i] != 0);
        }
    } else if (nb.oldest < 0 && nb.prev == nb.next) {
        const int32_t older = ExtrapolationSource(nb.prev);
        const float prevTime = HistoryTime(nb.prev);
        const float span = older >= 0 ? prevTime - HistoryTime(older) : 0.0f;
        if (older < 0 || std::fabs(span) < interp_detail::kMinExtrapolationSpan || prevTime >= t) {
            WriteValues(prev);
        } else {
            const float limit = cl_extrapolate_amount.GetFloat();
            const float ahead = t - prevTime;
            const float e = ahead < limit ? ahead : limit;
            ExtrapolateFrom(SlotOf(older), prevSlot, 1.0f + e / span);
        }
    } else {
        // Kinds without the curve (angles) blend prev and next only, with or
        // without an oldest.
        BlendTwoPoint(prevSlot, nextSlot, nb.fraction);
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
        HistoryNeighbours nb;
        if (!FindHistoryNeighbours(t, nb)) return;

        const Vector* prev = HistoryValues(nb.prev);
        const Vector* next = HistoryValues(nb.next);
        const float prevTime = HistoryTime(nb.prev);
        // Every slope below divides by a span between two samples; samples at one
        // instant give no slope, so the velocity stays zero.
        if (nb.oldest >= 0) {
            const float spanNext = HistoryTime(nb.next) - prevTime;
            if (!(spanNext > interp_detail::kSameTime)) return;
            const float spanOld = prevTime - HistoryTime(nb.oldest);
            const bool shift = std::fabs(spanNext - spanOld) > interp_detail::kSameTime &&
                               spanOld > interp_detail::kSameTime;
            const float k = shift ? 1.0f - spanNext / spanOld : 0.0f;
            const Vector* oldest = HistoryValues(nb.oldest);
            for (int i = 0; i < n; ++i) {
                const Vector p0 = shift ? Ops::Shift(oldest[i], prev[i], k) : oldest[i];
                // The curve runs over u = 0..1 across the span: per second is per
                // u divided by the span.
                out[i] = Ops::CurveDerivative(p0, prev[i], next[i], nb.fraction) / spanNext;
            }
            return;
        }
        if (nb.prev == nb.next) {
            const int32_t older = ExtrapolationSource(nb.prev);
            const InterpolationContext* context = InterpolationContext_Current();
            if (older < 0 || t < context->lastSnapshotTime) return;
            const float span = prevTime - HistoryTime(older);
            if (std::fabs(span) < interp_detail::kSameTime) return;
            const float c = cl_extrapolate_amount.GetFloat();
            float d = t - prevTime;
            if (d > 2.0f * c) d = 2.0f * c;
            if (d < 0.0f) d = 0.0f;
            // Past one span of extrapolation the velocity fades out, reaching
            // zero at two spans, where the position stopped moving long before.
            const float scale = d > c ? 1.0f - (d - c) / c : 1.0f;
            const Vector* from = HistoryValues(older);
            for (int i = 0; i < n; ++i) out[i] = (prev[i] - from[i]) / span * scale;
            return;
        }
        const float span = HistoryTime(nb.next) - prevTime;
        if (!(span > interp_detail::kSameTime)) return;
        for (int i = 0; i < n; ++i) out[i] = (next[i] - prev[i]) / span;
    }
}

// Compiled once, in interpolatedvar.cpp.
extern template class CInterpolatedVarArrayBase<Vector>;
extern template class CInterpolatedVarArrayBase<QAngle>;
extern template class CInterpolatedVarArrayBase<float>;
