// Random texts and buffer sizes through the "#" text lookup: the localiser
// writes into a buffer of exactly the size it is given (none for sizes of 0
// or less), so a write past it lands outside the allocation; the lookup and
// the own-buffer expansion must come back terminated. Some message and token
// names are known, so expansions, translations and their cuts all happen.
// Input: two bytes of signed size, then the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "hud/hudtextmessage.h"
#include "plinth/dbg.h"
#include "tessel/toolkit.h"
#include "tests/fuzz/fuzzreset.h"

namespace {

void Quiet(SpewType, int, const char*) {}

void Check(bool condition) {
    if (!condition) std::abort();
}

host::FakeEngine* Engine() {
    static host::FakeEngine* s_engine = [] {
        SpewOutput_Set(&Quiet);
        auto* engine = new host::FakeEngine;
        engine->MakeCurrent();
        CreateInterfaceFn factories[] = {host::FakeEngine::AppSystemFactory()};
        tessel::ConnectInterfaces("CLIENT", factories, 1);
        g_pEngineClient = &engine->engineClient;
        engine->textMessages.Add("A", "t", 0, "expanded text of some length");
        engine->textMessages.Add("Loc", "t", 0, "#Tok");
        engine->textMessages.Add("Gone", "t", 0, "#Missing");
        engine->textMessages.Add("E", "t", 0, "");
        engine->textMessages.Add("Dest", "t", -4, "d");
        engine->localize.AddToken("Tok", std::u16string(1500, u'w'));
        engine->localize.AddToken("Short", u"s");
        return engine;
    }();
    return s_engine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Engine();
    if (size < 2) return 0;
    // Sizes from -64 to 1983: negative, zero, tiny and beyond a text's length.
    const int32_t bufferSize =
        static_cast<int32_t>((static_cast<uint32_t>(data[0]) | (data[1] << 8)) % 2048) - 64;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    const char* input = text.c_str();

    if (bufferSize > 0) {
        std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(bufferSize)]);
        char* result = hudtextmessage->LocaliseTextString(input, buffer.get(), bufferSize);
        Check(result == buffer.get());
        Check(std::memchr(buffer.get(), '\0', static_cast<size_t>(bufferSize)) != nullptr);
    } else {
        // Nothing may be written: a dangling pointer would fault on a write.
        char guard[1] = {0x55};
        hudtextmessage->LocaliseTextString(input, guard + 1, bufferSize);
        Check(guard[0] == 0x55);
    }

    const char* expanded = hudtextmessage->ExpandMessageNames(input);
    Check(std::memchr(expanded, '\0', CHudTextMessage::kBufferBytes) != nullptr);

    int32_t destination = 0;
    const char* looked = hudtextmessage->LookupString(input, &destination);
    Check(looked != nullptr);
    Check(destination == 0 || destination == 4);
    Check(std::strlen(looked) < CHudTextMessage::kBufferBytes || looked == input);
    fuzzworld::Forget(*Engine());
    return 0;
}
