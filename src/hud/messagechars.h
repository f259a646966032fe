// Short text strings drawn at screen pixels, for one frame or for a time:
// the message characters. Each string is formatted once when it is added
// and then drawn as literal text.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <memory>

#include "engine/tesselsurface.h"
#include "plinth/platform.h"
#include "tessel/panel.h"

class IMessageChars {
public:
    virtual void Create(uint32_t parent) = 0;
    virtual void Destroy() = 0;
    // Each draw answers x plus the string's width: where a following string
    // would start. A font of 0 is the panel's default.
    virtual int32_t DrawString(HFont font, int32_t x, int32_t y, const char* format, ...)
        QM_PRINTF_FORMAT(5, 6) = 0;
    virtual int32_t DrawStringColored(HFont font, int32_t x, int32_t y, int32_t r, int32_t g, int32_t b, int32_t a,
                                      const char* format, ...) QM_PRINTF_FORMAT(9, 10) = 0;
    // `time`: seconds the string stays; 0 is one frame.
    virtual int32_t DrawStringForTime(float time, HFont font, int32_t x, int32_t y, const char* format, ...)
        QM_PRINTF_FORMAT(6, 7) = 0;
    virtual int32_t DrawStringForTimeColored(float time, HFont font, int32_t x, int32_t y, int32_t r, int32_t g,
                                             int32_t b, int32_t a, const char* format, ...)
        QM_PRINTF_FORMAT(10, 11) = 0;
    // Strings of that id are drawn once more, then go.
    virtual void RemoveStringsByID(int32_t id) = 0;
    // The formatted string's width and the font's height; 0, 0 without a
    // panel.
    virtual void GetStringLength(HFont font, int32_t* wide, int32_t* tall, const char* format, ...)
        QM_PRINTF_FORMAT(5, 6) = 0;
    virtual void Clear() = 0;

protected:
    ~IMessageChars() = default;
};

// The id a string is filed under: the first argument after the format, but
// only when the format's first conversion reads a plain int there (an
// integer conversion, or a '*' width or precision). Anything else would
// read an argument that was never passed, or only half of one, so it is 0.
bool MessageChars_FormatStartsWithInt(const char* format);

class CMessageCharsPanel : public tessel::Panel {
public:
    static constexpr int32_t kMaxStrings = 1024;
    // A formatted string, terminator included; longer ones are cut.
    static constexpr int32_t kMaxStringBytes = 1024;
    static constexpr int32_t kTickMs = 100;
    // Colour of strings drawn without one.
    static constexpr int32_t kDefaultShade = 192;

    explicit CMessageCharsPanel(tessel::PanelHandle parent);
    ~CMessageCharsPanel() override;

    void ApplyScheme(tessel::IScheme* scheme) override;
    void Paint() override;
    void Tick() override;

    // Files a copy of the text; answers x plus its width, or x alone when
    // all strings are in use (nothing is drawn then).
    int32_t AddText(float time, HFont font, int32_t x, int32_t y, int32_t r, int32_t g, int32_t b, int32_t a,
                    const char* text, int32_t id);
    void RemoveStringsByID(int32_t id);
    // Width of the text in the font (the scheme's "Default" for 0) and the
    // font's height.
    void GetTextLength(HFont font, int32_t& wide, int32_t& tall, const char* text);
    void Clear();

    int32_t ActiveCount() const { return m_nActive; }
    HFont DefaultFont() const { return m_hDefaultFont; }

private:
    struct Item {
        int16_t next = -1;
        int32_t x = 0, y = 0;
        uint8_t r = 0, g = 0, b = 0, a = 0;
        std::unique_ptr<char[]> text;
        HFont font = 0;
        float expiry = 0.0f;  // client time (s); 0: the next paint only
        int32_t id = 0;
    };

    int32_t TextWidth(HFont font, const char* text) const;
    void CoverScreen();

    HFont m_hDefaultFont = 0;
    Item m_Items[kMaxStrings];
    int16_t m_nFreeHead = -1;
    // Active strings in the order they came, drawn in that order.
    int16_t m_nActiveHead = -1;
    int16_t m_nActiveTail = -1;
    int32_t m_nActive = 0;
};

class CMessageChars final : public IMessageChars {
public:
    void Create(uint32_t parent) override;
    void Destroy() override;
    int32_t DrawString(HFont font, int32_t x, int32_t y, const char* format, ...) override;
    int32_t DrawStringColored(HFont font, int32_t x, int32_t y, int32_t r, int32_t g, int32_t b, int32_t a,
                              const char* format, ...) override;
    int32_t DrawStringForTime(float time, HFont font, int32_t x, int32_t y, const char* format, ...) override;
    int32_t DrawStringForTimeColored(float time, HFont font, int32_t x, int32_t y, int32_t r, int32_t g, int32_t b,
                                     int32_t a, const char* format, ...) override;
    void RemoveStringsByID(int32_t id) override;
    void GetStringLength(HFont font, int32_t* wide, int32_t* tall, const char* format, ...) override;
    void Clear() override;

    // Null outside create .. destroy.
    CMessageCharsPanel* GetPanel() const { return m_pPanel; }

private:
    int32_t Add(float time, HFont font, int32_t x, int32_t y, int32_t r, int32_t g, int32_t b, int32_t a,
                const char* format, va_list args);

    CMessageCharsPanel* m_pPanel = nullptr;  // owned
};

IMessageChars* Get_MessageCharsInterface();
CMessageChars* Get_MessageChars();
