/*
 * Lists the prediction fields of one entity on the HUD, coloured by how predicted and received
 * values compare. DumpEntity empties the list and runs the comparison, whose callback reaches the
 * panel through a file-wide pointer and adds an entry per named field. Paint lays the entries out
 * in columns until the entity's handle no longer resolves, then empties the list, which also stops
 * the panel from drawing. Values are turned to text at dump time, so the screen follows a new
 * dump, not the live entity.
 */
#include "hud/pdumppanel.h"

#include <cstdio>

#include "entities/c_baseentity.h"
#include "frame/classmap.h"
#include "frame/cliententitylist.h"
#include "frame/predictionpack.h"
#include "hud/hudtextdraw.h"
#include "lattice/strtools.h"
#include "tessel/toolkit.h"

namespace {

// Set by the constructor and cleared by the destructor; while it is null, described fields are
// dropped.
CPDumpPanel* g_pPDumpPanel = nullptr;

// The prediction comparison knows no panel: each described field comes here.
void DescribeToPanel(const char* className, const char* fieldName, const char* fieldTypeName, bool networked,
                     bool noErrorCheck, bool differs, bool withinTolerance, const char* valueText) {
    if (g_pPDumpPanel)
        g_pPDumpPanel->AddEntry(className, fieldName, fieldTypeName, networked, noErrorCheck, differs,
                                withinTolerance, valueText);
}

struct LegendLine {
    const char* text;
    Color colour;
};
// These colours repeat the ones in EntryColour, so a change to either has to be made in both.
const LegendLine kLegend[] = {
    {"Not networked, no differences", Color(255, 255, 255, 255)},
    {"Networked, not checked", Color(150, 180, 150, 255)},
    {"Networked, error checked", Color(180, 180, 225, 255)},
    {"Differs, but within tolerance", Color(255, 255, 0, 255)},
    {"Differs, but not networked", Color(180, 180, 100, 255)},
    {"Differs, networked", Color(255, 0, 0, 255)},
};

}  // namespace

QM_HUD_PANEL_MAPS_DEFINE(CPDumpPanel, "CPDumpPanel", tessel::Panel)

CPDumpPanel::CPDumpPanel() : CHudElement("CPDumpPanel"), tessel::Panel(nullptr, "HudPredictionDump") {
    GetMessageMap();
    tessel::AnimationVarMap* variables = GetAnimationMap();
    // Filling the map only while it is empty keeps a second panel from listing the variables
    // twice.
    if (variables->entries.Count() == 0) {
        tessel::AddAnimationVar<&CPDumpPanel::m_FontSmall>(variables, "ItemFont", "m_FontSmall", "tessel::HFont",
                                                           "DefaultVerySmall");
        tessel::AddAnimationVar<&CPDumpPanel::m_FontMedium>(variables, "LabelFont", "m_FontMedium", "tessel::HFont",
                                                            "DefaultSmall");
        tessel::AddAnimationVar<&CPDumpPanel::m_FontBig>(variables, "TitleFont", "m_FontBig", "tessel::HFont",
                                                         "Trebuchet24");
    }
    GetKeyBindingMap();
    HudElement_ParentToViewport(this);
    SetHiddenBits(0);
    SetProportionalMode(false);
    SetBackgroundPainted(false);
    g_pPDumpPanel = this;
}

CPDumpPanel::~CPDumpPanel() {
    // The test keeps an older panel's destruction from cutting off a newer one that has taken over
    // the pointer.
    if (g_pPDumpPanel == this) g_pPDumpPanel = nullptr;
}

void CPDumpPanel::ApplyScheme(tessel::IScheme* scheme) {
    // Paint places everything in plain pixels, so proportional scaling is turned off again before
    // the base class does its work.
    SetProportionalMode(false);
    tessel::Panel::ApplyScheme(scheme);
    SetBackgroundPainted(false);
}

void CPDumpPanel::ReadSettings(KeyValues* settings) {
    SetProportionalMode(false);
    tessel::Panel::ReadSettings(settings);
}

bool CPDumpPanel::WantsToDraw() { return m_Entries.Count() > 0 && CHudElement::WantsToDraw(); }

void CPDumpPanel::Clear() { m_Entries.RemoveAll(); }

void CPDumpPanel::AddEntry(const char* group, const char* fieldName, const char*, bool networked, bool notChecked,
                           bool differs, bool withinTolerance, const char* valueText) {
    if (!fieldName) return;
    Entry entry{};
    // Text too long for its buffer is cut and still terminated; a null group or value becomes
    // empty.
    std::snprintf(entry.group, sizeof entry.group, "%s", group ? group : "");
    std::snprintf(entry.text, sizeof entry.text, "%s %s", fieldName, valueText ? valueText : "");
    entry.networked = networked;
    entry.notChecked = notChecked;
    entry.differs = differs;
    entry.withinTolerance = withinTolerance;
    m_Entries.Append(entry);
}

