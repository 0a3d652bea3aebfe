#include "update_client/UpdateProtocol.h"

#include <wx/ffile.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstring>
#include <string>

#ifndef SLEEVEFIND_UPDATE_SERVER_DEFAULT
#define SLEEVEFIND_UPDATE_SERVER_DEFAULT "https://update.sleevefind.example/"
#endif

const char* const ProgramId = "sleevefind";
const char* const QueryKeep = ";/?:@&=+$,";

wxString UpdateServerBase()
{
    wxString base;
    if (!wxGetEnv("SLEEVEFIND_UPDATE_SERVER", &base) || base.empty())
        base = SLEEVEFIND_UPDATE_SERVER_DEFAULT;
    // The script name is appended directly; a base given without its
    // closing slash would glue it to the host or folder name.
    if (!base.EndsWith("/"))
        base += "/";
    return base;
}

wxString EscapeQueryValue(const wxString& value, const wxString& keep)
{
    static const char kUnreserved[] = "-_.!~*()'";
    const wxScopedCharBuffer utf8 = value.utf8_str();
    const wxScopedCharBuffer keepBytes = keep.utf8_str();
    const std::string keepSet(keepBytes.data(), keepBytes.length());
    wxString out;
    out.reserve(utf8.length());
    for (size_t i = 0; i < utf8.length(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8.data()[i]);
        if (c == ' ')
            out += "%20";
        else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 (c != 0 && strchr(kUnreserved, c) != nullptr) ||
                 (c != 0 && keepSet.find(static_cast<char>(c)) != std::string::npos))
            out += static_cast<char>(c);
        else
            out += wxString::Format("%%%02X", c);
    }
    return out;
}

wxArrayString SplitTokens(const wxString& text, const wxString& delimiters, size_t max)
{
    wxArrayString tokens;
    wxString current;
    for (wxUniChar c : text) {
        if (delimiters.Find(c) != wxNOT_FOUND) {
            if (!current.empty()) {
                tokens.push_back(current);
                current.clear();
                if (max != 0 && tokens.size() == max)
                    return tokens;
            }
        } else {
            current += c;
        }
    }
    if (!current.empty() && (max == 0 || tokens.size() < max))
        tokens.push_back(current);
    return tokens;
}

namespace {
wxString Script()
{
    return UpdateServerBase() + "update.php?";
}
wxString Esc(const wxString& v)
{
    return EscapeQueryValue(v, QueryKeep);
}
} // namespace

wxString CheckAddress(const wxString& user, const wxString& pass)
{
    wxString a = Script() + "action=check&program=" + ProgramId;
    if (!user.empty() && !pass.empty())
        a += "&username=" + Esc(user) + "&password=" + pass;
    return a;
}

wxString CheckUpdaterAddress()
{
    return Script() + wxString::Format("action=checkupdater&program=%s", ProgramId);
}

wxString UpdateUpdaterAddress()
{
    return Script() + wxString::Format("action=updateupdater&program=%s", ProgramId);
}

wxString Md5Address(const wxString& fileName)
{
    return Script() + "program=" + ProgramId + "&action=md5&filename=" + fileName;
}

wxString TryLoginAddress(const wxString& user, const wxString& pass)
{
    return Script() + "action=trylogin" + "&username=" + Esc(user) + "&password=" + pass;
}

wxString ChangesAddress(const wxString& entryName, const UpdateVersion& localVersion)
{
    return Script() + "action=changes" + "&program=" + ProgramId + "&filename=" + entryName +
           "&local_version=" + localVersion.Format();
}

wxString DownloadAddress(const wxString& user, const wxString& pass, const wxString& entryName)
{
    return Script() + "action=download" + "&program=" + ProgramId + "&username=" + Esc(user) +
           "&password=" + pass + "&filename=" + entryName;
}

wxString ReleaseListAddress()
{
    return Script() + "action=releaselist&program=" + ProgramId;
}

