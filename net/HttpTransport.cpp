#include "net/HttpTransport.h"

#include "net/CurlLibrary.h"
#include "platform/DefaultProxy.h"

#include <wx/log.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

namespace net {

namespace {

bool SameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string Trim(const std::string& s)
{
    const char* ws = " \t\r\n";
    std::size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos)
        return std::string();
    std::size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

std::string SchemeOf(const std::string& url)
{
    std::size_t p = url.find("://");
    if (p == std::string::npos)
        return std::string();
    std::string scheme = url.substr(0, p);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme;
}

struct Transfer
{
    const HttpRequest* request;
    const HttpTransport::OpenHandler* onOpen;
    const HttpTransport::BlockSink* sink;
    const HttpTransport::CancelCheck* cancel;
    HttpResponse* response;
    const CurlApi* api = nullptr;
    CURL* curl = nullptr;
    bool opened = false;
    HttpResult abortReason = HttpResult::Failed;
    std::string pending;   // a block being filled
    // When the server last sent or took anything, for the time-out.
    std::chrono::steady_clock::time_point lastActivity;
    curl_off_t lastDown = 0, lastUp = 0;
    std::size_t headerBytes = 0, lastHeaderBytes = 0;

    bool Cancelled() const { return *cancel && (*cancel)(); }

