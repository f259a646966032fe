// Scripts from the fuzzer's bytes run on a text image: wide and 8-bit texts
// full of "&", "\r", "\n", "#", spaces and other white space (now and then
// one past the 16-bit length), "#" tokens known and unknown, parts of the
// image's own text, fonts with random metrics (zero widths included), draw
// widths of any sign, wrap on and off, measuring, resizing to the content
// and drawing (on the script's draw steps and at its end). After every step:
// the length stays below the capacity and the text is terminated there; the
// line breaks ascend strictly within the text; the ellipsis (once computed)
// lies after the first character; a drawing writes at most the text and
// three dots; GetText and GetUnresolvedText stay inside their buffers and
// end in a terminator.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/fakeengine.h"
#include "tessel/textimage.h"
#include "tests/fuzz/fuzzreset.h"
#include "tests/fuzz/toolkitfuzzworld.h"
#include "tests/host/randomprops.h"

namespace {

using tessel::TextImage;

struct World : qmfuzz::ToolkitWorld {
    World() { engine.localize.AddString("Fuzz_Token", u"a &localised\nline\twith && tab", ""); }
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
            return u'&';
        case 1:
            return value & 1 ? u'\r' : u'\n';
        case 2:
            return value & 1 ? u'#' : u'.';
        case 3:
            return value % 3 == 0 ? u'\t' : (value % 3 == 1 ? u'\x01' : u'\x3000');  // control, wide space
        case 4:
        case 5:
            return u' ';
        default:
            return static_cast<char16_t>(u'a' + value % 26);
    }
}

std::u16string RandomText(qmtest::ByteSource& src) {
    // Now and then a text past the 16-bit length, cut by the image.
    if (src.Byte() == 0xFF) return std::u16string(TextImage::kMaxLength + 1 + src.Byte(), u'w');
    std::u16string text(src.Byte() % 97, u' ');
    for (char16_t& c : text) c = RandomChar(src);
    return text;
}

std::string RandomNarrow(qmtest::ByteSource& src) {
    switch (src.Byte() % 4) {
        case 0:
            return "#Fuzz_Token";
        case 1:
            return "#Unknown_Token %s%n";
        default: {
            std::string text(src.Byte() % 80, ' ');
            for (char& c : text) c = static_cast<char>(RandomChar(src) & 0x7F);
            for (char& c : text)
                if (!c) c = '&';
            return text;
        }
    }
}

// Draws where the script says and checks what the drawing wrote.
void Draw(World& w, TextImage& image, qmtest::ByteSource& src) {
    image.SetPosition(src.Byte() % 16, src.Byte() % 16);
    w.engine.surface.BeginFrame();
    image.Draw();
    // One glyph a character, or a cut line and its three dots.
    if (w.engine.surface.Log().size() > static_cast<size_t>(image.Length()) + 3) __builtin_trap();
}

// Answers whether the step drew. Drawing after every step would draw a
// text of 64 K characters up to 48 times an input; the script draws where
// it likes instead.
bool Step(World& w, TextImage& image, qmtest::ByteSource& src) {
    switch (src.Byte() % 11) {
        case 0:
        case 1:
            image.SetText(RandomText(src).c_str());
            break;
        case 2:
            image.SetText(RandomNarrow(src).c_str());
            break;
        case 3: {
            // A part of the image's own text.
            const int32_t length = image.Length();
            image.SetText(image.Text() + (length ? src.Byte() % (length + 1) : 0));
            break;
        }
        case 4:
            image.SetWrap(src.Byte() & 1);
            break;
        case 5:
            image.SetDrawWidth(static_cast<int32_t>(src.Byte()) - 16);
            break;
        case 6:
            image.SetSize(static_cast<int32_t>(src.Byte()) * 2 - 20, src.Byte());
            break;
        case 7: {
            const uint8_t pick = src.Byte() % 3;
            image.SetTextFont(
                pick == 0 ? 0 : w.engine.surface.Fonts().Find(pick == 1 ? "Default" : "DefaultSmall"));
            break;
        }
        case 8:
            image.ResizeToContent();
            break;
        case 9:
            Draw(w, image, src);
            return true;
        default: {
            int32_t wide = -1, tall = -1;
            image.GetTextSize(wide, tall);
            if (wide < 0 || tall < 0) __builtin_trap();
            if (!image.GetTextFont() && (wide || tall)) __builtin_trap();
            break;
        }
    }
    return false;
}

void Check(TextImage& image, qmtest::ByteSource& src) {
    const int32_t length = image.Length();
    if (length < 0 || length > TextImage::kMaxLength || length >= image.Capacity()) __builtin_trap();
    if (image.Text()[length] != u'\0') __builtin_trap();
    int32_t previous = -1;
    for (int32_t i = 0; i < image.LineBreakCount(); ++i) {
        const int32_t at = image.LineBreakOffset(i);
        if (at <= previous || at >= length) __builtin_trap();
        previous = at;
    }
    if (!image.IsEllipsisStale()) {
        const int32_t at = image.EllipsisOffset();
        if (at != -1 && (at < 1 || at >= length)) __builtin_trap();
    }

    char16_t wide[24];
    for (char16_t& c : wide) c = u'?';
    const int32_t wideBytes = static_cast<int32_t>(src.Byte() % (sizeof(wide) + 1));
    image.GetText(wide, wideBytes);
    const int32_t slots = wideBytes / 2;
    if (slots >= 1 && wide[slots - 1] != u'\0') __builtin_trap();
    for (int32_t i = slots; i < 24; ++i)
        if (wide[i] != u'?') __builtin_trap();

    char narrow[24];
    for (char& c : narrow) c = '?';
    const int32_t narrowBytes = static_cast<int32_t>(src.Byte() % (sizeof(narrow) + 1));
    if (src.Byte() & 1)
        image.GetUnresolvedText(narrow, narrowBytes);
    else
        image.GetText(narrow, narrowBytes);
    if (narrowBytes >= 1) {
        bool terminated = false;
        for (int32_t i = 0; i < narrowBytes; ++i) terminated = terminated || narrow[i] == '\0';
        if (!terminated) __builtin_trap();
    }
    for (int32_t i = narrowBytes; i < 24; ++i)
        if (narrow[i] != '?') __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& w = TheWorld();
    qmtest::BufferSource src(data, size);
    // Metrics for this input, zero widths included: a line of characters
    // that take no room must not make the ellipsis scan quadratic.
    const HFont font = w.engine.surface.Fonts().Find("Default");
    w.engine.surface.Fonts().SetMetrics(
        font, {1 + src.Byte() % 24, src.Byte() % 3, src.Byte() % 9, src.Byte() % 3});

    TextImage image(src.Byte() & 1 ? "#Fuzz_Token" : nullptr);
    image.SetTextFont(font);
    bool drawn = false;
    for (int32_t steps = 0; steps < 48 && !src.Exhausted(); ++steps) {
        drawn = Step(w, image, src);
        Check(image, src);
    }
    // The state the script ends in draws whatever its last step was.
    if (!drawn) {
        Draw(w, image, src);
        Check(image, src);
    }
    fuzzworld::Forget(w.engine);
    return 0;
}
