/*
 * Records the arguments of each call and counts the calls; it runs no movement.
 */
#include "frame/prediction.h"

void CPrediction::RunUserCommand(C_BasePlayer* player, const CUserCmd* command, IMoveHelper* moveHelper) {
    ++m_nRunCalls;
    m_pLastRunPlayer = player;
    m_LastRunCommand = command ? *command : CUserCmd();
    m_pLastRunMoveHelper = moveHelper;
}
