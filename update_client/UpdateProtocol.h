#pragma once
// The update server's request addresses and the readers of its answers.
// Building and reading only: nothing here opens a connection (UpdateFetch
// does, UpdateRequests ties the two together). No GUI; any thread.

#include "update_client/UpdateVersion.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <vector>

// The server's base address, ending with "/": SLEEVEFIND_UPDATE_SERVER from
// the environment when set, else the build setting.
wxString UpdateServerBase();

// This program's name on the server.
extern const char* const ProgramId;

// The characters every caller keeps unescaped in query values.
extern const char* const QueryKeep;

// The escaped form of one query value: UTF-8 bytes; space -> "%20"; letters,
// digits, "-_.!~*()'" and the characters of keep unchanged; every other byte
// "%XX" (uppercase hexadecimal).
wxString EscapeQueryValue(const wxString& value, const wxString& keep);

// Splits text at every character of delimiters; runs of delimiters count as
// one and empty tokens are never produced. max >= 1 returns at most that
// many tokens (the rest of the text is dropped); 0 means no limit.
wxArrayString SplitTokens(const wxString& text, const wxString& delimiters, size_t max);

// Request addresses, complete with UpdateServerBase(). user and pass are the
// stored account name and the stored password digest (sent as stored).
wxString CheckAddress(const wxString& user, const wxString& pass);
wxString CheckUpdaterAddress();
wxString UpdateUpdaterAddress();
wxString Md5Address(const wxString& fileName);
wxString TryLoginAddress(const wxString& user, const wxString& pass);
wxString ChangesAddress(const wxString& entryName, const UpdateVersion& localVersion);
wxString DownloadAddress(const wxString& user, const wxString& pass, const wxString& entryName);
// The signed release list (docs/update-signing.md).
wxString ReleaseListAddress();

// What the account form sends; password and confirmation are the typed
// texts, the two choices the keys of the chosen options.
struct NewAccount {
    wxString name;
    wxString password;
    wxString confirmation;
    wxString friendlyName;
    wxString email;
    wxString needCredits;
    wxString siteLayout;
};
wxString CreateLoginAddress(const NewAccount& account);

// One usable line of the "check" answer.
struct UpdateEntry {
    wxString name;    // server file name, also the local file name
    wxString version; // server version text
    wxString flags;   // decimal; bit 0 marks a file only for admitted accounts
    wxString number;  // not used by the client
    wxString digest;  // MD5 of the server's copy, lowercase hexadecimal

    bool IsRestricted() const;
};

// The lines of an answer: split at "\r" and "\n", blank lines dropped.
wxArrayString SplitAnswerLines(const wxString& answer);
// A line is an entry only when it splits at "|" into exactly five fields.
bool ParseCheckLine(const wxString& line, UpdateEntry* entry);
// Every entry of a "check" answer, in answer order.
std::vector<UpdateEntry> ParseCheckAnswer(const wxString& answer);

// "trylogin" read as a number (the admission test): bit 1 admits.
bool AdmitsFromTryLoginAnswer(const wxString& answer);

// "trylogin" as the login dialog reads it.
struct LoginAnswer {
    enum class Status { Failed, Refused, Accepted };
    Status status = Status::Failed;
    wxString message; // the server's text after a refusal
};
LoginAnswer ReadTryLoginAnswer(const wxString& answer);

// "changes": true with the change text after "1"; false with the rest of
// the answer as the error text otherwise.
bool ReadChangesAnswer(const wxString& answer, wxString* text);

// The records of a change text: a decimal length, the character 3, then that
// many characters; headings and bodies alternate, a heading first.
std::vector<wxString> ReadChangeRecords(const wxString& text);

// A "download" staging file: its first byte says whether the rest is the
// file ("1") or the server's message (ISO-8859-1).
enum class StagingStatus { Failed, Refused, Accepted };
StagingStatus ReadDownloadStaging(const wxString& stagingPath, wxString* message);

// "createlogin": exactly "1" creates the account; otherwise *message is the
// text after the first character (a message identifier to translate).
bool ReadCreateLoginAnswer(const wxString& answer, wxString* message);
