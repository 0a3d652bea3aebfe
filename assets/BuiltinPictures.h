#pragma once
// The pictures carried inside the program (drawn by assets/draw-pictures.sh,
// embedded by the build): PNG bytes by name.

#include <cstddef>

struct BuiltinPicture {
    const char* name;           // the file name without ".png"
    const unsigned char* data;  // the PNG file
    size_t size;
};

// The picture of that name, or null.
const BuiltinPicture* FindBuiltinPicture(const char* name);
