#pragma once

// libcurl, opened on first use instead of at program start: the libraries it
// pulls in (TLS, SSH, LDAP, IDN, ...) cost every start about 16 ms, before
// the first window, and most starts fetch nothing for a while.
#include <curl/curl.h>

#include <string>

namespace net {

// Every libcurl function the transport calls, named once: X(name) for
// curl_<name>.
#define SF_CURL_FUNCTIONS(X)                                                                       \
    X(global_init) X(easy_init) X(easy_setopt) X(easy_getinfo) X(easy_cleanup) X(slist_append)     \
    X(slist_free_all) X(multi_init) X(multi_add_handle) X(multi_remove_handle) X(multi_perform)    \
    X(multi_info_read) X(multi_poll) X(multi_cleanup)

struct CurlApi
{
#define SF_CURL_MEMBER(name) decltype(&::curl_##name) name;
    SF_CURL_FUNCTIONS(SF_CURL_MEMBER)
#undef SF_CURL_MEMBER
};

// The library's functions, opened once per process (thread-safe); null when
// it cannot be opened, and then every transfer fails.
const CurlApi* Curl();

// Why Curl() is null ("" while it is not).
std::string CurlLoadError();

}
