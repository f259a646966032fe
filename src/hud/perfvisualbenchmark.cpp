/*
 * Walks a table of console settings, sending a section's test value, counting frames over a window
 * of real time and then sending the normal value back. Start arms the run and PreRender drives it
 * as a two-phase machine: a settling wait, then a measuring window, each ending once real time
 * reaches m_flNextTime. After the last section, or on the abort command, Finish stops the machine
 * and prints the rates. Init must have filled m_Sections before a run, because PreRender indexes
 * it directly.
 */
#include "hud/perfvisualbenchmark.h"

#include "engine/engineclient.h"
#include "engine/icvar.h"
#include "frame/engineinterfaces.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "lattice/strtools.h"
#include "plinth/dbg.h"

namespace {

CPerfVisualBenchmark g_PerfVisualBenchmark;

// One console line; the longest the table forms is well under this.
constexpr int32_t kCommandBytes = 255;

// Row order is run order. The first row has an empty variable, so it gives the baseline with
// nothing changed. The normal values are fixed here, not read from the variables. For mat_stub the
// test value is 1, since that variable takes work away when it is set.
const CPerfVisualBenchmark::BenchmarkSection kSectionTable[] = {
    {"", "", "", "Default", 1.5f, CPerfVisualBenchmark::kNotMeasured},
    {"r_drawdetailprops", "0", "1", "detail props", 1.5f, CPerfVisualBenchmark::kNotMeasured},
    {"r_drawworld", "0", "1", "world geometry", 1.5f, CPerfVisualBenchmark::kNotMeasured},
    {"r_drawentities", "0", "1", "entities", 1.5f, CPerfVisualBenchmark::kNotMeasured},
    {"r_3dsky", "0", "1", "3D skybox", 1.5f, CPerfVisualBenchmark::kNotMeasured},
    {"r_drawdecals", "0", "1", "decals", 1.5f, CPerfVisualBenchmark::kNotMeasured},
    {"mat_stub", "1", "0", "material system and below", 1.5f, CPerfVisualBenchmark::kNotMeasured},
    {"mat_viewportscale", ".2", "1.0", "fillrate", 1.5f, CPerfVisualBenchmark::kNotMeasured},
    {"r_drawstaticprops", "0", "1", "static props", 1.5f, CPerfVisualBenchmark::kNotMeasured},
    {"r_drawbrushmodels", "0", "1", "brush models", 1.5f, CPerfVisualBenchmark::kNotMeasured},
    {"r_renderoverlayfragment", "0", "1", "overlays", 1.5f, CPerfVisualBenchmark::kNotMeasured},
    {"r_drawdisp", "0", "1", "displacements", 1.5f, CPerfVisualBenchmark::kNotMeasured},
    {"r_drawviewmodel", "0", "1", "viewmodel", 1.5f, CPerfVisualBenchmark::kNotMeasured},
    {"cl_drawhud", "0", "1", "hud", 1.5f, CPerfVisualBenchmark::kNotMeasured},
    {"r_drawparticles", "0", "1", "particles", 1.5f, CPerfVisualBenchmark::kNotMeasured},
    {"r_drawsprites", "0", "1", "sprites", 1.5f, CPerfVisualBenchmark::kNotMeasured},
    {"mat_bumpmap", "0", "1", "bump mapping", 10.0f, CPerfVisualBenchmark::kNotMeasured},
    {"mat_specular", "0", "1", "specularity", 10.0f, CPerfVisualBenchmark::kNotMeasured},
    {"mat_drawwater", "0", "1", "water", 1.5f, CPerfVisualBenchmark::kNotMeasured},
    {"r_dynamic", "0", "1", "dynamic lighting", 1.5f, CPerfVisualBenchmark::kNotMeasured},
    {"r_shadows", "0", "1", "shadows", 1.5f, CPerfVisualBenchmark::kNotMeasured},
    {"r_drawropes", "0", "1", "ropes", 1.5f, CPerfVisualBenchmark::kNotMeasured},
};

ConVar* MouseEnableVar() { return g_pCVar ? g_pCVar->FindVar("cl_mouseenable") : nullptr; }

// Without globals both ends of a window read 0, so the rate comes out as 0.
int32_t FrameCount() { return g_pGlobals ? g_pGlobals->framecount : 0; }

void SendCommand(const char* command) {
    if (g_pEngineClient) g_pEngineClient->ClientCmd(command);
}

void StartCommand() { Get_PerfVisualBenchmark()->Start(); }
void AbortCommand() { Get_PerfVisualBenchmark()->Finish(); }

ConCommand perfvisualbenchmark("perfvisualbenchmark", &StartCommand);
ConCommand perfvisualbenchmark_abort("perfvisualbenchmark_abort", &AbortCommand);

}  // namespace

