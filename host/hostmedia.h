// The engine's side of the music: the operating system's media and window
// services are the platform library's stand-ins (plinth/osstandins.h), here
// bound to the engine's file system and turned by the engine's message loop.
#pragma once
#include <cstdint>

namespace host {

class FakeFileSystem;

// While alive, the stand-ins render exactly the files this file system
// opens for reading under "GAME". On Windows it also routes the modules'
// platform layer to the stand-ins, so that a session there plays music the
// way it does on Linux.
class HostMediaFiles {
public:
    explicit HostMediaFiles(FakeFileSystem& files);
    ~HostMediaFiles();
    HostMediaFiles(const HostMediaFiles&) = delete;
    HostMediaFiles& operator=(const HostMediaFiles&) = delete;

private:
    static bool Probe(const char* path, void* context);
    FakeFileSystem& m_files;
};

// Routes every module's platform layer to the stand-ins (a no-op off
// Windows, where they are always used).
void UseMediaStandIns();

// One turn of the engine's message loop between frames: the stand-ins'
// clock moves on by the frame's milliseconds (playing songs with it), the
// posted messages are delivered and the due timers fire once. Returns the
// calls made.
int32_t PumpPlatformMessages(uint32_t frameMilliseconds);

}  // namespace host
