#include "tools/demo-site/Catalogue.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace demosite {

std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return std::string();
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

namespace {

std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return s;
}

} // namespace

bool Catalogue::Load(const std::string& path, std::string* error)
{
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    m_titles.clear();
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::string text = Trim(line);
        if (text.empty() || text[0] == '#')
            continue;
        size_t bar1 = text.find('|');
        size_t bar2 = bar1 == std::string::npos ? bar1 : text.find('|', bar1 + 1);
        if (bar2 == std::string::npos) {
            *error = path + ":" + std::to_string(number) + ": expected group | title | parts";
            return false;
        }
        Title t;
        t.group = Trim(text.substr(0, bar1));
        t.name = Trim(text.substr(bar1 + 1, bar2 - bar1 - 1));
        std::istringstream parts(text.substr(bar2 + 1));
        for (std::string part; parts >> part;) {
            if (!PartBit(part)) {
                *error = path + ":" + std::to_string(number) + ": unknown part '" + part + "'";
                return false;
            }
            t.parts.push_back(part);
        }
        if (t.group.empty() || t.name.empty()) {
            *error = path + ":" + std::to_string(number) + ": empty group or title";
            return false;
        }
        m_titles.push_back(std::move(t));
    }
    return true;
}

std::vector<const Title*> Catalogue::Search(const std::string& group, const std::string& term) const
{
    std::vector<const Title*> found;
    std::string wanted = Upper(term);
    for (const Title& t : m_titles)
        if (t.group == group && Upper(t.name).find(wanted) != std::string::npos)
            found.push_back(&t);
    return found;
}

const Title* Catalogue::Find(const std::string& group, const std::string& name) const
{
    for (const Title& t : m_titles)
        if (t.group == group && t.name == name)
            return &t;
    return nullptr;
}

std::string CoverFile(const Title& title, const std::string& part)
{
    std::string slug;
    for (char c : title.name) {
        char l = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        slug += ((l >= 'a' && l <= 'z') || (l >= '0' && l <= '9')) ? l : '_';
    }
    return "covers/" + title.group + "/" + slug + "-" + part + ".jpg";
}

unsigned PartBit(const std::string& part)
{
    static const char* const names[] = {"front", "back", "cd", "cd2", "cd3", "cd4", "inside", "inlay"};
    for (unsigned i = 0; i < 8; ++i)
        if (part == names[i])
            return 1u << i;
    return 0;
}

} // namespace demosite
