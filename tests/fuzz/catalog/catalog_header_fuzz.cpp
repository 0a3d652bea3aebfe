// Feeds arbitrary bytes to the catalog header reader as if they were a .mo
// file, asking for both fields the program reads.
#include "settings/CatalogHeader.h"

#include <wx/init.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static wxInitializer init;
    ReadCatalogHeaderFieldFromBytes(data, size, "Last-Translator: ");
    ReadCatalogHeaderFieldFromBytes(data, size, "Project-Id-Version: ");
    return 0;
}
