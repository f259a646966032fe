/*
 * Keeps a fixed-size list of global change callbacks and calls them in the order they were
 * installed, through one instance shared by all callers of GetCVarIF.
 */
#include "trellis/trellis.h"

namespace {

class CCVarIF final : public ICVarIF {
public:
    void InstallGlobalChangeCallback(CVarGlobalChangeCallback callback) override {
        if (!callback) return;
        // A callback already in the list is not added twice, so a single removal drops it.
        for (int i = 0; i < m_count; ++i)
            if (m_callbacks[i] == callback) return;
        if (m_count < kMax) m_callbacks[m_count++] = callback;
    }

    void RemoveGlobalChangeCallback(CVarGlobalChangeCallback callback) override {
        for (int i = 0; i < m_count; ++i) {
            if (m_callbacks[i] != callback) continue;
            // Shifts the later entries down instead of swapping in the last one, which keeps the
            // call order.
            for (int j = i + 1; j < m_count; ++j) m_callbacks[j - 1] = m_callbacks[j];
            --m_count;
            return;
        }
    }

    void CallGlobalChangeCallbacks(ConVar* var, const char* oldValue) override {
        for (int i = 0; i < m_count; ++i) m_callbacks[i](var, oldValue);
    }

private:
    static constexpr int kMax = 32;
    CVarGlobalChangeCallback m_callbacks[kMax] = {};
    int m_count = 0;
};

}  // namespace

ICVarIF* GetCVarIF() {
    static CCVarIF s_cvarIF;
    return &s_cvarIF;
}
