// The process command line, set by the host and read by the modules.
#pragma once
#include "plinth/platform.h"

class ICommandLine {
public:
    // Replaces the whole command line (program name first, then switches).
    virtual void SetCommandLine(const char* text) = 0;
    virtual const char* GetCommandLine() const = 0;
    // Index of the switch (whole word, case-insensitive), 0 when absent.
    // With `value`, the word after it (null when there is none or it is another switch).
    virtual int CheckParm(const char* name, const char** value = nullptr) const = 0;
    virtual const char* ParmValue(const char* name, const char* defaultValue = nullptr) const = 0;
    virtual int ParmValue(const char* name, int defaultValue) const = 0;
    virtual float ParmValue(const char* name, float defaultValue) const = 0;
    virtual int ParmCount() const = 0;
    virtual const char* GetParm(int index) const = 0;

protected:
    ~ICommandLine() = default;
};

PLINTH_API ICommandLine* CommandLine_Plinth();
