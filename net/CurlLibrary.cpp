#include "net/CurlLibrary.h"

#include <dlfcn.h>

#include <mutex>

namespace net {

namespace {

const char kSoname[] = "libcurl.so.4";

CurlApi g_api;
const CurlApi* g_loaded = nullptr;
std::string g_error;

template <typename F>
bool Find(void* library, const char* name, F* function, std::string* error)
{
    *function = reinterpret_cast<F>(dlsym(library, name));
    if (*function == nullptr && error->empty())
        *error = std::string(kSoname) + " has no " + name;
    return *function != nullptr;
}

bool Fill(void* library, CurlApi* api, std::string* error)
{
    bool ok = true;
    ok &= Find(library, "curl_global_init", &api->global_init, error);
    ok &= Find(library, "curl_easy_init", &api->easy_init, error);
    ok &= Find(library, "curl_easy_setopt", &api->easy_setopt, error);
    ok &= Find(library, "curl_easy_getinfo", &api->easy_getinfo, error);
    ok &= Find(library, "curl_easy_cleanup", &api->easy_cleanup, error);
    ok &= Find(library, "curl_slist_append", &api->slist_append, error);
    ok &= Find(library, "curl_slist_free_all", &api->slist_free_all, error);
    ok &= Find(library, "curl_multi_init", &api->multi_init, error);
    ok &= Find(library, "curl_multi_add_handle", &api->multi_add_handle, error);
    ok &= Find(library, "curl_multi_remove_handle", &api->multi_remove_handle, error);
    ok &= Find(library, "curl_multi_perform", &api->multi_perform, error);
    ok &= Find(library, "curl_multi_info_read", &api->multi_info_read, error);
    ok &= Find(library, "curl_multi_poll", &api->multi_poll, error);
    ok &= Find(library, "curl_multi_cleanup", &api->multi_cleanup, error);
    return ok;
}

const CurlApi* Open(const char* name, CurlApi* api, std::string* error)
{
    error->clear();
    // Kept open for the life of the process, as a linked library would be.
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = dlerror();
        *error = why ? why : std::string("cannot open ") + name;
        return nullptr;
    }
    if (!Fill(library, api, error)) {
        dlclose(library);
        return nullptr;
    }
    return api;
}

} // namespace

const CurlApi* Curl()
{
    static std::once_flag once;
    std::call_once(once, [] { g_loaded = Open(kSoname, &g_api, &g_error); });
    return g_loaded;
}

std::string CurlLoadError()
{
    Curl();
    return g_error;
}

}
