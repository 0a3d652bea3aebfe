#pragma once
// The services' JSON answers, read without a single throw reaching a caller:
// a body that is too large, not JSON or cut off reads as nothing, and the
// member readers answer "absent" for any member of another type.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>

namespace sources {

// No answer the plug-ins ask for comes near this; a larger one is refused.
constexpr std::size_t kMaxAnswerBytes = 8u * 1024u * 1024u;

// False for an empty or oversized body or one that is not one whole JSON
// value (HTML error pages, cut-off answers). A malformed UTF-8 sequence
// reads as U+FFFD.
bool ParseJson(const std::string& bytes, nlohmann::json* out);

// The member key of object, or null when object is no object or lacks it.
const nlohmann::json* Member(const nlohmann::json& object, const char* key);
// The string member key, or "" when it is absent or not a string.
std::string StringMember(const nlohmann::json& object, const char* key);
// True only for a boolean member that is true.
bool TrueMember(const nlohmann::json& object, const char* key);
// An integer member (a number without fraction); false when there is none.
bool IntegerMember(const nlohmann::json& object, const char* key, long long* value);

} // namespace sources
