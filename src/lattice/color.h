// A colour as four bytes: red, green, blue, alpha, in that order in memory.
#pragma once
#include <cstdint>

// A colour channel from an int, held to 0..255.
inline uint8_t ColourByte(int32_t value) {
    return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

class Color {
public:
    Color() = default;
    Color(int r, int g, int b, int a = 255) { SetColor(r, g, b, a); }

    void SetColor(int r, int g, int b, int a = 255) {
        m_rgba[0] = static_cast<uint8_t>(r);
        m_rgba[1] = static_cast<uint8_t>(g);
        m_rgba[2] = static_cast<uint8_t>(b);
        m_rgba[3] = static_cast<uint8_t>(a);
    }

    int r() const { return m_rgba[0]; }
    int g() const { return m_rgba[1]; }
    int b() const { return m_rgba[2]; }
    int a() const { return m_rgba[3]; }

    uint8_t& operator[](int i) { return m_rgba[i]; }
    const uint8_t& operator[](int i) const { return m_rgba[i]; }

    bool operator==(const Color& o) const {
        return m_rgba[0] == o.m_rgba[0] && m_rgba[1] == o.m_rgba[1] && m_rgba[2] == o.m_rgba[2] &&
               m_rgba[3] == o.m_rgba[3];
    }
    bool operator!=(const Color& o) const { return !(*this == o); }

private:
    uint8_t m_rgba[4] = {0, 0, 0, 0};
};
