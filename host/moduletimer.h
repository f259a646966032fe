// Time spent inside the client module, summed over the calls the host makes
// into it: a frame's time less the module's is the host's own (the engine's
// side: decoding, fakes, bookkeeping).
#pragma once
#include <chrono>
#include <cstdint>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#define QM_HOST_TIME_STAMP_COUNTER 1
#elif defined(_M_X64) || defined(_M_IX86)
#include <intrin.h>
#define QM_HOST_TIME_STAMP_COUNTER 1
#endif

namespace host {

inline int64_t SteadyNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The cheapest steady count there is: the processor's time-stamp counter
// where there is one, else the steady clock's nanoseconds. The network layer
// times two module calls per entity update, four readings, 8,000 in an update
// frame of 2,000 entities; on the virtual machine we time on a steady-clock
// reading took 117 ns and a counter reading 40 ns.
inline int64_t ReadTicks() {
#ifdef QM_HOST_TIME_STAMP_COUNTER
    return static_cast<int64_t>(__rdtsc());
#else
    return SteadyNanos();
#endif
}

class ModuleTimer {
public:
    // Runs `call` and adds its wall time to the sum.
    template <class F>
    void Time(F&& call) {
        const int64_t start = ReadTicks();
        std::forward<F>(call)();
        m_ticks += ReadTicks() - start;
    }
    // The sum since Reset, nanoseconds: the ticks are turned into time at
    // the rate the counter ran against the steady clock since then.
    int64_t Nanos() const {
#ifdef QM_HOST_TIME_STAMP_COUNTER
        const int64_t ticks = ReadTicks() - m_startTicks;
        const int64_t nanos = SteadyNanos() - m_startNanos;
        if (ticks <= 0) return 0;
        return static_cast<int64_t>(static_cast<double>(m_ticks) * static_cast<double>(nanos) /
                                    static_cast<double>(ticks));
#else
        return m_ticks;
#endif
    }
    // Empties the sum and starts the span the ticks are measured against.
    void Reset() {
        m_ticks = 0;
        m_startNanos = SteadyNanos();
        m_startTicks = ReadTicks();
    }

private:
    int64_t m_ticks = 0;
    int64_t m_startNanos = 0;
    int64_t m_startTicks = 0;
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