wxString CreateLoginAddress(const NewAccount& a)
{
    // The account name keeps the reserved characters, as every request that
    // names the account does, so the server sees the same name each time.
    // The other values travel only here: an "&" or "+" kept in a password or
    // e-mail address would reach the server cut or changed, and the account
    // would not match what was typed.
    auto full = [](const wxString& v) { return EscapeQueryValue(v, wxString()); };
    return Script() + "action=createlogin" + "&username=" + Esc(a.name) + "&password=" + full(a.password) +
           "&password%20again=" + full(a.confirmation) + "&friendlyname=" + full(a.friendlyName) +
           "&email=" + full(a.email) + "&need%20credits=" + full(a.needCredits) +
           "&site%20layout=" + full(a.siteLayout);
}

bool UpdateEntry::IsRestricted() const
{
    return (ParseDecimal(flags) & 1) != 0;
}

wxArrayString SplitAnswerLines(const wxString& answer)
{
    return SplitTokens(answer, "\r\n", 0);
}

bool ParseCheckLine(const wxString& line, UpdateEntry* entry)
{
    const wxArrayString f = SplitTokens(line, "|", 0);
    if (f.size() != 5)
        return false;
    entry->name = f[0];
    entry->version = f[1];
    entry->flags = f[2];
    entry->number = f[3];
    entry->digest = f[4];
    return true;
}

std::vector<UpdateEntry> ParseCheckAnswer(const wxString& answer)
{
    std::vector<UpdateEntry> entries;
    for (const wxString& line : SplitAnswerLines(answer)) {
        UpdateEntry e;
        if (ParseCheckLine(line, &e))
            entries.push_back(e);
    }
    return entries;
}

bool AdmitsFromTryLoginAnswer(const wxString& answer)
{
    return (ParseDecimal(answer) & 2) != 0;
}

LoginAnswer ReadTryLoginAnswer(const wxString& answer)
{
    LoginAnswer r;
    if (answer.empty())
        return r;
    if (answer[0] == '0') {
        r.status = LoginAnswer::Status::Refused;
        r.message = answer.Mid(1);
    } else {
        r.status = LoginAnswer::Status::Accepted;
    }
    return r;
}

bool ReadChangesAnswer(const wxString& answer, wxString* text)
{
    *text = answer.empty() ? wxString() : answer.Mid(1);
    return !answer.empty() && answer[0] == '1';
}

std::vector<wxString> ReadChangeRecords(const wxString& text)
{
    std::vector<wxString> records;
    wxString digits;
    const size_t n = text.length();
    size_t i = 0;
    while (i < n) {
        const wxUniChar c = text[i++];
        if (c != wxUniChar(3)) {
            digits += c;
            continue;
        }
        int length = ParseDecimal(digits);
        digits.clear();
        if (length < 0)
            length = 0;
        // A length past the end takes what is there.
        const size_t take = std::min(static_cast<size_t>(length), n - i);
        records.push_back(text.Mid(i, take));
        i += take;
    }
    return records;
}

StagingStatus ReadDownloadStaging(const wxString& stagingPath, wxString* message)
{
    // A refusal message longer than this is cut; the file itself can be large.
    constexpr size_t kMaxMessage = 64 * 1024;
    message->clear();
    wxLogNull quiet; // a missing staging file is a failed transfer, said by the result
    wxFFile file(stagingPath, "rb");
    if (!file.IsOpened())
        return StagingStatus::Failed;
    const wxFileOffset size = file.Length();
    char status = 0;
    if (size <= 0 || file.Read(&status, 1) != 1)
        return StagingStatus::Failed;
    if (status == '1')
        return StagingStatus::Accepted;
    const size_t want = std::min(static_cast<size_t>(size - 1), kMaxMessage);
    std::string bytes(want, '\0');
    if (want > 0 && file.Read(&bytes[0], want) != want)
        return StagingStatus::Failed;
    *message = wxString(bytes.data(), wxConvISO8859_1, bytes.size());
    return StagingStatus::Refused;
}

bool ReadCreateLoginAnswer(const wxString& answer, wxString* message)
{
    if (answer == "1") {
        message->clear();
        return true;
    }
    *message = answer.empty() ? wxString() : answer.Mid(1);
    return false;
}
