// The game's picture button: a toolkit button whose face is one or two
// scheme images instead of text. With two, the idle image shows while the
// mouse is away and the armed one while it is over the button; with one,
// that image always shows.
#pragma once

#include "tessel/button.h"

namespace tessel {
class IImage;
}

namespace qm::control {

class button : public tessel::Button {
public:
    // One image, shown whatever the mouse does.
    button(tessel::Panel* parent, const char* name, const char* image_name);
    // The armed image while the mouse is over the button, the idle one
    // otherwise.
    button(tessel::Panel* parent, const char* name, const char* armed_image_name, const char* idle_image_name);

    tessel::MessageMap* GetMessageMap() override;
    tessel::AnimationVarMap* GetAnimationMap() override;
    tessel::KeyBindingMap* GetKeyBindingMap() override;
    // Makes every face colour transparent and drops text and border, so
    // nothing of the toolkit's own face shows around the images.
    void ApplyScheme(tessel::IScheme* scheme) override;
    void Paint() override;

    // The scheme's images (not owned); null when a name found none.
    tessel::IImage* armed_image() const { return m_image_armed; }
    tessel::IImage* idle_image() const { return m_image_idle; }

private:
    tessel::IImage* m_image_armed = nullptr;  // the scheme's
    tessel::IImage* m_image_idle = nullptr;   // the scheme's; may be none
};

}  // namespace qm::control
