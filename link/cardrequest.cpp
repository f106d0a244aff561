/*
 * Builds and checks the card's HTTP requests and reads its answers. cardUrl and checkedUrl let
 * through only an accepted host on the configured port at one of the fixed paths, setHeaders and
 * formBody build the request envelope, answerText and isDecodableAnswer turn an answer into text
 * and judge it, and the redaction helpers strip session values and secrets from diagnostic text.
 * cardPaths is the single list both URL checks compare against, so a path constant not in it is
 * never posted.
 */
#include "link/cardrequest.h"

#include "app/programdefaults.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QNetworkCookie>
#include <QNetworkRequest>
#include <QDebug>
#include <QRegularExpression>
#include <QSslSocket>
#include <QUrlQuery>
#include <QVariant>

namespace CardRequest {

const QString kLoginPath = QStringLiteral("/api/login/index");
const QString kAboutPath = QStringLiteral("/api/about/index");
const QString kDeviceMgtPath = QStringLiteral("/api/system/deviceMgt");
const QString kHomePath = QStringLiteral("/api/home/index");
const QString kUpsPath = QStringLiteral("/api/device/ups");
const QString kCurAlarmPath = QStringLiteral("/api/alarm/curalarm");
const QString kHisAlarmPath = QStringLiteral("/api/alarm/hisAlarm");
const QString kDataPath = QStringLiteral("/api/data/index");

namespace {

constexpr int kDefaultHttpPort = 80;
// The longest DNS name; tokens are limited to 256 characters.
constexpr int kMaxHostLength = 253;
constexpr int kMaxTokenLength = 256;
const QString kHidden = QStringLiteral("<hidden>");

// Dot-separated labels of letters, digits and "-", no label starting or
// ending with "-", at most 63 characters each.
const QRegularExpression& hostNamePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    return pattern;
}

bool isIpv6Literal(const QString& host)
{
    QHostAddress address;
    // An address with a zone, such as "fe80::1%eth0", has a scope id and is refused.
    return address.setAddress(host) && address.protocol() == QAbstractSocket::IPv6Protocol &&
           address.scopeId().isEmpty();
}

QJsonValue redacted(const QJsonValue& value)
{
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // Names are compared in lower case, so "Token" and "PASSWORD" are hidden too; the
            // matched value is replaced whole, even when it is an object.
            const QString name = it.key().toLower();
            if (name == QLatin1String("token") || name == QLatin1String("password"))
                it.value() = kHidden;
            else
                it.value() = redacted(it.value());
        }
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (auto it = array.begin(); it != array.end(); ++it)
            *it = redacted(*it);
        return array;
    }
    return value;
}

} // namespace

bool isFileDownload(int kind)
{
    return kind == DataLogFile || kind == AlarmHistoryFile;
}

const QStringList& cardPaths()
{
    static const QStringList paths = {kLoginPath, kAboutPath,    kDeviceMgtPath, kHomePath,
                                      kUpsPath,   kCurAlarmPath, kHisAlarmPath,  kDataPath};
    return paths;
}

int httpPort()
{
    bool numeric = false;
    const int port = ProgramDefaults::value(QStringLiteral("Card/HttpPort")).toInt(&numeric, 10);
    // A value that is not a number, or lies outside 1 to 65535, falls back to 80.
    return (numeric && port > 0 && port <= 0xFFFF) ? port : kDefaultHttpPort;
}

bool isAcceptedHost(const QString& host)
{
    if (host.isEmpty() || host.size() > kMaxHostLength)
        return false;
    // Any colon sends the host to the IPv6 check, so "card:8080" is refused.
    if (host.contains(QLatin1Char(':')))
        return isIpv6Literal(host);
    return hostNamePattern().match(host).hasMatch();
}

QString cardUrl(const QString& host, const QString& path)
{
    if (!isAcceptedHost(host) || !cardPaths().contains(path))
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host, QUrl::StrictMode);
    const int port = httpPort();
    // Port 80 is left out, which checkedUrl's port(80) default then matches.
    if (port != kDefaultHttpPort)
        url.setPort(port);
    url.setPath(path, QUrl::StrictMode);
    // The strict setters can leave the URL invalid or hostless; that gives an empty text.
    if (!url.isValid() || url.host().isEmpty())
        return {};
    return url.toString(QUrl::FullyEncoded);
}

QUrl checkedUrl(const QString& text)
{
    const QUrl url(text, QUrl::TolerantMode);
    // port(80) returns 80 when the text has no port, so with "Card/HttpPort" 8080 a URL must carry
    // ":8080" explicitly.
    const bool accepted = url.isValid() && url.scheme() == QLatin1String("http") && url.userInfo().isEmpty() &&
                          isAcceptedHost(url.host()) && url.port(kDefaultHttpPort) == httpPort() &&
                          cardPaths().contains(url.path()) && !url.hasQuery() && !url.hasFragment();
    return accepted ? url : QUrl();
}

bool isUsableToken(const QString& token)
{
    if (token.isEmpty() || token.size() > kMaxTokenLength)
        return false;
    for (const QChar c : token) {
        const ushort u = c.unicode();
        // Only 0x21 to 0x7E pass, minus four characters; "abc def" is refused for its blank.
        if (u < 0x21 || u > 0x7E || u == '"' || u == ',' || u == ';' || u == '\\')
            return false;
    }
    return true;
}

QByteArray acceptLanguage(int languageId)
{
    switch (languageId) {
    case 0:
        return QByteArrayLiteral("zh-CN;q=0.9,zh;q=0.8");
    case 1:
        return QByteArrayLiteral("zh-HK,zh-CN;q=0.9,zh;q=0.8");
    default:
        return {};
    }
}

