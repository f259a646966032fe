// Every event a server can send, flooded: each temporary-entity class, each
// effect name and each user message the module registers is sent 70,000
// times with varied fields before one whole client frame (the frame's
// stages, the render with pixel visibility on, the HUD and the GUI's frame),
// then a second frame follows. 70,000 passes every list of 16-bit indexes a
// send can grow. Nothing may stop the client, and no flood may warn twice
// of one list. The events come from the module's own registries, so a class,
// effect or message added later is flooded without a change here.
//
// A bounded list that refuses a newcomer says so in one form, "<owner>:
// <bound> <what> already; <what happens now>", so a list added later is
// held to its one warning here too. Other warnings are about one bad event
// (a model index that names nothing, a message cut short): those come once
// per such event, and are not counted.
//
// Start-up runs once per module, so each part of a group runs in a child
// process of this program; each flood runs in a level of its own, so that
// its lists and warnings start fresh. The parts let the test runner spread
// the floods over the machine's cores.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "effects/dispatcheffect.h"
#include "effects/pixelvis.h"
#include "engine/clientinterfaces.h"
#include "frame/cdll_client_int.h"
#include "frame/cliententitylist.h"
#include "frame/usermessages.h"
#include "host/decalscript.h"
#include "host/fakeengine.h"
#include "host/fakesurfaceprops.h"
#include "host/hostmedia.h"
#include "host/leafscene.h"
#include "host/engineframe.h"
#include "host/netlayer.h"
#include "host/postprocesstargets.h"
#include "host/session.h"
#include "host/sessiontick.h"
#include "lattice/bitstream.h"
#include "os/directory.h"
#include "plinth/commandline.h"
#include "plinth/dbg.h"
#include "render/clientleafsystem.h"
#include "tests/host/randomprops.h"

