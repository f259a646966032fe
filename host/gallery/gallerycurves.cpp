/*
 * Plots every curve straight from the game's tween and oscillator code each time the panel paints,
 * keeping no samples between paints. Paint numbers the cells in one run and hands PaintCell a
 * function from time to value, with the value range to show. PaintCell turns the cell number into
 * a rectangle and draws ground, reference lines, curve and caption in that order, so the curve
 * lies over the lines.
 */
#include "host/gallery/gallerycurves.h"

#include <cstdint>
#include <string>

#include "engine/enginetessel.h"
#include "game/oscillator.h"
#include "game/tween.h"
#include "host/fakeengine.h"
#include "tessel/panel.h"
#include "tessel/toolkit.h"

namespace host::gallerycurves {

namespace {

constexpr int32_t kScreenWide = 1024;
constexpr int32_t kScreenTall = 768;
constexpr int32_t kColumns = 8;
constexpr int32_t kRows = 5;
constexpr int32_t kCellWide = kScreenWide / kColumns;
// Whole-number division: 768 / 5 gives 153, leaving 3 pixels unused at the bottom. The grid has 40
// cells for 31 curves and 6 waves, so three more plots fit.
constexpr int32_t kCellTall = kScreenTall / kRows;
constexpr int32_t kMargin = 6;
constexpr int32_t kCaption = 18;  // room above each plot for its name
// Samples across the second each plot covers.
constexpr int32_t kSamples = 96;

// Indexed by the curve's number, so the order must follow the enumeration. A kind added without a
// name would leave a null pointer here, which the caption's string cannot take.
constexpr const char* kEaseNames[kEaseKindCount] = {
    "",           "linear",      "quad in",     "quad out",    "quad in-out",    "cubic in",
    "cubic out",  "cubic in-out", "quart in",   "quart out",   "quart in-out",   "quint in",
    "quint out",  "quint in-out", "sine in",    "sine out",    "sine in-out",    "expo in",
    "expo out",   "expo in-out", "circ in",     "circ out",    "circ in-out",    "elastic in",
    "elastic out", "elastic in-out", "back in", "back out",    "back in-out",    "bounce in",
    "bounce out", "bounce in-out",
};
constexpr const char* kWaveNames[7] = {"", "cosine", "sine", "triangle", "square", "saw", "inverse saw"};

// Every cell of the grid: curves first, then the waveforms.
class CurvesPanel : public tessel::Panel {
public:
    explicit CurvesPanel(HFont font) : Panel(nullptr, "GalleryCurves"), m_font(font) {}
    // The scheme's colours come first; the scene's dark ground after them.
    void ApplyScheme(tessel::IScheme* scheme) override {
        Panel::ApplyScheme(scheme);
        SetBackgroundColor(Color(20, 22, 28, 255));
    }

    void Paint() override {
        tessel::ISurfaceService* surface = tessel::GetSurfaceService();
        if (!surface) return;
        int32_t cell = 0;
        // The cell number carries on into the second loop: the first wave takes cell 31, column 7
        // of row 3, at x 902 and y 465. The range of -0.5 to 1.5 leaves room for curves that
        // overshoot 0 or 1.
        for (int32_t kind = kEaseLinear; kind < kEaseKindCount; ++kind, ++cell) {
            PaintCell(surface, cell, std::to_string(kind) + " " + kEaseNames[kind], -0.5f, 1.5f, Color(250, 200, 60, 255),
                      [kind](float t) { return Ease_Value(kind, 0.0f, 1.0f, 0.0f, t, 1.0f, 0.0f, 0.0f); });
        }
        for (int32_t wave = kWaveCosine; wave <= kWaveInverseSaw; ++wave, ++cell) {
            PaintCell(surface, cell, std::string("wave ") + std::to_string(wave) + " " + kWaveNames[wave], -1.25f,
                      1.25f, Color(90, 210, 250, 255), [wave](float t) {
                          // Absolute times from 0, one cycle a second.
                          oscillator o;
                          // A new oscillator for each sample keeps one sample from affecting the
                          // next. `last` is set after start, so whatever start put there does not
                          // count.
                          o.start(wave, 0.0f, 1.0f, 1.0f, 0.0f, -1.0f);
                          o.last = 0.0f;
                          return o.value(t);
                      });
        }
    }

private:
    template <typename Curve>
    void PaintCell(tessel::ISurfaceService* surface, int32_t cell, const std::string& caption, float low,
                   float high, Color colour, Curve curve) {
        const int32_t x0 = (cell % kColumns) * kCellWide + kMargin;
        const int32_t y0 = (cell / kColumns) * kCellTall + kMargin;
        const int32_t wide = kCellWide - 2 * kMargin;
        const int32_t plotTop = y0 + kCaption;
        const int32_t plotTall = kCellTall - 2 * kMargin - kCaption;
        // Screen y grows downwards, so `high` maps to the top of the plot. With the curves' range
        // and a plot 123 pixels tall, 1 lands 30 pixels down and 0 lands 92 down.
        auto toY = [&](float v) {
            return plotTop + static_cast<int32_t>((high - v) / (high - low) * static_cast<float>(plotTall));
        };

        surface->DrawSetColor(Color(36, 40, 50, 255));
        surface->DrawFilledRect(x0, plotTop, x0 + wide, plotTop + plotTall);
        // The reference levels: 0 and 1 for the curves, -1, 0 and 1 for the waves.
        surface->DrawSetColor(Color(80, 86, 100, 255));
        for (float level : {-1.0f, 0.0f, 1.0f}) {
            // Levels on or beyond the range are skipped, which drops -1 for the curves.
            if (level <= low || level >= high) continue;
            surface->DrawLine(x0, toY(level), x0 + wide, toY(level));
        }

        // One point more than the intervals, so that both t = 0 and t = 1 are plotted.
        int32_t xs[kSamples + 1];
        int32_t ys[kSamples + 1];
        for (int32_t i = 0; i <= kSamples; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(kSamples);
            float v = curve(t);
            // Clamped so that an overshoot runs along the plot's edge and not into the caption or
            // the next cell.
            if (v < low) v = low;
            if (v > high) v = high;
            // Multiplies before dividing: 96 * 115 / 96 reaches the last column, 115, where 115 /
            // 96 first would stop at 96.
            xs[i] = x0 + i * (wide - 1) / kSamples;
            ys[i] = toY(v);
        }
        surface->DrawSetColor(colour);
        surface->DrawPolyLine(xs, ys, kSamples + 1);

        if (m_font) {
            // Widens byte by byte, which is right only for ASCII captions.
            std::u16string text(caption.begin(), caption.end());
            surface->DrawSetTextFont(m_font);
            surface->DrawSetTextColor(Color(225, 225, 230, 255));
            surface->DrawSetTextPos(x0, y0);
            surface->DrawPrintText(text.c_str(), static_cast<int32_t>(text.size()), 0);
        }
    }

    HFont m_font;
};

}  // namespace

tessel::Panel* Build(FakeEngine& engine) {
    // Without a "Default" font the plots are still drawn, just with no captions.
    auto* root = new CurvesPanel(engine.surface.Fonts().Find("Default"));
    root->ApplyAnimationVarDefaults(root->GetAnimationMap());
    root->SetRect(0, 0, kScreenWide, kScreenTall);
    root->ReparentToHandle(engine.guiRoots.Get(ENGINE_PANEL_ROOT));
    return root;
}

}  // namespace host::gallerycurves
