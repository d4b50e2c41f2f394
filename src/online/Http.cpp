/*
 * Downloads over HTTP(S) into memory through libcurl, which is opened with dlopen on first use and
 * called only through resolved function pointers. httpGet is the one transfer routine: it
 * configures an easy handle and caps the body in the write callback. On a worker thread it runs
 * the transfer blocking; on the GUI thread it steps it through a multi handle while pumping
 * events. FetchText and DownloadFile sit on top of httpGet and apply their body checks,
 * fetchedText and isUpdateFileBody. FetchText returns failures as text carrying the error tag that
 * isErrorText looks for.
 */
#include "online/Http.h"

#include "platform/EventPump.h"
#include "platform/SaveFile.h"
#include "platform/Workers.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QStringDecoder>
#include <QThread>

#include <curl/curl.h>
#include <dlfcn.h>

#include <mutex>

namespace online {
namespace {

// Write-callback state: the body being filled, its byte cap, and whether the cap was hit, so
// httpGet can tell an oversized answer from other failures.
struct Sink {
    QByteArray* body;
    qint64 maxBytes;
    bool tooLarge = false;
};

// Appends each chunk curl hands over; size*count is the chunk length. With maxBytes 100, a 90-byte
// body followed by a 20-byte chunk would reach 110, so none of that chunk is kept and tooLarge is
// set.
size_t writeBody(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    if (sink->body->size() + qint64(n) > sink->maxBytes) {
        sink->tooLarge = true;
        return 0;  // makes curl stop with a write error
    }
    sink->body->append(data, qsizetype(n));
    return n;
}

// Ends a worker's download as soon as the program asks the worker to stop.
int abortWhenStopping(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A nonzero return aborts the transfer, which then ends with an error code and so makes
    // httpGet return false.
    return platform::stopRequested() ? 1 : 0;
}

// libcurl and the TLS, Kerberos and LDAP libraries behind it are loaded on the first
// download, not at every start: most commands never go online, and loading them costs a
// short command a quarter of its time.
struct CurlLibrary {
    // True only when dlopen succeeded and every function below resolved; otherwise failure holds
    // the reason that httpGet reports.
    bool loaded = false;
    QString failure;
    CURLcode (*global_init)(long);
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_perform)(CURL*);
    void (*easy_cleanup)(CURL*);
    const char* (*easy_strerror)(CURLcode);
    CURLM* (*multi_init)();
    CURLMcode (*multi_add_handle)(CURLM*, CURL*);
    CURLMcode (*multi_perform)(CURLM*, int*);
    CURLMcode (*multi_poll)(CURLM*, struct curl_waitfd[], unsigned int, int, int*);
    CURLMsg* (*multi_info_read)(CURLM*, int*);
    CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
    CURLMcode (*multi_cleanup)(CURLM*);
};

// Looks a symbol up in the opened library and casts it to the pointer's type; returns false when
// dlsym gives null.
template <typename F> bool resolve(void* handle, const char* name, F* into)
{
    *into = reinterpret_cast<F>(dlsym(handle, name));
    return *into != nullptr;
}

// call_once makes concurrent first calls from worker and GUI threads wait for a single loader.
// Later calls return the same result, a failure included, without retrying.
const CurlLibrary& curl()
{
    static CurlLibrary lib;
    static std::once_flag once;
    std::call_once(once, [] {
        // RTLD_NOW resolves the library's own symbols at load time, so a broken dependency fails
        // here rather than in the middle of a transfer.
        void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            lib.failure = QStringLiteral("cannot load libcurl.so.4: ") + QString::fromLocal8Bit(dlerror());
            return;
        }
        // The && chain stops at the first missing name, so dlerror then describes that one.
        lib.loaded = resolve(handle, "curl_global_init", &lib.global_init)
                     && resolve(handle, "curl_easy_init", &lib.easy_init)
                     && resolve(handle, "curl_easy_setopt", &lib.easy_setopt)
                     && resolve(handle, "curl_easy_perform", &lib.easy_perform)
                     && resolve(handle, "curl_easy_cleanup", &lib.easy_cleanup)
                     && resolve(handle, "curl_easy_strerror", &lib.easy_strerror)
                     && resolve(handle, "curl_multi_init", &lib.multi_init)
                     && resolve(handle, "curl_multi_add_handle", &lib.multi_add_handle)
                     && resolve(handle, "curl_multi_perform", &lib.multi_perform)
                     && resolve(handle, "curl_multi_poll", &lib.multi_poll)
                     && resolve(handle, "curl_multi_info_read", &lib.multi_info_read)
                     && resolve(handle, "curl_multi_remove_handle", &lib.multi_remove_handle)
                     && resolve(handle, "curl_multi_cleanup", &lib.multi_cleanup);
        if (!lib.loaded) {
            lib.failure = QStringLiteral("libcurl.so.4 lacks a function: ") + QString::fromLocal8Bit(dlerror());
            return;
        }
        // Global initialisation happens inside the call_once, before any handle is created.
        lib.global_init(CURL_GLOBAL_DEFAULT);
    });
    return lib;
}

// False when no application object exists yet, so such calls take the plain blocking path.
bool onGuiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Reads a downloaded body as text: by its byte order mark, else as UTF-8.
QString bodyAsText(const QByteArray& body)
{
    auto encoding = QStringConverter::encodingForData(body);
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
    return decoder.decode(body);
}
}  // namespace

