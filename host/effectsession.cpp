/*
 * Fires named effects at the client while tool recording is on, then feeds the recordings back as
 * a tool would. Events name their effect by an index into a string table shared with the client,
 * and the client's posts to the tools show which effects ran. The size of the post log is noted
 * before each half, so that each is judged on its own posts.
 */
#include "host/effectsession.h"

#include <string>
#include <vector>

#include "engine/clientinterfaces.h"
#include "host/fakeengine.h"
#include "host/hostmodule.h"
#include "host/netlayer.h"
#include "host/toolreplay.h"

namespace host {

bool RunEffectDispatch(const HostModule& client, IBaseClientDLL* clientDll, ClientNetworkLayer& net,
                       FakeEngine& engine, std::FILE* out) {
    auto* tools = static_cast<IClientTools*>(client.Get(VCLIENTTOOLS_INTERFACE_VERSION));
    if (!tools || !net.FindClass("CTEEffectDispatch")) {
        std::fprintf(out, "client: no dispatch event class or tools interface: named effects skipped\n");
        return false;
    }
    FakeNetworkStringTable* names = engine.stringTables.Table("EffectDispatch");
    if (!names) names = engine.stringTables.CreateStringTable("EffectDispatch");
    // Hooked after the table is sure to exist, and before names are added to it.
    clientDll->HookStringTable("EffectDispatch");
    const std::vector<std::string> fired = {"Impact", "EjectBrass_9mm", "watersplash"};
    std::vector<int32_t> indexes;
    for (const std::string& name : fired) indexes.push_back(names->AddString(name));
    // An index the table holds no name for: the event does nothing.
    indexes.push_back(names->GetNumStrings() + 7);

    // Must be on before the events are fired, since the records checked below are what recording
    // posts.
    tools->EnableRecordingMode(true);
    const size_t postsBefore = engine.tools.Posts().size();
    int events = 0;
    for (int32_t index : indexes) {
        const ServerPropList props = {
            ServerProp::Table("m_EffectData", {ServerProp::Int("m_iEffectName", index),
                                               ServerProp::Float("m_flScale", 1.0f)})};
        // The nameless event counts as fired too: four events are expected but three records. With
        // just these three names in the table, its index is 3 + 7 = 10.
        if (net.FireTempEntity("CTEEffectDispatch", props)) ++events;
    }
    // Holds copies, because a replay that posted again would grow the log being read.
    std::vector<ToolMessageNode> records;
    for (size_t i = postsBefore; i < engine.tools.Posts().size(); ++i)
        if (engine.tools.Posts()[i].tree.name == "TempEntity") records.push_back(engine.tools.Posts()[i].tree);
    std::fprintf(out, "client: %d dispatch events, %zu named effects run and recorded for the tools:", events,
                 records.size());
    for (const ToolMessageNode& r : records) std::fprintf(out, " \"%s\"", r.Get("effectname").c_str());
    std::fprintf(out, "\n");

    // The tools play their records back: the effects run again, unrecorded.
    const size_t postsBeforeReplay = engine.tools.Posts().size();
    for (const ToolMessageNode& r : records) ReplayToolTree(*tools, r);
    const size_t replayPosts = engine.tools.Posts().size() - postsBeforeReplay;
    // Read before recording is switched off, to tell whether the replay left the mode as it found
    // it. Zero new posts proves something only if recording was still on.
    const bool stillRecording = tools->IsInRecordingMode();
    tools->EnableRecordingMode(false);
    std::fprintf(out, "client: %zu recorded effects replayed by the tools, %zu records posted again%s\n",
                 records.size(), replayPosts, stillRecording ? "" : " (recording left OFF)");
    return events == static_cast<int>(indexes.size()) && records.size() == fired.size() && replayPosts == 0 &&
           stillRecording;
}

}  // namespace host
