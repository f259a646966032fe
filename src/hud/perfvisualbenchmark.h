// The visual benchmark ("perfvisualbenchmark"): with game time frozen it
// switches the rendering features off one at a time, measures the frame
// rate over a fixed window of real time with each one off, and prints every
// rate, highest first.
#pragma once
#include <cstdint>

#include "frame/gamesystem.h"
#include "lattice/utlvector.h"

class CPerfVisualBenchmark : public CBaseGameSystemPerFrame {
public:
    // Real time after a setting changes before its window opens, and the
    // window's length, seconds.
    static constexpr float kSettleSeconds = 1.5f;
    static constexpr float kWindowSeconds = 2.0f;
    // The report's value for a section without a measurement.
    static constexpr float kNotMeasured = -1.0f;

    struct BenchmarkSection {
        const char* variable;     // "" for the section that changes nothing
        const char* testValue;    // sent before the section's window
        const char* normalValue;  // sent after it
        const char* label;
        // Kept with the section; every section settles for kSettleSeconds.
        float secondTime;  // seconds
        float rate;        // frames per second; kNotMeasured until measured
    };

    const char* Name() override { return "CPerfVisualBenchmark"; }
    bool Init() override;
    void PreRender() override;

    // "perfvisualbenchmark": a run from section 0, also over a running one.
    void Start();
    // After the last section and on "perfvisualbenchmark_abort", running or
    // not: restores the mouse, prints the report and thaws the game.
    void Finish();

    bool IsRunning() const { return m_bRunning; }
    int32_t CurrentSection() const { return m_nCurrentSection; }
    int32_t SectionCount() const { return m_Sections.Count(); }
    const BenchmarkSection& Section(int32_t index) const { return m_Sections[index]; }

private:
    void SendSetting(const BenchmarkSection& section, const char* value);
    void PrintReport();

    CUtlVector<BenchmarkSection> m_Sections;
    bool m_bRunning = false;
    int32_t m_nCurrentSection = 0;
    float m_flNextTime = 0.0f;         // real time of the next step, seconds
    float m_flWindowStartTime = 0.0f;  // seconds
    int32_t m_nWindowStartFrame = 0;
    bool m_bSavedMouseEnabled = false;  // "cl_mouseenable" when the run began
    bool m_bSettling = false;
};

CPerfVisualBenchmark* Get_PerfVisualBenchmark();