bool httpGet(const QString& address, QByteArray* body, QString* error, qint64 maxBytes, int maxSeconds)
{
    // Cleared first so a failed call never leaves an earlier answer in the caller's buffer.
    body->clear();
    const CurlLibrary& lib = curl();
    if (!lib.loaded) {
        *error = lib.failure;
        return false;
    }
    CURL* easy = lib.easy_init();
    if (!easy) {
        *error = QStringLiteral("Cannot create the HTTP client");
        return false;
    }
    const QByteArray url = address.toUtf8();
    // curl writes a readable message here on failure; when it stays empty the generic text for the
    // result code is used instead.
    char errbuf[CURL_ERROR_SIZE] = {0};
    Sink sink{body, maxBytes};
    lib.easy_setopt(easy, CURLOPT_URL, url.constData());
    // Limits both the first request and any redirect target to http and https.
    lib.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    lib.easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    lib.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    lib.easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    lib.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 14L);
    lib.easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);  // 14 s without activity ends it
    lib.easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, 14L);
    lib.easy_setopt(easy, CURLOPT_TIMEOUT, long(maxSeconds));
    // HTTP statuses of 400 and above count as failures, so an error page is never returned as a
    // body.
    lib.easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    // Keeps curl from using signals for its timeouts, which matters when it runs off the main
    // thread.
    lib.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    lib.easy_setopt(easy, CURLOPT_ERRORBUFFER, errbuf);
    lib.easy_setopt(easy, CURLOPT_WRITEFUNCTION, writeBody);
    lib.easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    // Lets curl refuse a body whose announced length already exceeds the cap before any of it
    // arrives; writeBody catches bodies whose length is not announced.
    lib.easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBytes));
    lib.easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, abortWhenStopping);
    // The transfer-info callback is only called while progress reporting is on.
    lib.easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);

    CURLcode rc = CURLE_OK;
    if (onGuiThread()) {
        // Drive the transfer ourselves so the windows keep painting while we wait.
        CURLM* multi = lib.multi_init();
        lib.multi_add_handle(multi, easy);
        int running = 1;
        // Each round advances the transfer, then waits up to 30 ms for socket activity before
        // pumping events, so the loop neither spins nor holds painting back for long.
        while (running) {
            if (lib.multi_perform(multi, &running) != CURLM_OK)
                break;
            if (running)
                lib.multi_poll(multi, nullptr, 0, 30, nullptr);
            platform::pumpEvents();
        }
        int left = 0;
        // Stays a receive error unless a completion message for this handle is read, for example
        // when multi_perform broke out of the loop early.
        rc = CURLE_RECV_ERROR;
        while (CURLMsg* msg = lib.multi_info_read(multi, &left))
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy)
                rc = msg->data.result;
        lib.multi_remove_handle(multi, easy);
        lib.multi_cleanup(multi);
    } else {
        // Worker threads simply block here; abortWhenStopping still ends the transfer when a stop
        // is requested.
        rc = lib.easy_perform(easy);
    }

    bool ok = rc == CURLE_OK;
    if (!ok) {
        // tooLarge is checked first because curl reports the write callback's refusal only as a
        // generic write error.
        if (sink.tooLarge)
            *error = QStringLiteral("The answer is larger than %1 bytes").arg(maxBytes);
        else
            *error = QString::fromUtf8(errbuf[0] ? errbuf : lib.easy_strerror(rc));
        // No partial body is handed back on failure.
        body->clear();
    }
    lib.easy_cleanup(easy);
    return ok;
}

QString FetchText(const QString& address, const QString& marker)
{
    QByteArray body;
    QString error;
    // Errors become text, so callers test the result with isErrorText rather than a flag.
    if (!httpGet(address, &body, &error))
        return QStringLiteral("{@Error}") + error;
    return fetchedText(body, marker);
}

QString fetchedText(const QByteArray& body, const QString& marker)
{
    const QString text = QString::fromUtf8(body);
    // A plain substring test: the marker may appear anywhere in the body.
    if (text.contains(marker))
        return text;
    return QStringLiteral("{@Error}Is not expected to return information");
}

// Goes through bodyAsText, so an update file saved as UTF-16 with a byte order mark is still
// recognised.
bool isUpdateFileBody(const QByteArray& body) { return bodyAsText(body).contains(QLatin1String("[UpdateInfo]")); }

bool DownloadFile(const QString& address, const QString& path)
{
    QByteArray body;
    QString error;
    // The error text is dropped; the caller learns only that nothing was written.
    if (!httpGet(address, &body, &error))
        return false;
    if (!isUpdateFileBody(body))
        return false;
    // QSaveFile writes to a temporary file and replaces path only on commit, so a failed or short
    // write leaves an existing file untouched.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // A short write counts as failure and the pending file is discarded.
    if (out.write(body) != body.size()) {
        out.cancelWriting();
        return false;
    }
    return platform::commitSaveFile(out);
}

// The tag is matched anywhere in the text, not only at its start.
bool isErrorText(const QString& text) { return text.contains(QLatin1String("{@Error}")); }

}  // namespace online
