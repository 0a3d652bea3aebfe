#pragma once
// The demo cover site's catalogue: titles per group with the parts held, read
// from the catalogue file of the data folder. Read-only after loading, so the
// server's threads share it without a lock.

#include <string>
#include <vector>

namespace demosite {

struct Title {
    std::string group;               // "xbox", "psx2" ...
    std::string name;                // as listed, ISO-8859-1 bytes
    std::vector<std::string> parts;  // site part names, in catalogue order
};

class Catalogue
{
public:
    // False with a reason when the file cannot be read or a line is malformed.
    bool Load(const std::string& path, std::string* error);

    const std::vector<Title>& Titles() const { return m_titles; }
    // Titles of the group whose name holds term, without regard to case.
    std::vector<const Title*> Search(const std::string& group, const std::string& term) const;
    const Title* Find(const std::string& group, const std::string& name) const;

private:
    std::vector<Title> m_titles;
};

// The file of one part of a title, relative to the data folder:
// "covers/<group>/<title in lower case, other than letters and digits as _>-<part>.jpg".
std::string CoverFile(const Title& title, const std::string& part);

// The site's part names in bit order ("front" 1 ... "inlay" 128); 0 for none.
unsigned PartBit(const std::string& part);

// s without blanks, tabs and line ends at either end.
std::string Trim(const std::string& s);

} // namespace demosite
