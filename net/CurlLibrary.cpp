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
#define SF_CURL_FIND(name) ok &= Find(library, "curl_" #name, &api->name, error);
    SF_CURL_FUNCTIONS(SF_CURL_FIND)
#undef SF_CURL_FIND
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