    // The body starts: check the status and let the caller look at it.
    bool Open()
    {
        opened = true;
        long code = 0;
        api->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
        response->status = code;
        curl_off_t length = -1;
        if (api->easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
            length = -1;
        response->contentLength = length;
        if (!response->isFtp && (code < 100 || code > 399)) {
            abortReason = HttpResult::Failed;
            return false;
        }
        if (Cancelled()) {
            abortReason = HttpResult::Cancelled;
            return false;
        }
        if (*onOpen && !(*onOpen)(*response)) {
            abortReason = HttpResult::SinkFailed;
            return false;
        }
        return true;
    }

    bool Deliver(const char* data, std::size_t size)
    {
        if (Cancelled()) {
            abortReason = HttpResult::Cancelled;
            return false;
        }
        if (*sink && !(*sink)(data, size)) {
            abortReason = HttpResult::SinkFailed;
            return false;
        }
        return true;
    }

    // Cuts what arrives into blocks of exactly the requested size.
    bool Receive(const char* data, std::size_t size)
    {
        const std::size_t block = request->blockSize;
        if (!pending.empty()) {
            std::size_t take = std::min(block - pending.size(), size);
            pending.append(data, take);
            data += take;
            size -= take;
            if (pending.size() < block)
                return true;
            if (!Deliver(pending.data(), pending.size()))
                return false;
            pending.clear();
        }
        while (size >= block) {
            if (!Deliver(data, block))
                return false;
            data += block;
            size -= block;
        }
        pending.assign(data, size);
        return true;
    }
};

// libcurl is C: no exception may unwind through it. A handler that throws
// (memory running out, say) ends the transfer as failed.
template <typename R, typename F>
R Guarded(Transfer* t, R onThrow, F f)
{
    try {
        return f();
    } catch (...) {
        t->abortReason = HttpResult::Failed;
        return onThrow;
    }
}

size_t OnWrite(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    return Guarded(t, size_t(0), [&]() -> size_t {
        const std::size_t n = size * count;
        if (!t->opened && !t->Open())
            return 0;
        return t->Receive(data, n) ? n : 0;
    });
}

size_t ReadHeader(Transfer* t, char* data, std::size_t n)
{
    t->headerBytes += n;
    if (t->response->isFtp)
        return n;
    std::string line(data, n);
    if (line.compare(0, 5, "HTTP/") == 0) {
        // A new response begins (after an interim 1xx): forget the old one.
        t->response->headers.clear();
        return n;
    }
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
        if (!t->response->headers.empty()) {
            std::string more = Trim(line);
            if (!more.empty())
                t->response->headers.back().second += " " + more;
        }
        return n;
    }
    std::size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0)
        return n;
    t->response->headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    return n;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    return Guarded(t, size_t(0), [&] { return ReadHeader(t, data, size * count); });
}

int CheckProgress(Transfer* t, curl_off_t dlnow, curl_off_t ulnow)
{
    if (t->Cancelled()) {
        t->abortReason = HttpResult::Cancelled;
        return 1;
    }
    auto now = std::chrono::steady_clock::now();
    if (dlnow != t->lastDown || ulnow != t->lastUp || t->headerBytes != t->lastHeaderBytes) {
        t->lastDown = dlnow;
        t->lastUp = ulnow;
        t->lastHeaderBytes = t->headerBytes;
        t->lastActivity = now;
    } else if (t->request->timeoutSeconds > 0 &&
               now - t->lastActivity >= std::chrono::seconds(t->request->timeoutSeconds)) {
        t->abortReason = HttpResult::Failed;   // the server went quiet
        return 1;
    }
    return 0;
}

int OnXferInfo(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow)
{
    auto* t = static_cast<Transfer*>(user);
    return Guarded(t, 1, [&] { return CheckProgress(t, dlnow, ulnow); });
}

struct MultiDeleter
{
    void operator()(CURLM* m) const { Curl()->multi_cleanup(m); }
};

// How often a transfer that waits on a quiet server looks at its cancel check.
constexpr int kCancelPollMs = 50;

// Runs the transfer through a multi handle so that a stop is noticed within
// kCancelPollMs even while the server sends nothing; libcurl's own progress
// callback comes round only about once a second when idle.
CURLcode RunTransfer(CURL* c, Transfer* t)
{
    const CurlApi* api = t->api;
    std::unique_ptr<CURLM, MultiDeleter> multi(api->multi_init());
    if (!multi || api->multi_add_handle(multi.get(), c) != CURLM_OK)
        return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    bool finished = false;
    while (!finished) {
        int running = 0;
        if (api->multi_perform(multi.get(), &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        while (CURLMsg* msg = api->multi_info_read(multi.get(), &queued)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == c) {
                result = msg->data.result;
                finished = true;
            }
        }
        if (finished || running == 0) {
            finished = true;
            break;
        }
        // A cancel check that throws ends the transfer as failed.
        bool threw = false;
        bool cancelled = false;
        try {
            cancelled = t->Cancelled();
        } catch (...) {
            threw = true;
        }
        if (cancelled || threw) {
            t->abortReason = threw ? HttpResult::Failed : HttpResult::Cancelled;
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        if (api->multi_poll(multi.get(), nullptr, 0, kCancelPollMs, nullptr) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
    }
    api->multi_remove_handle(multi.get(), c);
    return result;
}

struct CurlDeleter
{
    void operator()(CURL* c) const { Curl()->easy_cleanup(c); }
};
struct ListDeleter
{
    void operator()(curl_slist* l) const { Curl()->slist_free_all(l); }
};

}

void InitTransport()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (const CurlApi* curl = Curl())
            curl->global_init(CURL_GLOBAL_DEFAULT);
        else
            wxLogError("Nothing can be downloaded: %s.", CurlLoadError());
    });
}

void HttpRequest::SetHeader(const std::string& name, const std::string& value)
{
    for (auto& h : headers) {
        if (SameName(h.first, name)) {
            h.first = name;
            h.second = value;
            return;
        }
    }
    headers.emplace_back(name, value);
}

bool HttpResponse::FindHeader(const std::string& name, std::string* value) const
{
    bool found = false;
    for (const auto& h : headers) {
        if (SameName(h.first, name)) {
            *value = h.second;
            found = true;
        }
    }
    return found;
}

bool HttpTransport::IsSupportedAddress(const std::string& url)
{
    std::string scheme = SchemeOf(url);
    return scheme == "http" || scheme == "https" || scheme == "ftp";
}

HttpResult HttpTransport::Perform(const HttpRequest& request, const OpenHandler& onOpen, const BlockSink& sink,
                                  const CancelCheck& cancel, HttpResponse* response)
{
    return Perform(request, std::string(GetDefaultProxy().utf8_str()), onOpen, sink, cancel, response);
}

