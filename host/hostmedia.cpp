#include "host/hostmedia.h"

#include "host/fakefilesystem.h"
#include "plinth/osstandins.h"

namespace host {

HostMediaFiles::HostMediaFiles(FakeFileSystem& files) : m_files(files) {
    UseMediaStandIns();
    os::standin::SetFileProbe(&HostMediaFiles::Probe, this);
}

// The probe's context is this object, so it must be unhooked before the object goes.
HostMediaFiles::~HostMediaFiles() { os::standin::SetFileProbe(nullptr, nullptr); }

bool HostMediaFiles::Probe(const char* path, void* context) {
    FakeFileSystem& files = static_cast<HostMediaFiles*>(context)->m_files;
    FsHandle file = files.Open(path, "rb", "GAME");
    if (!file) return false;
    files.Close(file);
    return true;
}

void UseMediaStandIns() { os::standin::Select(true); }

int32_t PumpPlatformMessages(uint32_t frameMilliseconds) {
    os::standin::AdvanceClock(frameMilliseconds);
    return os::standin::PumpMessages();
}

}  // namespace host
