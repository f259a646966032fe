/*
 * Builds nested server property tables, finds client entities by class or label, and puts a
 * scene's local player in and out of the game. EnterGameAsLocalPlayer and LeaveGameAsLocalPlayer
 * form a pair: the first fills `net` and `previous`, and the second needs both to undo it.
 */
#include "host/scenehelpers.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/clientinterfaces.h"
#include "entities/c_baseentity.h"
#include "entities/c_playerresource.h"
#include "host/clientscenes.h"
#include "host/fakeengine.h"
#include "host/fakemesh.h"
#include "host/gamesession.h"
#include "host/sessiontick.h"

namespace host {

ServerProp PerPlayer(const char* name, const std::function<int32_t(int32_t slot)>& value) {
    std::vector<ServerProp> elements;
    for (int32_t i = 0; i < C_PlayerResource::kSlots; ++i) {
        char element[16];
        // Padded to three digits, so slot 7 is named "007".
        std::snprintf(element, sizeof element, "%03d", static_cast<int>(i));
        elements.push_back(ServerProp::Int(element, value(i)));
    }
    return ServerProp::Table(name, std::move(elements));
}

ServerPropList WrappedInBases(int32_t depth, ServerPropList props, const ServerPropList& own) {
    // Each pass puts the whole list inside one more table. Depth 2 gives baseclass { baseclass {
    // props } } with `own` beside the outer table; depth 0 gives both lists side by side.
    for (int32_t i = 0; i < depth; ++i) props = {ServerProp::Table("baseclass", props)};
    props.insert(props.end(), own.begin(), own.end());
    return props;
}

ServerProp UnderBases(int32_t depth, ServerPropList props) {
    ServerProp table = ServerProp::Table("baseclass", std::move(props));
    // The innermost table already exists, so the loop adds depth - 1 more; a depth of 0 still
    // gives one table.
    for (int32_t level = 1; level < depth; ++level)
        table = ServerProp::Table("baseclass", {std::move(table)});
    return table;
}

C_BaseEntity* EntityOfClass(IClientEntityList* entities, int32_t index, const char* classTypeName) {
    C_BaseEntity* entity = EntityAt(entities, index);
    // The header's template casts this result without a check of its own, so the exact,
    // case-sensitive name match is what guards that cast.
    return entity && std::strcmp(entity->GetClassTypeName(), classTypeName) == 0 ? entity : nullptr;
}

C_BaseEntity* EntityLabelled(IClientEntityList* entities, int32_t index, const char* typeLabel) {
    C_BaseEntity* entity = EntityAt(entities, index);
    return entity && std::strcmp(entity->GetTypeLabel(), typeLabel) == 0 ? entity : nullptr;
}

int MeshDrawsOf(FakeEngine& engine, const IMaterial* material) {
    FakeMesh& mesh = engine.materialSystem.Mesh();
    int count = 0;
    for (int32_t i = 0; i < mesh.DrawCount(); ++i)
        if (mesh.DrawAt(i).material == material) ++count;
    return count;
}

bool EnterGameAsLocalPlayer(ClientSceneContext& context, std::unique_ptr<ClientNetworkLayer>& net, int32_t index,
                            int32_t& previous) {
    FakeEngine& engine = context.engine;
    net = std::make_unique<ClientNetworkLayer>(context.client.GetClientClassList(), context.entities,
                                               &engine.globals);
    if (!NetworkLocalPlayer(*net, engine, index, previous)) {
        // An empty `net` also tells LeaveGameAsLocalPlayer that there is nothing to undo.
        net.reset();
        return false;
    }
    engine.engineClient.SetInGame(true);
    return true;
}

void LeaveGameAsLocalPlayer(FakeEngine& engine, std::unique_ptr<ClientNetworkLayer>& net, int32_t index,
                            int32_t previous) {
    if (!net) return;
    // The player is released through the layer, so the layer has to go last.
    ReleaseLocalPlayer(*net, engine, index, previous);
    engine.engineClient.SetInGame(false);
    net.reset();
}

bool NameRules(FakeEngine& engine, IBaseClientDLL& client) {
    auto* table = static_cast<FakeNetworkStringTable*>(engine.stringTables.FindTable("GameRulesCreation"));
    if (!table) table = engine.stringTables.CreateStringTable("GameRulesCreation");
    // Hooked before the string is added, so that a callback the client sets is in place when the
    // entry arrives.
    client.HookStringTable("GameRulesCreation");
    // The length includes the terminator.
    table->AddString("gamerules", kSessionRulesClass,
                     static_cast<int32_t>(std::strlen(kSessionRulesClass) + 1));
    return table->HasCallback();
}

}  // namespace host
