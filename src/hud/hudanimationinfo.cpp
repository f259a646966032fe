/*
 * Lists a chosen panel's animation variables with their current values on the screen, class by
 * class towards the base, then its position and size. A console command makes the choice and
 * reaches the element through a file-level pointer that the constructor sets and the destructor
 * clears. The choice is kept as a toolkit handle and resolved again for each draw check and paint,
 * rather than as a pointer that could outlive the panel.
 */
#include "hud/hudanimationinfo.h"

#include <cstdio>
#include <cstring>

#include "engine/engineclient.h"
#include "frame/engineinterfaces.h"
#include "game/ui/rootpanel.h"
#include "hud/hudmanager.h"
#include "hud/hudtextdraw.h"
#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "plinth/dbg.h"
#include "tessel/toolkit.h"

namespace {

CHudAnimationInfo* g_pAnimationInfo = nullptr;

constexpr const char kCommandName[] = "cl_animationinfo";

void AnimationInfoCommand() {
    if (!g_pEngineClient || !g_pAnimationInfo) return;
    // The count includes the command's own name, so one argument gives 2 and is passed on as 1
    // with its text. Any other count passes null, which ends the watching.
    const int32_t argc = g_pEngineClient->Cmd_Argc();
    g_pAnimationInfo->ChooseWatched(argc - 1, argc == 2 ? g_pEngineClient->Cmd_Argv(1) : nullptr);
}

ConCommand cl_animationinfo(kCommandName, &AnimationInfoCommand, "Hud element to examine.", 0,
                            &CHudAnimationInfo_Complete);

// The left margin and first line of the listing.
constexpr int32_t kStartX = 15;
constexpr int32_t kStartY = 50;

}  // namespace

// Completes the command with HUD element names. The typed text still holds the command name, which
// is skipped together with one separator, so "cl_animationinfo Hu" is matched as "Hu". Each
// suggestion repeats the command, since it stands for the whole line.
int CHudAnimationInfo_Complete(const char* partial,
                               char suggestions[COMPLETION_MAX_SUGGESTIONS][COMPLETION_SUGGESTION_LENGTH]) {
    const char* rest = partial ? partial : "";
    if (const char* at = std::strstr(rest, kCommandName)) {
        rest = at + std::strlen(kCommandName);
        if (*rest) ++rest;
    }
    const size_t restLength = std::strlen(rest);
    int count = 0;
    for (int32_t i = 0; i < g_HudManager.ElementCount() && count < COMPLETION_MAX_SUGGESTIONS; ++i) {
        CHudElement* element = g_HudManager.ElementAt(i);
        const char* name = element ? element->GetName() : nullptr;
        if (!name) continue;
        // Compares only as many characters as were typed, ignoring case; with nothing typed, every
        // named element matches.
        if (restLength && V_CompareNoCaseBounded(name, rest, static_cast<int32_t>(restLength)) != 0) continue;
        std::snprintf(suggestions[count], COMPLETION_SUGGESTION_LENGTH, "%s %s", kCommandName, name);
        ++count;
    }
    return count;
}

QM_HUD_PANEL_MAPS_DEFINE(CHudAnimationInfo, "CHudAnimationInfo", tessel::Panel)

CHudAnimationInfo::CHudAnimationInfo() : CHudElement("CHudAnimationInfo"), tessel::Panel(nullptr, "HudAnimationInfo") {
    GetMessageMap();
    tessel::AnimationVarMap* variables = GetAnimationMap();
    // Only an empty map is filled, so constructing another element does not append the four
    // variables a second time.
    if (variables->entries.Count() == 0) {
        tessel::AddAnimationVar<&CHudAnimationInfo::m_LabelFont>(variables, "LabelFont", "m_LabelFont",
                                                                 "tessel::HFont", "DebugFixed");
        tessel::AddAnimationVar<&CHudAnimationInfo::m_ItemFont>(variables, "ItemFont", "m_ItemFont",
                                                                "tessel::HFont", "DebugFixedSmall");
        tessel::AddAnimationVar<&CHudAnimationInfo::m_LabelColor>(variables, "LabelColor", "m_LabelColor", "Color",
                                                                  "DebugLabel");
        tessel::AddAnimationVar<&CHudAnimationInfo::m_ItemColor>(variables, "ItemColor", "m_ItemColor", "Color",
                                                                 "DebugText");
    }
    GetKeyBindingMap();
    HudElement_ParentToViewport(this);
    SetHiddenBits(0);
    SetActive(true);
    // These transparent colours are also the fallbacks handed to the scheme lookup when the scheme
    // is applied.
    m_LabelColor = Color(0, 0, 0, 0);
    m_ItemColor = Color(0, 0, 0, 0);
    SetZOrder(100);
    g_pAnimationInfo = this;
}

CHudAnimationInfo::~CHudAnimationInfo() {
    // Cleared only if it still points here, so destroying an older element does not unhook a newer
    // one.
    if (g_pAnimationInfo == this) g_pAnimationInfo = nullptr;
}

tessel::Panel* CHudAnimationInfo::GetWatchedPanel() const {
    if (m_hWatched == tessel::kInvalidToolkitHandle) return nullptr;
    tessel::IToolkitService* toolkit = tessel::GetToolkitService();
    if (!toolkit) return nullptr;
    const tessel::PanelHandle handle = toolkit->HandleToPanel(m_hWatched);
    return handle ? tessel::Panel::FromHandle(handle) : nullptr;
}