namespace {

constexpr int32_t kFloodSends = 70000;
// Each flood cycles through this many sets of fields, made before it starts
// so that the host's own work per send stays small.
constexpr uint32_t kVariants = 256;
// One send in this many carries random properties (any name, type, value
// or length) in place of well-formed varied ones.
constexpr int32_t kWildEvery = 16;
// The GUI's frame, milliseconds.
constexpr uint32_t kGuiFrameMs = 15;

enum class Group { TempEntities, Effects, UserMessages };

// A group's floods are dealt round the parts, every `parts`-th flood from
// `part` on, each part in a process of its own.
struct Share {
    Group group;
    int32_t part;
    int32_t parts;
};

// A hash of the send and the field, so that every field varies from send to
// send and from its neighbours.
uint32_t Mix(uint32_t send, uint32_t field) {
    uint32_t h = send * 0x9E3779B1u ^ (field + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    return h ^ (h >> 12);
}

// Every property of the table, nested tables and arrays included, with a
// value that varies by send: small integers (model and string indexes,
// counts, flags and handles of what exists), floats about the level's view,
// short texts. `fixed` overrides an integer property by name.
host::ServerPropList VariedProps(const NetReceiveTable* table, uint32_t send,
                                 const std::map<std::string, int32_t>& fixed, int32_t depth,
                                 uint32_t& field) {
    host::ServerPropList props;
    if (!table || depth > 8) return props;
    for (int32_t i = 0; i < table->m_nProps; ++i) {
        const NetReceiveProp& prop = table->m_pProps[i];
        if (prop.m_bInsideArray || !prop.m_pVarName) continue;
        const std::string name = prop.m_pVarName;
        const uint32_t h = Mix(send, ++field);
        switch (prop.m_RecvType) {
            case DPT_Int: {
                const auto it = fixed.find(name);
                const int32_t value = it != fixed.end() ? it->second
                                      : (h & 7) == 0    ? static_cast<int32_t>(h >> 3)
                                                        : static_cast<int32_t>((h >> 3) % 64);
                props.push_back(host::ServerProp::Int(name, value));
                break;
            }
            case DPT_Float: {
                const float value = static_cast<float>(static_cast<int32_t>(h % 2001) - 1000);
                props.push_back(host::ServerProp::Float(name, value));
                break;
            }
            case DPT_Vector:
                props.push_back(host::ServerProp::Vec(name, static_cast<float>(h % 1024),
                                                      static_cast<float>((h >> 10) % 512) - 256.0f,
                                                      static_cast<float>((h >> 19) % 256)));
                break;
            case DPT_String:
                props.push_back(host::ServerProp::String(name, "flood/" + std::to_string(h % 4099)));
                break;
            case DPT_Array: {
                std::vector<host::ServerProp> elements;
                const NetReceiveProp* element = prop.m_pArrayProp;
                for (int32_t e = 0; element && e < prop.m_nElements; ++e) {
                    const uint32_t v = Mix(send, ++field);
                    if (element->m_RecvType == DPT_Float)
                        elements.push_back(host::ServerProp::Float("", static_cast<float>(v % 512)));
                    else
                        elements.push_back(host::ServerProp::Int("", static_cast<int32_t>(v % 64)));
                }
                props.push_back(host::ServerProp::Array(name, std::move(elements)));
                break;
            }
            case DPT_DataTable:
                props.push_back(host::ServerProp::Table(
                    name, VariedProps(prop.m_pDataTable, send, fixed, depth + 1, field)));
                break;
        }
    }
    return props;
}

host::ServerPropList SendProps(const NetReceiveTable* table, uint32_t send,
                               const std::map<std::string, int32_t>& fixed = {}) {
    if (send % kWildEvery == kWildEvery - 1) {
        uint8_t bytes[256];
        for (uint32_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<uint8_t>(Mix(send, i));
        qmtest::BufferSource src(bytes, sizeof bytes);
        host::ServerPropList props = qmtest::RandomProps(src, table, 0);
        for (const auto& [name, value] : fixed) props.push_back(host::ServerProp::Int(name, value));
        return props;
    }
    uint32_t field = 0;
    return VariedProps(table, send, fixed, 0, field);
}

// A user message body of the registered size (any length up to 255 bytes
// for a variable one), of varied bytes.
std::vector<uint8_t> MessageBody(int32_t size, uint32_t send) {
    const uint32_t length = size >= 0 ? static_cast<uint32_t>(size) : Mix(send, 0) % 256;
    std::vector<uint8_t> body(length);
    for (uint32_t i = 0; i < length; ++i) {
        const uint32_t h = Mix(send, i + 1);
        // Mostly small values and printable text, so that counts, indexes
        // and strings are taken as such.
        body[i] = static_cast<uint8_t>((h & 3) == 0 ? h >> 8 : 32 + (h >> 8) % 64);
    }
    return body;
}

struct Flood {
    std::string what;  // for the report
    std::function<void(uint32_t send)> send;
};

// The client started on the host's engine, in the session's level, with a
// local player; a level per flood.
class FloodWorld {
public:
    bool Start() {
        CommandLine_Plinth()->SetCommandLine("qmhost");
        host::UseMediaStandIns();
        // Nothing here reads what the fakes record, and the floods trace
        // millions of rays.
        m_engine.KeepCallLogs(false);
        m_engine.trace.KeepTracedRays(false);
        m_engine.shadowMgr.logProjections = false;
        m_engine.surface.SetRasterise(false);
        m_engine.globals.maxClients = host::kSessionPlayerSlots;
        host::AddLevelRenderTargets(m_engine.materialSystem);
        host::WriteDecalScript(m_surfaces.Root());
        os::UseDirectoryLayer(m_engine.fileSystem.FolderLayer());
        m_engine.MakeCurrent();
        if (m_client->Init(host::FakeEngine::AppSystemFactory(), host::FakeEngine::PhysicsFactory(),
                           &m_engine.globals) != 1)
            return false;
        m_started = true;
        m_scene.BuildLevel(m_engine, host::kSessionMap);
        host::AddLevelMaterials(m_engine);
        // Materials some flooded events draw with and the session's level
        // leaves out: each miss is looked up and reported again per particle,
        // millions of times in a flood, which would measure the fake's
        // reports rather than the module.
        for (const char* name : {"particle/particledefault", "sprites/fire"})
            m_engine.materialSystem.AddMaterial(name);
        m_net = std::make_unique<host::ClientNetworkLayer>(m_client->GetClientClassList(),
                                                           &ClientEntityList(), &m_engine.globals,
                                                           m_engine.engineClient.LastTimeStampSlot());
        m_engine.trace.AttachEntityList(&ClientEntityList());
        m_names = host::EffectDispatchTable(m_engine, m_client);
        return true;
    }
    void Stop() {
        if (!m_started) return;
        m_engine.trace.AttachEntityList(nullptr);
        m_client->Shutdown();
        m_started = false;
    }

    void EnterLevel() {
        m_client->LevelInitBeforeEntities(host::kSessionMap);
        m_client->LevelInitAfterEntities();
        m_scene.Enter(ClientLeafSystem());
        host::NetworkLocalPlayer(*m_net, m_engine, host::kLocalPlayerIndex, m_previousLocal);
    }
    void LeaveLevel() {
        host::ReleaseLocalPlayer(*m_net, m_engine, host::kLocalPlayerIndex, m_previousLocal);
        m_scene.Leave();
        m_client->ShutdownLevel();
        // The sounds the fake kept of the level are never read here.
        m_engine.engineSound.Forget();
    }

    // Frame `frame` (a network frame when `sends` is given: they run
    // inside its update), then the GUI's frame.
    void RunFrame(int32_t frame, const std::function<void()>& sends) {
        const host::EngineFrameParts parts{m_client, m_engine, m_net.get(), &m_rect, &m_scene};
        const auto send = [&] {
            if (sends) sends();
        };
        host::FrameSteps steps;
        steps.clock = host::FrameClock::kLevelFrame;
        steps.frame = frame;
        steps.snapshot = host::IsNetworkFrame(frame);
        steps.sendUpdates = send;
        host::RunEngineFrame(parts, steps);
        m_engine.guiPump.RunFrame(kGuiFrameMs);
    }

    host::FakeEngine& Engine() { return m_engine; }
    host::ClientNetworkLayer& Net() { return *m_net; }
    host::FakeNetworkStringTable& Names() { return *m_names; }
    IBaseClientDLL* Client() { return m_client; }

private:
    host::FakeEngine m_engine;
    host::SurfaceSandbox m_surfaces{m_engine.fileSystem};
    host::LeafScene m_scene;
    std::unique_ptr<host::ClientNetworkLayer> m_net;
    host::FakeNetworkStringTable* m_names = nullptr;
    ClientViewRect m_rect{0, 0, 1024, 768};
    CQXClient* m_client = CQXClient_Get();
    int32_t m_previousLocal = 0;
    bool m_started = false;
};

// The floods of a group, from the module's registries.
std::vector<Flood> FloodsOf(Group group, FloodWorld& world) {
    std::vector<Flood> floods;
    host::ClientNetworkLayer& net = world.Net();
    switch (group) {
        case Group::TempEntities:
            for (NetClassEntry* c = world.Client()->GetClientClassList(); c; c = c->m_pNext) {
                if (!c->m_pCreateEventFn) continue;
                auto variants = std::make_shared<std::vector<host::ServerPropList>>();
                for (uint32_t v = 0; v < kVariants; ++v) variants->push_back(SendProps(c->m_pRecvTable, v));
                floods.push_back(
                    {std::string("temp entity ") + c->m_pNetworkName, [c, variants, &net](uint32_t send) {
                         net.FireTempEntity(c, (*variants)[send % kVariants]);
                     }});
            }
            break;
        case Group::Effects: {
            NetClassEntry* dispatch = net.FindClass("CTEEffectDispatch");
            if (!dispatch) break;
            for (CClientEffectRegistration* r = CClientEffectRegistration::s_pHead; r; r = r->m_pNext) {
                const int32_t index = world.Names().AddString(r->m_pEffectName);
                auto variants = std::make_shared<std::vector<host::ServerPropList>>();
                for (uint32_t v = 0; v < kVariants; ++v)
                    variants->push_back(SendProps(dispatch->m_pRecvTable, v, {{"m_iEffectName", index}}));
                floods.push_back(
                    {std::string("effect ") + r->m_pEffectName, [dispatch, variants, &net](uint32_t send) {
                         net.FireTempEntity(dispatch, (*variants)[send % kVariants]);
                     }});
            }
            break;
        }
        case Group::UserMessages: {
            CUserMessages* messages = Get_UserMessages();
            IBaseClientDLL* client = world.Client();
            for (int32_t type = 0; type < messages->Count(); ++type) {
                auto bodies = std::make_shared<std::vector<std::vector<uint8_t>>>();
                for (uint32_t v = 0; v < kVariants; ++v)
                    bodies->push_back(MessageBody(messages->GetSize(type), v));
                floods.push_back({std::string("user message ") + messages->GetName(type),
                                  [client, type, bodies](uint32_t send) {
                                      const std::vector<uint8_t>& body = (*bodies)[send % kVariants];
                                      CBitStreamReader reader(body.data(), static_cast<int32_t>(body.size()));
                                      client->DispatchUserMessage(type, reader);
                                  }});
            }
            break;
        }
    }
    return floods;
}

// The list a warning names when it is a bounded list's refusal: its text up
// to "already;", with quoted names emptied so that one list refusing
// different names is still one list. Empty for any other warning.
std::string RefusingList(const char* text) {
    if (!std::strstr(text, " already; ")) return {};
    static const std::regex form(R"(^[^;]*\b[0-9]+\b[^;]* already; )");
    static const std::regex quoted(R"("[^"]*")");
    std::cmatch match;
    if (!std::regex_search(text, match, form)) return {};
    return std::regex_replace(match.str(), quoted, "\"\"");
}

// What a flood warned: each list's refusals, and how many other warnings.
struct Warnings {
    std::map<std::string, int32_t> lists;
    int32_t others = 0;
};
Warnings* g_pWarnings = nullptr;

void CountWarnings(SpewType type, int, const char* text) {
    if (type != SpewType::Warning || !g_pWarnings) return;
    const std::string list = RefusingList(text);
    if (list.empty())
        ++g_pWarnings->others;
    else
        ++g_pWarnings->lists[list];
}

void StoppedByError(const char* text) {
    std::fprintf(stderr, "flood stopped the client: %s\n", text);
    std::_Exit(2);
}

void RunShare(const Share& share) {
    bool ok = true;
    {
        FloodWorld world;
        if (!world.Start()) {
            std::fprintf(stderr, "failed: the client did not start\n");
            std::_Exit(1);
        }
        Error_SetHandler(&StoppedByError);
        std::vector<Flood> floods = FloodsOf(share.group, world);
        if (floods.size() < static_cast<size_t>(share.parts)) {
            std::fprintf(stderr, "failed: the registries gave %zu floods for %d parts\n", floods.size(),
                         share.parts);
            ok = false;
        }
        int32_t frame = 1;
        for (size_t f = static_cast<size_t>(share.part); f < floods.size(); f += static_cast<size_t>(share.parts)) {
            const Flood& flood = floods[f];
            const auto start = std::chrono::steady_clock::now();
            world.EnterLevel();
            if (!PixelVis_IsAvailable()) {
                std::fprintf(stderr, "failed: pixel visibility is off\n");
                ok = false;
            }
            Warnings warnings;
            g_pWarnings = &warnings;
            const SpewOutputFunc previous = SpewOutput_Set(&CountWarnings);
            std::fprintf(stderr, "%s ...\n", flood.what.c_str());
            world.RunFrame(frame, [&] {
                for (uint32_t send = 0; send < static_cast<uint32_t>(kFloodSends); ++send) flood.send(send);
            });
            world.RunFrame(frame + 1, nullptr);
            SpewOutput_Set(previous);
            g_pWarnings = nullptr;
            world.LeaveLevel();
            // The next flood's first frame carries a network update.
            frame += 3;
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            std::fprintf(stderr, "%s: %.0f ms, %d warnings of single events\n", flood.what.c_str(), ms,
                         warnings.others);
            for (const auto& [list, count] : warnings.lists) {
                std::fprintf(stderr, "%s: %s: %s warned %d times\n", count > 1 ? "failed" : "full",
                             flood.what.c_str(), list.c_str(), count);
                if (count > 1) ok = false;
            }
        }
        world.Stop();
    }
    std::fprintf(stderr, ok ? "floods passed\n" : "floods failed\n");
    std::_Exit(ok ? 0 : 1);
}

// Parts per group, so that each part runs in under ten seconds in the
// sanitizer build. The test entries (tests/host/CMakeLists.txt) run one
// part each: their count is the number of parts here.
constexpr Share kShares[] = {
    {Group::TempEntities, 0, 4}, {Group::TempEntities, 1, 4}, {Group::TempEntities, 2, 4},
    {Group::TempEntities, 3, 4}, {Group::Effects, 0, 4},      {Group::Effects, 1, 4},
    {Group::Effects, 2, 4},      {Group::Effects, 3, 4},      {Group::UserMessages, 0, 1},
};

const char* GroupName(Group group) {
    static const char* const kGroups[] = {"TempEntities", "Effects", "UserMessages"};
    return kGroups[static_cast<int>(group)];
}

std::string ShareName(const ::testing::TestParamInfo<Share>& info) {
    return std::string(GroupName(info.param.group)) + "_" + std::to_string(info.param.part);
}

void PrintTo(const Share& share, std::ostream* out) {
    *out << GroupName(share.group) << " part " << share.part << " of " << share.parts;
}

class EventFlood : public ::testing::TestWithParam<Share> {};

TEST_P(EventFlood, EveryEventOfTheShareFloodedBeforeAFrameLeavesTheClientRunning) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunShare(GetParam()), ::testing::ExitedWithCode(0), "floods passed");
}

INSTANTIATE_TEST_SUITE_P(Floods, EventFlood, ::testing::ValuesIn(kShares), ShareName);

}  // namespace
