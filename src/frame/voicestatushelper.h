// The helper the client hands the voice status at start-up: what the voice
// status asks of the client about players.
#pragma once

class IVoiceStatusHelper;

IVoiceStatusHelper* ClientVoiceStatusHelper();
