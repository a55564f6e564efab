#include "app/fit/connectbyname.h"

#include <QByteArray>
#include <QDebug>
#include <QHash>
#include <QList>
#include <QMetaMethod>
#include <QMetaObject>
#include <QObject>
#include <QVector>

#include <algorithm>
#include <cstring>

namespace {

// The signal of sender that a slot's signal part names: the one with exactly
// that signature, else the first whose signature begins with the slot's
// argument list. Returns an invalid method if there is none.
QMetaMethod namedSignal(const QObject *sender, const char *signal, const char *slot)
{
    const QMetaObject *meta = sender->metaObject();
    const int exact = meta->indexOfSignal(signal);
    if (exact >= 0)
        return meta->method(exact);

    const int length = int(std::strlen(signal)) - 1; // without the closing ')'
    QMetaMethod first;
    QList<QByteArray> compatible;
    for (int k = 0; k < meta->methodCount(); ++k) {
        const QMetaMethod method = meta->method(k);
        if (method.methodType() != QMetaMethod::Signal)
            continue;
        if (qstrncmp(method.methodSignature().constData(), signal, length) == 0) {
            if (!first.isValid())
                first = method;
            compatible.append(method.methodSignature());
        }
    }
    if (compatible.size() > 1)
        qWarning() << "QMetaObject::connectSlotsByName: Connecting slot" << slot
                   << "with the first of the following compatible signals:" << compatible;
    return first;
}

} // namespace

void connectByName(QObject *receiver)
{
    if (!receiver)
        return;
    const QMetaObject *meta = receiver->metaObject();
    const QObjectList objects = receiver->findChildren<QObject *>(QString()) << receiver;

    // Positions in objects of each name, in order.
    QHash<QByteArray, QVector<int>> byName;
    byName.reserve(objects.size());
    for (int j = 0; j < objects.size(); ++j) {
        const QByteArray name = objects.at(j)->objectName().toLatin1();
        if (!name.isEmpty())
            byName[name].append(j);
    }

    QVector<int> candidates;
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QByteArray signature = meta->method(i).methodSignature();
        const char *slot = signature.constData();
        if (!signature.startsWith("on_"))
            continue;

        // Every object whose name, followed by '_', comes after "on_".
        candidates.clear();
        for (int end = signature.indexOf('_', 3); end >= 0; end = signature.indexOf('_', end + 1)) {
            const auto it = byName.constFind(signature.mid(3, end - 3));
            if (it != byName.constEnd())
                candidates += it.value();
        }
        std::sort(candidates.begin(), candidates.end());

        bool found = false;
        for (const int j : qAsConst(candidates)) {
            const QObject *sender = objects.at(j);
            const char *signal = slot + sender->objectName().toLatin1().size() + 4;
            const QMetaMethod method = namedSignal(sender, signal, slot);
            if (!method.isValid())
                continue;
            if (QObject::connect(sender, method, receiver, meta->method(i))) {
                found = true;
                break;
            }
        }
        if (found) {
            // The slot is connected: its overloads with default arguments are not.
            while (meta->method(i + 1).attributes() & QMetaMethod::Cloned)
                ++i;
        } else if (!(meta->method(i).attributes() & QMetaMethod::Cloned)) {
            const int paren = signature.indexOf('(');
            const int lastUnderscore = signature.lastIndexOf('_', paren - 1);
            if (lastUnderscore > 3)
                qWarning("QMetaObject::connectSlotsByName: No matching signal for %s", slot);
        }
    }
}
