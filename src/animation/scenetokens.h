// The tokenizer a scene file is read through, and the one implementation
// that wraps the engine's text tokenizer.
#pragma once
#include <cstdint>

#include "plinth/platform.h"

// Slot order matters: Token, NextToken, MoreOnLine, ReportError.
class ISceneTokenProcessor {
public:
    virtual const char* Token() = 0;
    // The cross-line flag is ignored: the next token is read across lines.
    virtual bool NextToken(bool crossLine) = 0;
    virtual bool MoreOnLine() = 0;
    virtual void ReportError(const char* format, ...) QM_PRINTF_FORMAT(2, 3) = 0;

protected:
    ~ISceneTokenProcessor() = default;
};

class CSceneTokenProcessor : public ISceneTokenProcessor {
public:
    static constexpr int32_t kTokenBytes = 1024;

    // The text must stay alive and zero-terminated while it is read.
    void SetBuffer(const char* text);

    const char* Token() override;
    bool NextToken(bool crossLine) override;
    bool MoreOnLine() override;
    void ReportError(const char* format, ...) override QM_PRINTF_FORMAT(2, 3);

private:
    const char* m_pos = nullptr;
    char m_token[kTokenBytes] = {};
};

// The one instance every scene load uses.
CSceneTokenProcessor& SceneTokenizer();
