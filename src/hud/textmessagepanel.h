// The text-message renderer's panel and its interface object: the HUD's text
// messages hand it pen moves, fonts and coloured characters during a frame,
// and its paint draws them all at once and starts the next frame empty.
#pragma once
#include <cstdint>

#include "engine/tesselsurface.h"
#include "hud/textmessage.h"
#include "lattice/utlvector.h"
#include "tessel/panel.h"

// One step of a frame's drawing.
struct TextMessageItem {
    enum Kind : uint8_t { kPosition = 1, kCharacter = 2, kFont = 3 };

    HFont font = 0;          // font items
    int16_t x = 0, y = 0;    // position items, screen pixels
    uint16_t character = 0;  // character items
    uint8_t kind = 0;
    uint8_t r = 0, g = 0, b = 0, a = 0;  // character items
};

class CTextMessagePanel : public tessel::Panel {
public:
    // Items one frame may hold; later ones are dropped.
    static constexpr int32_t kMaxItems = 2048;
    static constexpr int32_t kTickMs = 100;

    explicit CTextMessagePanel(tessel::PanelHandle parent);

    void ApplyScheme(tessel::IScheme* scheme) override;
    void Paint() override;
    void Tick() override;

    void SetPosition(int32_t x, int32_t y);
    void AddChar(int32_t r, int32_t g, int32_t b, int32_t a, char16_t ch);
    void SetFont(HFont font);
    void SetDefaultFont();
    void GetTextSize(int32_t& wide, int32_t& tall, const char* text);
    int32_t GetCharMetrics(int32_t (*table)[4], HFont font);

    HFont CurrentFont() const { return m_hCurrentFont; }
    const CUtlVector<TextMessageItem>& Items() const { return m_Items; }

private:
    // Null when the frame is full.
    TextMessageItem* NewItem(uint8_t kind);
    void CoverScreen();

    HFont m_hCurrentFont = 0;
    HFont m_hDefaultFont = 0;
    // Kept from frame to frame so that a steady frame allocates nothing.
    CUtlVector<TextMessageItem> m_Items;
};

class CTextMessage final : public ITextMessage {
public:
    void Create(uint32_t parent) override;
    void Destroy() override;
    void SetPosition(int32_t x, int32_t y) override;
    void AddChar(int32_t r, int32_t g, int32_t b, int32_t a, char16_t ch) override;
    void GetTextSize(int32_t& wide, int32_t& tall, const char* text) override;
    int32_t GetCharMetrics(int32_t (*table)[4], HFont font) override;
    void SetFont(HFont font) override;
    void SetDefaultFont() override;

    // Null outside create .. destroy.
    CTextMessagePanel* GetPanel() const { return m_pPanel; }
    // What the current frame was fed so far; empty without a panel.
    const CUtlVector<TextMessageItem>& Items() const;

private:
    CTextMessagePanel* m_pPanel = nullptr;  // owned
};

CTextMessage* Get_TextMessagePanel();
