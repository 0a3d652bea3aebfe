#include "plugins/common/Addresses.h"

#include <algorithm>
#include <cctype>

namespace sources {

namespace {

struct Parts
{
    std::string scheme, authority, path, query;
    bool hasAuthority = false, hasQuery = false;
};

// Length of a leading "scheme:", 0 when there is none.
std::size_t SchemeLength(const std::string& s)
{
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0])))
        return 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == ':')
            return i + 1;
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return 0;
    }
    return 0;
}

Parts Split(std::string s)
{
    Parts p;
    s = s.substr(0, s.find('#'));
    std::size_t n = SchemeLength(s);
    if (n) {
        p.scheme = s.substr(0, n - 1);
        std::transform(p.scheme.begin(), p.scheme.end(), p.scheme.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        s.erase(0, n);
    }
    if (s.compare(0, 2, "//") == 0) {
        p.hasAuthority = true;
        std::size_t end = s.find_first_of("/?", 2);
        p.authority = s.substr(2, end == std::string::npos ? std::string::npos : end - 2);
        s.erase(0, end == std::string::npos ? s.size() : end);
    }
    std::size_t q = s.find('?');
    if (q != std::string::npos) {
        p.hasQuery = true;
        p.query = s.substr(q + 1);
        s.erase(q);
    }
    p.path = s;
    return p;
}

std::string RemoveDotSegments(std::string in)
{
    std::string out;
    while (!in.empty()) {
        if (in.compare(0, 3, "../") == 0) {
            in.erase(0, 3);
        } else if (in.compare(0, 2, "./") == 0) {
            in.erase(0, 2);
        } else if (in.compare(0, 3, "/./") == 0) {
            in.erase(0, 2);
        } else if (in == "/.") {
            in = "/";
        } else if (in.compare(0, 4, "/../") == 0 || in == "/..") {
            in = in == "/.." ? "/" : in.substr(3);
            std::size_t last = out.rfind('/');
            out.erase(last == std::string::npos ? 0 : last);
        } else if (in == "." || in == "..") {
            in.clear();
        } else {
            std::size_t next = in.find('/', in[0] == '/' ? 1 : 0);
            out += in.substr(0, next);
            in.erase(0, next == std::string::npos ? in.size() : next);
        }
    }
    return out;
}

std::string Join(const Parts& p)
{
    std::string s = p.scheme + ":";
    if (p.hasAuthority)
        s += "//" + p.authority;
    s += p.path;
    if (p.hasQuery)
        s += "?" + p.query;
    return s;
}

} // namespace

bool IsWebAddress(const std::string& address)
{
    Parts p = Split(address);
    return (p.scheme == "http" || p.scheme == "https") && p.hasAuthority && !p.authority.empty();
}

std::string ResolveReference(const std::string& base, const std::string& reference)
{
    Parts r = Split(reference);
    Parts b = Split(base);
    Parts t;
    if (!r.scheme.empty()) {
        t = r;
        t.path = RemoveDotSegments(r.path);
        return Join(t);
    }
    t.scheme = b.scheme;
    if (r.hasAuthority) {
        t.hasAuthority = true;
        t.authority = r.authority;
        t.path = RemoveDotSegments(r.path);
        t.hasQuery = r.hasQuery;
        t.query = r.query;
        return Join(t);
    }
    t.hasAuthority = b.hasAuthority;
    t.authority = b.authority;
    if (r.path.empty()) {
        t.path = b.path;
        t.hasQuery = r.hasQuery || b.hasQuery;
        t.query = r.hasQuery ? r.query : b.query;
        return Join(t);
    }
    if (r.path[0] == '/') {
        t.path = RemoveDotSegments(r.path);
    } else {
        std::string merged;
        if (b.hasAuthority && b.path.empty())
            merged = "/" + r.path;
        else
            merged = b.path.substr(0, b.path.rfind('/') + 1) + r.path;
        t.path = RemoveDotSegments(merged);
    }
    t.hasQuery = r.hasQuery;
    t.query = r.query;
    return Join(t);
}

std::string AddressExtension(const std::string& address)
{
    const std::string path = Split(address).path;
    const std::size_t slash = path.rfind('/');
    const std::string segment = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = segment.rfind('.');
    if (dot == std::string::npos || dot + 1 == segment.size())
        return std::string();
    std::string extension = segment.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

bool IsPictureAddress(const std::string& address)
{
    const std::string e = AddressExtension(address);
    return e.empty() || e == "jpg" || e == "jpeg" || e == "jpe" || e == "png" || e == "gif" || e == "webp";
}

std::string PictureTypeOf(const std::string& address)
{
    const std::string e = AddressExtension(address);
    if (e == "jpg" || e == "jpeg" || e == "jpe")
        return "jpg";
    if (e == "png" || e == "gif" || e == "webp")
        return e;
    return std::string();
}

} // namespace sources
