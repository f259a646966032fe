// Scripts from the fuzzer's bytes drop random drag-data trees (random "text"
// with surrogate halves and controls, as 8-bit or wide text, and random
// "command"s) on a text entry under random modes, drag random selections of
// random text out of another, drag between them with the mouse, and feed
// random input-method lists, candidate pages and composition strings,
// including records that come unterminated. After every step: a dragged
// "text" is valid UTF-8 of at most 255 bytes and never comes from hidden
// text; a drop leaves a read-only entry alone and never takes an entry past
// its limit; cursor and selection stay within the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "lattice/keyvalues.h"
#include "plinth/dbg.h"
#include "tessel/keycode.h"
#include "tessel/menu.h"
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

World& TheWorld() {
    static World* world = new World;
    return *world;
}

char16_t RandomChar(qmtest::ByteSource& src) {
    const uint8_t kind = src.Byte();
    const uint8_t value = src.Byte();
    switch (kind % 6) {
        case 0:
            return static_cast<char16_t>(value % 32);  // controls
        case 1:
            return static_cast<char16_t>(0xD800 + value * 8);  // surrogate halves, both kinds
        case 2:
            return static_cast<char16_t>(0x80 + value * 3);
        case 3:
            return static_cast<char16_t>(u'0' + value % 10);
        default:
            return static_cast<char16_t>(u'a' + value % 26);
    }
}

std::u16string RandomText(qmtest::ByteSource& src, int32_t most) {
    std::u16string text(src.U32() % static_cast<uint32_t>(most + 1), u' ');
    for (char16_t& c : text) c = RandomChar(src);
    // Sometimes whole pairs, so that pairs meet the byte bound too.
    if (src.Byte() % 4 == 0)
        for (size_t i = 0; i + 1 < text.size(); i += 2) {
            text[i] = static_cast<char16_t>(0xD800 + src.Byte());
            text[i + 1] = static_cast<char16_t>(0xDC00 + src.Byte());
        }
    return text;
}

