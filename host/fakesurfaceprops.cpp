#include "host/fakesurfaceprops.h"

#include <strings.h>

#include <vector>

#include "host/fakephysics.h"
#include "host/fakephysicstext.h"

namespace host {

int32_t ParseSurfaceText(FakePhysicsSurfaceProps& props, const char*, const char* text) {
    int32_t added = 0;
    std::vector<PhysTextBlock> blocks;
    ReadPhysTextBlocks(text, blocks);
    for (const PhysTextBlock& block : blocks) {
        if (props.GetSurfaceIndex(block.name.c_str()) >= 0) continue;
        PhysSurfaceRecord record{};
        SurfaceMoveFactors factors;
        for (const auto& [key, value] : block.keys) {
            const auto is = [&key](const char* name) { return strcasecmp(key.c_str(), name) == 0; };
            if (is("base")) {
                if (const PhysSurfaceRecord* base = props.GetSurfaceData(props.GetSurfaceIndex(value.c_str())))
                    record = *base;
            } else if (is("friction")) {
                record.friction = PhysTextFloat(value);
            } else if (is("elasticity")) {
                record.elasticity = PhysTextFloat(value);
            } else if (is("hardness")) {
                record.hardness = PhysTextFloat(value);
            } else if (is("roughness")) {
                record.roughness = PhysTextFloat(value);
            } else if (is("roughthreshold")) {
                record.roughThreshold = PhysTextFloat(value);
            } else if (is("hardthreshold")) {
                record.hardThreshold = PhysTextFloat(value);
            } else if (is("hardvelocitythreshold")) {
                record.hardVelocityThreshold = PhysTextFloat(value);
            } else if (is("gamematerial")) {
                record.gameMaterial = static_cast<uint8_t>(value.empty() ? 0 : value[0]);
            } else if (is("impactsoft")) {
                record.impactSoft = props.AddString(value);
            } else if (is("impacthard")) {
                record.impactHard = props.AddString(value);
            } else if (is("scraperough")) {
                record.scrapeRough = props.AddString(value);
            } else if (is("scrapesmooth")) {
                record.scrapeSmooth = props.AddString(value);
            } else if (is("maxspeedfactor")) {
                factors.maxSpeedFactor = PhysTextFloat(value);
            } else if (is("jumpfactor")) {
                factors.jumpFactor = PhysTextFloat(value);
            } else if (is("climbable")) {
                factors.climbable = PhysTextInt(value) != 0;
            }
        }
        props.AddSurface(block.name, record, factors);
        ++added;
    }
    return added;
}

}  // namespace host
