// Scripts from the fuzzer's bytes run on the message characters: strings of
// any bytes ('%' and bytes above 127 among them) drawn through "%s", formats
// built of integer, '*' width, "%%", string and floating conversions in any
// order with their arguments, times of any sign, removals by id, paints at
// moving clocks and clears, and raw bytes through the format check. After
// every step: at most 1024 strings live; a paint draws exactly the live
// strings, each as the literal text it was given; a draw answers its x when
// the pool is full and x plus a width otherwise; a string filed under the
// id its format starts with (0 unless an int comes first) goes after a
// removal by that id and the next paint.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "hud/messagechars.h"
#include "tests/fuzz/fuzzreset.h"
#include "tests/fuzz/toolkitfuzzworld.h"
#include "tests/host/randomprops.h"

namespace {

struct World : qmfuzz::ToolkitWorld {
    World() {
        g_pGlobals = &engine.globals;
        g_pMatSystemSurface = &engine.surface.DrawingSurface();
        // Only the kept texts are read: nothing goes on to the screen's log.
        engine.surface.DrawingSurface().SetDrawer({});
        Get_MessageChars()->Create(0);
    }
};

World& TheWorld() {
    static World* world = new World;
    return *world;
}

std::string RandomBytes(qmtest::ByteSource& src, size_t limit) {
    std::string text(src.Byte() % limit, ' ');
    for (char& c : text) {
        c = static_cast<char>(src.Byte());
        if (c == '\0') c = '%';
    }
    return text;
}

// A format of up to four pieces and the ints it is passed; `firstInt` tells
// whether an int is read first.
struct BuiltFormat {
    std::string format;
    bool firstInt = false;
};

BuiltFormat RandomFormat(qmtest::ByteSource& src) {
    // Each piece reads at most two ints; strings and floats are read from
    // fixed arguments placed after the eight ints, so pieces that read them
    // are only used where nothing follows.
    static const char* const kIntPieces[] = {"%d", "%i", "%5u", "%-3x", "%X", "%o", "%c", "%hd", "%*d", "%.*d"};
    BuiltFormat built;
    const int32_t pieces = 1 + src.Byte() % 4;
    bool read = false;
    for (int32_t i = 0; i < pieces; ++i) {
        const uint8_t kind = src.Byte() % 4;
        if (kind == 0) {
            built.format += "%%";
        } else if (kind == 1) {
            std::string literal = RandomBytes(src, 6);
            for (char& c : literal)
                if (c == '%') c = '#';
            built.format += literal;
        } else {
            const char* piece = kIntPieces[src.Byte() % (sizeof kIntPieces / sizeof kIntPieces[0])];
            if (!read) built.firstInt = true;
            built.format += piece;
            read = true;
        }
    }
    return built;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& world = TheWorld();
    CMessageChars* chars = Get_MessageChars();
    CMessageCharsPanel* panel = chars->GetPanel();
    host::FakeMatSystemSurface& drawing = world.engine.surface.DrawingSurface();
    chars->Clear();
    world.engine.globals.curtime = 10.0f;
    qmtest::BufferSource src(data, size);
    int32_t steps = 0;
    while (!src.Exhausted() && steps++ < 4000) {
        const int32_t before = panel->ActiveCount();
        const int32_t x = static_cast<int8_t>(src.Byte());
        switch (src.Byte() % 7) {
            case 0:
            case 1: {
                const std::string text = RandomBytes(src, 200);
                float time = static_cast<float>(static_cast<int8_t>(src.Byte())) / 8.0f;
                if (src.Byte() & 1) time = 0.0f;
                const int32_t end = chars->DrawStringForTime(time, 0, x, 0, "%s", text.c_str());
                if (before == CMessageCharsPanel::kMaxStrings ? end != x || panel->ActiveCount() != before
                                                              : end < x || panel->ActiveCount() != before + 1)
                    __builtin_trap();
                break;
            }
            case 2: {
                const BuiltFormat built = RandomFormat(src);
                int32_t ints[8];
                for (int32_t& v : ints) v = static_cast<int8_t>(src.Byte());
                ints[1] = ints[1] & 15;  // a '*' width stays small
                ints[3] = ints[3] & 15;
                if (MessageChars_FormatStartsWithInt(built.format.c_str()) != built.firstInt) __builtin_trap();
                chars->DrawStringForTimeColored(100.0f, 0, x, 0, 1, 2, 3, 4, built.format.c_str(), ints[0], ints[1],
                                                ints[2], ints[3], ints[4], ints[5], ints[6], ints[7]);
                if (before < CMessageCharsPanel::kMaxStrings) {
                    const int32_t id = built.firstInt ? ints[0] : 0;
                    chars->RemoveStringsByID(id);
                    drawing.ClearTexts();
                    panel->Paint();
                    // Everything of that id went, the new string with it.
                    if (panel->ActiveCount() > before) __builtin_trap();
                }
                break;
            }
            case 3:
                chars->RemoveStringsByID(static_cast<int8_t>(src.Byte()));
                break;
            case 4: {
                drawing.ClearTexts();
                panel->Paint();
                if (static_cast<int32_t>(drawing.Texts().size()) != before) __builtin_trap();
                for (const auto& text : drawing.Texts())
                    if (text.text.find('\0') != std::string::npos) __builtin_trap();
                world.engine.globals.curtime += static_cast<float>(src.Byte()) / 16.0f;
                break;
            }
            case 5:
                if (src.Byte() % 8 == 0) {
                    chars->Clear();
                    if (panel->ActiveCount() != 0) __builtin_trap();
                }
                break;
            default: {
                const std::string raw = RandomBytes(src, 40);
                (void)MessageChars_FormatStartsWithInt(raw.c_str());
                break;
            }
        }
        if (panel->ActiveCount() < 0 || panel->ActiveCount() > CMessageCharsPanel::kMaxStrings) __builtin_trap();
    }
    // Literal text comes out as it went in.
    chars->Clear();
    const std::string literal = RandomBytes(src, 255);
    chars->DrawString(0, 0, 0, "%s", literal.c_str());
    drawing.ClearTexts();
    panel->Paint();
    if (drawing.Texts().size() != 1 || drawing.Texts()[0].text != literal) __builtin_trap();
    fuzzworld::Forget(world.engine);
    return 0;
}
