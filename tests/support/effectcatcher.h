// Catches client effects fired by name: while a catcher lives, each of its
// names is registered again (shadowing the module's registration) with a
// function that keeps the effect record. Header-only, for the test programs
// that link the effects code.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "effects/dispatcheffect.h"

class EffectCatcher {
public:
    struct Call {
        std::string name;  // the name caught under, as registered
        CEffectData data;
    };
    static constexpr int32_t kMaxNames = 8;

    explicit EffectCatcher(std::initializer_list<const char*> names) {
        s_active = this;
        m_names.reserve(kMaxNames);  // the registrations keep pointers into the texts
        int32_t i = 0;
        for (const char* name : names) {
            if (i == kMaxNames) break;
            m_names.emplace_back(name);
            m_registrations.push_back(std::make_unique<CClientEffectRegistration>(m_names.back().c_str(), kSlots[i]));
            ++i;
        }
    }
    ~EffectCatcher() {
        m_registrations.clear();
        if (s_active == this) s_active = nullptr;
    }
    EffectCatcher(const EffectCatcher&) = delete;
    EffectCatcher& operator=(const EffectCatcher&) = delete;

    const std::vector<Call>& Calls() const { return m_calls; }
    int32_t Count() const { return static_cast<int32_t>(m_calls.size()); }
    const Call* Last() const { return m_calls.empty() ? nullptr : &m_calls.back(); }
    int32_t CountOf(const std::string& name) const {
        int32_t n = 0;
        for (const Call& c : m_calls) n += c.name == name ? 1 : 0;
        return n;
    }
    const Call* LastOf(const std::string& name) const {
        for (auto it = m_calls.rbegin(); it != m_calls.rend(); ++it)
            if (it->name == name) return &*it;
        return nullptr;
    }
    void Clear() { m_calls.clear(); }

private:
    template <int32_t I>
    static void Slot(const CEffectData& data) {
        if (s_active && I < static_cast<int32_t>(s_active->m_names.size()))
            s_active->m_calls.push_back(Call{s_active->m_names[static_cast<size_t>(I)], data});
    }
    static constexpr ClientEffectCallback kSlots[kMaxNames] = {&Slot<0>, &Slot<1>, &Slot<2>, &Slot<3>,
                                                               &Slot<4>, &Slot<5>, &Slot<6>, &Slot<7>};
    static inline EffectCatcher* s_active = nullptr;

    std::vector<std::string> m_names;  // never grows past its reserve
    std::vector<std::unique_ptr<CClientEffectRegistration>> m_registrations;
    std::vector<Call> m_calls;
};
