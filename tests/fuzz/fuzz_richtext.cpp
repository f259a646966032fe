// Scripts from the fuzzer's bytes run on a rich text: wide and 8-bit text
// appended and replaced (carriage returns, line feeds, tabs, controls,
// surrogate halves, "#" tokens), random limits, colour and clickable runs,
// widths, fonts, scrolling by wheel and keys, mouse presses, drags, double
// presses and right presses, copies, clicks on runs and text requests. Steps
// that queue input, the script's frame steps (which also drag) and the end of
// the script run a frame of the host's pump. After every step: the runs start
// at 0 and ascend within the text; the line breaks ascend, stay within the
// text and end in the sentinel; cursor and selection lie within the text;
// GetText is terminated within its buffer; the text stays below the sentinel.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/fakeengine.h"
#include "lattice/keyvalues.h"
#include "lattice/libconnect.h"
#include "plinth/dbg.h"
#include "tessel/keycode.h"
#include "tessel/panel.h"
#include "tessel/richtext.h"
#include "tessel/toolkit.h"
#include "tests/fuzz/guifuzzworld.h"
#include "tests/fuzz/toolkitfuzzworld.h"
#include "tests/host/randomprops.h"

namespace {

using Kind = host::GuiEvent::Kind;
using tessel::RichText;

struct World : qmfuzz::ToolkitWorld {
    World() { engine.localize.AddString("Fuzz_Token", u"a localised\nline\twith tab", ""); }
};

World& TheWorld() {
    static World* world = new World;
    return *world;
}

char16_t RandomChar(qmtest::ByteSource& src) {
    const uint8_t kind = src.Byte();
    const uint8_t value = src.Byte();
    switch (kind % 8) {
        case 0:
            return static_cast<char16_t>(value % 32);  // controls, tabs, new lines
        case 1:
            return static_cast<char16_t>(0xD800 + value * 4);  // surrogate halves
        case 2:
            return static_cast<char16_t>(0x80 + value * 37);  // wide, some white space
        case 3:
            return value % 3 == 0 ? u'\n' : (value % 3 == 1 ? u' ' : u'\r');
        case 4:
            return value & 1 ? u'\t' : u'#';
        default:
            return static_cast<char16_t>(u'a' + value % 26);
    }
}

std::u16string RandomText(qmtest::ByteSource& src, int32_t most) {
    std::u16string text(src.Byte() % static_cast<uint32_t>(most + 1), u' ');
    for (char16_t& c : text) c = RandomChar(src);
    return text;
}

std::string RandomNarrow(qmtest::ByteSource& src, int32_t most) {
    if (src.Byte() % 4 == 0) return src.Byte() & 1 ? "#Fuzz_Token" : "#Unknown_Token";
    std::string text(src.Byte() % static_cast<uint32_t>(most + 1), ' ');
    for (char& c : text) c = static_cast<char>(src.Byte() | 1);
    return text;
}

// Answers whether the step asks for a frame: input waits for one, and the
// script's own frame step paints. A frame after every step would paint up
// to 64 times an input and leave the rich text's code a small part of the run.
bool Step(World& w, RichText* text, qmtest::ByteSource& src) {
    host::GuiPump& pump = w.engine.guiPump;
    bool frame = false;
    const uint8_t op = src.Byte();
    switch (op % 14) {
        case 0:
        case 1:
            text->AppendText(RandomText(src, 40).c_str());
            break;
        case 2:
            text->AppendTextAnsi(RandomNarrow(src, 40).c_str());
            break;
        case 3:
            text->ReplaceText(RandomText(src, 60).c_str());
            break;
        case 4:
            text->ReplaceTextAnsi(RandomNarrow(src, 60).c_str());
            break;
        case 5: {
            const uint8_t kind = src.Byte();
            if (kind % 3 == 0)
                text->BeginColorRun(Color(src.Byte(), src.Byte(), src.Byte(), 255));
            else if (kind % 3 == 1)
                text->BeginClickableRun(src.Byte() & 1 ? nullptr : "https://fuzz.invalid/");
            else
                text->EndClickableRun();
            break;
        }
        case 6:
            text->SetMaxCharacters(static_cast<int32_t>(src.Byte() % 40) - 2);
            break;
        case 7: {
            // Press, drag and release, or a double or right press.
            const int32_t x0 = src.Byte() * 2, y0 = src.Byte(), x1 = src.Byte() * 2, y1 = src.Byte();
            const int32_t code = src.Byte() % 5 == 0 ? tessel::MOUSE_RIGHT : tessel::MOUSE_LEFT;
            const int32_t presses = 1 + src.Byte() % 2;
            pump.Queue({Kind::CursorMove, x0, y0});
            for (int32_t i = 0; i < presses; ++i) {
                pump.Queue({Kind::MousePress, code, 0});
                if (i + 1 < presses) pump.Queue({Kind::MouseRelease, code, 0});
            }
            pump.Queue({Kind::CursorMove, x1, y1});
            if (src.Byte() & 1) pump.Queue({Kind::MouseRelease, code, 0});
            frame = true;
            break;
        }
        case 8:
            text->SetPanelBounds(src.Byte() % 40, src.Byte() % 40, src.Byte() + 1, src.Byte() % 200 + 1);
            break;
        case 9: {
            static const int32_t kKeys[] = {tessel::KEY_HOME,     tessel::KEY_END,   tessel::KEY_PAGEUP,
                                            tessel::KEY_PAGEDOWN, tessel::KEY_C,     tessel::KEY_DELETE,
                                            tessel::KEY_INSERT,   tessel::KEY_ENTER, tessel::KEY_A};
            static const int32_t kModifiers[3] = {tessel::KEY_LSHIFT, tessel::KEY_LCONTROL, tessel::KEY_LALT};
            const uint8_t held = src.Byte();
            const int32_t code = kKeys[src.Byte() % (sizeof(kKeys) / sizeof(kKeys[0]))];
            for (int32_t i = 0; i < 3; ++i)
                if (held & (1 << i)) pump.Queue({Kind::KeyPress, kModifiers[i], 0});
            pump.Queue({Kind::KeyPress, code, 0});
            pump.Queue({Kind::KeyRelease, code, 0});
            for (int32_t i = 0; i < 3; ++i)
                if (held & (1 << i)) pump.Queue({Kind::KeyRelease, kModifiers[i], 0});
            frame = true;
            break;
        }
        case 10:
            pump.Queue({Kind::Wheel, static_cast<int32_t>(src.Byte() % 7) - 3, 0});
            frame = true;
            break;
        case 11: {
            switch (src.Byte() % 6) {
                case 0:
                    text->DoCopySelected();
                    break;
                case 1:
                    text->HandleRunClicked(static_cast<int32_t>(src.U32() % 256) - 8);
                    break;
                case 2:
                    text->ShowVerticalScrollBar(src.Byte() & 1);
                    break;
                case 3:
                    text->SetDrawOffsets(src.Byte() % 9, src.Byte() % 5);
                    break;
                case 4: {
                    const HFont font =
                        w.engine.surface.Fonts().Find(src.Byte() & 1 ? "Default" : "DefaultSmall");
                    text->SetTextFont(font);
                    break;
                }
                default:
                    text->RequestFocus(0);
                    break;
            }
            break;
        }
        case 12: {
            KeyValues* request = new KeyValues("GetText");
            text->QueryValues(request);
            request->Destroy();
            break;
        }
        default: {
            int32_t x = 0, y = 0;
            text->CursorToPixel(static_cast<int32_t>(src.Byte()) - 4, x, y);
            text->PixelToCursor(src.Byte() * 2 - 20, src.Byte() - 20);
            text->RunDragFrame();
            frame = true;
            break;
        }
    }
    if (frame) pump.RunFrame(16 + src.Byte() % 500);
    for (int32_t round = 0; round < 8 && w.engine.toolkit.PendingPosts() > 0; ++round)
        w.engine.toolkit.DeliverDuePosts();
    return frame;
}

void Check(RichText* text, qmtest::ByteSource& src) {
    const int32_t length = text->GetTextLength();
    if (length >= RichText::kLineBreakSentinel) __builtin_trap();
    if (text->GetRunCount() < 1 || text->GetRun(0).start != 0) __builtin_trap();
    for (int32_t i = 1; i < text->GetRunCount(); ++i)
        if (text->GetRun(i).start <= text->GetRun(i - 1).start || text->GetRun(i).start > length)
            __builtin_trap();
    const int32_t lines = text->GetNumLines();
    if (lines < 1 || text->LineBreakAt(lines - 1) != RichText::kLineBreakSentinel) __builtin_trap();
    for (int32_t i = 0; i + 1 < lines; ++i) {
        if (text->LineBreakAt(i) < 0 || text->LineBreakAt(i) >= text->LineBreakAt(i + 1)) __builtin_trap();
        if (!text->LineBreaksStale() && text->LineBreakAt(i) > length) __builtin_trap();
    }
    if (text->CursorIndex() < 0 || text->CursorIndex() > length) __builtin_trap();
    if (text->SelectionAnchor() < -1 || text->SelectionAnchor() > length) __builtin_trap();
    if (text->SelectionAnchor() >= 0 && (text->SelectionEnd() < 0 || text->SelectionEnd() > length))
        __builtin_trap();

    // GetText stays inside its buffer and ends in a terminator.
    char16_t buffer[24];
    for (char16_t& c : buffer) c = u'?';
    const int32_t bytes = static_cast<int32_t>(src.Byte() % (sizeof(buffer) + 1));
    text->GetText(static_cast<int32_t>(src.Byte() % 64) - 4, buffer, bytes);
    const int32_t slots = bytes / 2;
    if (slots >= 1) {
        bool terminated = false;
        for (int32_t i = 0; i < slots; ++i) terminated = terminated || buffer[i] == u'\0';
        if (!terminated || buffer[slots - 1] != u'\0') __builtin_trap();
    }
    for (int32_t i = slots; i < 24; ++i)
        if (buffer[i] != u'?') __builtin_trap();
}

// One input over the world; its root goes when this returns.
void Run(World& w, const uint8_t* data, size_t size) {
    qmtest::BufferSource src(data, size);
    tessel::Panel root(nullptr, "root");
    root.ReparentToHandle(w.engine.guiRoots.Get(ENGINE_PANEL_ROOT));
    root.SetPanelBounds(0, 0, 600, 400);
    auto* text = new RichText(&root, "log");
    text->SetPanelBounds(10, 10, 200, 120);
    w.engine.guiPump.RunFrame(16);

    bool painted = true;
    for (int32_t steps = 0; steps < 64 && !src.Exhausted(); ++steps) {
        painted = Step(w, text, src);
        Check(text, src);
    }
    // The state the script ends in paints whatever its last step was.
    if (!painted) {
        w.engine.guiPump.RunFrame(16);
        Check(text, src);
    }
    w.engine.input.SetKeyFocus(0);
    w.engine.input.SetMouseCapture(0);
    root.SetShown(false);
    // The rich text is the root's child.
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& w = TheWorld();
    return qmfuzz::RunInput(w.engine, "fuzz_richtext", [&] {
        Run(w, data, size);
        return 0;
    });
}
