// Arbitrary bytes as the first bytes of a picture.

#include "plugins/common/PictureHeader.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sources::PictureHeader header;
    const bool read = sources::ReadPictureHeader(data, size, &header);
    // A size is both sides or none, and comes only with a type.
    if (read != (header.width > 0 && header.height > 0) || (!read && (header.width || header.height)))
        abort();
    if (read && header.type.empty())
        abort();
    static const std::string types[] = {"", "png", "gif", "jpg", "webp"};
    bool known = false;
    for (const std::string& t : types)
        known = known || header.type == t;
    if (!known)
        abort();
    // More bytes never change a size already read from fewer.
    if (read) {
        std::string longer(reinterpret_cast<const char*>(data), size);
        longer.append(64, '\xFF');
        sources::PictureHeader again;
        if (!sources::ReadPictureHeader(longer, &again) || again.width != header.width ||
            again.height != header.height || again.type != header.type)
            abort();
    }
    return 0;
}
