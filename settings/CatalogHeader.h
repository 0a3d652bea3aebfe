#pragma once
// Reads fields of a gettext catalog's header without loading the catalog:
// the about box names each catalog's translator, the update client reads
// each catalog's version.

#include <wx/string.h>

// The value of one header field ("Last-Translator: ", "Project-Id-Version: ") of a gettext .mo file: the text after the field up to the next line feed; empty when the file, the header or the field (or its line feed) is missing. Both byte orders, bounds-checked.
wxString ReadCatalogHeaderField(const wxString& path, const wxString& field);

// The same over catalog bytes already in memory (the file reader and the
// fuzz target share it).
wxString ReadCatalogHeaderFieldFromBytes(const unsigned char* data, size_t size, const wxString& field);
