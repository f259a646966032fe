// Key buttons, mouse handling and the command ring come with the input
// code; until then the base object takes every call and keeps no state.
#include "frame/input.h"

void CInput::Init() {}
void CInput::Shutdown() {}
void CInput::BuildUserCommand(int32_t, float, bool) {}
void CInput::SampleBetweenCommands(float, bool) {}
bool CInput::WriteUserCommandDelta(CBitStreamWriter*, int32_t, int32_t, bool) { return false; }
void CInput::EncodeUserCommand(CBitStreamWriter*, int32_t) {}
void CInput::DecodeUserCommand(CBitStreamReader*, int32_t) {}
int32_t CInput::HandleKeyEvent(int32_t, int32_t, const char*) { return 1; }
KeyButtonState* CInput::FindKeyButton(const char*) { return nullptr; }
void CInput::GatherMouseMotion() {}
void CInput::MouseButtonsEvent(int32_t) {}
void CInput::EngageMouse() {}
void CInput::DisengageMouse() {}
void CInput::ClearMouseStates() {}
void CInput::OnLevelStart() {}
