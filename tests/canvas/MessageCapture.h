#pragma once

// Collects every message Qt and the application log while it lives (Qt's own warnings too,
// such as an ambiguous shortcut).

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace tavrello::test {

class MessageCapture {
public:
    MessageCapture() {
        current() = this;
        previous_ = qInstallMessageHandler(&MessageCapture::handle);
    }
    ~MessageCapture() {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    int containing(const QString& part) const {
        int n = 0;
        for (const QString& line : lines)
            n += line.contains(part);
        return n;
    }
    QStringList lines;

private:
    static MessageCapture*& current() {
        static MessageCapture* c = nullptr;
        return c;
    }
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message) {
        if (current())
            current()->lines << message;
    }
    QtMessageHandler previous_ = nullptr;
};

} // namespace tavrello::test
