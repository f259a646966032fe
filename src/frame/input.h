// The input object: key buttons, mouse and joystick, and the user commands
// built from them. Code reaches it only through the module-wide `input`
// pointer, which the game points at its own subclass.
#pragma once
#include <cstdint>

class CBitStreamReader;
class CBitStreamWriter;

// One command pair's key state ("+forward"/"-forward" and the like).
struct KeyButtonState {
    int32_t down[2];  // key codes holding the button down
    int32_t state;    // bit 0: held
};

class CInput {
public:
    virtual ~CInput() = default;
    virtual void Init();
    virtual void Shutdown();
    virtual void BuildUserCommand(int32_t sequenceNumber, float frameTime, bool active);
    virtual void SampleBetweenCommands(float frameTime, bool active);
    virtual bool WriteUserCommandDelta(CBitStreamWriter* writer, int32_t from, int32_t to, bool isNewCommand);
    virtual void EncodeUserCommand(CBitStreamWriter* writer, int32_t sequenceNumber);
    virtual void DecodeUserCommand(CBitStreamReader* reader, int32_t sequenceNumber);
    virtual int32_t HandleKeyEvent(int32_t down, int32_t keyCode, const char* binding);
    virtual KeyButtonState* FindKeyButton(const char* name);
    virtual void GatherMouseMotion();
    virtual void MouseButtonsEvent(int32_t buttonMask);
    virtual void EngageMouse();
    virtual void DisengageMouse();
    virtual void ClearMouseStates();
    // Does nothing in the base; called at every level start.
    virtual void OnLevelStart();
};

extern CInput* input;
