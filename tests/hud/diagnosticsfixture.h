// A started GUI over a fake engine with the services the diagnostic panels
// draw through bound, and a scheme whose every font is the host's
// "Default" (16 pixels tall, 8 wide in metrics mode).
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/tesselsurface.h"
#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "lattice/libconnect.h"
#include "support/guiruntime.h"

namespace qmtest {

class DefaultFontScheme final : public tessel::IScheme {
public:
    explicit DefaultFontScheme(HFont font) : m_font(font) {}
    HFont GetFont(const char*, bool) override { return m_font; }
    const char* GetFontName(HFont) override { return "Default"; }
    Color GetColor(const char*, Color fallback) override { return fallback; }
    tessel::IBorder* GetBorder(const char*) override { return nullptr; }
    const char* GetResourceString(const char*) override { return ""; }

private:
    HFont m_font;
};

class DiagnosticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_engine.engineClient.AttachConsole(&m_engine.console);
        g_pEngineClient = &m_engine.engineClient;
        g_pGlobals = &m_engine.globals;
        g_pMatSystemSurface = &m_engine.surface.DrawingSurface();
        g_pMaterialSystem = &m_engine.materialSystem;
        m_gui = std::make_unique<GuiRuntime>(m_engine);
        m_engine.surface.SetScreenSize(1024, 768);
        m_font = m_engine.surface.Fonts().Find("Default");
        m_scheme = std::make_unique<DefaultFontScheme>(m_font);
    }
    void TearDown() override {
        m_gui.reset();
        g_pEngineClient = nullptr;
        g_pGlobals = nullptr;
        g_pMatSystemSurface = nullptr;
        g_pMaterialSystem = nullptr;
    }

    // The coloured texts drawn since the last clear, in order.
    std::vector<std::string> ScreenTexts() {
        std::vector<std::string> out;
        for (const auto& text : m_engine.surface.DrawingSurface().Texts()) out.push_back(text.text);
        return out;
    }
    void ClearScreenTexts() { m_engine.surface.DrawingSurface().ClearTexts(); }

    host::FakeEngine m_engine;
    std::unique_ptr<GuiRuntime> m_gui;
    HFont m_font = 0;
    std::unique_ptr<DefaultFontScheme> m_scheme;
};

}  // namespace qmtest
