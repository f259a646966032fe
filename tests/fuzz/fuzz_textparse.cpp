// Runs arbitrary text through the client's text utilities and parsers with exact-size
// destinations, so that any write past the size given lands outside the
// allocation. The first byte picks the size; the rest is the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine/tessel.h"
#include "frame/clientutil.h"
#include "frame/engineinterfaces.h"
#include "frame/sharedutil.h"
#include "plinth/dbg.h"

namespace {

void Quiet(SpewType, int, const char*) {}

// Every character one pixel wide, so the width is the length.
class UnitSurface final : public IMatSystemSurface {
public:
    int32_t GetCharacterWidth(uint32_t, char16_t) override { return 1; }
    void DrawColoredText(uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, ...) override {}
};

void Check(bool condition) {
    if (!condition) std::abort();
}

// The destination's text ends within its size.
void CheckTerminated(const char* destination, int32_t size) {
    if (size > 0) Check(std::memchr(destination, '\0', static_cast<size_t>(size)) != nullptr);
}

void Exercise(const std::string& text, int32_t size) {
    const char* input = text.c_str();
    const char* inputEnd = input + text.size();  // the first terminator
    std::unique_ptr<char[]> destination(new char[size]);

    // Walk every comma-separated token; each step moves forward and stays
    // within the text.
    for (const char* p = input; p && *p;) {
        const char* next = Token_CopyUntil(destination.get(), size, p, ',');
        Check(next > p && next <= inputEnd);
        CheckTerminated(destination.get(), size);
        p = next;
    }
    const char delimiter = text.empty() ? ' ' : text[0];
    Token_CopyUntil(destination.get(), size, input, delimiter);
    CheckTerminated(destination.get(), size);

    Text_MakeDisplaySafe(input, destination.get(), size);
    CheckTerminated(destination.get(), size);

    // The text may hold several terminated texts; walk them as a packed list
    // ended by an empty one (the string's own terminator supplies it).
    const char* packedEnd = text.data() + text.size();
    for (const char* p = text.data(); p < packedEnd && *p;) {
        const char* next = String_CopyAdvance(destination.get(), size, p);
        Check(next == p + std::strlen(p) + 1);
        CheckTerminated(destination.get(), size);
        p = next;
    }

    // The parsers read whole numbers out of the text into fixed arrays; a
    // count larger than the text holds leaves the rest zero.
    float floats[9];
    Parse_FloatArray(floats, 9, input);
    int32_t ints[9];
    Parse_IntArray(ints, 9, input);
    uint8_t rgba[4];
    Parse_Color32(rgba, input);
    Vector vector;
    Parse_Vector3(vector, input);
    if (std::strchr(input, ' ') == nullptr && std::strchr(input, '\t') == nullptr) {
        // One word at most: everything past the first value stays zero.
        for (int i = 1; i < 9; ++i) Check(ints[i] == 0);
    }

    const char* formatted = Format_StaticText("%s|%d", input, size);
    Check(std::strlen(formatted) <= 1023);

    // The text's bytes as 16-bit characters, up to the first zero.
    std::u16string wide(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::strlen(input)));
    for (char16_t& c : wide) c = static_cast<unsigned char>(c);
    Check(Text_PixelWidth(0, wide.c_str()) == static_cast<int32_t>(wide.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static UnitSurface s_surface;
    static bool s_ready = (SpewOutput_Set(&Quiet), g_pMatSystemSurface = &s_surface, true);
    (void)s_ready;
    if (size == 0 || size > (1u << 16)) return 0;
    const int32_t destinationSize = data[0] % 65;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    Exercise(text, destinationSize);
    return 0;
}
