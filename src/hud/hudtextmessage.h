// Message texts with "#" tokens made readable: a token names one of the
// engine's client text messages, whose text may in turn name a localisation
// token. The spectator camera, the HUD chat and the game's interface reach
// the helper through one module-wide pointer.
#pragma once
#include <cstdint>

class IHudTextMessage {
public:
    virtual ~IHudTextMessage() = default;  // 0
    // Writes the text with its tokens replaced into the buffer, cut to
    // `size` bytes and terminated; a size of 0 or less writes nothing.
    // Returns the buffer.
    virtual char* LocaliseTextString(const char* text, char* buffer, int32_t size) = 0;  // 1
    // The same into the object's own buffer, which the next call reuses.
    virtual char* ExpandMessageNames(const char* text) = 0;  // 2
    // "#name": the text message's text (a negative effect number, negated,
    // becomes the destination when one is asked for), else the localised
    // name in a module buffer the next lookup reuses, else the text itself.
    // Text without "#" comes back as it is; null gives "".
    virtual const char* LookupString(const char* text, int32_t* destination = nullptr) = 0;  // 3
};

class CHudTextMessage : public IHudTextMessage {
public:
    static constexpr int32_t kBufferBytes = 1024;
    // A token is at most this many characters; the rest of a longer run is
    // looked up no further.
    static constexpr int32_t kMaxTokenChars = 254;

    char* LocaliseTextString(const char* text, char* buffer, int32_t size) override;
    char* ExpandMessageNames(const char* text) override;
    const char* LookupString(const char* text, int32_t* destination = nullptr) override;

private:
    char m_szBuffer[kBufferBytes] = {};
};

extern IHudTextMessage* hudtextmessage;
