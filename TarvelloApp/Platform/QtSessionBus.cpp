/*
 * Asks the session bus who is there and makes blocking method calls on it. Both methods get the
 * shared session connection anew and check it first, so no state is kept between calls.
 */
#include "Platform/QtSessionBus.h"

#include "Localization/Localization.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QVariant>

namespace tarvello {

bool QtSessionBus::hasOwner(const std::string& service) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // False also when the bus cannot be asked, so false does not prove that the name is free.
    if (!bus.isConnected() || !bus.interface()) return false;
    const auto reply = bus.interface()->isServiceRegistered(QString::fromStdString(service));
    return reply.isValid() && reply.value();
}

std::optional<Reason> QtSessionBus::call(const SystemCommands::DBusCall& call) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return Reason::sentence(l10n::tr("The desktop session bus is not available."));
    QDBusMessage message = QDBusMessage::createMethodCall(
        QString::fromStdString(call.service), QString::fromStdString(call.path),
        QString::fromStdString(call.interface), QString::fromStdString(call.method));
    QList<QVariant> arguments;
    for (const auto& argument : call.args) {
        // D-Bus arguments are typed: true and 5 go out with the signature "bu". A further type in
        // the variant needs its own branch, as std::get throws on a mismatch.
        if (const bool* flag = std::get_if<bool>(&argument))
            arguments << QVariant(*flag);
        else
            arguments << QVariant::fromValue<uint>(std::get<std::uint32_t>(argument));
    }
    message.setArguments(arguments);
    const QDBusMessage reply = bus.call(message, QDBus::Block, 25000);
    // A timeout arrives here as an error reply too.
    if (reply.type() == QDBusMessage::ErrorMessage) {
        const QString text = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
        return Reason::output(text.toStdString());
    }
    return std::nullopt;
}

} // namespace tarvello
