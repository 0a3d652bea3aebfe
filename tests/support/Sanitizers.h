#pragma once
// Wall-clock bounds a test must keep stretch under the sanitizers, which
// make every call many times slower.

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int kSanitizerSlowdown = 5;
#else
constexpr int kSanitizerSlowdown = 1;
#endif
