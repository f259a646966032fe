// The game's radial menu: a dialog that darkens the screen, grows a large
// team-coloured pheromone item in the middle and opens and closes with an
// animation. Choosing, 0 or Escape start the close; the menu hides itself
// when the darkening has faded out. Menus flagged worker-only open only for
// a worker that is playing.
#pragma once
#include <cstdint>

#include "game/tween.h"
#include "game/ui/dialog.h"
#include "game/ui/pheromone.h"

namespace qm::dialog {

class pheromone : public dialog, public control::i_pheromone_event {
public:
    // The open/close states.
    static constexpr int32_t kStateIdle = 0;
    static constexpr int32_t kStateOpening = 1;
    static constexpr int32_t kStateClosing = 2;
    static constexpr int32_t kStateOpen = 3;
    // Alpha of the darkened background when fully open: never opaque.
    static constexpr float kFadeOpen = 200.0f;
    // Seconds the darkening takes either way.
    static constexpr float kFadeSeconds = 0.5f;
    // Seconds the centre item takes to grow and to shrink.
    static constexpr float kCentreOpenSeconds = 0.75f;
    static constexpr float kCentreCloseSeconds = 0.5f;
    // The lowest player status (life stage) at which a worker may open a
    // worker-only menu: a playing one.
    static constexpr int32_t kWorkerMinStatus = 5;

    explicit pheromone(IViewPort* viewport);

    tessel::MessageMap* GetMessageMap() override;
    tessel::AnimationVarMap* GetAnimationMap() override;
    tessel::KeyBindingMap* GetKeyBindingMap() override;
    // The dialog's scheme, then the whole screen, the centre item in the
    // middle and the titles in the menu font.
    void ApplyScheme(tessel::IScheme* scheme) override;
    // Nothing unless paint_background: the dialog's background, then the
    // centre item.
    void PaintBackground() override;
    // 0 and Escape start the close (ignored while closing).
    void HandleKeyCodePressed(int32_t code) override;

    // ---- IViewPortPanel ----
    const char* viewport_name() override { return "pheromone"; }
    void SetData(KeyValues*) override {}
    void Reset() override {}
    // Advances the fade; hides the menu once it has closed.
    void Update() override;
    bool NeedsUpdate() override { return true; }
    bool HasInputElements() override { return true; }
    // A worker-only menu refuses to show for anyone but a playing worker.
    void ShowPanel(bool state) override;

    // The centre item takes the local player's team and the menu opens.
    void update_if_shown() override;

    // ---- New virtual operation ----
    // Told each new state; menus open their items on 1 and close them on 2.
    virtual void on_state_changed(int32_t state) { (void)state; }

    // i_pheromone_event: menus map the pressed item to a choice.
    void on_pheromone_pressed(control::pheromone*) override {}

    void set_state(int32_t state);
    int32_t get_state() const { return m_state; }
    int32_t centre_alpha() const { return m_centre.get_alpha(); }

    bool paint_background() const { return m_paint_background; }
    bool worker_only() const { return m_worker_only; }
    const tween& fade() const { return m_fade; }
    control::pheromone& centre() { return m_centre; }

protected:
    void set_paint_background(bool paint) { m_paint_background = paint; }
    void set_worker_only(bool only) { m_worker_only = only; }

private:
    static const char* PheromoneClassName() { return "pheromone"; }
    // The hide-and-close at the end of the closing animation.
    void FinishClosing();

    bool m_paint_background = true;  // dark fill and centre item
    bool m_worker_only = true;       // only a playing worker may open it
    int32_t m_state = kStateIdle;
    tween m_fade;                    // background and title alpha, 0..200
    control::pheromone m_centre;     // the big item in the middle
};

}  // namespace qm::dialog
