/*
 * Plays the server for one phase of the session: it sends the rules, teams, avatars and players,
 * then reads each entity back from the client's list and compares it with the constant tables it
 * was sent from. The order matters. The rules class is named first, because the proxy's values
 * land only in the game's own rules, and avatars precede players, whose handles point at them. The
 * weapon and jaw parts then use the first player. Failures are reported and remembered while the
 * phase goes on, and at the end every index it used is cleared and the layer's created and
 * released counts must agree.
 */
#include "host/gamesession.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "engine/cliententitylist.h"
#include "engine/clientinterfaces.h"
#include "entities/icliententity.h"
#include "game/player/c_qm_team.h"
#include "game/player/icon.h"
#include "game/player/qm_player.h"
#include "host/fakeengine.h"
#include "host/jawsession.h"
#include "host/modulespew.h"
#include "host/netlayer.h"
#include "host/scenehelpers.h"
#include "host/session.h"
#include "host/weaponsession.h"

namespace host {

namespace {

// Network indexes after the player slots: the teams, the rules proxy, then
// one avatar per team.
constexpr int32_t kFirstTeamIndex = kSessionPlayerSlots + 1;
// The 2 is the number of entries in kTeams; a third team would land on the proxy's index. With N
// player slots the teams take N + 1 and N + 2, the proxy N + 3, the avatars N + 4 and N + 5, and
// the weapon N + 6.
constexpr int32_t kRulesProxyIndex = kFirstTeamIndex + 2;
constexpr int32_t kFirstAvatarIndex = kRulesProxyIndex + 1;

// What is sent for one team and expected back from it.
struct SessionTeam {
    int32_t number;
    const char* name;
    // Player indexes for the roster. Only 1 and 4 are created as entities here; the others exist
    // just as roster entries, and the count read back must include them.
    std::vector<int32_t> players;
    // Sent as both the current and the total amount.
    int32_t resources;
};

// One player of each team, at its player slot.
struct SessionPlayer {
    int32_t index;
    int32_t team;
    const char* account;
    // An ant of caste 0 gives 7 x 0 + 0 + 1 = 1, a termite of caste 1 gives 7 x 1 + 1 + 1 = 9. The
    // hull class after a think must equal this number.
    int32_t classId;  // 7 x (team - 2) + caste + 1
    float stamina;
    int32_t pheromones;  // sent in the table only the player's own client gets
    // What the structure and call menus read: resources, pheromones down,
    // and the call delay (game time) with its state.
    int32_t resources;
    int32_t pheromonesInUse;
    float warningTimeout;
    int32_t warningStatus;
};

const SessionTeam kTeams[] = {{2, "Ants", {1, 2, 3}, 150}, {3, "Termites", {4, 5}, 90}};
// An ant worker and a termite soldier.
const SessionPlayer kPlayers[] = {{1, 2, "ant_player_one", 1, 100.0f, 3, 80, 49, 12.5f, 0},
                                  {4, 3, "termite_player_one", 9, 60.0f, 0, 0, 0, 0.0f, 1}};

// True when the last message had no property without a receiver and none of the wrong type. The
// statistics cover only that message, so this has to be asked before the next entity is sent.
bool ReceivedCleanly(const ClientNetworkLayer& net) {
    return net.LastStats().unmatched == 0 && net.LastStats().mismatched == 0;
}

// Names the rules class and listens to the module's output meanwhile, because a refused class
// shows only as a warning there. NameRules itself just tells whether the table was hooked, so
// success needs both the hook and silence.
bool NameRulesWithoutWarning(IBaseClientDLL* client, FakeEngine& engine, std::FILE* out) {
    std::vector<std::string> lines;
    bool hooked = false;
    {
        // The inner scope limits the capture to the naming itself; the lines are copied out before
        // it ends and reported afterwards.
        ModuleSpewCapture spew;
        hooked = NameRules(engine, *client);
        lines = spew.Lines();
    }
    int warnings = 0;
    // Other output is ignored: only lines that carry the callback's name count as a refusal.
    for (const std::string& line : lines)
        if (line.find("OnGameRulesCreationStringChanged") != std::string::npos) {
            ++warnings;
            std::fprintf(out, "client: %s\n", line.c_str());
        }
    const bool ok = hooked && warnings == 0;
    std::fprintf(out, "client: rules class \"%s\" named in \"GameRulesCreation\" %s\n", kSessionRulesClass,
                 !hooked ? "but the table was NOT HOOKED"
                 : ok    ? "and built without a warning"
                         : "and REFUSED");
    return ok;
}

// The proxy's four values have somewhere to go only when the rules are the
// game's own: the decoder counts them written then.
bool SendRulesProxy(ClientNetworkLayer& net, IClientEntityList* entityList, std::FILE* out) {
    net.CreateEntity(
        "game_rules_proxy", kRulesProxyIndex, 1,
        {ServerProp::Table(
            "qm_game_rules_proxy_data",
            {ServerProp::Float("m_round_start", 0.0f), ServerProp::Float("m_pre_round_start", -1.0f),
             ServerProp::Int("m_game_over", 0), ServerProp::Int("m_game_mode", 0)})});
    // Taken right after the send, since the statistics describe the latest message only. A proxy
    // entity can arrive properly while its values go nowhere, so the count of 4 is checked apart
    // from the entity.
    const int32_t written = net.LastStats().written;
    C_BaseEntity* proxy = EntityAt(entityList, kRulesProxyIndex);
    if (!proxy || !ReceivedCleanly(net)) {
        std::fprintf(out, "client: rules proxy NOT RECEIVED\n");
        return false;
    }
    const bool ok = written == 4 && std::strcmp(proxy->GetClassTypeName(), "game_rules_proxy") == 0;
    std::fprintf(out, "client: rules proxy \"%s\" (entity %d) wrote %d of 4 rules values%s\n",
                 proxy->GetTypeLabel(), kRulesProxyIndex, written, ok ? "" : " NOT AS SENT");
    return ok;
}

// Sends each team and reads it back through the game's own accessors. A team that fails is
// reported and the loop goes on, with the index still advancing, so the next team keeps its place.
bool SendTeams(ClientNetworkLayer& net, IClientEntityList* entityList, std::FILE* out) {
    bool ok = true;
    int32_t index = kFirstTeamIndex;
    for (const SessionTeam& sent : kTeams) {
        std::vector<ServerProp> players;
        for (int32_t p : sent.players) players.push_back(ServerProp::Int("player_array_element", p));
        net.CreateEntity(
            "qm_team", index, 1,
            {ServerProp::Table("baseclass",
                               {ServerProp::Int("m_iTeamNum", sent.number), ServerProp::Int("m_iScore", 0),
                                ServerProp::String("m_szTeamname", sent.name),
                                ServerProp::Array("player_array", std::move(players))}),
             ServerProp::Int("m_in_use", 1), ServerProp::Int("m_resources_current", sent.resources),
             ServerProp::Int("m_resources_total", sent.resources)});
        C_BaseEntity* base = EntityAt(entityList, index);
        // The type name is compared before the cast below, which would otherwise treat some other
        // entity as the game's team.
        if (!base || !ReceivedCleanly(net) || std::strcmp(base->GetClassTypeName(), "c_qm_team") != 0) {
            std::fprintf(out, "client: team %d \"%s\" NOT RECEIVED as the game's team\n", sent.number,
                         sent.name);
            ok = false;
        } else {
            const c_qm_team* team = static_cast<const c_qm_team*>(base);
            const bool asSent = team->GetTeamIndex() == sent.number &&
                                std::strcmp(team->GetTeamNameText(), sent.name) == 0 &&
                                team->GetPlayerCount() == static_cast<int32_t>(sent.players.size()) &&
                                team->is_in_use() && team->m_resources_current == sent.resources;
            std::fprintf(
                out,
                "client: team %d \"%s\" with %d player(s) (entity %d), %d resources, upgrade level %d%s\n",
                team->GetTeamIndex(), team->GetTeamNameText(), team->GetPlayerCount(), index,
                team->m_resources_current, team->get_upgrade_level(), asSent ? "" : " NOT AS SENT");
            ok = ok && asSent;
        }
        ++index;
    }
    return ok;
}

// Sends one fully opaque avatar per player, in the order of kPlayers. SendPlayers walks the same
// table from the same first index, so the two loops must keep matching.
bool SendAvatars(ClientNetworkLayer& net, IClientEntityList* entityList, std::FILE* out) {
    bool ok = true;
    int32_t index = kFirstAvatarIndex;
    for (const SessionPlayer& player : kPlayers) {
        std::vector<ServerProp> alpha;
        for (int32_t i = 0; i < icon::kPixels; ++i) {
            // Elements are named by their index in three digits, so the eighth is "007". Twelve
            // bytes hold any 32-bit number with its sign and terminator.
            char element[12];
            std::snprintf(element, sizeof element, "%03d", static_cast<int>(i));
            alpha.push_back(ServerProp::Int(element, 255));
        }
        net.CreateEntity("icon", index, 1,
                         {ServerProp::String("m_tavri_id", player.account),
                          ServerProp::Table("m_a_channel", std::move(alpha))});
        C_BaseEntity* base = EntityAt(entityList, index);
        if (!base || !ReceivedCleanly(net) || std::strcmp(base->GetTypeLabel(), "icon") != 0) {
            std::fprintf(out, "client: avatar of player %d NOT RECEIVED\n", player.index);
            ok = false;
        } else {
            const icon* avatar = static_cast<const icon*>(base);
            int32_t opaque = 0;
            // Each pixel was sent as 255, so only a count equal to kPixels shows that the whole
            // array arrived.
            for (uint8_t a : avatar->m_a_channel) opaque += a == 255 ? 1 : 0;
            // The identifier keeps what fits its buffer.
            const bool asSent =
                std::strncmp(avatar->m_tavri_id, player.account, icon::kTavriIdBuffer - 1) == 0 &&
                opaque == icon::kPixels;
            std::fprintf(out, "client: avatar \"%s\" (entity %d, \"%s\") with %d opaque pixel(s)%s\n",
                         avatar->m_tavri_id, index, avatar->GetClassTypeName(), opaque,
                         asSent ? "" : " NOT AS SENT");
            ok = ok && asSent;
        }
        ++index;
    }
    return ok;
}

// One player of each team, with its caste, state and avatar handle; read
// back, then spawned and thought once so that its hull follows its class.
bool SendPlayers(ClientNetworkLayer& net, IClientEntityList* entityList, std::FILE* out) {
    bool ok = true;
    int32_t avatarIndex = kFirstAvatarIndex;
    for (const SessionPlayer& player : kPlayers) {
        // The serial 1 is the one the avatar was created with in SendAvatars; the two have to
        // agree for the handle to resolve.
        const uint32_t avatarHandle = NetworkHandle(avatarIndex, 1);
        net.CreateEntity(
            "qm_player", player.index, 1,
            {UnderBases(kPlayerBaseTables, {ServerProp::Int("m_iTeamNum", player.team)}),
             ServerProp::Table("sdklocaldata",
                               {ServerProp::Int("m_pheromones_bank", player.pheromones),
                                ServerProp::Int("m_pheromones_in_use", player.pheromonesInUse),
                                ServerProp::Float("m_warning_timeout", player.warningTimeout),
                                ServerProp::Int("m_warning_status", player.warningStatus)}),
             ServerProp::Int("m_resources", player.resources), ServerProp::Int("m_iHealth", 100),
             ServerProp::Int("m_iMaxHealth", 100), ServerProp::Float("m_stamina", player.stamina),
             ServerProp::Int("m_status", 5), ServerProp::Int("m_current_class", player.classId),
             ServerProp::Vec("m_wall_normal", 0.0f, 0.0f, 1.0f), ServerProp::Int("m_auth_image", 5),
             ServerProp::Int("m_icon", static_cast<int32_t>(avatarHandle))});
        C_BaseEntity* base = EntityAt(entityList, player.index);
        if (!base || !ReceivedCleanly(net) || std::strcmp(base->GetClassTypeName(), "c_qm_player") != 0) {
            std::fprintf(out, "client: player %d of team %d NOT RECEIVED as the game's player\n",
                         player.index, player.team);
            ok = false;
            // The early continue skips the increment at the loop's end, so the index advances here
            // too; otherwise the next player would be given this one's avatar.
            ++avatarIndex;
            continue;
        }
        c_qm_player* received = static_cast<c_qm_player*>(base);
        // The handle resolves through the engine's list; the serial must match.
        IClientEntity* named = entityList->GetClientEntityFromHandle(received->m_icon);
        C_BaseEntity* namedBase = named ? named->GetEntityBase() : nullptr;
        // The handle could name any entity, so the label is checked before the cast. When the
        // avatar stays null the comparison below fails, and the report prints an empty name and
        // entity -1.
        const icon* avatar = namedBase && std::strcmp(namedBase->GetTypeLabel(), "icon") == 0
                                 ? static_cast<const icon*>(namedBase)
                                 : nullptr;
        // Floats are compared exactly, which suits the table's values: 100, 60 and 12.5 all have
        // exact float forms. The account is compared whole here, unlike in SendAvatars, so an
        // account name in kPlayers has to fit the avatar's identifier buffer.
        const bool asSent =
            received->m_iTeamNum == player.team && received->m_current_class == player.classId &&
            received->m_stamina == player.stamina && received->m_pheromones_bank == player.pheromones &&
            received->m_resources == player.resources && received->m_pheromones_in_use == player.pheromonesInUse &&
            received->m_warning_timeout == player.warningTimeout &&
            received->m_warning_status == player.warningStatus &&
            avatar && avatar->GetEntityIndex() == avatarIndex &&
            std::strcmp(avatar->m_tavri_id, player.account) == 0;
        std::fprintf(
            out, "client: player %d \"%s\" of team %d, class %d, stamina %.0f, avatar \"%s\" (entity %d)%s\n",
            player.index, received->GetClassTypeName(), received->m_iTeamNum, received->m_current_class,
            static_cast<double>(received->m_stamina), avatar ? avatar->m_tavri_id : "",
            avatar ? avatar->GetEntityIndex() : -1, asSent ? "" : " NOT AS SENT");
        // Spawn resets the hull class to 1; the next think rebuilds the hull
        // for the class the server sent.
        received->SpawnLocal();
        // Read between spawn and think, because the think replaces it. The first player has class
        // 1 anyway, so only the second, going from 1 to 9, shows that the think really rebuilds
        // the hull.
        const int32_t spawnedHullClass = received->hull_class();
        // Copied before the think as well, so the check concerns the normal as the spawn left it.
        const Vector normal = received->m_wall_normal;
        received->RunClientThink();
        const bool spawnedOk = spawnedHullClass == 1 && normal == Vector(0.0f, 0.0f, 1.0f) &&
                               received->hull_class() == player.classId;
        std::fprintf(out,
                     "client: player %d spawned with hull class %d and surface normal (%.0f %.0f %.0f), hull "
                     "class %d after a think%s\n",
                     player.index, spawnedHullClass, static_cast<double>(normal.x),
                     static_cast<double>(normal.y), static_cast<double>(normal.z), received->hull_class(),
                     spawnedOk ? "" : " NOT AS EXPECTED");
        ok = ok && asSent && spawnedOk;
        ++avatarIndex;
    }
    return ok;
}

}  // namespace

// Runs the phase in its required order and cleans up after it. A failed rules step does not stop
// it, so the report still covers the teams and players; only a missing network class ends it
// early, before this layer has created anything.
bool RunGameRulesAndTeams(IBaseClientDLL* client, FakeEngine& engine, IClientEntityList* entityList,
                          std::FILE* out) {
    const bool rulesOk = NameRulesWithoutWarning(client, engine, out);
    // A layer of its own keeps the level's entity counts the script's.
    ClientNetworkLayer net(client->GetClientClassList(), entityList, &engine.globals,
                           engine.engineClient.LastTimeStampSlot());
    for (const char* name : {"game_rules_proxy", "qm_team", "icon", "qm_player"})
        if (!net.FindClass(name)) {
            std::fprintf(out, "client: no networked class \"%s\"\n", name);
            return false;
        }
    const bool teamsOk = SendTeams(net, entityList, out);
    const bool proxyOk = SendRulesProxy(net, entityList, out);
    const bool avatarsOk = SendAvatars(net, entityList, out);
    const bool playersOk = SendPlayers(net, entityList, out);
    // The first index after the avatars, one per entry of kPlayers. The jaw part starts one
    // further on.
    const int32_t weaponIndex = kFirstAvatarIndex + static_cast<int32_t>(std::size(kPlayers));
    const bool weaponOk = RunGameWeapon(net, engine, entityList, kPlayers[0].index, weaponIndex, out);
    const bool jawOk = RunJawAndAcid(net, engine, entityList, kPlayers[0].index, weaponIndex + 1, out);
    // Only what this phase made goes; the level's own entities stay.
    const int32_t created = net.Counts().created;
    std::vector<int32_t> made;
    // The end is inclusive: the weapon sits at weaponIndex, and the jaw part may use the
    // kJawSessionEntities indexes that follow.
    for (int32_t i = kFirstTeamIndex; i <= weaponIndex + kJawSessionEntities; ++i)
        made.push_back(i);
    // The players sit in the slots below that range, so they are added by their own indexes.
    for (const SessionPlayer& player : kPlayers) made.push_back(player.index);
    // An index may be empty, because its entity never arrived or is already gone, and is then
    // skipped.
    for (int32_t index : made)
        if (entityList->GetClientNetworkable(index)) net.ReleaseEntity(index);
    // Equal counts mean that nothing this layer created is left behind; a leftover fails the phase
    // even when each part passed.
    return rulesOk && teamsOk && proxyOk && avatarsOk && playersOk && weaponOk && jawOk &&
           net.Counts().released == created;
}

}  // namespace host
