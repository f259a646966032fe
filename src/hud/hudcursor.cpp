/*
 * Reads and moves the cursor through the toolkit's input service, fetched on each call and skipped
 * when null; reading zeroes its outputs first.
 */
#include "hud/hudcursor.h"

#include "engine/tessel.h"
#include "frame/engineinterfaces.h"
#include "tessel/toolkit.h"

void Get_CursorPos(int32_t& x, int32_t& y) {
    x = 0;
    y = 0;
    if (tessel::IInputService* service = tessel::GetInputService()) service->GetCursorPos(x, y);
}

void Set_CursorPos(int32_t x, int32_t y) {
    if (g_bTextMode) return;
    if (tessel::IInputService* service = tessel::GetInputService()) service->SetCursorPos(x, y);
}
