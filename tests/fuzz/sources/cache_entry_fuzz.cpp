// Arbitrary bytes as a cache entry file.

#include "plugins/common/SourceCache.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string key;
    sources::CachedEntry entry;
    if (!sources::DecodeCacheEntry(bytes, &key, &entry))
        return 0;
    // Every byte of an entry is accounted for: what was read writes back the same.
    if (sources::EncodeCacheEntry(key, entry) != bytes)
        abort();
    return 0;
}
