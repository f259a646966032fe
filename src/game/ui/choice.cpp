#include "game/ui/choice.h"

#include "tessel/sectionedlistpanel.h"

namespace qm::dialog {

choice::choice(IViewPort* viewport, const char* column_title)
    : dialog(viewport), m_column_title(column_title), m_list(nullptr) {}
choice::~choice() = default;
tessel::MessageMap* choice::GetMessageMap() { return dialog::GetMessageMap(); }
tessel::AnimationVarMap* choice::GetAnimationMap() { return dialog::GetAnimationMap(); }
tessel::KeyBindingMap* choice::GetKeyBindingMap() { return dialog::GetKeyBindingMap(); }
void choice::ApplyScheme(tessel::IScheme* scheme) { dialog::ApplyScheme(scheme); }
void choice::PaintBackground() { tessel::Frame::PaintBackground(); }
void choice::HandleKeyCodePressed(int32_t code) { dialog::HandleKeyCodePressed(code); }
void choice::Reset() {}
void choice::set_column_title(const char* title) { m_column_title = title; }
void choice::add_line(int32_t, const char*) {}
int32_t choice::line_count() const { return 0; }

taunt::taunt(IViewPort* viewport) : choice(viewport, "#Choice_Taunt") {}
void taunt::Reset() {}
void taunt::on_choice(int32_t) {}

telepatic::telepatic(IViewPort* viewport) : choice(viewport, "#Choice_telepatic") {}
void telepatic::Reset() {}
void telepatic::on_choice(int32_t) {}

votemap::votemap(IViewPort* viewport) : choice(viewport, m_title) { set(this, false); }
votemap::~votemap() = default;
void votemap::Reset() {}
void votemap::on_choice(int32_t) {}
void votemap::RunDragFrame() {}
void votemap::message(CBitStreamReader&) {}

}  // namespace qm::dialog
