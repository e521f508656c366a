#pragma once

// What a person does with the desktop's own windows (the portal's "Screen Share" question,
// the shell's "Stop Screen Sharing"), done over the accessibility bus (AT-SPI) that the
// desktop's programs publish their widgets on.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace tavrello::test {

class DesktopAccessibility {
public:
    struct Node {
        QString service;
        QString path;
    };

    // Over the accessibility bus of the session bus in DBUS_SESSION_BUS_ADDRESS.
    DesktopAccessibility() : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "a11y-probe")) {
        QDBusMessage call =
            QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
        const QDBusMessage reply = bus_.call(call, QDBus::Block, 5000);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            a11y_ = QDBusConnection::connectToBus(reply.arguments().first().toString(), "a11y");
    }
    ~DesktopAccessibility() {
        QDBusConnection::disconnectFromBus("a11y");
        QDBusConnection::disconnectFromBus("a11y-probe");
    }

    bool isConnected() const { return a11y_ && a11y_->isConnected(); }

    // The first widget with this role and name in the windows of the application, depth first.
    std::optional<Node> find(const QString& application, const QString& role, const QString& name) const {
        if (!isConnected())
            return std::nullopt;
        for (const Node& app : children({"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"}))
            if (this->name(app) == application)
                if (std::optional<Node> found = search(app, role, name, 0))
                    return found;
        return std::nullopt;
    }
    // The widget's first action (a button's click).
    bool press(const Node& node) const {
        QDBusMessage call =
            QDBusMessage::createMethodCall(node.service, node.path, "org.a11y.atspi.Action", "DoAction");
        call << 0;
        const QDBusMessage reply = a11y_->call(call, QDBus::Block, 5000);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
            reply.arguments().first().toBool())
            return true;
        lastRefusal_ = reply.type() == QDBusMessage::ErrorMessage
                           ? reply.errorName() + QStringLiteral(": ") + reply.errorMessage()
                           : QStringLiteral("the widget refused the action");
        return false;
    }
    // Why the last press did not happen.
    QString lastRefusal() const { return lastRefusal_; }
    // Whether a person could use the widget now: GTK refuses an action on a widget that is not
    // sensitive, and a dialog may make its buttons sensitive a moment after a choice is made.
    bool isSensitive(const Node& node) const {
        QDBusMessage call =
            QDBusMessage::createMethodCall(node.service, node.path, "org.a11y.atspi.Accessible", "GetState");
        const QDBusMessage reply = a11y_->call(call, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return false;
        // Two words of state bits; "sensitive" is bit 24 of the first.
        QList<uint> words;
        const QDBusArgument bits = reply.arguments().first().value<QDBusArgument>();
        bits >> words;
        constexpr uint sensitive = 1u << 24;
        return !words.isEmpty() && (words.first() & sensitive) != 0;
    }
    // Selects a list's child.
    bool select(const Node& list, int index) const {
        QDBusMessage call = QDBusMessage::createMethodCall(list.service, list.path,
                                                           "org.a11y.atspi.Selection", "SelectChild");
        call << index;
        const QDBusMessage reply = a11y_->call(call, QDBus::Block, 5000);
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
               reply.arguments().first().toBool();
    }

private:
    QList<Node> children(const Node& node) const {
        QList<Node> result;
        QDBusMessage call = QDBusMessage::createMethodCall(node.service, node.path,
                                                           "org.a11y.atspi.Accessible", "GetChildren");
        const QDBusMessage reply = a11y_->call(call, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return result;
        const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString service;
            QDBusObjectPath path;
            list.beginStructure();
            list >> service >> path;
            list.endStructure();
            result.append({service, path.path()});
        }
        list.endArray();
        return result;
    }
    QString name(const Node& node) const {
        QDBusMessage call =
            QDBusMessage::createMethodCall(node.service, node.path, "org.freedesktop.DBus.Properties", "Get");
        call << QStringLiteral("org.a11y.atspi.Accessible") << QStringLiteral("Name");
        const QDBusMessage reply = a11y_->call(call, QDBus::Block, 5000);
        return reply.arguments().isEmpty()
                   ? QString()
                   : reply.arguments().first().value<QDBusVariant>().variant().toString();
    }
    QString role(const Node& node) const {
        QDBusMessage call = QDBusMessage::createMethodCall(node.service, node.path,
                                                           "org.a11y.atspi.Accessible", "GetRoleName");
        const QDBusMessage reply = a11y_->call(call, QDBus::Block, 5000);
        return reply.arguments().isEmpty() ? QString() : reply.arguments().first().toString();
    }
    std::optional<Node> search(const Node& node, const QString& wantedRole, const QString& wantedName,
                               int depth) const {
        if (depth > 0 && role(node) == wantedRole && name(node) == wantedName)
            return node;
        if (depth > 24)
            return std::nullopt;
        for (const Node& child : children(node))
            if (std::optional<Node> found = search(child, wantedRole, wantedName, depth + 1))
                return found;
        return std::nullopt;
    }

    QDBusConnection bus_;
    std::optional<QDBusConnection> a11y_;
    mutable QString lastRefusal_;
};

} // namespace tavrello::test
