// Any bytes as a program file: the reader must stay inside them.
#include "platform/FileVersion.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = ReadFileVersionFromBytes(data, size);
    if (text.size() > 256 || text.find('\0') != std::string::npos)
        abort(); // the text is cut and ends at the first zero
    return 0;
}
