#pragma once

// A scripted stand-in for the sign-in service's HTTP API on 127.0.0.1: each request is
// answered with the next scripted reply for its method and path, or left without an answer
// (a silent server). Every request is recorded with its headers and form fields.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>
#include <functional>

namespace tavrello::test {

struct RecordedRequest {
    QByteArray method;
    QString path;
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
    QMap<QString, QString> form() const {
        QMap<QString, QString> fields;
        for (const QByteArray& pair : body.split('&')) {
            const qsizetype eq = pair.indexOf('=');
            if (eq < 0)
                continue;
            fields.insert(QUrl::fromPercentEncoding(pair.left(eq)),
                          QUrl::fromPercentEncoding(pair.mid(eq + 1)));
        }
        return fields;
    }
};

struct ScriptedReply {
    int status = 200;
    QByteArray json;
    QByteArray authorization; // the Authorization header of the answer, if any
    // When not zero, the body is this many bytes of padding, written as fast as the client
    // reads them; announced as its Content-Length, or sent until the connection closes.
    qint64 streamedBytes = 0;
    bool announceLength = true;
};

class FakeAuthServer : public QObject {
public:
    FakeAuthServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            }
        });
    }

    QUrl baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort())); }

    // The next request "<METHOD> <path>" gets this reply.
    void script(const QByteArray& method, const QString& path, ScriptedReply reply) {
        replies_[method + ' ' + path.toUtf8()].append(std::move(reply));
    }
    // Requests nobody scripted are left unanswered (the service hangs).
    void setSilent(bool silent) { silent_ = silent; }
    // Every request's connection is closed without an answer (a network blip).
    void setDropping(bool dropping) { dropping_ = dropping; }

    const QList<RecordedRequest>& requests() const { return requests_; }
    // Bytes of streamed bodies the client's connection took (written into the socket), and
    // whether a streamed body was left unfinished because the client closed its connection.
    qint64 streamedBytesTaken() const { return streamedTaken_; }
    bool streamCutOff() const { return streamCutOff_; }
    const RecordedRequest* last(const QByteArray& method, const QString& path) const {
        for (auto it = requests_.crbegin(); it != requests_.crend(); ++it)
            if (it->method == method && it->path == path)
                return &*it;
        return nullptr;
    }

private:
    void read(QTcpSocket* socket) {
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        RecordedRequest request;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        const QUrl url(QString::fromUtf8(first.value(1)));
        request.path = url.path();
        request.query = QUrlQuery(url);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        const int length = request.headers.value("content-length").toInt();
        if (buffer.size() < end + 4 + length)
            return;
        request.body = buffer.mid(end + 4, length);
        buffers_.remove(socket);
        requests_.append(request);
        if (dropping_) {
            socket->abort();
            return;
        }

        QList<ScriptedReply>& queue = replies_[request.method + ' ' + request.path.toUtf8()];
        if (queue.isEmpty()) {
            if (silent_)
                return;
            queue.append({404, R"({"errors":[{"message":"not found","code":"resource_not_found"}]})", {}});
        }
        const ScriptedReply reply = queue.takeFirst();
        QByteArray answer = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n";
        answer += "Content-Type: application/json\r\nConnection: close\r\n";
        if (!reply.authorization.isEmpty())
            answer += "Authorization: " + reply.authorization + "\r\n";
        if (reply.streamedBytes > 0) {
            if (reply.announceLength)
                answer += "Content-Length: " + QByteArray::number(reply.streamedBytes) + "\r\n";
            socket->write(answer + "\r\n");
            stream(socket, reply.streamedBytes);
            return;
        }
        answer += "Content-Length: " + QByteArray::number(reply.json.size()) + "\r\n\r\n" + reply.json;
        socket->write(answer);
        socket->disconnectFromHost();
    }

    // Keeps at most a few chunks queued in the socket, so that what the client's side took
    // is what was counted.
    void stream(QTcpSocket* socket, qint64 total) {
        auto left = std::make_shared<qint64>(total);
        auto more = [this, socket, left] {
            static const QByteArray chunk(64 * 1024, ' ');
            while (*left > 0 && socket->bytesToWrite() < 2 * chunk.size()) {
                const qint64 size = std::min<qint64>(*left, chunk.size());
                socket->write(chunk.left(size));
                *left -= size;
            }
            if (*left == 0)
                socket->disconnectFromHost();
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, this, [this, more](qint64 written) {
            streamedTaken_ += written;
            more();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, this, [this, left] {
            if (*left > 0)
                streamCutOff_ = true;
        });
        QObject::connect(socket, &QTcpSocket::errorOccurred, this, [this, left] {
            if (*left > 0)
                streamCutOff_ = true;
        });
        more();
    }

    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> buffers_;
    QHash<QByteArray, QList<ScriptedReply>> replies_;
    QList<RecordedRequest> requests_;
    bool silent_ = false;
    bool dropping_ = false;
    qint64 streamedTaken_ = 0;
    bool streamCutOff_ = false;
};

} // namespace tavrello::test
