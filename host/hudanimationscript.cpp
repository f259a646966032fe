#include "host/hudanimationscript.h"

namespace host {

const char* const kHudAnimationScriptFile = "scripts/HudAnimations.txt";

const char* HudAnimationScriptText() {
    // The numbered menu fades in and reveals its items, the chosen item
    // pulses, and the menu fades out over its open/close time. The pickup
    // history lowers the key-hint display while entries show and raises it
    // once the list is empty.
    return R"(event MenuOpen
{
	StopEvent	MenuClose 0.0
	Animate	HudMenu	SelectionAlpha	"255"	Linear	0.0	0.1
	Animate	HudMenu	TextScane	"1"	Linear	0.0	0.4
}

event MenuClose
{
	Animate	HudMenu	SelectionAlpha	"0"	Linear	0.0	1.0
}

event MenuPulse
{
	Animate	HudMenu	Blur	"7"	Linear	0.0	0.0
	Animate	HudMenu	Blur	"0"	Deaccel	0.1	0.4
}

event HintMessageLower
{
	Animate	HudHintKeyDisplay	ypos	"r120"	Deaccel	0.0	0.3
}

event HintMessageRaise
{
	Animate	HudHintKeyDisplay	ypos	"r180"	Deaccel	0.0	0.3
}
)";
}

}  // namespace host
