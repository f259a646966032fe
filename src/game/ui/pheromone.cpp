#include "game/ui/pheromone.h"

namespace qm::control {

pheromone::pheromone(int32_t flags, i_pheromone_event* listener) : m_flags(flags), m_listener(listener) {}
pheromone::~pheromone() = default;
void pheromone::think() {}
void pheromone::paint() {}
void pheromone::set_title(const char*) {}
void pheromone::set_help_line(int32_t, const char*) {}
void pheromone::set_icon(const char*) {}
void pheromone::set_icon(const char*, float, float, float, float) {}
void pheromone::set_team(int32_t) {}
void pheromone::set_enabled(bool enabled) { m_enabled = enabled; }
void pheromone::set_selected(bool) {}
void pheromone::set_help_needs_autohelp(bool) {}
void pheromone::set_listener(i_pheromone_event*) {}
void pheromone::set_text_offset(float, float) {}
void pheromone::set_tiling(int32_t) {}
void pheromone::set_home(float, float) {}
void pheromone::place(float, float, float, float) {}
void pheromone::set_size(float, float) {}
void pheromone::open(float) {}
void pheromone::close(float) {}
bool pheromone::is_hovered() { return false; }
const char16_t* pheromone::get_help_line(int32_t) const { return nullptr; }
void pheromone::take_font() {}
void pheromone::measure_texts() {}
void pheromone::paint_texts(int32_t, int32_t, int32_t) {}

}  // namespace qm::control
