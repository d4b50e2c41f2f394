#pragma once
// The two blocking HTTP operations on the web service. Each call has its own client; a call
// on the GUI thread keeps the windows painting while it waits.
#include <QByteArray>
#include <QString>

namespace online {

// GETs `address`. Returns the body decoded as UTF-8 when it contains `marker` (exact,
// case-sensitive); "{@Error}Is not expected to return information" when it does not; and
// "{@Error}" + the client's error text when the request failed.
QString FetchText(const QString& address, const QString& marker);

// GETs `address`; when the body, read as text, contains "[UpdateInfo]", writes its bytes
// unchanged to `path` (replacing a file of that name) and returns true. Otherwise false and
// nothing is written.
bool DownloadFile(const QString& address, const QString& path);

// The body checks of the two operations, on a body already received: what FetchText
// returns for it, and whether DownloadFile keeps it.
QString fetchedText(const QByteArray& body, const QString& marker);
bool isUpdateFileBody(const QByteArray& body);

// True when `text` is one of the failure texts above.
bool isErrorText(const QString& text);

// A request is given up after this many seconds in all, however it is going: a server that
// keeps trickling a few bytes a second never trips the inactivity limit and would hold the
// export (and its busy notice) for ever.
constexpr int kRequestLimitSeconds = 30;

// Low level: GET into memory. Returns false with the client's error text in *error.
// Only http and https are spoken; redirections are followed (a bounded number); the
// request is abandoned after 14 seconds without activity or `maxSeconds` in all; bodies
// above `maxBytes` fail.
bool httpGet(const QString& address, QByteArray* body, QString* error, qint64 maxBytes = 16 << 20,
             int maxSeconds = kRequestLimitSeconds);

}  // namespace online