bool ValidUtf8(const char* s) {
    const auto* p = reinterpret_cast<const uint8_t*>(s);
    while (*p) {
        const uint8_t c = *p;
        int32_t n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (n < 0) return false;
        uint32_t cp = n == 0 ? c : n == 1 ? (c & 0x1Fu) : n == 2 ? (c & 0x0Fu) : (c & 0x07u);
        for (int32_t k = 1; k <= n; ++k) {
            if ((p[k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[k] & 0x3Fu);
        }
        if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        if (cp >= 0xD800 && cp <= 0xDFFF) return false;
        p += n + 1;
    }
    return true;
}

void RandomModes(TextEntry* entry, qmtest::ByteSource& src) {
    const uint8_t flags = src.Byte();
    entry->SetCharLimit(static_cast<int32_t>(src.Byte() % 40) - 1);
    entry->SetNumericOnly(flags & 0x01);
    entry->SetMasked(flags & 0x02);
    entry->SetAllowWideCharacters(flags & 0x04);
    entry->SetEditable(!(flags & 0x08));
    entry->SetEnabled(!(flags & 0x10));
    entry->SetMultiline(flags & 0x20);
    entry->SetLanguageCodeAtLeft(flags & 0x40);
}

void RandomInputMethods(host::FakeInputMethods& ime, qmtest::ByteSource& src) {
    ime.SetUnterminatedRecords(src.Byte() & 1);
    std::vector<host::FakeInputMethods::Language> languages;
    for (int32_t i = 0, n = src.Byte() % 5; i < n; ++i)
        languages.push_back({RandomText(src, 6), RandomText(src, 200), static_cast<int32_t>(src.U32())});
    ime.SetLanguages(languages);
    if (!languages.empty()) ime.SetCurrentLanguage(languages[src.Byte() % languages.size()].handle);
    std::vector<host::FakeInputMethods::Mode> modes;
    for (int32_t i = 0, n = src.Byte() % 4; i < n; ++i)
        modes.push_back({RandomText(src, 150), static_cast<int32_t>(src.U32()), (src.Byte() & 1) != 0});
    if (src.Byte() & 1)
        ime.SetConversionModes(modes);
    else
        ime.SetSentenceModes(modes);
    std::vector<std::u16string> candidates;
    for (int32_t i = 0, n = src.Byte() % 40; i < n; ++i) candidates.push_back(RandomText(src, 90));
    ime.SetCandidates(candidates, static_cast<int32_t>(src.U32()) % 20 - 4, static_cast<int32_t>(src.U32()),
                      static_cast<int32_t>(src.U32()) % 60 - 10, src.Byte() & 1);
    ime.SetInvertComposition(src.Byte() & 1);
}

// A tree as a dragging panel would hand it over, but with anything in it.
KeyValues* RandomTree(qmtest::ByteSource& src) {
    static const char* const kCommands[] = {"replace", "append", "prepend", "default", "REPLACE", "", "x"};
    auto* tree = new KeyValues("DragDrop");
    const uint8_t how = src.Byte();
    if (how % 3 == 0) {
        std::string bytes(src.Byte() % 300, ' ');
        for (char& c : bytes) c = static_cast<char>(src.Byte() | 1);
        tree->SetString("text", bytes.c_str());
    } else if (how % 3 == 1) {
        tree->SetWString("text", RandomText(src, 300).c_str());
    }
    tree->SetString("command", kCommands[src.Byte() % 7]);
    return tree;
}

void Frame(World& w, qmtest::ByteSource& src) {
    w.engine.guiPump.RunFrame(16 + src.Byte() % 400);
    for (int32_t round = 0; round < 8 && w.engine.toolkit.PendingPosts() > 0; ++round)
        w.engine.toolkit.DeliverDuePosts();
}

void CheckEntry(TextEntry* entry) {
    const int32_t length = entry->GetTextLength();
    if (entry->CursorIndex() < 0 || entry->CursorIndex() > length) __builtin_trap();
    if (entry->SelectionAnchor() < -1 || entry->SelectionAnchor() > length) __builtin_trap();
    if (entry->SelectionEnd() < -1 || entry->SelectionEnd() > length) __builtin_trap();
}

void Step(World& w, TextEntry* source, TextEntry* target, qmtest::ByteSource& src) {
    host::GuiPump& pump = w.engine.guiPump;
    switch (src.Byte() % 8) {
        case 0: {
            // A drop of one or two trees straight on the target.
            CUtlVector<KeyValues*> data;
            for (int32_t i = 0, n = 1 + (src.Byte() % 5 == 0 ? 1 : 0); i < n; ++i)
                data.Append(RandomTree(src));
            const std::u16string before(target->TextData(), static_cast<size_t>(target->GetTextLength()));
            const int32_t limit = target->CharLimit();
            const bool editable = target->IsEditable();
            target->AcceptsDrop(data);
            target->HandleDrop(data);
            const std::u16string after(target->TextData(), static_cast<size_t>(target->GetTextLength()));
            if (!editable && after != before) __builtin_trap();
            if (limit >= 0 && static_cast<int32_t>(before.size()) <= limit &&
                static_cast<int32_t>(after.size()) > limit)
                __builtin_trap();
            for (KeyValues* tree : data) tree->Destroy();
            break;
        }
        case 1: {
            // Drag data from a random selection of random text.
            source->SetText(RandomText(src, 400).c_str());
            source->CursorTextStart();
            for (int32_t i = 0, n = src.Byte(); i < n; ++i) source->GotoRight();
            if (src.Byte() & 1) source->SelectAllText(src.Byte() & 1);
            auto* tree = new KeyValues("DragDrop");
            source->FillDragData(tree);
            if (KeyValues* text = tree->FindKey("text")) {
                (void)text;
                const char* bytes = tree->GetString("text");
                if (source->IsMasked()) __builtin_trap();
                if (std::char_traits<char>::length(bytes) > 255 || !ValidUtf8(bytes)) __builtin_trap();
            }
            tree->Destroy();
            break;
        }
        case 2:
            RandomInputMethods(w.engine.input.InputMethods(), src);
            break;
        case 3: {
            switch (src.Byte() % 5) {
                case 0:
                    target->ShowCandidates();
                    break;
                case 1:
                    target->UpdateCandidates();
                    break;
                case 2:
                    target->HideCandidates();
                    break;
                case 3:
                    target->BuildEditMenu();
                    target->ShowEditMenu();
                    break;
                default:
                    target->SetCompositionString(RandomText(src, 400).c_str());
                    break;
            }
            break;
        }
        case 4: {
            // A mouse drag from the source towards the target.
            source->EnableDragging(src.Byte() & 1);
            target->EnableDropping(src.Byte() & 1, static_cast<float>(src.Byte() % 4) * 0.1f);
            pump.Queue({Kind::CursorMove, 8 + src.Byte() % 100, 8 + src.Byte() % 20});
            pump.Queue({Kind::MousePress, tessel::MOUSE_LEFT, 0});
            pump.Queue({Kind::CursorMove, src.Byte(), src.Byte()});
            pump.Queue({Kind::CursorMove, src.Byte(), 100 + src.Byte() % 60});
            break;
        }
        case 5: {
            switch (src.Byte() % 3) {
                case 0:
                    pump.Queue({Kind::MouseRelease, tessel::MOUSE_LEFT, 0});
                    break;
                case 1:
                    pump.Queue({Kind::KeyPress, tessel::KEY_ESCAPE, 0});
                    break;
                default:
                    pump.Queue({Kind::KeyRelease, tessel::KEY_ESCAPE, 0});
                    break;
            }
            break;
        }
        case 6:
            RandomModes(src.Byte() & 1 ? source : target, src);
            break;
        default: {
            // Keys the input methods answer to.
            static const int32_t kKeys[] = {tessel::KEY_PAGEUP, tessel::KEY_PAGEDOWN, tessel::KEY_UP,
                                            tessel::KEY_DOWN};
            (src.Byte() & 1 ? source : target)->RequestFocus(0);
            pump.Queue({Kind::KeyPress, tessel::KEY_LCONTROL, 0});
            pump.Queue({Kind::KeyPress, kKeys[src.Byte() % 4], 0});
            pump.Queue({Kind::KeyRelease, kKeys[src.Byte() % 4], 0});
            pump.Queue({Kind::KeyRelease, tessel::KEY_LCONTROL, 0});
            break;
        }
    }
    Frame(w, src);
}

// One input's steps over the world; its root goes when this returns.
void RunSteps(World& w, const uint8_t* data, size_t size) {
    qmtest::BufferSource src(data, size);
    // The cursor starts each input at the same place, so that an input
    // replays as it ran.
    w.engine.guiPump.Queue({Kind::CursorMove, 0, 0});
    tessel::Panel root(nullptr, "root");
    root.ReparentToHandle(w.engine.guiRoots.Get(ENGINE_PANEL_ROOT));
    root.SetPanelBounds(0, 0, 400, 300);
    auto* source = new TextEntry(&root, "source");
    source->SetPanelBounds(4, 4, 160, 24);
    auto* target = new TextEntry(&root, "target");
    target->SetPanelBounds(4, 100, 200, 60);
    w.engine.guiPump.RunFrame(16);

    for (int32_t steps = 0; steps < 48 && !src.Exhausted(); ++steps) {
        Step(w, source, target, src);
        CheckEntry(source);
        CheckEntry(target);
    }
    // Nothing held carries into the next input.
    w.engine.guiPump.Queue({Kind::MouseRelease, tessel::MOUSE_LEFT, 0});
    w.engine.guiPump.Queue({Kind::KeyRelease, tessel::KEY_ESCAPE, 0});
    w.engine.guiPump.Queue({Kind::KeyRelease, tessel::KEY_LCONTROL, 0});
    w.engine.guiPump.RunFrame(16);
    w.engine.input.SetKeyFocus(0);
    w.engine.input.SetMouseCapture(0);
    w.engine.input.InputMethods() = host::FakeInputMethods();
    root.SetShown(false);
    // The entries are the root's children; the frames let go of what was
    // left for deletion.
    w.engine.guiPump.RunFrame(16);
}

void Run(World& w, const uint8_t* data, size_t size) {
    RunSteps(w, data, size);
    // A drag whose release met no panel of the toolkit ends only when its
    // panel goes with the root; the drag feedback popup then lets go of
    // itself at the next paint.
    w.engine.guiPump.RunFrame(16);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& w = TheWorld();
    return qmfuzz::RunInput(w.engine, "fuzz_textdrop", [&] {
        Run(w, data, size);
        return 0;
    });
}
