// Time spent inside the client module, summed over the calls the host makes
// into it: a frame's time less the module's is the host's own (the engine's
// side: decoding, fakes, bookkeeping).
#pragma once
#include <chrono>
#include <cstdint>
#include <utility>

namespace host {

class ModuleTimer {
public:
    // Runs `call` and adds its wall time to the sum.
    template <class F>
    void Time(F&& call) {
        const auto start = std::chrono::steady_clock::now();
        std::forward<F>(call)();
        m_nanos +=
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
                .count();
    }
    int64_t Nanos() const { return m_nanos; }
    void Reset() { m_nanos = 0; }

private:
    int64_t m_nanos = 0;
};

// Runs `call`, timed when there is a timer.
template <class F>
void TimeModuleCall(ModuleTimer* timer, F&& call) {
    if (timer)
        timer->Time(std::forward<F>(call));
    else
        std::forward<F>(call)();
}

}  // namespace host
