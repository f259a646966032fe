// Random text becomes the one soundscape file the manifest lists (the first
// bytes pick the level's map name too), then every soundscape is started
// through random audio records, forced or stopped, with updates between.
// The sound lists must stay within their caps and the engine fakes see
// nothing the sanitizers object to.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/filesystem.h"
#include "engine/globals.h"
#include "entities/c_baseentity.h"
#include "entities/soundscape.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "lattice/keyvalues.h"
#include "lattice/libconnect.h"
#include "plinth/dbg.h"
#include "trellis/trellis.h"

namespace {

// Feeds one input to a soundscape system that outlives it. The entry point splits the bytes: a
// control part, read through Reader, picks the actions, and the remainder is stored as script text
// in MemoryFileSystem, which stands behind the global file system pointer. The globals and both
// texts are set before Init, so loading sees this input's text. The loop then mixes starts, forces
// and stops with clock steps, and traps when a sound list outgrows its cap. The file system,
// globals, random stream and anchor entity are statics shared by successive inputs, so their
// changing parts are set afresh each time.
void Quiet(SpewType, int, const char*) {}

// Two files in memory: the manifest and the script under test.
class MemoryFileSystem final : public IFileSystem {
public:
    std::string manifest;
    std::string script;

    // The handle is the address of the string itself, which Size casts back. There is one cursor
    // for the whole object, so a second Open rewinds and redirects reads made through an earlier
    // handle.
    FsHandle Open(const char* fileName, const char*, const char*) override {
        const std::string* text = Find(fileName);
        if (!text) return nullptr;
        m_cursor = 0;
        m_open = text;
        return const_cast<std::string*>(text);
    }
    void Close(FsHandle) override { m_open = nullptr; }
    // Ignores the handle and reads whatever was opened last. The count is clamped to what is left:
    // with 10 bytes of text and the cursor at 8, a request for 5 copies 2, and the next returns 0.
    int32_t Read(void* output, int32_t size, FsHandle) override {
        if (!m_open || size <= 0) return 0;
        const size_t n = std::min(static_cast<size_t>(size), m_open->size() - m_cursor);
        std::memcpy(output, m_open->data() + m_cursor, n);
        m_cursor += n;
        return static_cast<int32_t>(n);
    }
    int32_t Write(const void*, int32_t, FsHandle) override { return 0; }
    uint32_t Size(FsHandle file) override { return static_cast<uint32_t>(static_cast<std::string*>(file)->size()); }
    bool FileExists(const char* fileName, const char*) override { return Find(fileName) != nullptr; }
    bool ReadSizeAlignment(FsHandle, uint32_t*) override { return false; }
    // A zero size still allocates one byte, because malloc(0) may return null and look like a
    // failure.
    void* AllocReadBuffer(FsHandle, uint32_t size) override { return std::malloc(size ? size : 1); }
    void FreeReadBuffer(void* buffer) override { std::free(buffer); }
    bool ReadWholeFile(const char*, const char*, void** buffer, int32_t* size) override {
        *buffer = nullptr;
        *size = 0;
        return false;
    }
    void PresentResourceFile(const char*, const char*) override {}
    const char* FindFirst(const char*, int32_t* findHandle, const char*) override {
        *findHandle = 0;
        return nullptr;
    }
    const char* FindNext(int32_t) override { return nullptr; }
    void FindClose(int32_t) override {}
    void Flush(FsHandle) override {}
    // No folders: every path names nothing.
    bool GetCurrentDirectory(char* buffer, int32_t bytes) override {
        if (buffer && bytes > 0) buffer[0] = '\0';
        return false;
    }
    bool IsDirectory(const char*, const char*) override { return false; }
    void CreateDirHierarchy(const char*, const char*) override {}
    void GetFileTypeForFullPath(const char*, char16_t* buffer, int32_t bytes) override {
        // The size is in bytes and one char16_t terminator takes two.
        if (buffer && bytes >= 2) buffer[0] = u'\0';
    }
    void GetLocalCopy(const char*) override {}
    const char* GetLocalPath(const char*, char* path, int32_t bytes) override {
        if (path && bytes > 0) path[0] = '\0';
        return nullptr;
    }
    int32_t GetSearchPath(const char*, bool, char* buffer, int32_t bytes) override {
        if (buffer && bytes > 0) buffer[0] = '\0';
        return 0;
    }
    bool AsyncRead(const FileAsyncRequest&, FileAsyncHandle* handle) override {
        if (handle) *handle = 0;
        return false;
    }
    void AsyncAbort(FileAsyncHandle) override {}
    void AsyncRelease(FileAsyncHandle) override {}
    void RemoveFile(const char*, const char*) override {}

private:
    const std::string* Find(const char* fileName) const {
        if (!fileName) return nullptr;
        if (std::strcmp(fileName, "scripts/soundscapes_manifest.txt") == 0) return &manifest;
        if (std::strcmp(fileName, "scripts/fuzz.txt") == 0) return &script;
        return nullptr;
    }
    const std::string* m_open = nullptr;
    // Stays at or below the open text's size, which keeps the unsigned subtraction in Read from
    // wrapping.
    size_t m_cursor = 0;
};

class Anchor : public C_BaseEntity {};

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    // Past the end it yields zeros, so a short input needs no checks: U32 with only 01 02 left
    // gives 0x01020000.
    uint8_t Byte() { return pos < size ? data[pos++] : 0; }
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
        return v;
    }
    float Float() {
        const uint32_t bits = U32();
        float value;
        // Copies the bits unchanged, so NaN, infinities and denormals can reach the code under
        // test.
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The comma expression makes the static's initialiser install the spew handler, once per
    // process.
    static const bool s_Quiet = (SpewOutput_Set(Quiet), true);
    (void)s_Quiet;
    static MemoryFileSystem s_Files;
    static EngineGlobals s_Globals{};
    static CUniformRandomStream s_Random;
    static Anchor* s_Anchor = [] {
        auto* anchor = new Anchor;
        anchor->index = 3;
        ClientEntityList().AddNetworkableEntity(anchor, 3);
        return anchor;
    }();
    g_pFileSystem = &s_Files;
    g_pGlobals = &s_Globals;
    g_pEngineRandom = &s_Random;
    // Reseeding and resetting the clock make a run depend on its own input, so a failure can be
    // replayed.
    s_Random.SetSeed(7);
    s_Globals.curtime = 10.0f;
    s_Globals.framecount = 1;

    // The first 64 bytes drive the run, the rest is the script.
    const size_t control = size < 64 ? size : 64;
    Reader in{data, control};
    s_Files.manifest = "\"m\" { \"file\" \"scripts/fuzz.txt\" }";
    s_Files.script.assign(reinterpret_cast<const char*>(data) + control, size - control);

    static C_SoundscapeSystem s_System;
    // On the first input this runs before any Init, so Shutdown must accept a system that was
    // never started.
    s_System.Shutdown();
    s_System.Init();

    const int32_t count = s_System.SoundscapeCount();
    // Two extra passes reach the indices just past the last soundscape, and still run when the
    // script defines none.
    for (int32_t i = 0; i < count + 2 && in.pos < in.size; ++i) {
        audioparams_t params;
        params.soundscapeIndex = (in.Byte() & 1) ? i : static_cast<int32_t>(in.U32());
        params.localBits = static_cast<int32_t>(in.U32());
        for (Vector& v : params.localSound) v = Vector(in.Float(), in.Float(), in.Float());
        params.ent = s_Anchor;
        const uint8_t how = in.Byte();
        // Remainders 2 and 3 both apply the record, so half of the byte values take that path.
        // Past the last soundscape the lookup may give null, and then no force time is read
        // either.
        if (how % 4 == 0) {
            if (KeyValues* scape = s_System.SoundscapeAt(i)) s_System.ForceSoundscape(scape->GetName(), in.Float());
        } else if (how % 4 == 1) {
            s_System.BeginSoundscape(nullptr);
        } else {
            s_System.ApplyAudioParams(params);
        }
        for (int f = 0; f < 3; ++f) {
            // Steps run from 0 to 1.75 seconds, so a frame with no elapsed time is covered too:
            // byte 13 gives 5 * 0.25 = 1.25.
            const float frame = (in.Byte() % 8) * 0.25f;
            s_Globals.curtime += frame;
            ++s_Globals.framecount;
            s_System.Update(frame);
        }
        // Exactly reaching a cap is allowed; only exceeding it traps, which the fuzzer reports as
        // a crash.
        if (s_System.LoopingSounds().Count() > C_SoundscapeSystem::kMaxLoopingSounds ||
            s_System.RandomSounds().Count() > C_SoundscapeSystem::kMaxRandomSounds)
            __builtin_trap();
    }
    s_System.ForgetSounds();
    s_System.Shutdown();
    return 0;
}
