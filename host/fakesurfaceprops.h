// Surface-property files as the host's physics module reads them: the block
// syntax of host/fakephysicstext.h, one block per surface, named after it:
//
//     metal {
//         base         default            // start from a known surface
//         friction     0.6
//         elasticity   0.2
//         hardness     0.9
//         roughness    0.1
//         gamematerial M                  // first letter counts
//         impacthard   "Metal.ImpactHard" // sound names: impactsoft,
//         scraperough  "Metal.ScrapeRough"//   impacthard, scraperough,
//     }                                   //   scrapesmooth, bulletimpact
//
// Also read: roughthreshold, hardthreshold, hardvelocitythreshold, and for
// walkers maxspeedfactor, jumpfactor and climbable (non-zero: a ladder).
// Other keys are ignored. A surface whose name is already known keeps its
// first definition; an unknown base is ignored. Values are read with the
// saturating readers of host/fakephysicstext.h.
#pragma once
#include <cstdint>
#include <string>

namespace host {

class FakePhysicsSurfaceProps;

// Adds the surfaces of one file's text and answers how many it added; a
// null text adds none. The file name is only for the caller's records.
int32_t ParseSurfaceText(FakePhysicsSurfaceProps& props, const char* fileName, const char* text);

// ---- Start-up sandbox --------------------------------------------------------

class FakeFileSystem;

// The client stops at start-up without a surface manifest. While alive, the
// file system's sandbox is a fresh folder holding
// "scripts/surfaceproperties_manifest.txt" and the one surface file it lists,
// "scripts/surfaceproperties.txt" (surfaces: metal, wood, flesh, water); the
// folder is removed with it.
class SurfaceSandbox {
public:
    explicit SurfaceSandbox(FakeFileSystem& files);
    ~SurfaceSandbox();
    SurfaceSandbox(const SurfaceSandbox&) = delete;
    SurfaceSandbox& operator=(const SurfaceSandbox&) = delete;

    const std::string& Root() const { return m_root; }
    static const char* SurfaceFileText();

private:
    std::string m_root;
};

}  // namespace host
