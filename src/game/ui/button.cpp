/*
 * Draws a button from scheme images that are looked up once, in the constructors. ApplyScheme then
 * empties the toolkit's own face, and Paint picks one of the images by the armed state each time
 * it draws. The three map getters tie the class into the toolkit's message, animation and key
 * binding chains.
 */
#include "game/ui/button.h"

#include "engine/tesselimage.h"
#include "engine/tesselsurface.h"
#include "tessel/messagemap.h"
#include "tessel/panelanimationvar.h"
#include "tessel/toolkit.h"

namespace qm::control {

namespace {

// Qualified: the toolkit's own "Button" maps answer the short name.
const char* PictureButtonMapName() { return "qm::control::button"; }

const Color kWhite(255, 255, 255, 255);
const Color kClear(255, 255, 255, 0);

// Picture buttons show their art as it was drawn: filtered by the hardware,
// untinted, at the button's corner.
tessel::IImage* SchemeImage(const char* name) {
    // Without a scheme service or a name the result is null, which Paint accepts by drawing no
    // image.
    tessel::ISchemeService* schemes = tessel::GetSchemeService();
    tessel::IImage* image = schemes && name ? schemes->GetImage(name, true) : nullptr;
    if (image) {
        image->SetColor(kWhite);
        image->SetPosition(0, 0);
    }
    return image;
}

}  // namespace

button::button(tessel::Panel* parent, const char* name, const char* image_name)
    : tessel::Button(parent, name, "") {
    m_image_armed = SchemeImage(image_name);
}

button::button(tessel::Panel* parent, const char* name, const char* armed_image_name, const char* idle_image_name)
    : tessel::Button(parent, name, "") {
    // Either lookup may fail on its own. Without an idle image the armed one serves both states;
    // without an armed image nothing is drawn while the button is armed.
    m_image_armed = SchemeImage(armed_image_name);
    m_image_idle = SchemeImage(idle_image_name);
}

// The map is built on the first call and shared by all buttons after that. The lambda needs this
// only to reach the base class's map, to which the new one is linked; the other two getters work
// the same way.
tessel::MessageMap* button::GetMessageMap() {
    static tessel::MessageMap* map = [this] {
        tessel::MessageMap* m = tessel::GetOrCreateMessageMap(PictureButtonMapName());
        tessel::LinkMessageMap(m, tessel::Button::GetMessageMap(), &PictureButtonMapName);
        return m;
    }();
    return map;
}

tessel::AnimationVarMap* button::GetAnimationMap() {
    static tessel::AnimationVarMap* map = [this] {
        tessel::AnimationVarMap* m = tessel::GetOrCreateAnimationMap(PictureButtonMapName());
        tessel::LinkAnimationMap(m, tessel::Button::GetAnimationMap(), &PictureButtonMapName);
        return m;
    }();
    return map;
}

tessel::KeyBindingMap* button::GetKeyBindingMap() {
    static tessel::KeyBindingMap* map = [this] {
        tessel::KeyBindingMap* m = tessel::GetOrCreateKeyBindingMap(PictureButtonMapName());
        tessel::LinkKeyBindingMap(m, tessel::Button::GetKeyBindingMap(), &PictureButtonMapName);
        return m;
    }();
    return map;
}

void button::ApplyScheme(tessel::IScheme* scheme) {
    // The base goes first, so that the settings below replace the colours, text and border it
    // applies.
    tessel::Button::ApplyScheme(scheme);
    SetNormalColors(kClear, kClear);
    SetArmedColors(kClear, kClear);
    SetDepressedColors(kClear, kClear);
    SetText("");
    SetBorder(nullptr);
    SetPaintBackgroundType(PAINT_CORNERED);
    SetBorderPainted(false);
    SetBorderEnabled(false);
}

void button::Paint() {
    // Only a button that still has text shows the toolkit's face (text and
    // focus rectangle) under its images; the first byte tells.
    char first[1] = {0};
    GetText(first, sizeof first);
    if (first[0] != 0) tessel::Button::Paint();
    tessel::IImage* image = m_image_idle && !IsArmedState() ? m_image_idle : m_image_armed;
    if (image) image->Paint();
}

}  // namespace qm::control
