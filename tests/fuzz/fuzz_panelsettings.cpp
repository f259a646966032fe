// Layout blocks read from the fuzzer's bytes by the key-value text reader go
// through a panel's settings reading and writing and through its animation
// variables by name: the panel publishes a variable of every converter type
// (a short text buffer among them) and sits under a parent, so queries that
// name nothing climb. The first byte picks proportional mode and the screen
// size. Labels and buttons read the same blocks ("labelText" in token and
// dialog-variable forms, alignments, fonts, associates, commands), then lay
// out, paint and take dialog variables. Whatever the block holds, nothing
// crashes or trips a sanitizer.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "host/fakeengine.h"
#include "lattice/keyvalues.h"
#include "lattice/libconnect.h"
#include "lattice/utldatabuffer.h"
#include "plinth/dbg.h"
#include "tessel/button.h"
#include "tessel/label.h"
#include "tessel/panel.h"
#include "tessel/panelanimationvar.h"
#include "tessel/toolkit.h"
#include "tests/fuzz/guifuzzworld.h"

namespace {

void Quiet(SpewType, int, const char*) {}

class FuzzPanel : public tessel::Panel {
public:
    FuzzPanel(tessel::Panel* parent) : Panel(parent, "fuzz") {}
    tessel::AnimationVarMap* GetAnimationMap() override {
        static tessel::AnimationVarMap* map = [] {
            tessel::AnimationVarMap* m = tessel::GetOrCreateAnimationMap("FuzzPanel");
            tessel::LinkAnimationMap(m, tessel::GetOrCreateAnimationMap("Panel"), &ClassName);
            tessel::AddAnimationVar<&FuzzPanel::m_float>(m, "f", "m_float", "float", "1");
            tessel::AddAnimationVar<&FuzzPanel::m_int>(m, "i", "m_int", "int", "2");
            tessel::AddAnimationVar<&FuzzPanel::m_colour>(m, "c", "m_colour", "Color", "White");
            tessel::AddAnimationVar<&FuzzPanel::m_bool>(m, "b", "m_bool", "bool", "true");
            tessel::AddAnimationVar<&FuzzPanel::m_text>(m, "s", "m_text", "char", "text");
            tessel::AddAnimationVar<&FuzzPanel::m_font>(m, "font", "m_font", "HFont", "Default");
            tessel::AddAnimationVar<&FuzzPanel::m_scaledFloat>(m, "pf", "m_scaledFloat", "proportional_float",
                                                               "3");
            tessel::AddAnimationVar<&FuzzPanel::m_scaledInt>(m, "pi", "m_scaledInt", "proportional_int", "4");
            tessel::AddAnimationVar<&FuzzPanel::m_texture>(m, "t", "m_texture", "textureid", "fuzz/texture");
            return m;
        }();
        return map;
    }
    static const char* ClassName() { return "FuzzPanel"; }

private:
    float m_float = 0.0f;
    int32_t m_int = 0;
    Color m_colour{0, 0, 0, 0};
    bool m_bool = false;
    HFont m_font = 0;
    float m_scaledFloat = 0.0f;
    int32_t m_scaledInt = 0;
    int32_t m_texture = -1;
    // Last, so that text written past it leaves the object, where the
    // sanitizer sees it.
    char m_text[16] = {};
};

struct World {
    host::FakeEngine engine;
    World() {
        SpewOutput_Set(Quiet);
        CreateInterfaceFn factories[] = {host::FakeEngine::AppSystemFactory()};
        tessel::ConnectInterfaces("CLIENT", factories, 1);
        // Drawing is measured and logged; no pixels are checked here.
        engine.surface.SetRasterise(false);
        engine.schemes.LoadSchemeFromText("Fuzz", R"("Scheme" {
            "Colors" { "White" "255 255 255 255" }
            "Fonts" { "Default" { "1" { "name" "Default" "tall" "12" } } }
        })");
    }
    // The toolkit's shared pieces (the tooltip popup) go as they do when the
    // client lets go of the engine, while this engine still lives.
    ~World() { tessel::DisconnectInterfaces(); }
};

// Every direct child names a variable or not: assigned as given, then as a
// one-key tree of its own text, then asked for.
void ThroughVariables(tessel::Panel& panel, KeyValues* block) {
    for (KeyValues* key = block->GetFirstChild(); key; key = key->GetNextSibling()) {
        panel.AssignValues(key);
        KeyValues* own = new KeyValues(key->GetName(), key->GetName(), key->GetString(nullptr, ""));
        panel.AssignValues(own);
        own->Destroy();
        KeyValues* query = new KeyValues(key->GetName());
        panel.QueryValues(query);
        query->Destroy();
    }
}

void Apply(tessel::Panel& panel, KeyValues* block, int32_t depth) {
    panel.ReadSettings(block);
    KeyValues* written = new KeyValues("written");
    panel.WriteSettings(written);
    // What was written reads back.
    panel.ReadSettings(written);
    written->Destroy();
    ThroughVariables(panel, block);
    if (depth < 4)
        for (KeyValues* child = block->GetFirstChild(); child; child = child->GetNextSibling())
            if (child->GetFirstChild()) Apply(panel, child, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    return qmfuzz::RunInput(world.engine, "fuzz_panelsettings", [&] {
        if (size == 0 || size > (1u << 16)) return 0;
        const uint8_t mode = data[0];
        const int32_t sides[4][2] = {{640, 480}, {1024, 768}, {320, 200}, {1920, 1080}};
        world.engine.surface.SetScreenSize(sides[(mode >> 1) & 3][0], sides[(mode >> 1) & 3][1]);
        world.engine.surface.SetProportionalBase(640, 480);

        tessel::Panel parent(nullptr, "parent");
        parent.SetSchemeByName((mode & 8) ? "Fuzz" : "Default");
        auto* panel = new FuzzPanel(&parent);
        panel->SetProportionalMode((mode & 1) != 0);

        CUtlDataBuffer text(data + 1, static_cast<int>(size - 1),
                            CUtlDataBuffer::READ_ONLY | CUtlDataBuffer::TEXT_MODE);
        KeyValues* blocks = new KeyValues("layout");
        blocks->LoadFromBuffer("fuzz.res", text);
        auto* label = new tessel::Label(&parent, "label", "&Label");
        auto* button = new tessel::Button(&parent, "button", u"&Button", &parent, "url http://a.b");
        for (KeyValues* block = blocks; block; block = block->GetNextSibling()) {
            Apply(*panel, block, 0);
            for (tessel::Label* control : {label, static_cast<tessel::Label*>(button)}) {
                Apply(*control, block, 0);
                control->DoLayout();
                control->DrawContent();
                int32_t wide = 0, tall = 0;
                control->MeasureContent(wide, tall);
                control->OnDialogVariablesMessage(block);
                control->OnSetTextMessage(block);
            }
        }
        blocks->Destroy();
        // What the controls posted (default-button notices) goes while the
        // parent lives, so nothing piles up from run to run.
        world.engine.toolkit.DeliverDuePosts();
        // The panel goes with its parent.
        return 0;
    });
}
