// The tables Math_Init fills: sine, linear-to-screen and packed-colour exponents.
#include <cmath>

#include "math/fastmath.h"

float g_SineTable[256];
int32_t g_LinearToScreenTable[1024];
float g_ExponentTable[256];

void Math_InitTables() {
    const double step = 0.02454369260617026;  // 2 pi / 256
    for (int i = 0; i < 256; ++i) g_SineTable[i] = static_cast<float>(std::sin(i * step));
}

void Gamma_BuildTables(float gamma, float textureGamma, float brightness, int overbright) {
    // Only the texture gamma shapes a table anything reads.
    (void)gamma;
    (void)brightness;
    (void)overbright;
    const double exponent = 1.0 / static_cast<double>(textureGamma);
    for (int i = 0; i < 1024; ++i) {
        const double linear = i * 0.0009775171065493646;  // i / 1023
        const double screen = std::pow(linear, exponent) * 255.0;
        // A texture gamma of 0 or below makes no sensible curve; keep the
        // bytes in range rather than converting an infinity.
        g_LinearToScreenTable[i] = screen >= 255.0 ? 255 : (screen > 0.0 ? static_cast<int32_t>(screen) : 0);
    }
    ColorRGBExp_BuildTable();
}

void ColorRGBExp_BuildTable() {
    for (int i = 0; i < 256; ++i) {
        const int e = i - 128;
        // Powers of two by repeated squaring: exact in double over this range.
        double power = 1.0;
        double base = 2.0;
        for (int n = e < 0 ? -e : e; n != 0; n >>= 1) {
            if (n & 1) power *= base;
            base *= base;
        }
        if (e < 0) power = 1.0 / power;
        g_ExponentTable[i] = static_cast<float>(power * static_cast<double>(0.003921569f));
    }
}

int Gamma_LinearToScreenByte(float x) {
    const float scaled = x * 1023.0f;
    // Tested on the float so that huge values and NaN never reach the
    // integer conversion.
    int i = 0;
    if (scaled >= 1023.0f)
        i = 1023;
    else if (scaled > 0.0f)
        i = static_cast<int>(scaled);
    return g_LinearToScreenTable[i];
}

float Gamma_FromLinear(float x) {
    return static_cast<float>(std::pow(static_cast<double>(x), 0.45454543828964233));
}

void ColorRGBExp_ToVector(const ColorRGBExp32& packed, Vector& out) {
    const float scale = g_ExponentTable[packed.exponent + 128];
    out.x = static_cast<float>(packed.r) * scale * 255.0f;
    out.y = static_cast<float>(packed.g) * scale * 255.0f;
    out.z = static_cast<float>(packed.b) * scale * 255.0f;
}