QString cookieText(int languageId, const QString& token)
{
    switch (languageId) {
    case 0:
        // The token goes in unchecked; setHeaders passes only a usable token or an empty text,
        // which gives "PHPSESSID=".
        return QStringLiteral("curlangF=cn; PHPSESSID=%1; curlangC=cn; fileDownload=true").arg(token);
    case 1:
        return QStringLiteral("curlangF=en; PHPSESSID=%1; curlangC=cn; fileDownload=true;").arg(token);
    default:
        return {};
    }
}

void logTlsSupportOnce()
{
    // Asking loads the TLS library, which start-up need not wait for.
    static const bool logged = [] {
        qDebug().noquote() << QStringLiteral("--->OpenSSL支持的版本:") + QSslSocket::sslLibraryBuildVersionString();
        qDebug().noquote() << QStringLiteral("--->OpenSSL支持情况:") +
                                  (QSslSocket::supportsSsl() ? QStringLiteral("true") : QStringLiteral("false"));
        return true;
    }();
    Q_UNUSED(logged)
}

void setHeaders(QNetworkRequest& request, const QUrl& url, const QString& token, int languageId,
                TokenHeader tokenHeader)
{
    logTlsSupportOnce();
    // A refused token is replaced by an empty text, so neither "Cookie" nor "Token" carries it.
    const QString sent = isUsableToken(token) ? token : QString();
    request.setUrl(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader(QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json, text/plain, */*"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    const QByteArray language = acceptLanguage(languageId);
    // With a language other than 0 or 1 neither "Accept-Language" nor "Cookie" is set.
    if (!language.isEmpty()) {
        request.setRawHeader(QByteArrayLiteral("Accept-Language"), language);
        request.setRawHeader(QByteArrayLiteral("Cookie"), cookieText(languageId, sent).toUtf8());
    }
    // An empty value must be a non-null array: a null one removes the header.
    if (tokenHeader == TokenHeader::Always || !sent.isEmpty())
        request.setRawHeader(QByteArrayLiteral("Token"), sent.isEmpty() ? QByteArray("") : sent.toLatin1());
}

void setRoute(QNetworkRequest& request, const QString& deviceName, int kind)
{
    request.setAttribute(QNetworkRequest::User, QStringList{deviceName, QString::number(kind)});
}

QStringList routeOf(const QNetworkRequest& request)
{
    // A request without the attribute gives an empty list.
    return request.attribute(QNetworkRequest::User).toStringList();
}

QByteArray formBody(const QMap<QString, QString>& params)
{
    QUrlQuery form;
    // The card expects name "=" value for every pair: a null value would be
    // written as the bare name.
    const QString empty(QLatin1String(""));
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        form.addQueryItem(it.key(), it.value().isNull() ? empty : it.value());
    // QUrlQuery leaves "+" as it is, which a form reader takes as a blank; the replace makes it a
    // literal plus ("a+b" is sent as "a%2Bb").
    return form.query(QUrl::FullyEncoded).replace(QLatin1Char('+'), QLatin1String("%2B")).toUtf8();
}

QString answerText(const QByteArray& bytes)
{
    // Anything after a zero byte is cut off: "{...}\0junk" gives "{...}".
    const int zero = bytes.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
}

bool isDecodableAnswer(int kind, const QString& body, QString* why)
{
    // Any text passes for a file download, an empty one too.
    if (isFileDownload(kind))
        return true;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8(), &error);
    if (document.isObject())
        return true;
    if (why)
        *why = error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not a JSON object");
    return false;
}

QString networkErrorText(QNetworkReply::NetworkError error, const QString& unknownPrefix)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("远程服务器拒绝连接");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("远程主机名未找到（无效主机名）");
    case QNetworkReply::TooManyRedirectsError:
        return QStringLiteral("请求超过了设定的最大重定向次数");
    default:
        // Other errors give the prefix and the enum's key name, for example "TimeoutError".
        return unknownPrefix + QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error));
    }
}

QList<QNetworkCookie> NoCookieJar::cookiesForUrl(const QUrl&) const
{
    // Nothing is offered, so the envelope's own "Cookie" header is sent as it stands.
    return {};
}

bool NoCookieJar::setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&)
{
    // Nothing is stored; the session cookie of a login answer is dropped.
    return false;
}

QString redactedHeaderValue(const QByteArray& name, const QByteArray& value)
{
    const QByteArray lower = name.toLower();
    // Names are compared in lower case; a token value is hidden whole.
    if (lower == "token")
        return kHidden;
    if (lower == "cookie" || lower == "set-cookie") {
        static const QRegularExpression session(QStringLiteral("PHPSESSID=[^;]*"),
                                                QRegularExpression::CaseInsensitiveOption);
        // Only the session value goes; "curlangF=cn; PHPSESSID=abc" becomes "curlangF=cn;
        // PHPSESSID=<hidden>".
        return QString::fromLatin1(value).replace(session, QStringLiteral("PHPSESSID=") + kHidden);
    }
    return QString::fromLatin1(value);
}

QString redactedJson(const QString& text, QString* errorText)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        if (errorText)
            *errorText = error.errorString();
        return {};
    }
    // The members are redacted recursively, then wrapped again as the same top-level kind and
    // written indented.
    const QJsonValue clean = redacted(document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array()));
    const QJsonDocument out = clean.isObject() ? QJsonDocument(clean.toObject()) : QJsonDocument(clean.toArray());
    return QString::fromUtf8(out.toJson(QJsonDocument::Indented));
}

} // namespace CardRequest
