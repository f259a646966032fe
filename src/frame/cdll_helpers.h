// Two small objects the client hands out at start-up: the accessor that
// registers every console variable and command with the engine's console,
// and the helper the voice status asks about players.
#pragma once

class IConCommandBaseAccessor;
class IVoiceStatusHelper;

IConCommandBaseAccessor* ClientConVarAccessor();
IVoiceStatusHelper* ClientVoiceStatusHelper();
