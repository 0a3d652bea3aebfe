#include "searcher/update/AutoUpdateEvent.h"

wxDEFINE_EVENT(wxEVT_MY_AUTO_UPDATE, MyAutoUpdateEvent);

MyAutoUpdateEvent::MyAutoUpdateEvent(int count, const wxString& text)
    : wxCommandEvent(wxEVT_MY_AUTO_UPDATE), m_count(count), m_text(text)
{
}
