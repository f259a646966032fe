#include "host/hudanimationscript.h"

namespace host {

const char* const kHudAnimationScriptFile = "scripts/HudAnimations.txt";

const char* HudAnimationScriptText() {
    // The numbered menu fades in and reveals its items, the chosen item
    // pulses, and the menu fades out over its open/close time. The pickup
    // history lowers the key-hint display while entries show and raises it
    // once the list is empty. The weapon menu comes up in 0.1 s, fades out
    // over 1.5 s and closes at once; each of its events stops the others.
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

event OpenWeaponSelectionMenu
{
	StopEvent	FadeOutWeaponSelectionMenu	0.0
	Animate	HudWeaponSelection	Alpha	"255"	Linear	0.0	0.1
	Animate	HudWeaponSelection	SelectionAlpha	"255"	Linear	0.0	0.1
}

event CloseWeaponSelectionMenu
{
	StopEvent	OpenWeaponSelectionMenu	0.0
	StopEvent	FadeOutWeaponSelectionMenu	0.0
	Animate	HudWeaponSelection	Alpha	"0"	Linear	0.0	0.0
	Animate	HudWeaponSelection	SelectionAlpha	"0"	Linear	0.0	0.0
}

event FadeOutWeaponSelectionMenu
{
	StopEvent	OpenWeaponSelectionMenu	0.0
	Animate	HudWeaponSelection	Alpha	"0"	Linear	0.0	1.5
	Animate	HudWeaponSelection	SelectionAlpha	"0"	Linear	0.0	1.5
}
)";
}

}  // namespace host
