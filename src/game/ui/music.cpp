#include "game/ui/music.h"

#include "lattice/strtools.h"

namespace qm::media {

void music::play(const char* file) {
    V_CopyN(m_file, file ? file : "", sizeof m_file);
    m_playing = true;
}

}  // namespace qm::media