bool CPerfVisualBenchmark::Init() {
    m_Sections.RemoveAll();
    // The rates are written into this copy, as the table is const. Emptying the list first keeps a
    // second Init from doubling the sections.
    for (const BenchmarkSection& section : kSectionTable) m_Sections.Append(section);
    m_bRunning = false;
    return true;
}

void CPerfVisualBenchmark::Start() {
    ConVar* mouse = MouseEnableVar();
    m_bSavedMouseEnabled = mouse && mouse->GetInt() != 0;
    if (mouse) mouse->SetIntValue(0);

    m_nCurrentSection = 0;
    m_bRunning = true;
    m_bSettling = true;
    // Section 0 changes no setting, so the run starts with a plain settling wait. The clock is
    // real time because the host_timescale command below all but stops game time.
    m_flNextTime = engineglobals::RealTime() + kSettleSeconds;

    SendCommand("cancelselect");
    SendCommand("host_timescale 0.0001");
}

void CPerfVisualBenchmark::PreRender() {
    if (!m_bRunning) return;
    const float now = engineglobals::RealTime();
    if (m_flNextTime > now) return;

    // The window opens at the actual time and frame, not the scheduled ones, so a late frame does
    // not shorten it.
    if (m_bSettling) {
        m_flNextTime = now + kWindowSeconds;
        m_flWindowStartTime = now;
        m_nWindowStartFrame = FrameCount();
        m_bSettling = false;
        return;
    }

    float elapsed = now - m_flWindowStartTime;
    // Guards the division below. A window normally lasts at least kWindowSeconds: 120 frames over
    // 2.0 seconds give 60 fps.
    if (elapsed == 0.0f) elapsed = 1.0f;
    BenchmarkSection& measured = m_Sections[m_nCurrentSection];
    measured.rate = static_cast<float>(FrameCount() - m_nWindowStartFrame) / elapsed;
    m_bSettling = true;
    m_flNextTime = now + kSettleSeconds;

    // The old feature comes back before the next one is switched off, so two tests do not overlap.
    // Section 0 has no variable to send.
    if (measured.variable[0]) SendSetting(measured, measured.normalValue);

    ++m_nCurrentSection;
    // Checked before the next section is indexed. With 22 rows the last index is 21, and reaching
    // 22 ends the run.
    if (m_nCurrentSection == m_Sections.Count()) {
        Finish();
        return;
    }
    const BenchmarkSection& next = m_Sections[m_nCurrentSection];
    // Needs no check for an empty variable: the index is at least 1 here, and just row 0 has none.
    SendSetting(next, next.testValue);
}

void CPerfVisualBenchmark::SendSetting(const BenchmarkSection& section, const char* value) {
    char command[kCommandBytes];
    V_FormatN(command, sizeof(command), "%s %s\n", section.variable, value);
    SendCommand(command);
}

void CPerfVisualBenchmark::Finish() {
    if (ConVar* mouse = MouseEnableVar()) mouse->SetIntValue(m_bSavedMouseEnabled ? 1 : 0);
    // Makes PreRender return at once from the next frame on.
    m_bRunning = false;
    PrintReport();
    SendCommand("host_timescale 0");
    SendCommand("toggleconsole");
}

void CPerfVisualBenchmark::PrintReport() {
    // Printed sections are marked apart from their rate: a section never
    // measured carries the same -1 that a printed one is left with.
    const int32_t count = m_Sections.Count();
    CUtlVector<bool> printed;
    for (int32_t i = 0; i < count; ++i) printed.Append(false);
    // A selection sort by rate. Every pass marks one section, so a pass always finds an unprinted
    // one and best is a valid index. The strict comparison keeps ties in table order: rates 60,
    // 90, 60 print section 1, then 0, then 2.
    for (int32_t pass = 0; pass < count; ++pass) {
        int32_t best = -1;
        for (int32_t i = 0; i < count; ++i) {
            if (printed[i]) continue;
            if (best < 0 || m_Sections[i].rate > m_Sections[best].rate) best = i;
        }
        BenchmarkSection& section = m_Sections[best];
        if (section.rate < 0.0f)
            Msg("not measured - %s\n", section.label);
        else
            Msg("%.0f fps - %s\n", section.rate, section.label);
        // Clearing the rate keeps this number out of the next report, should that run stop before
        // reaching the section.
        section.rate = kNotMeasured;
        printed[best] = true;
    }
}

CPerfVisualBenchmark* Get_PerfVisualBenchmark() { return &g_PerfVisualBenchmark; }
