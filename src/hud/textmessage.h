// The text-message renderer: the HUD's text messages hand it positioned,
// coloured characters each frame and it draws them in that frame.
#pragma once
#include <cstdint>

#include "engine/tesselsurface.h"

class ITextMessage {
public:
    virtual void Create(uint32_t parent) = 0;
    virtual void Destroy() = 0;
    // Moves the pen for the characters that follow.
    virtual void SetPosition(int32_t x, int32_t y) = 0;
    virtual void AddChar(int32_t r, int32_t g, int32_t b, int32_t a, char16_t ch) = 0;
    // Width of an 8-bit text in the current font and the font's height;
    // 0, 0 before the renderer's panel exists.
    virtual void GetTextSize(int32_t& wide, int32_t& tall, const char* text) = 0;
    // Fills four ints per 8-bit code (space before, glyph, space after, their
    // sum) when a 256-entry table is given; answers the font's height. A null
    // font means the current one.
    virtual int32_t GetCharMetrics(int32_t (*table)[4], HFont font) = 0;
    virtual void SetFont(HFont font) = 0;
    virtual void SetDefaultFont() = 0;

protected:
    ~ITextMessage() = default;
};

// The module's renderer.
ITextMessage* Get_TextMessage();