void CPDumpPanel::DumpEntity(C_BaseEntity* entity, int32_t commandsAcknowledged) {
    Clear();
    if (!entity) {
        m_hDumpEntity = EHandle();
        return;
    }
    datadesc_t* map = entity->GetPredictionFieldList();
    // The blocks are asked for by zero-based number: with 3 commands acknowledged, block 2 is
    // wanted.
    const void* predicted = entity->PredictedFrameBlock(commandsAcknowledged - 1);
    const void* received = entity->GetReceivedBlock();
    // Without both blocks the entity is compared with itself, so its fields are still listed with
    // their values.
    if (predicted && received)
        Prediction_DescribeFields(predicted, true, received, true, map, &DescribeToPanel, entity->index);
    else
        Prediction_DescribeFields(entity, false, entity, false, map, &DescribeToPanel, entity->index);
    // A handle is kept, not the pointer, so Paint can tell when the entity is gone.
    m_hDumpEntity = entity->GetOwnHandle();
}

Color CPDumpPanel::EntryColour(const Entry& entry) {
    Color colour(255, 255, 255, 255);
    if (entry.networked) colour = entry.notChecked ? Color(150, 180, 150, 255) : Color(180, 180, 225, 255);
    // A difference overrides the colours above, and tolerance is tested before networking: a field
    // within tolerance is yellow whether networked or not.
    if (entry.differs) {
        if (entry.withinTolerance)
            colour = Color(255, 255, 0, 255);
        else
            colour = entry.networked ? Color(255, 0, 0, 255) : Color(180, 180, 100, 255);
    }
    return colour;
}

void CPDumpPanel::Paint() {
    C_BaseEntity* entity = ClientEntityList().BaseEntityFromHandle(m_hDumpEntity);
    if (!entity) {
        Clear();
        return;
    }
    int32_t screenWide = 0, screenTall = 0;
    if (tessel::ISurfaceService* surface = tessel::GetSurfaceService()) surface->GetScreenSize(screenWide, screenTall);
    // One column per 375 pixels, held to 1 to 5: a width of 1024 gives 2, and 320 gives 0, raised
    // to 1.
    int32_t columns = screenWide / 375;
    if (columns < 1) columns = 1;
    if (columns > 5) columns = 5;

    // Title: the class map's name, or the type name when the map lacks it.
    const datadesc_t* description = entity->GetPredictionFieldList();
    const char* dllName =
        description && description->m_pClassName ? description->m_pClassName : entity->GetClassTypeName();
    const char* mapName = dllName && Get_ClassMap() ? Get_ClassMap()->Lookup(dllName) : nullptr;
    const bool mapped = mapName && mapName[0];
    HudText_DrawF(m_FontBig, Color(255, 255, 255, 255), 10, 58 - HudText_FontTall(m_FontBig), "entity # %i: %s%s%s",
                  entity->index, mapped ? "class " : "", mapped ? mapName : entity->GetClassTypeName(),
                  mapped ? "" : " (classmap missing)");

    const int32_t step = HudText_FontTall(m_FontSmall) - 3;
    // Leaves 60 pixels plus one row free at the bottom.
    const int32_t bottom = screenTall - step - 60;
    int32_t column = 0;
    int32_t y = 60;
    const char* lastGroup = nullptr;
    for (int32_t i = 0; i < m_Entries.Count(); ++i) {
        const Entry& entry = m_Entries[i];
        const int32_t x = 20 + 355 * column;
        // Only the previous entry's group is compared, so a group that returns later gets its
        // heading again. `lastGroup` points into m_Entries, which must not change during this
        // loop.
        if (!lastGroup || V_CompareNoCase(lastGroup, entry.group) != 0) {
            lastGroup = entry.group;
            HudText_Draw(m_FontMedium, Color(0, 255, 100, 255), x - 10, y + 2, entry.group);
            y += HudText_FontTall(m_FontMedium) + 1;
        }
        HudText_Draw(m_FontSmall, EntryColour(entry), x, y, entry.text);
        y += step;
        // Checked after drawing, so each column gets at least one entry. A group running on into
        // the next column gets no new heading, and entries past the last column are not shown.
        if (y >= bottom) {
            if (++column >= columns) break;
            y = 60;
        }
    }

    // The first legend line's width sets the left edge for all of them.
    const int32_t legendX = screenWide - HudText_Width(m_FontSmall, kLegend[0].text) - 5;
    // Room for seven rows is set aside for six lines, so the legend ends one row plus 80 pixels
    // above the bottom.
    int32_t legendY = screenTall - 7 * step - 80;
    for (const LegendLine& line : kLegend) {
        HudText_Draw(m_FontSmall, line.colour, legendX, legendY, line.text);
        legendY += step;
    }
}

CPDumpPanel* Get_PDumpPanel() { return g_pPDumpPanel; }
