/*
 * Answers HTTP GET requests for a fixed set of paths using cpp-httplib. The constructor prebuilds
 * every page header and configures the server. bind() opens the socket and derives the base
 * address and the update-file source from the real port, and run() serves until stop(). Every GET
 * goes through answer(), which matches whole paths against ServiceDefaults.h and builds asset
 * names itself, so request text never becomes a file name.
 */
#include "ChatvaneService.h"

#include "Assets.h"
#include "PageHeader.h"
#include "ServiceDefaults.h"

#include <cstdio>

namespace service {
namespace {

const char* const kHtml = "text/html; charset=utf-8";
const char* const kText = "text/plain; charset=utf-8";

// The face number of "N.gif": 1 .. kFaceCount written without leading zeros, else 0.
int faceNumber(const std::string& name)
{
    const std::string suffix = ".gif";
    // The name must have 1 to 3 characters before ".gif" and no leading zero. So "7.gif" gives 7
    // and "105.gif" gives 105, while "07.gif", ".gif" and "1000.gif" give 0.
    if (name.size() <= suffix.size() || name.size() > 3 + suffix.size()
        || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0 || name[0] == '0')
        return 0;
    int number = 0;
    // At most three digits are read, so number stays below 1000 and cannot overflow.
    for (std::size_t i = 0; i + suffix.size() < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return 0;
        number = number * 10 + (name[i] - '0');
    }
    // A number past the last face, e.g. "106.gif", counts as unknown.
    return number <= kFaceCount ? number : 0;
}

void notFound(httplib::Response& response, const std::string& body = "Not found\n")
{
    response.status = 404;
    response.set_content(body, kText);
}

// A name missing from the embedded set becomes a 404 rather than an empty 200.
void sendAsset(httplib::Response& response, const std::string& name, const char* type, const char* cache)
{
    const auto bytes = findAsset(name);
    if (!bytes) {
        notFound(response);
        return;
    }
    response.set_header("Cache-Control", cache);
    response.set_content(bytes->data(), bytes->size(), type);
}

// A request path made printable for the log: control and non-ASCII bytes as \xNN.
std::string printable(const std::string& text)
{
    std::string out;
    // Only the first 200 bytes are logged. The backslash is escaped as well, so a literal "\x0a"
    // in a path stays distinct from an escaped newline byte.
    for (unsigned char c : text.substr(0, 200)) {
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

std::string baseFor(const std::string& bind, int port)
{
    std::string host = bind;
    if (host == "0.0.0.0" || host.empty())
        host = "127.0.0.1";
    else if (host == "::")
        host = "::1";
    if (host.find(':') != std::string::npos)
        host = "[" + host + "]";
    return "http://" + host + ":" + std::to_string(port) + "/";
}

}  // namespace

ChatvaneService::ChatvaneService(ServiceConfig config)
    : config_(std::move(config)),
      server_(std::make_unique<httplib::Server>())
{
    // Built once here; pageHeader throws on a missing embedded part, so the constructor fails
    // instead of a later request. Index 0 of headers_ stays empty.
    for (int style = 1; style <= kPageStyleCount; ++style)
        headers_[style] = pageHeader(style);

    // Plain address reuse only: the library's default also sets SO_REUSEPORT, which would let a
    // second copy of the service share the port silently instead of failing to start.
    server_->set_socket_options([](socket_t sock) {
        int yes = 1;
#ifdef _WIN32
        ::setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
#else
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
#endif
    });
    // Request bodies are limited to 8 KiB. Reads and writes time out after 10 seconds, and idle
    // keep-alive connections after 5.
    server_->set_payload_max_length(8 * 1024);
    server_->set_read_timeout(10, 0);
    server_->set_write_timeout(10, 0);
    server_->set_keep_alive_timeout(5);
    server_->set_default_headers({{"X-Content-Type-Options", "nosniff"}});
    // Every GET, whatever its path, reaches answer(), which does its own exact matching.
    server_->Get(".*",
                 [this](const httplib::Request& request, httplib::Response& response) { answer(request, response); });
    // An error response left without a body gets its status as the body, e.g. "404\n". Bodies
    // already set, such as notFound's, are kept.
    server_->set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (response.body.empty())
            response.set_content(std::to_string(response.status) + "\n", kText);
    });
}

ChatvaneService::~ChatvaneService() { stop(); }

bool ChatvaneService::bind(std::string* error)
{
    // With port 0 the library returns the port it picked, or a negative value. A fixed port maps
    // to config_.port or -1, so port_ <= 0 means failure either way.
    if (config_.port == 0)
        port_ = server_->bind_to_any_port(config_.bind);
    else
        port_ = server_->bind_to_port(config_.bind, config_.port) ? config_.port : -1;
    if (port_ <= 0) {
        if (error)
            *error = "cannot listen on " + config_.bind + " port " + std::to_string(config_.port);
        port_ = 0;
        return false;
    }
    // The base URL and update source need the real port, known only after binding, so they are
    // made here and not in the constructor.
    baseUrl_ = baseFor(config_.bind, port_);
    updateSource_ = std::make_unique<UpdateFileSource>(config_.updateFile, baseUrl_);
    return true;
}

UpdateFileSource::Result ChatvaneService::updateFile() const
{
    if (!updateSource_) {
        UpdateFileSource::Result notBound;
        notBound.error = "the service is not bound yet";
        return notBound;
    }
    return updateSource_->read();
}

// Serves on the socket bind() opened and blocks until stop(); it returns false on a serving error.
bool ChatvaneService::run() { return server_->listen_after_bind(); }

bool ChatvaneService::isRunning() const { return server_->is_running(); }

void ChatvaneService::stop() { server_->stop(); }

void ChatvaneService::setRequestLog(std::function<void(const std::string&)> log)
{
    // The callback is moved into the logger closure, so it lives as long as the server and runs
    // once per handled request.
    server_->set_logger([log = std::move(log)](const httplib::Request& request, const httplib::Response& response) {
        log(request.method + " " + std::to_string(response.status) + " " + printable(request.path));
    });
}

void ChatvaneService::answer(const httplib::Request& request, httplib::Response& response) const
{
    // Paths are compared whole against the fixed set below; nothing else is looked up.
    const std::string& path = request.path;
    const std::string facePrefix = std::string("/") + kFaceFolder;

    if (path == std::string("/") + kHeaderPath) {
        // A missing or invalid style, e.g. style=0 or style=12, gets a 404 naming the valid range.
        const auto style = parsePageStyle(request.get_param_value("style"));
        if (!style) {
            notFound(response, "{@Error}Unknown page style, use style=1 to " + std::to_string(kPageStyleCount) + "\n");
            return;
        }
        response.set_header("Cache-Control", "no-cache");
        response.set_content(headers_[*style], kHtml);
    } else if (path.rfind(facePrefix, 0) == 0) {
        // The asset name is rebuilt from the parsed number, so "/ExportHtml/face/42.gif" serves
        // face/42.gif.
        const int face = faceNumber(path.substr(facePrefix.size()));
        if (face == 0)
            notFound(response);
        else
            sendAsset(response, "face/" + std::to_string(face) + ".gif", "image/gif", "public, max-age=604800");
    } else if (path == std::string("/") + kUpdatePath) {
        // Fetched anew per request, so edits to the operator's file take effect at once. A failure
        // is logged to stderr, and the client gets 503.
        const auto file = updateFile();
        if (!file.ok) {
            std::fprintf(stderr, "chatvane-service: update file: %s\n", file.error.c_str());
            response.status = 503;
            response.set_content("{@Error}Update file unavailable\n", kText);
            return;
        }
        response.set_header("Cache-Control", "no-store");
        response.set_content(file.body, kText);
    } else if (path == std::string("/") + kBannerPath) {
        // The banner is cached for a day and faces for a week. The home and help pages use
        // no-cache, so they are revalidated each time.
        sendAsset(response, "chatvane_banner.png", "image/png", "public, max-age=86400");
    } else if (path == std::string("/") + kHomePage) {
        sendAsset(response, "qq.html", kHtml, "no-cache");
    } else if (path == std::string("/") + kHelpPage) {
        sendAsset(response, "qq-FaQ.html", kHtml, "no-cache");
    } else {
        notFound(response);
    }
}

}  // namespace service
