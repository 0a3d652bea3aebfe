#pragma once

// libcurl, opened on first use instead of at program start: the libraries it
// pulls in (TLS, SSH, LDAP, IDN, ...) cost every start about 16 ms, before
// the first window, and most starts fetch nothing for a while.
#include <curl/curl.h>

#include <string>

namespace net {

struct CurlApi
{
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
    decltype(&::curl_multi_init) multi_init;
    decltype(&::curl_multi_add_handle) multi_add_handle;
    decltype(&::curl_multi_remove_handle) multi_remove_handle;
    decltype(&::curl_multi_perform) multi_perform;
    decltype(&::curl_multi_info_read) multi_info_read;
    decltype(&::curl_multi_poll) multi_poll;
    decltype(&::curl_multi_cleanup) multi_cleanup;
};

// The library's functions, opened once per process (thread-safe); null when
// it cannot be opened, and then every transfer fails.
const CurlApi* Curl();

// Why Curl() is null ("" while it is not).
std::string CurlLoadError();

}
