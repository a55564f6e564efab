#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Records every message logged while it lives and, unless told to keep them,
// passes each on to the handler that was installed before it. One at a time.
class MessageCatcher
{
public:
    enum class Pass { On, Off };

    explicit MessageCatcher(Pass pass = Pass::On);
    ~MessageCatcher();
    MessageCatcher(const MessageCatcher &) = delete;
    MessageCatcher &operator=(const MessageCatcher &) = delete;

    QStringList messages() const { return m_messages; }
    // The warnings and critical messages.
    QStringList warnings() const { return m_warnings; }
    // The warnings of connection by name.
    QStringList connectionMessages() const;

private:
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &text);

    QStringList m_messages;
    QStringList m_warnings;
    QtMessageHandler m_previous = nullptr;
    Pass m_pass;
};