void CHudAnimationInfo::SetWatchedPanel(tessel::Panel* panel) {
    tessel::IToolkitService* toolkit = tessel::GetToolkitService();
    m_hWatched = panel && toolkit ? toolkit->PanelToHandle(panel->GetHandle()) : tessel::kInvalidToolkitHandle;
}

// Here argc leaves out the command name. HUD elements are searched first by name, ignoring case,
// then the children of the client root; a name found in neither prints a message and leaves the
// current choice alone.
void CHudAnimationInfo::ChooseWatched(int32_t argc, const char* name) {
    if (argc != 1 || !name) {
        SetWatchedPanel(nullptr);
        return;
    }
    for (int32_t i = 0; i < g_HudManager.ElementCount(); ++i) {
        CHudElement* element = g_HudManager.ElementAt(i);
        if (!element || V_CompareNoCase(element->GetName(), name) != 0) continue;
        // An element need not be a panel; one that is not is passed over and the search goes on.
        if (auto* panel = dynamic_cast<tessel::Panel*>(element)) {
            SetWatchedPanel(panel);
            return;
        }
    }
    if (tessel::Panel* root = Get_ClientRoot()) {
        if (tessel::Panel* panel = root->LookupChild(name, true)) {
            SetWatchedPanel(panel);
            return;
        }
    }
    Msg("No such element %s\n", name);
}

bool CHudAnimationInfo::WantsToDraw() { return GetWatchedPanel() && CHudElement::WantsToDraw(); }

void CHudAnimationInfo::ApplyScheme(tessel::IScheme* scheme) {
    tessel::Panel::ApplyScheme(scheme);
    if (scheme) {
        m_LabelFont = scheme->GetFont("DebugFixed", true);
        m_ItemFont = scheme->GetFont("DebugFixedSmall", true);
        m_LabelColor = scheme->GetColor("DebugLabel", m_LabelColor);
        m_ItemColor = scheme->GetColor("DebugText", m_ItemColor);
    }
    SetBackgroundPainted(false);
}

// Writes one line and moves x and y on for the next. The marker in front takes the variable's own
// colour; for other values it is drawn fully transparent, which keeps the texts aligned.
void CHudAnimationInfo::PrintLine(int32_t& x, int32_t& y, const char* text, const Color* lineColour) {
    HudText_Draw(m_ItemFont, lineColour ? *lineColour : Color(0, 0, 0, 0), x, y, "O->");
    HudText_Continue(m_ItemFont, m_ItemColor, text);
    const int32_t tall = HudText_FontTall(m_ItemFont);
    y += tall;
    int32_t screenWide = 0, screenTall = 0;
    if (tessel::ISurfaceService* surface = tessel::GetSurfaceService()) surface->GetScreenSize(screenWide, screenTall);
    if (y + tall >= screenTall) {
        y = kStartY;
        x += static_cast<int32_t>(static_cast<float>(screenWide) * 0.0015625f * 300.0f);
    }
}

void CHudAnimationInfo::Paint() {
    tessel::Panel* watched = GetWatchedPanel();
    if (!watched) return;
    tessel::AnimationVarMap* map = watched->GetAnimationMap();
    if (!map) return;
    int32_t x = kStartX;
    int32_t y = kStartY;
    char line[256];
    for (; map; map = map->baseMap) {
        HudText_Draw(m_LabelFont, m_LabelColor, x, y, map->pfnClassName ? map->pfnClassName() : "");
        y += HudText_FontTall(m_LabelFont) + 1;
        x += 10;
        for (int32_t i = 0; i < map->entries.Count(); ++i) {
            const tessel::PanelAnimationVar& variable = map->entries[i];
            // The value is fetched by asking the panel: the request is named after the variable,
            // and the panel puts its answer into it.
            KeyValues* request = new KeyValues(variable.scriptName);
            char value[128];
            Color valueColour;
            bool coloured = false;
            if (watched->AnswerRequest(request)) {
                KeyValues* answer = request->FindKey(variable.scriptName);
                if (answer && answer->GetValueType() == KeyValues::TYPE_COLOR) {
                    valueColour = answer->GetColor();
                    coloured = true;
                    std::snprintf(value, sizeof value, "%i, %i, %i, %i", valueColour.r(), valueColour.g(),
                                  valueColour.b(), valueColour.a());
                } else {
                    // If the answer holds no key of that name, the request's own value is printed
                    // instead.
                    std::snprintf(value, sizeof value, "%s",
                                  answer ? answer->GetString(nullptr, "") : request->GetString(nullptr, ""));
                }
            } else {
                std::snprintf(value, sizeof value, "???");
            }
            // Freed only now, after the value has been copied into the local buffer, because the
            // strings read above belong to the request.
            request->Destroy();
            std::snprintf(line, sizeof line, "%-30s %-20s (%s)", variable.scriptName ? variable.scriptName : "",
                          variable.typeName ? variable.typeName : "", value);
            PrintLine(x, y, line, coloured ? &valueColour : nullptr);
        }
        // Undoes the indent by subtraction rather than resetting x, since printing may have moved
        // on to another column.
        x -= 10;
    }
    x += 10;
    int32_t px = 0, py = 0, wide = 0, tall = 0;
    watched->GetRect(px, py, wide, tall);
    std::snprintf(line, sizeof line, "%-30s %-20s (%i %i)", "Position", "pos", px, py);
    PrintLine(x, y, line, nullptr);
    std::snprintf(line, sizeof line, "%-30s %-20s (%i %i)", "Size", "size", wide, tall);
    PrintLine(x, y, line, nullptr);
}
