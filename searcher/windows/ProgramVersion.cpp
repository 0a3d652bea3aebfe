#include "searcher/windows/ProgramVersion.h"

const char* ProgramVersion()
{
    return SF_PROGRAM_VERSION;
}
