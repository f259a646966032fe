/*
 * Keeps a growing list of named lookups in which a lookup's index is its handle; nothing here
 * removes one, so a handle stays good once given. Calls that change a lookup reach it through At,
 * which counts a bad handle, while the const readers answer a neutral value and count nothing. A
 * weight pass fixes which lookups are active when it begins, but their weights are read live from
 * the list.
 */
#include "host/fakecolorcorrection.h"

#include <algorithm>

#include "host/samename.h"

namespace host {

// A name that SameName matches to an earlier one gets that handle back, with its weight, lock and
// loads untouched.
ColorCorrectionHandle_t FakeColorCorrection::AddLookup(const char* name) {
    if (!name) {
        ++m_misuses;
        return INVALID_COLORCORRECTION_HANDLE;
    }
    for (size_t i = 0; i < m_lookups.size(); ++i)
        if (SameName(m_lookups[i].name, name)) return static_cast<ColorCorrectionHandle_t>(i);
    m_lookups.emplace_back().name = name;
    return static_cast<ColorCorrectionHandle_t>(m_lookups.size() - 1);
}

// The pointer leads into m_lookups, so it must not be kept across AddLookup, which can move the
// vector's storage.
FakeColorCorrection::Lookup* FakeColorCorrection::At(ColorCorrectionHandle_t handle) {
    if (handle < 0 || handle >= LookupCount()) {
        ++m_misuses;
        return nullptr;
    }
    return &m_lookups[static_cast<size_t>(handle)];
}

void FakeColorCorrection::LockLookup(ColorCorrectionHandle_t handle) {
    if (Lookup* lookup = At(handle)) {
        // The lock is a flag, not a depth: after two locks, one unlock ends it.
        if (lookup->locked) ++m_misuses;
        lookup->locked = true;
    }
}

void FakeColorCorrection::LoadLookup(ColorCorrectionHandle_t handle, const char* fileName) {
    Lookup* lookup = At(handle);
    if (!lookup) return;
    if (!lookup->locked || !fileName) {
        ++m_misuses;
        return;
    }
    lookup->loads.emplace_back(fileName);
}

void FakeColorCorrection::UnlockLookup(ColorCorrectionHandle_t handle) {
    if (Lookup* lookup = At(handle)) {
        if (!lookup->locked) ++m_misuses;
        lookup->locked = false;
    }
}

void FakeColorCorrection::SetLookupWeight(ColorCorrectionHandle_t handle, float weight) {
    if (Lookup* lookup = At(handle)) lookup->weight = weight;
}

void FakeColorCorrection::BeginWeightPass() {
    if (m_passOpen) ++m_misuses;
    m_passOpen = true;
    ++m_passes;
    m_active.clear();
    // Active entries keep handle order and leave out weights of zero or less: weights 0.5, 0 and
    // 0.25 give the indices 0 and 2.
    for (size_t i = 0; i < m_lookups.size(); ++i)
        if (m_lookups[i].weight > 0.0f) m_active.push_back(static_cast<int32_t>(i));
}

int32_t FakeColorCorrection::GetNumActiveLookups() { return static_cast<int32_t>(m_active.size()); }

float FakeColorCorrection::GetActiveLookupWeight(int32_t index) {
    if (index == -1) {
        float rest = 1.0f;
        for (int32_t i : m_active) rest -= m_lookups[static_cast<size_t>(i)].weight;
        // Weights 0.8 and 0.6 would leave -0.4, which becomes 0.
        return std::max(rest, 0.0f);
    }
    if (index < 0 || index >= GetNumActiveLookups()) return 0.0f;
    return m_lookups[static_cast<size_t>(m_active[static_cast<size_t>(index)])].weight;
}

void FakeColorCorrection::EndWeightPass() {
    if (!m_passOpen) ++m_misuses;
    // m_active stays filled until the next pass begins, so its weights can still be read after the
    // end.
    m_passOpen = false;
}

ColorCorrectionHandle_t FakeColorCorrection::Find(const std::string& name) const {
    for (size_t i = 0; i < m_lookups.size(); ++i)
        if (SameName(m_lookups[i].name, name.c_str())) return static_cast<ColorCorrectionHandle_t>(i);
    return INVALID_COLORCORRECTION_HANDLE;
}

float FakeColorCorrection::Weight(ColorCorrectionHandle_t handle) const {
    return handle >= 0 && handle < LookupCount() ? m_lookups[static_cast<size_t>(handle)].weight : 0.0f;
}

std::vector<std::string> FakeColorCorrection::Loads(ColorCorrectionHandle_t handle) const {
    return handle >= 0 && handle < LookupCount() ? m_lookups[static_cast<size_t>(handle)].loads
                                                 : std::vector<std::string>{};
}

bool FakeColorCorrection::Locked(ColorCorrectionHandle_t handle) const {
    return handle >= 0 && handle < LookupCount() && m_lookups[static_cast<size_t>(handle)].locked;
}

}  // namespace host