HttpResult HttpTransport::Perform(const HttpRequest& request, const std::string& proxy, const OpenHandler& onOpen,
                                  const BlockSink& sink, const CancelCheck& cancel, HttpResponse* response)
{
    HttpResponse local;
    if (!response)
        response = &local;
    *response = HttpResponse();
    if (!IsSupportedAddress(request.url) || request.blockSize == 0)
        return HttpResult::Failed;
    // Control characters would end up on the request line.
    if (std::any_of(request.url.begin(), request.url.end(),
                    [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
        return HttpResult::Failed;
    response->isFtp = SchemeOf(request.url) == "ftp";

    InitTransport();
    const CurlApi* api = Curl();
    if (!api)
        return HttpResult::Failed;
    std::unique_ptr<CURL, CurlDeleter> curl(api->easy_init());
    if (!curl)
        return HttpResult::Failed;
    CURL* c = curl.get();

    Transfer t;
    t.request = &request;
    t.onOpen = &onOpen;
    t.sink = &sink;
    t.cancel = &cancel;
    t.response = response;
    t.api = api;
    t.curl = c;
    t.pending.reserve(request.blockSize);

    api->easy_setopt(c, CURLOPT_URL, request.url.c_str());
    api->easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
    api->easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https,ftp");
    api->easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    api->easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    api->easy_setopt(c, CURLOPT_BUFFERSIZE, 102400L);
    // Only the proxy we are given; never one from the environment.
    api->easy_setopt(c, CURLOPT_PROXY, proxy.c_str());
    api->easy_setopt(c, CURLOPT_NOPROXY, "");
    api->easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // Like a socket time-out: a limit on connecting and on silence (checked
    // in OnXferInfo), not on the length of a long download.
    if (request.timeoutSeconds > 0)
        api->easy_setopt(c, CURLOPT_CONNECTTIMEOUT, request.timeoutSeconds);
    t.lastActivity = std::chrono::steady_clock::now();
    api->easy_setopt(c, CURLOPT_HTTP_VERSION,
                     request.http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);

    curl_slist* list = nullptr;
    bool hasAccept = false, hasExpect = false;
    for (const auto& h : request.headers) {
        // A header with a line break would smuggle a second header or request.
        if (h.first.empty() || h.first.find_first_of("\r\n:") != std::string::npos ||
            h.second.find_first_of("\r\n") != std::string::npos || h.first.find('\0') != std::string::npos ||
            h.second.find('\0') != std::string::npos)
            continue;
        // "Name;" is libcurl's way to send a header with an empty value.
        std::string line = h.second.empty() ? h.first + ";" : h.first + ": " + h.second;
        list = api->slist_append(list, line.c_str());
        hasAccept = hasAccept || SameName(h.first, "Accept");
        hasExpect = hasExpect || SameName(h.first, "Expect");
    }
    // Send only the headers asked for: no "Accept: */*", no "Expect: 100-continue".
    if (!hasAccept)
        list = api->slist_append(list, "Accept:");
    if (!hasExpect)
        list = api->slist_append(list, "Expect:");
    std::unique_ptr<curl_slist, ListDeleter> headerList(list);
    api->easy_setopt(c, CURLOPT_HTTPHEADER, list);

    if (request.hasBody) {
        api->easy_setopt(c, CURLOPT_POST, 1L);
        api->easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        api->easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    }

    api->easy_setopt(c, CURLOPT_HEADERFUNCTION, &OnHeader);
    api->easy_setopt(c, CURLOPT_HEADERDATA, &t);
    api->easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnWrite);
    api->easy_setopt(c, CURLOPT_WRITEDATA, &t);
    api->easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &OnXferInfo);
    api->easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    api->easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

    if (t.Cancelled())
        return HttpResult::Cancelled;
    CURLcode rc = RunTransfer(c, &t);
    if (rc == CURLE_WRITE_ERROR || rc == CURLE_ABORTED_BY_CALLBACK)
        return t.abortReason;
    if (rc != CURLE_OK)
        return HttpResult::Failed;
    // An empty body never reached the write callback.
    if (!t.opened && !t.Open())
        return t.abortReason;
    if (!t.pending.empty() && !t.Deliver(t.pending.data(), t.pending.size()))
        return t.abortReason;
    return HttpResult::Ok;
}

}
