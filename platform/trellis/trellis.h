// The platform standard library: random numbers and the console-variable
// change notification.
#pragma once
#include "plinth/platform.h"

#ifdef TRELLIS_BUILD
#define TRELLIS_API QM_DLL_EXPORT
#else
#define TRELLIS_API QM_DLL_IMPORT
#endif

// A uniform random stream: one fixed algorithm (a multiplicative congruential
// generator behind a 32-entry shuffle table), so every platform draws the same
// sequence from the same seed.
class IUniformRandomStream {
public:
    virtual void SetSeed(int32_t seed) = 0;
    virtual float RandomFloat(float low = 0.0f, float high = 1.0f) = 0;
    virtual int32_t RandomInt(int32_t low, int32_t high) = 0;

protected:
    ~IUniformRandomStream() = default;
};

class TRELLIS_API CUniformRandomStream final : public IUniformRandomStream {
public:
    CUniformRandomStream();
    void SetSeed(int32_t seed) override;
    float RandomFloat(float low = 0.0f, float high = 1.0f) override;
    int32_t RandomInt(int32_t low, int32_t high) override;

private:
    int32_t GenerateRandomNumber();

    int32_t m_idum;
    int32_t m_iy;
    int32_t m_iv[32];
};

// The process-wide stream behind RandomSeed, RandomFloat and RandomInt.
// Installing null goes back to the built-in one.
TRELLIS_API void InstallUniformRandomStream(IUniformRandomStream* stream);
TRELLIS_API void RandomSeed(int32_t seed);
TRELLIS_API float RandomFloat(float low = 0.0f, float high = 1.0f);
TRELLIS_API int32_t RandomInt(int32_t low, int32_t high);

// Change notification for console variables: the module's console-variable
// code reports every value change here, and listeners hear each one.
class ConVar;
using CVarGlobalChangeCallback = void (*)(ConVar* var, const char* oldValue);

class ICVarIF {
public:
    virtual void InstallGlobalChangeCallback(CVarGlobalChangeCallback callback) = 0;
    virtual void RemoveGlobalChangeCallback(CVarGlobalChangeCallback callback) = 0;
    virtual void CallGlobalChangeCallbacks(ConVar* var, const char* oldValue) = 0;

protected:
    ~ICVarIF() = default;
};

TRELLIS_API ICVarIF* GetCVarIF();
