// The module's text-message renderer until the real one joins the build:
// it takes every call and draws nothing.
#include "hud/textmessage.h"

namespace {

class PendingTextMessage final : public ITextMessage {
public:
    void Create(uint32_t) override {}
    void Destroy() override {}
    void SetPosition(int32_t, int32_t) override {}
    void AddChar(int32_t, int32_t, int32_t, int32_t, char16_t) override {}
    void GetTextSize(int32_t& wide, int32_t& tall, const char*) override {
        wide = 0;
        tall = 0;
    }
    int32_t GetCharMetrics(int32_t (*)[4], HFont) override { return 0; }
    void SetFont(HFont) override {}
    void SetDefaultFont() override {}
};

PendingTextMessage g_PendingTextMessage;

}  // namespace

ITextMessage* Get_TextMessage() { return &g_PendingTextMessage; }
