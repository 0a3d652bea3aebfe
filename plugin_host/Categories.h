#pragma once
// Cover categories and parts: single bits of 32-bit masks, the same values
// as across the plug-in boundary. Names are shown and compared translated.
// Any thread (translations are fixed after start-up).

#include <wx/string.h>

#include <cstdint>

// The translated name of exactly one category bit; empty for anything else.
wxString CategoryName(uint32_t bit);
// The bit whose translated name equals text (trailing white space dropped,
// case ignored); 0 when none does.
uint32_t CategoryFromName(const wxString& text);
// How a category is stored in the settings, whatever the interface speaks:
// its English name; empty for anything but one category bit.
wxString CategoryStoredName(uint32_t bit);
// The bit of a stored category: its English name, or as older settings
// files hold it, its translated name (case ignored); 0 when neither fits.
uint32_t CategoryFromStoredName(const wxString& text);
// The translated name of exactly one part bit; empty for anything else.
wxString PartName(uint32_t bit);
