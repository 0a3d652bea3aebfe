// Any server answer through every reader of the update client.
#include "update_client/LocalFiles.h"
#include "update_client/UpdateProtocol.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Answers arrive as 8-bit text, one character per byte.
    const wxString answer(reinterpret_cast<const char*>(data), wxConvISO8859_1, size);

    for (const UpdateEntry& e : ParseCheckAnswer(answer)) {
        UpdateVersion::Parse(e.version).StepDown();
        e.IsRestricted();
        // A name that passes may only ever be a plain name inside the folder.
        if (IsSafeServerName(e.name) && (e.name.Contains("/") || e.name.Contains("..")))
            abort();
        ClassifyName(e.name);
    }
    const std::vector<wxString> records = ReadChangeRecords(answer);
    size_t total = 0;
    for (const wxString& r : records)
        total += r.length();
    if (total > answer.length())
        abort(); // records are parts of the text
    ReadTryLoginAnswer(answer);
    AdmitsFromTryLoginAnswer(answer);
    wxString rest;
    ReadChangesAnswer(answer, &rest);
    ReadCreateLoginAnswer(answer, &rest);
    return 0;
}
