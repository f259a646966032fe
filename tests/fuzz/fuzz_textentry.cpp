// Scripts from the fuzzer's bytes run on two text entries, one single-line
// and one multiline, under random modes (limit, append, numeric-only,
// hidden, wide characters, advancing when full, scroll bar, sideways
// scrolling): key codes with held modifiers, typed characters including
// controls and surrogate halves, 8-bit and wide SetText, PutCharAt at any
// index, pastes, mouse presses, drags, double and triple presses, the wheel
// and resizes, each followed by a frame of the host's pump. After every
// step, in both entries: cursor, anchor and selection end lie within the
// text; the line breaks ascend, stay within the text and end in the
// sentinel; an edit never takes the text past its limit.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/fakeengine.h"
#include "lattice/libconnect.h"
#include "plinth/dbg.h"
#include "tessel/keycode.h"
#include "tessel/panel.h"
#include "tessel/textentry.h"
#include "tessel/toolkit.h"
#include "tests/fuzz/guifuzzworld.h"
#include "tests/fuzz/toolkitfuzzworld.h"
#include "tests/host/randomprops.h"

namespace {

using Kind = host::GuiEvent::Kind;
using tessel::TextEntry;

using World = qmfuzz::ToolkitWorld;

// Built on first use and kept through a pointer that is never deleted, so no destructor runs at
// exit.
World& TheWorld() {
    static World* world = new World;
    return *world;
}

// Takes two bytes whichever kind comes up, so a changed kind byte doesn't shift the rest of the
// script. Kinds 5 to 7 all give letters.
char16_t RandomChar(qmtest::ByteSource& src) {
    const uint8_t kind = src.Byte();
    const uint8_t value = src.Byte();
    switch (kind % 8) {
        case 0:
            return static_cast<char16_t>(value % 32);  // controls
        case 1:
            // Runs from 0xD800 to 0xDBFC (255 * 4 = 0x3FC), so these are leading halves with no
            // trailing one after them.
            return static_cast<char16_t>(0xD800 + value * 4);  // surrogate halves
        case 2:
            return static_cast<char16_t>(0x80 + value);  // Latin-1 and beyond
        case 3:
            return value % 3 == 0 ? u'\n' : (value % 3 == 1 ? u' ' : u'.');
        case 4:
            return static_cast<char16_t>(u'0' + value % 10);
        default:
            return static_cast<char16_t>(u'a' + value % 26);
    }
}

// The length is one byte modulo most + 1: with most 12, a byte of 27 gives 27 % 13 = 1 character.
// most must not be -1, which would divide by zero. The text can hold zero characters, which a
// callee given only c_str() can't tell from the end.
std::u16string RandomText(qmtest::ByteSource& src, int32_t most) {
    std::u16string text(src.Byte() % static_cast<uint32_t>(most + 1), u' ');
    for (char16_t& c : text) c = RandomChar(src);
    return text;
}

// Answers whether the step only typed, pasted or inserted: the steps the
// limit governs (SetText, PutCharAt and Undo may set any text).
bool Step(World& w, TextEntry* entry, qmtest::ByteSource& src) {
    host::GuiPump& pump = w.engine.guiPump;
    const uint8_t op = src.Byte();
    // Stays false unless typing, pasting or InsertString sets it; Check tests the limit only when
    // it is true.
    bool limited = false;
    switch (op % 14) {
        case 0: {
            // A key code with modifiers held around it.
            static const int32_t kModifiers[3] = {tessel::KEY_LSHIFT, tessel::KEY_LCONTROL, tessel::KEY_LALT};
            // Bit i holds kModifiers[i], so 5 means shift and alt. The same bits drive the
            // releases, so each modifier pressed here is let go in the same step.
            const uint8_t held = src.Byte();
            // Codes run from 1 to 106: a byte of 105 gives 106, and 106 wraps to 1.
            const int32_t code = 1 + src.Byte() % 106;
            for (int32_t i = 0; i < 3; ++i)
                if (held & (1 << i)) pump.Queue({Kind::KeyPress, kModifiers[i], 0});
            pump.Queue({Kind::KeyPress, code, 0});
            pump.Queue({Kind::KeyRelease, code, 0});
            for (int32_t i = 0; i < 3; ++i)
                if (held & (1 << i)) pump.Queue({Kind::KeyRelease, kModifiers[i], 0});
            break;
        }
        case 1:
        case 2: {
            limited = true;
            const std::u16string text = RandomText(src, 12);
            // Queued events name no entry, so they may land in the other one. That is why Run
            // checks both.
            for (char16_t c : text) pump.Queue({Kind::Char, c, 0});
            break;
        }
        case 3:
            entry->SetText(RandomText(src, 40).c_str());
            break;
        case 4: {
            std::string narrow(src.Byte() % 40, ' ');
            // Setting the low bit keeps each byte from being zero, so c_str() carries the whole
            // length.
            for (char& c : narrow) c = static_cast<char>(src.Byte() | 1);
            entry->SetText(narrow.c_str());
            break;
        }
        case 5: {
            // Aims before, inside and past the text. The index starts at -4 to 251 and % keeps its
            // sign: with 10 characters the divisor is 14, giving -4 to 13. The added 4 also keeps
            // the divisor above zero for an empty text.
            const int32_t index = static_cast<int32_t>(src.Byte()) - 4;
            entry->PutCharAt(RandomChar(src), index % (entry->GetTextLength() + 4));
            break;
        }
        case 6: {
            limited = true;
            const std::u16string text = RandomText(src, 60);
            // The length is passed along, so zero characters inside the text don't cut it short
            // here.
            w.engine.system.SetClipboardText(text.data(), static_cast<int32_t>(text.size()));
            if (src.Byte() & 1)
                entry->Paste();
            else {
                pump.Queue({Kind::KeyPress, tessel::KEY_LCONTROL, 0});
                pump.Queue({Kind::KeyPress, tessel::KEY_V, 0});
                pump.Queue({Kind::KeyRelease, tessel::KEY_V, 0});
                pump.Queue({Kind::KeyRelease, tessel::KEY_LCONTROL, 0});
            }
            break;
        }
        case 7: {
            // Press, drag and release anywhere near the entries.
            const int32_t x0 = src.Byte(), y0 = src.Byte(), x1 = src.Byte(), y1 = src.Byte();
            // One to three full clicks come first, then one more press that begins the drag.
            const int32_t presses = 1 + src.Byte() % 3;
            pump.Queue({Kind::CursorMove, x0, y0});
            for (int32_t i = 0; i < presses; ++i) {
                pump.Queue({Kind::MousePress, tessel::MOUSE_LEFT, 0});
                pump.Queue({Kind::MouseRelease, tessel::MOUSE_LEFT, 0});
            }
            pump.Queue({Kind::MousePress, tessel::MOUSE_LEFT, 0});
            pump.Queue({Kind::CursorMove, x1, y1});
            // On an even byte the button stays down, so later steps run with a drag still under
            // way.
            if (src.Byte() & 1) pump.Queue({Kind::MouseRelease, tessel::MOUSE_LEFT, 0});
            break;
        }
        case 8:
            // The added 1 keeps width and height from being zero: 1 to 256 wide, 1 to 120 high.
            entry->SetPanelBounds(src.Byte() % 40, src.Byte() % 40, src.Byte() + 1, src.Byte() % 120 + 1);
            break;
        case 9: {
            const uint8_t flags = src.Byte();
            // Gives -1 to 22. Check skips its limit test for a negative limit, and a limit of 0
            // allows no typed text at all.
            entry->SetCharLimit(static_cast<int32_t>(src.Byte() % 24) - 1);
            entry->SetAppendMode(flags & 0x01);
            entry->SetNumericOnly(flags & 0x02);
            entry->SetMasked(flags & 0x04);
            entry->SetAllowWideCharacters(flags & 0x08);
            entry->SetAdvanceWhenFull(flags & 0x10);
            entry->ShowVerticalScrollBar(flags & 0x20);
            entry->AllowHorizontalScroll(!(flags & 0x40));
            entry->SetKeepsEnter(flags & 0x80);
            break;
        }
        case 10: {
            switch (src.Byte() % 8) {
                case 0:
                    entry->Undo();
                    break;
                case 1:
                    entry->CutSelection();
                    break;
                case 2:
                    entry->CopySelection();
                    break;
                case 3:
                    entry->SelectEverything(src.Byte() & 1);
                    break;
                case 4:
                    entry->Backspace();
                    break;
                case 5:
                    entry->DeleteAtCursor();
                    break;
                case 6:
                    // Lines from -8 to 247 reach before the first line and far past the last.
                    entry->MoveCursorToLine(static_cast<int32_t>(src.Byte()) - 8, src.Byte());
                    break;
                default:
                    // The one edit in this group that must respect the limit; Undo, for one, may
                    // bring back a longer text.
                    limited = true;
                    entry->InsertString(RandomText(src, 8).c_str());
                    break;
            }
            break;
        }
        case 11:
            pump.Queue({Kind::Wheel, static_cast<int32_t>(src.Byte() % 7) - 3, 0});
            break;
        case 12:
            entry->RequestFocus(0);
            break;
        default: {
            int32_t x = 0, y = 0;
            // The index may lie past the end of the text; the pixel position is dropped, as only
            // the call itself is being tried.
            entry->CharToPixel(src.Byte(), x, y);
            entry->FitHeightToText();
            break;
        }
    }
    // Runs what the step queued, with a frame argument between 16 and 271.
    pump.RunFrame(16 + src.Byte() % 500);
    // Delivering a post may create another, so this repeats, but at most eight times so that posts
    // which keep renewing themselves can't hang the run.
    for (int32_t round = 0; round < 8 && w.engine.toolkit.PendingPosts() > 0; ++round)
        w.engine.toolkit.DeliverDuePosts();
    return limited;
}

// The length and limit are those from before the step, since the test is whether the step itself
// took the text past its limit.
void Check(TextEntry* entry, int32_t lengthBefore, int32_t limitBefore, bool limited) {
    const int32_t length = entry->GetTextLength();
    if (entry->CursorIndex() < 0 || entry->CursorIndex() > length) __builtin_trap();
    if (entry->SelectionAnchor() < -1 || entry->SelectionAnchor() > length) __builtin_trap();
    if (entry->SelectionEnd() < -1 || entry->SelectionEnd() > length) __builtin_trap();
    const int32_t lines = entry->LineCount();
    // There is at least one line, and the last break is the sentinel. The loop below therefore
    // covers the real breaks and compares the last of them with the sentinel.
    if (lines < 1 || entry->LineBreakAt(lines - 1) != TextEntry::kLineBreakSentinel) __builtin_trap();
    for (int32_t i = 0; i + 1 < lines; ++i) {
        if (entry->LineBreakAt(i) < 0 || entry->LineBreakAt(i) > length) __builtin_trap();
        if (entry->LineBreakAt(i) >= entry->LineBreakAt(i + 1)) __builtin_trap();
    }
    // Keeps every real offset below the sentinel, so that a break can't be mistaken for the end
    // mark.
    if (length >= TextEntry::kLineBreakSentinel) __builtin_trap();
    // Applies only if the limit is unchanged and the text fitted before. With limit 5, going from
    // 5 to 6 characters traps, but a text of 8 left by SetText is let through.
    if (limited && limitBefore >= 0 && entry->CharLimit() == limitBefore && lengthBefore <= limitBefore &&
        length > limitBefore)
        __builtin_trap();
}

// One input over the world; its root goes when this returns.
void Run(World& w, const uint8_t* data, size_t size) {
    qmtest::BufferSource src(data, size);
    tessel::Panel root(nullptr, "root");
    root.ReparentToHandle(w.engine.guiRoots.Get(ENGINE_PANEL_ROOT));
    root.SetPanelBounds(0, 0, 400, 300);
    auto* single = new TextEntry(&root, "single");
    single->SetPanelBounds(4, 4, 120, 24);
    single->SetTabPosition(1);
    auto* multi = new TextEntry(&root, "multi");
    multi->SetPanelBounds(4, 40, 160, 90);
    multi->SetMultiline(true);
    multi->SetTabPosition(2);
    TextEntry* entries[2] = {single, multi};
    w.engine.guiPump.RunFrame(16);

    // Stops after 64 steps or when the bytes run out; an empty input only builds the panels and
    // takes them down.
    for (int32_t steps = 0; steps < 64 && !src.Exhausted(); ++steps) {
        TextEntry* entry = entries[src.Byte() & 1];
        int32_t lengths[2], limits[2];
        // Both entries are measured, not just the chosen one, because focus or the cursor may send
        // the step's events to the other.
        for (int32_t i = 0; i < 2; ++i) {
            lengths[i] = entries[i]->GetTextLength();
            limits[i] = entries[i]->CharLimit();
        }
        const bool limited = Step(w, entry, src);
        for (int32_t i = 0; i < 2; ++i) Check(entries[i], lengths[i], limits[i], limited);
    }
    // Focus and mouse capture live in the shared engine, so they are cleared while the panels
    // still exist and don't carry into the next input.
    w.engine.input.SetKeyFocus(0);
    w.engine.input.SetMouseCapture(0);
    root.SetShown(false);
    // The entries are the root's children.
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& w = TheWorld();
    // The lambda captures by reference, so it is valid only during this call.
    return qmfuzz::RunInput(w.engine, "fuzz_textentry", [&] {
        Run(w, data, size);
        return 0;
    });
}
