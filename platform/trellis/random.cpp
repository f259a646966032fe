/*
 * Produces repeatable pseudo-random numbers with a Lehmer generator whose output is shuffled
 * through a 32-entry table. The free functions draw from the installed stream, which is not owned,
 * or from a default one while none is installed. Floats and integers are both scaled from the same
 * raw draws, so mixing the calls changes what each returns.
 */
#include "trellis/trellis.h"

namespace {

constexpr int32_t IA = 16807;
constexpr int32_t IM = 2147483647;
constexpr int32_t IQ = 127773;
constexpr int32_t IR = 2836;
constexpr int32_t NTAB = 32;
constexpr int32_t NDIV = 1 + (IM - 1) / NTAB;
constexpr double AM = 1.0 / IM;
constexpr double RNMX = 1.0 - 1.2e-7;

IUniformRandomStream* g_installed = nullptr;

IUniformRandomStream& Stream() {
    static CUniformRandomStream s_default;
    return g_installed ? *g_installed : s_default;
}

}  // namespace

CUniformRandomStream::CUniformRandomStream() { SetSeed(0); }

// Only the magnitude counts: 5 and -5 give the same sequence, and 0 acts as 1.
void CUniformRandomStream::SetSeed(int32_t seed) {
    // A non-positive state makes the next draw refill the shuffle table.
    m_idum = seed < 0 ? seed : -seed;
    m_iy = 0;
    for (int32_t& v : m_iv) v = 0;
}

int32_t CUniformRandomStream::GenerateRandomNumber() {
    int32_t j, k;
    if (m_idum <= 0 || !m_iy) {
        if (-m_idum < 1)
            m_idum = 1;
        else
            m_idum = -m_idum;
        // Runs 40 steps: the first 8 only warm up the state, the last 32 fill the table.
        for (j = NTAB + 7; j >= 0; j--) {
            k = m_idum / IQ;
            // Computes IA * m_idum mod IM without overflowing 32 bits, which works because IM = IA
            // * IQ + IR.
            m_idum = IA * (m_idum - k * IQ) - IR * k;
            if (m_idum < 0) m_idum += IM;
            if (j < NTAB) m_iv[j] = m_idum;
        }
        m_iy = m_iv[0];
    }
    k = m_idum / IQ;
    m_idum = IA * (m_idum - k * IQ) - IR * k;
    if (m_idum < 0) m_idum += IM;
    j = m_iy / NDIV;
    // Stays inside the table for every state the generator can reach.
    if (j >= NTAB || j < 0) j = (j % NTAB + NTAB) % NTAB;
    m_iy = m_iv[j];
    m_iv[j] = m_idum;
    return m_iy;
}

float CUniformRandomStream::RandomFloat(float low, float high) {
    double fl = AM * GenerateRandomNumber();
    // Without this cap the largest draws would round to 1.0 as a float and return high itself.
    if (fl > RNMX) fl = RNMX;
    return static_cast<float>(fl * (static_cast<double>(high) - low) + low);
}

int32_t CUniformRandomStream::RandomInt(int32_t low, int32_t high) {
    // The full 32-bit span wraps to 0 here; range - 1 is then huge, so the wide case returns
    // before the modulo by range.
    const uint32_t range = static_cast<uint32_t>(high) - static_cast<uint32_t>(low) + 1u;
    if (static_cast<int64_t>(high) - low + 1 <= 1) return low;
    // Reject draws from the uneven top of the range so every value is equally likely.
    const uint32_t maxRange = static_cast<uint32_t>(IM - 1);
    if (range - 1 > maxRange) return low + GenerateRandomNumber();  // wider than the generator
    // For a range of 10 the limit is 2147483646 - 7 = 2147483639, so 0 to the limit spans whole
    // groups of ten.
    const uint32_t maxAcceptable = maxRange - ((maxRange + 1u) % range);
    uint32_t n;
    do {
        n = static_cast<uint32_t>(GenerateRandomNumber());
    } while (n > maxAcceptable);
    return static_cast<int32_t>(static_cast<uint32_t>(low) + n % range);
}

void InstallUniformRandomStream(IUniformRandomStream* stream) { g_installed = stream; }
void RandomSeed(int32_t seed) { Stream().SetSeed(seed); }
float RandomFloat(float low, float high) { return Stream().RandomFloat(low, high); }
int32_t RandomInt(int32_t low, int32_t high) { return Stream().RandomInt(low, high); }
