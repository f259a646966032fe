// Interpolated variables: each watches one networked field of an entity and
// keeps what was last received for it, so that the entity can be drawn
// between snapshots and put back to the received value before the next one
// is decoded.
//
// The history and the blending between its entries come with the
// interpolation code. Until then a variable keeps only the newest received
// value: recording compares with it, restoring writes it back, and asking
// for a time always answers that no further change can come.
#pragma once
#include <cstdint>
#include <cstring>

#include "math/vector.h"

// Kind flags of a variable.
constexpr uint8_t LATCH_ANIMATION_VAR = 0x1;   // latched with the animation time
constexpr uint8_t LATCH_SIMULATION_VAR = 0x2;  // latched with the simulation time
constexpr uint8_t EXCLUDE_AUTO_LATCH = 0x4;    // never latched by LatchInterpolation
constexpr uint8_t EXCLUDE_AUTO_INTERPOLATE = 0x8;
constexpr uint8_t INTERPOLATE_LINEAR_ONLY = 0x10;

class IInterpolatedVar {
public:
    virtual ~IInterpolatedVar() = default;
    virtual void BindValue(void* value, uint8_t kindFlags) = 0;
    virtual void SetInterpAmount(float seconds) = 0;
    // Adds the live value to the history; true when it differs from the
    // newest entry.
    virtual bool RecordChange(float time) = 0;
    virtual void ResetHistory() = 0;
    // Writes the value at the time into the live field; true when no
    // further change can come from the history.
    virtual bool InterpolateAt(float time) = 0;
    virtual uint8_t GetKindFlags() const = 0;
    // Copies the last recorded value back into the live field; the bytes
    // copied.
    virtual int32_t RestoreNetworkedValue() = 0;
    virtual void CopyFrom(const IInterpolatedVar& other) = 0;
    virtual const char* GetLabel() const = 0;
    virtual void SetLabel(const char* label) = 0;
};

// One element of T; T is copied as raw bytes, as the history copies it.
template <class T>
class CInterpolatedVar final : public IInterpolatedVar {
public:
    explicit CInterpolatedVar(const char* label = nullptr) : m_pLabel(label) {}

    void BindValue(void* value, uint8_t kindFlags) override {
        m_pValue = static_cast<T*>(value);
        m_KindFlags = kindFlags;
    }
    void SetInterpAmount(float seconds) override { m_flInterpAmount = seconds; }
    bool RecordChange(float time) override {
        if (!m_pValue) return false;
        const bool changed = m_nEntries == 0 || std::memcmp(&m_Newest, m_pValue, sizeof(T)) != 0;
        std::memcpy(&m_Newest, m_pValue, sizeof(T));
        std::memcpy(&m_LastRecorded, m_pValue, sizeof(T));
        m_flNewestTime = time;
        if (m_nEntries < 3) ++m_nEntries;
        return changed;
    }
    void ResetHistory() override {
        m_nEntries = 0;
        if (!m_pValue) return;
        std::memcpy(&m_Newest, m_pValue, sizeof(T));
        std::memcpy(&m_LastRecorded, m_pValue, sizeof(T));
        m_nEntries = 3;
    }
    bool InterpolateAt(float) override { return true; }
    uint8_t GetKindFlags() const override { return m_KindFlags; }
    int32_t RestoreNetworkedValue() override {
        if (!m_pValue) return 0;
        std::memcpy(m_pValue, &m_LastRecorded, sizeof(T));
        return static_cast<int32_t>(sizeof(T));
    }
    void CopyFrom(const IInterpolatedVar& other) override {
        const auto* same = dynamic_cast<const CInterpolatedVar<T>*>(&other);
        if (!same) return;
        m_Newest = same->m_Newest;
        m_LastRecorded = same->m_LastRecorded;
        m_flNewestTime = same->m_flNewestTime;
        m_nEntries = same->m_nEntries;
    }
    const char* GetLabel() const override { return m_pLabel; }
    void SetLabel(const char* label) override { m_pLabel = label; }

    float GetInterpAmount() const { return m_flInterpAmount; }
    int32_t HistoryCount() const { return m_nEntries; }
    const T& LastRecorded() const { return m_LastRecorded; }

private:
    T* m_pValue = nullptr;  // the live field, not owned
    T m_Newest{};
    T m_LastRecorded{};
    float m_flNewestTime = 0.0f;
    float m_flInterpAmount = 0.0f;  // seconds
    int32_t m_nEntries = 0;
    uint8_t m_KindFlags = 0;
    const char* m_pLabel;
};
