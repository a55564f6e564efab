#include "connectbyname.h"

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
#include <utility>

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

// The slots named on_..., as the indexes of their methods and signatures.
struct NamedSlots
{
    QVector<int> methods;
    QVector<QByteArray> signatures;
};

NamedSlots namedSlots(const QMetaObject *meta)
{
    NamedSlots found;
    for (int i = 0; i < meta->methodCount(); ++i) {
        QByteArray signature = meta->method(i).methodSignature();
        const char *text = signature.constData();
        if (text[0] == 'o' && text[1] == 'n' && text[2] == '_') {
            found.methods.append(i);
            found.signatures.append(std::move(signature));
        }
    }
    return found;
}

// Positions in objects of every object whose name, followed by '_', comes
// after "on_" in a slot's signature, in order. With few slots each is
// matched against every name; with many the names are looked up once.
class Candidates
{
public:
    Candidates(const QObjectList &objects, int slotCount)
        : m_objects(objects)
        , m_indexed(slotCount > kFewSlots)
    {
        if (!m_indexed)
            return;
        m_byName.reserve(objects.size());
        for (int j = 0; j < objects.size(); ++j) {
            const QByteArray name = objects.at(j)->objectName().toLatin1();
            if (!name.isEmpty())
                m_byName[name].append(j);
        }
    }

    const QVector<int> &of(const QByteArray &signature)
    {
        m_found.clear();
        if (m_indexed) {
            for (int end = signature.indexOf('_', 3); end >= 0; end = signature.indexOf('_', end + 1)) {
                const auto it = m_byName.constFind(signature.mid(3, end - 3));
                if (it != m_byName.constEnd())
                    m_found += it.value();
            }
            std::sort(m_found.begin(), m_found.end());
        } else {
            const int room = signature.size() - 3;
            for (int j = 0; j < m_objects.size(); ++j) {
                const QString name = m_objects.at(j)->objectName();
                if (!name.isEmpty() && name.size() < room && signature.at(name.size() + 3) == '_'
                    && name == QLatin1String(signature.constData() + 3, name.size()))
                    m_found.append(j);
            }
        }
        return m_found;
    }

private:
    // Up to this many slots, matching each against every name costs less
    // than looking the names up.
    static constexpr int kFewSlots = 8;

    const QObjectList &m_objects;
    const bool m_indexed;
    QHash<QByteArray, QVector<int>> m_byName;
    QVector<int> m_found;
};

} // namespace

void connectByName(QObject *receiver)
{
    if (!receiver)
        return;
    const QMetaObject *meta = receiver->metaObject();
    const QObjectList objects = receiver->findChildren<QObject *>(QString()) << receiver;
    const NamedSlots named = namedSlots(meta);
    if (named.methods.isEmpty())
        return;
    Candidates candidates(objects, named.methods.size());

    for (int k = 0; k < named.methods.size(); ++k) {
        const int i = named.methods.at(k);
        const QByteArray &signature = named.signatures.at(k);
        const char *slot = signature.constData();

        bool found = false;
        for (const int j : candidates.of(signature)) {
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
            while (k + 1 < named.methods.size() && named.methods.at(k + 1) == named.methods.at(k) + 1
                   && (meta->method(named.methods.at(k + 1)).attributes() & QMetaMethod::Cloned))
                ++k;
        } else if (!(meta->method(i).attributes() & QMetaMethod::Cloned)) {
            const int paren = signature.indexOf('(');
            const int lastUnderscore = signature.lastIndexOf('_', paren - 1);
            if (lastUnderscore > 3)
                qWarning("QMetaObject::connectSlotsByName: No matching signal for %s", slot);
        }
    }
}
