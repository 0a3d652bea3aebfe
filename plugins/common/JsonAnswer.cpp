#include "plugins/common/JsonAnswer.h"

#include "plugins/common/SourceText.h"

#include <climits>

namespace sources {

bool ParseJson(const std::string& bytes, nlohmann::json* out)
{
    *out = nlohmann::json();
    if (bytes.empty() || bytes.size() > kMaxAnswerBytes)
        return false;
    try {
        // The parser refuses a whole text for one malformed UTF-8 byte;
        // only that character is lost. Without exceptions a malformed text
        // comes back as "discarded".
        const std::string text = ValidUtf8(bytes);
        nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
        if (value.is_discarded())
            return false;
        *out = std::move(value);
        return true;
    } catch (...) {
        // Out of memory, or a parser fault we did not foresee: no answer.
        *out = nlohmann::json();
        return false;
    }
}

const nlohmann::json* Member(const nlohmann::json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::string StringMember(const nlohmann::json& object, const char* key)
{
    const nlohmann::json* m = Member(object, key);
    return m && m->is_string() ? m->get_ref<const std::string&>() : std::string();
}

bool TrueMember(const nlohmann::json& object, const char* key)
{
    const nlohmann::json* m = Member(object, key);
    return m && m->is_boolean() && m->get<bool>();
}

bool IntegerMember(const nlohmann::json& object, const char* key, long long* value)
{
    const nlohmann::json* m = Member(object, key);
    if (!m)
        return false;
    if (m->is_number_integer()) {
        *value = m->get<long long>();
        return true;
    }
    if (m->is_number_unsigned()) {
        unsigned long long u = m->get<unsigned long long>();
        if (u > static_cast<unsigned long long>(LLONG_MAX))
            return false;
        *value = static_cast<long long>(u);
        return true;
    }
    return false;
}

} // namespace sources
