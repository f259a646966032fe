// The input object's camera: the key buttons and settings it steers by, and
// its approach step. The camera's state and operations are the input
// object's own (frame/input.h).
#pragma once

#include "frame/kbutton.h"

class ConCommand;
class ConVar;

// One camera think's step of an angle towards its goal, degrees: a quarter
// of the way, the shorter way round, arriving once within 1 degree; the
// result lies in 0 up to 360.
float Camera_ApproachAngle(float current, float goal);

// Held by "+campitchup" and the others; they set no command bits.
extern KeyButtonState in_campitchup, in_campitchdown, in_camyawleft, in_camyawright, in_camin, in_camout;

extern ConVar cam_command, cam_snapto, cam_idealyaw, cam_idealpitch, cam_idealdist, c_maxpitch, c_minpitch,
    c_maxyaw, c_minyaw, c_maxdistance, c_mindistance, c_orthowidth, c_orthoheight;

// The camera commands, for a console to register.
extern ConCommand thirdperson_command, firstperson_command, camortho_command, startcammousemove_command,
    endcammousemove_command, startcamdistance_command, endcamdistance_command, snapto_command,
    in_campitchup_down_command, in_campitchup_up_command, in_campitchdown_down_command,
    in_campitchdown_up_command, in_camyawleft_down_command, in_camyawleft_up_command,
    in_camyawright_down_command, in_camyawright_up_command, in_camin_down_command, in_camin_up_command,
    in_camout_down_command, in_camout_up_command;
