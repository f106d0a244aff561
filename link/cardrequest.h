#pragma once

#include <QByteArray>
#include <QMap>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QString>
#include <QStringList>
#include <QUrl>

class QNetworkRequest;

// The network card's HTTP interface as the program speaks it: the request
// kinds, the card's paths, the URL of a card request and the envelope that
// every sender (the card link, the background card jobs) puts around a
// request record: a form-encoded POST with the card's headers, the login
// token in "Cookie" and "Token", and the answer read as UTF-8 text.
//
// A card's address comes from the operator or from zeroconf discovery,
// which any machine on the network can announce. So a request goes only to
// a host that is an IP address literal or a plain host name, on the card
// port of the defaults file ("Card/HttpPort", 80), at one of the card's
// fixed paths; a URL that is not of that form is never posted.
namespace CardRequest {

// The request kind a card request carries in `funcCode`; the card reply
// decoder reads the answer by it. There is no kind 12.
enum Kind {
    DeviceList = 1,
    DataLogPage = 2,
    CurrentAlarms = 3,
    UpsStatus = 4,
    UpsDataGroups = 5,
    SettingsEdit = 6,
    HomeValues = 7,
    SettingValues = 8,
    DataLogFile = 9,
    ModuleData = 10,
    About = 11,
    Login = 13,
    SinglePhaseHome = 14,
    ThreePhaseHome = 15,
    CurrentAlarmsPoll = 16,
    AlarmHistoryFile = 17,
    AlarmHistoryPage = 18,
};

// The two file downloads: their answer is the file's text, they may take
// long, and a time-out of theirs is not a failure of the card.
bool isFileDownload(int kind);

// The card's paths.
extern const QString kLoginPath;       // "/api/login/index"
extern const QString kAboutPath;       // "/api/about/index"
extern const QString kDeviceMgtPath;   // "/api/system/deviceMgt"
extern const QString kHomePath;        // "/api/home/index"
extern const QString kUpsPath;         // "/api/device/ups"
extern const QString kCurAlarmPath;    // "/api/alarm/curalarm"
extern const QString kHisAlarmPath;    // "/api/alarm/hisAlarm"
extern const QString kDataPath;        // "/api/data/index"
const QStringList& cardPaths();

// The card port ("Card/HttpPort" of the defaults file); 80 when the key is
// missing or not a port number.
int httpPort();

// True for an IPv4 or IPv6 address literal (without brackets or zone) and
// for a plain host name (letters, digits and "-" in dot-separated labels).
bool isAcceptedHost(const QString& host);

// "http://" + host + path, with the card port when it is not 80; empty
// when the host is not accepted or the path is not one of the card's.
QString cardUrl(const QString& host, const QString& path);

// The URL a sender may post to: `url` parsed leniently, accepted only when
// it is a card URL as cardUrl builds it (scheme "http", accepted host, no
// user, the card port, a card path, no query or fragment). Else invalid.
QUrl checkedUrl(const QString& url);

// A login token the card may get back in a header: 1 to 256 characters of
// the cookie value alphabet (visible ASCII without blank, '"', ',', ';' and
// '\'). Anything else would let the card's answer write into our headers.
bool isUsableToken(const QString& token);

// The language-dependent headers; empty for an index other than 0 and 1.
QByteArray acceptLanguage(int languageId);
QString cookieText(int languageId, const QString& token);

enum class TokenHeader {
    WhenPresent, // "Token" only with a token (the card link)
    Always,      // "Token" always, empty without a token (the card jobs)
};

// Logs the TLS library's version and support, once per run (the first
// card request built calls it).
void logTlsSupportOnce();

// Sets the request's URL and the headers in the card's order: "Accept", the
// form content type, "Accept-Language", "Cookie", "Token". A token that
// isUsableToken refuses is not sent. Redirects are never followed.
void setHeaders(QNetworkRequest& request, const QUrl& url, const QString& token, int languageId,
                TokenHeader tokenHeader);

// The routing attribute of a request (QNetworkRequest::User: the device
// name and the kind as decimal text); the answer is routed by it.
void setRoute(QNetworkRequest& request, const QString& deviceName, int kind);
QStringList routeOf(const QNetworkRequest& request);

// The form body: the fields in ascending name order, fully percent-encoded
// (UTF-8), every "+" sent as "%2B"; a "%2B" already in a value stays. Every
// field is sent as name "=" value, an empty (or null) value as "name=".
QByteArray formBody(const QMap<QString, QString>& params);

// An answer body as text: UTF-8 up to its first zero byte.
QString answerText(const QByteArray& bytes);

// Whether an answer of the kind carries something to decode: a JSON object,
// or any text for the two file downloads. Anything else (a PHP error page,
// a JSON array) decodes to nothing and counts as a failure of the card, as
// a missing answer does; `why`, when given, then gets the reason.
bool isDecodableAnswer(int kind, const QString& body, QString* why = nullptr);

// The diagnostic line of a post that ended in a network error (refused,
// host not found, too many redirects, or `unknownPrefix` and the error's
// name).
QString networkErrorText(QNetworkReply::NetworkError error,
                         const QString& unknownPrefix = QStringLiteral("未知错误 error:"));

// A cookie store that keeps nothing: the card sets "PHPSESSID" on its login
// answer, and a stored cookie would replace the envelope's "Cookie" header.
class NoCookieJar : public QNetworkCookieJar
{
    Q_OBJECT
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl& url) const override;
    bool setCookiesFromUrl(const QList<QNetworkCookie>& cookies, const QUrl& url) override;
};

// Diagnostic texts with the secrets taken out: the values of "Cookie" and
// "Token" headers, and every JSON member named "token" or "password".
QString redactedHeaderValue(const QByteArray& name, const QByteArray& value);
// redactedJson gives the indented JSON text, or an empty text and the
// parser's message in `errorText` when `text` is not JSON.
QString redactedJson(const QString& text, QString* errorText = nullptr);

} // namespace CardRequest
