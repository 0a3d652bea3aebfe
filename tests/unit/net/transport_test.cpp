#include "Servers.h"

#include "net/HttpTransport.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace {

// libcurl is C: a handler's exception must come back as a result, not
// unwind through it.
TEST(HttpTransport, HandlerThatThrowsFailsTheTransfer)
{
    const std::string body(5000, 'b');
    HttpServer server;
    server.Http().Get("/b", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "application/octet-stream");
    });
    server.Start();
    net::HttpRequest request;
    request.url = server.Url("/b");
    auto accept = [](const net::HttpResponse&) { return true; };
    auto keep = [](const char*, std::size_t) { return true; };
    auto never = [] { return false; };
    auto throwOnOpen = [](const net::HttpResponse&) -> bool { throw std::runtime_error("open"); };
    auto throwOnBlock = [](const char*, std::size_t) -> bool { throw std::bad_alloc(); };

    EXPECT_EQ(net::HttpTransport::Perform(request, "", accept, keep, never, nullptr), net::HttpResult::Ok);
    net::HttpResult result = net::HttpResult::Ok;
    EXPECT_NO_THROW(result = net::HttpTransport::Perform(request, "", throwOnOpen, keep, never, nullptr));
    EXPECT_EQ(result, net::HttpResult::Failed);
    EXPECT_NO_THROW(result = net::HttpTransport::Perform(request, "", accept, throwOnBlock, never, nullptr));
    EXPECT_EQ(result, net::HttpResult::Failed);
}

} // namespace
