#pragma once
// Reading the site's answer to the download form: the file's size, stated as
// "[<size> KB]" or "[<size> Bytes]", and the file's "http://" address after
// it. Any thread; no state.

#include <cstddef>
#include <string>

namespace platterbox {

struct DownloadAnswer {
    double expectedSize = 0; // bytes
    std::u16string address;
};

// False when the answer lacks the size marker, the "[" before it, the
// address or the quote that ends it.
bool ReadDownloadAnswer(const char16_t* answer, size_t length, DownloadAnswer* out);

} // namespace platterbox
