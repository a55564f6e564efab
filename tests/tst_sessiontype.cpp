// The session on its own: which events begin, keep or end it, what a token
// taken before an event says afterwards, and the marks that hold only in
// their session.

#include "app/registers/session.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Applies one event by its short name: forlogin (the link is about to open
// for a login), open, close, sent<unit> (a request went to unit),
// login<unit>, end, hold, up (the held link came back), down (it did not).
void apply(Session &session, const QString &event)
{
    if (event == "forlogin")
        session.openForLogin();
    else if (event == "open")
        session.linkOpened();
    else if (event == "close")
        session.linkClosed();
    else if (event.startsWith("sent"))
        session.requestSent(event.mid(4).toInt());
    else if (event.startsWith("login"))
        session.loginSucceeded(event.mid(5).toInt());
    else if (event == "end")
        session.end();
    else if (event == "hold")
        session.holdLink();
    else if (event == "up")
        session.releaseLink(true);
    else if (event == "down")
        session.releaseLink(false);
    else
        qFatal("unknown session event %s", qPrintable(event));
}

} // namespace

class TestSessionType : public QObject
{
    Q_OBJECT

private slots:
    void events_data();
    void events();
    void loginLink_data();
    void loginLink();
    void tokensDoNotComeBack();
    void markTakesTheSessionWhenSet();
};

// The events that lead to a state, the event under test, then the session it
// leaves: active, begun with a login, the same token as before the event
// (else a new one), and the signals the event sent.
// The events that lead to a state, the event under test, then the session it
// leaves: active, with a login, the same token as before the event (else a
// new one), and the signals the event sent.
void TestSessionType::events_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("hasLogin");
    QTest::addColumn<bool>("sameToken");
    QTest::addColumn<int>("ended");
    QTest::addColumn<int>("changed");
    QTest::addColumn<int>("taken");

    // before                              event      active logged same  ended changed taken
    QTest::newRow("link opens")
        << QStringList{} << "open" << true << false << false << 0 << 1 << 0;
    QTest::newRow("link opens again")
        << QStringList{"open"} << "open" << true << false << true << 0 << 0 << 0;
    QTest::newRow("link closes")
        << QStringList{"open"} << "close" << false << false << false << 1 << 1 << 0;
    QTest::newRow("link closes in a gap")
        << QStringList{} << "close" << false << false << true << 0 << 0 << 0;
    QTest::newRow("login without an open link")
        << QStringList{} << "login1" << true << true << false << 0 << 1 << 1;
    // A link that served the unit alone, or nobody yet, goes on with its
    // login; one that served another unit begins the login's session.
    QTest::newRow("login on the open link")
        << QStringList{"open"} << "login1" << true << true << true << 0 << 0 << 1;
    QTest::newRow("login on a link that served its unit")
        << QStringList{"open", "sent1", "sent1"} << "login1" << true << true << true << 0 << 0 << 1;
    QTest::newRow("login on a link that served another unit")
        << QStringList{"open", "sent2"} << "login1" << true << true << false << 1 << 1 << 1;
    QTest::newRow("login on a link that served it and another unit")
        << QStringList{"open", "sent1", "sent2", "sent1"} << "login1"
        << true << true << false << 1 << 1 << 1;
    QTest::newRow("a request in a gap counts for no link")
        << QStringList{"sent2", "open"} << "login1" << true << true << true << 0 << 0 << 1;
    QTest::newRow("the last link's requests count for no other")
        << QStringList{"open", "sent2", "close", "open"} << "login1"
        << true << true << true << 0 << 0 << 1;
    QTest::newRow("same login answered again")
        << QStringList{"open", "login1"} << "login1" << true << true << true << 0 << 0 << 0;
    QTest::newRow("same login again after a request to another unit")
        << QStringList{"open", "login1", "sent2"} << "login1" << true << true << true << 0 << 0 << 0;
    QTest::newRow("login of another unit")
        << QStringList{"open", "login1"} << "login2" << true << true << false << 1 << 1 << 1;
    QTest::newRow("login of another unit that the link served alone")
        << QStringList{"open", "sent2", "login1"} << "login2" << true << true << false << 1 << 1 << 1;
    QTest::newRow("login of the unit a login began with")
        << QStringList{"open", "sent2", "login1"} << "login1" << true << true << true << 0 << 0 << 0;
    QTest::newRow("link opens after a login")
        << QStringList{"open", "login1"} << "open" << true << true << true << 0 << 0 << 0;
    QTest::newRow("login after the link of a login closed")
        << QStringList{"open", "login1", "close"} << "login1" << true << true << false << 0 << 1 << 1;
    QTest::newRow("link closes after a login")
        << QStringList{"open", "login1"} << "close" << false << false << false << 1 << 1 << 0;
    QTest::newRow("end")
        << QStringList{"open", "login1"} << "end" << false << false << false << 1 << 1 << 0;
    QTest::newRow("end in a gap")
        << QStringList{"open", "close"} << "end" << false << false << true << 0 << 0 << 0;

    // A side channel borrows the port.
    QTest::newRow("hold")
        << QStringList{"open", "login1"} << "hold" << true << true << true << 0 << 0 << 0;
    QTest::newRow("held link closes")
        << QStringList{"open", "login1", "hold"} << "close" << true << true << true << 0 << 0 << 0;
    QTest::newRow("held link opens again")
        << QStringList{"open", "login1", "hold", "close"} << "open" << true << true << true << 0 << 0 << 0;
    QTest::newRow("given back with the link up")
        << QStringList{"open", "login1", "hold", "close", "open"} << "up"
        << true << true << true << 0 << 0 << 0;
    QTest::newRow("given back with the link down")
        << QStringList{"open", "login1", "hold", "close"} << "down"
        << false << false << false << 1 << 1 << 0;
    QTest::newRow("same login during the hold")
        << QStringList{"open", "login1", "hold", "close", "open"} << "login1"
        << true << true << true << 0 << 0 << 0;
    QTest::newRow("login on a lent link that served its unit")
        << QStringList{"open", "sent1", "hold", "close", "open", "up"} << "login1"
        << true << true << true << 0 << 0 << 1;
    QTest::newRow("end during the hold")
        << QStringList{"open", "login1", "hold", "close"} << "end"
        << false << false << false << 1 << 1 << 0;
    // The hold went with the session: the link that comes back is a new
    // session without a login.
    QTest::newRow("link opens after an end during the hold")
        << QStringList{"open", "login1", "hold", "close", "end"} << "open"
        << true << false << false << 0 << 1 << 0;
    QTest::newRow("given back up after an end during the hold")
        << QStringList{"open", "login1", "hold", "close", "end"} << "up"
        << true << false << false << 0 << 1 << 0;
    QTest::newRow("given back up once the new link is open")
        << QStringList{"open", "login1", "hold", "close", "end", "open"} << "up"
        << true << false << true << 0 << 0 << 0;
    QTest::newRow("held session closes once given back")
        << QStringList{"open", "login1", "hold", "close", "open", "up"} << "close"
        << false << false << false << 1 << 1 << 0;

    // Nothing to hold in a gap.
    QTest::newRow("hold in a gap")
        << QStringList{} << "hold" << false << false << true << 0 << 0 << 0;
    QTest::newRow("link opens after a hold in a gap")
        << QStringList{"hold"} << "open" << true << false << false << 0 << 1 << 0;
    QTest::newRow("given back up without a hold, in a gap")
        << QStringList{} << "up" << true << false << false << 0 << 1 << 0;
    QTest::newRow("given back up without a hold, in a session")
        << QStringList{"open", "login1"} << "up" << true << true << true << 0 << 0 << 0;
    QTest::newRow("given back down without a hold")
        << QStringList{"open", "login1"} << "down" << false << false << false << 1 << 1 << 0;
    QTest::newRow("given back down in a gap")
        << QStringList{} << "down" << false << false << true << 0 << 0 << 0;
}

void TestSessionType::events()
{
    QFETCH(QStringList, before);
    QFETCH(QString, event);
    QFETCH(bool, active);
    QFETCH(bool, hasLogin);
    QFETCH(bool, sameToken);
    QFETCH(int, ended);
    QFETCH(int, changed);
    QFETCH(int, taken);

    Session session;
    for (const QString &e : before)
        apply(session, e);
    const SessionToken token = session.current();
    SessionMark<int> mark(&session);
    mark = 7;
    QVERIFY(session.isCurrent(token));

    QSignalSpy endedSpy(&session, &Session::ended);
    QSignalSpy changedSpy(&session, &Session::changed);
    QStringList order;
    connect(&session, &Session::ended, this, [&order] { order << "ended"; });
    connect(&session, &Session::changed, this, [&order] { order << "changed"; });
    connect(&session, &Session::loginTaken, this, [&order] { order << "taken"; });
    apply(session, event);

    QCOMPARE(session.active(), active);
    QCOMPARE(session.hasLogin(), hasLogin);
    QCOMPARE(session.current() == token, sameToken);
    QCOMPARE(session.isCurrent(token), sameToken);
    QCOMPARE(int(mark), sameToken ? 7 : 0);
    QCOMPARE(endedSpy.count(), ended);
    QCOMPARE(changedSpy.count(), changed);
    QCOMPARE(order.count("taken"), taken);
    // A session that ends says so before the change, and a login that
    // begins one after it.
    if (ended > 0)
        QCOMPARE(order.first(), QString("ended"));
    if (taken > 0)
        QCOMPARE(order.last(), QString("taken"));
}

// The link opened for a login: the login's link until a login is taken on
// it (which goes on with its session while the link served that unit alone)
// or it closes. The events before, the event, then whether the session left
// is a login's link, the unit of its login, the same token as before the
// event, and the signals sent.
void TestSessionType::loginLink_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("onLoginLink");
    QTest::addColumn<int>("unit");
    QTest::addColumn<bool>("sameToken");
    QTest::addColumn<int>("ended");
    QTest::addColumn<int>("changed");

    const QStringList up{"forlogin", "open"};
    // before                          event   login link unit same ended changed
    QTest::newRow("opened for a login")
        << QStringList{"forlogin"} << "open" << true << -1 << false << 0 << 1;
    QTest::newRow("login taken on it")
        << up << "login1" << false << 1 << true << 0 << 0;
    QTest::newRow("login taken on it after its request to the unit")
        << (up + QStringList{"sent1"}) << "login1" << false << 1 << true << 0 << 0;
    QTest::newRow("login taken on it after a request to another unit")
        << (up + QStringList{"sent1", "sent2"}) << "login1" << false << 1 << false << 1 << 1;
    QTest::newRow("it closes")
        << up << "close" << false << -1 << false << 1 << 1;
    QTest::newRow("it ends")
        << up << "end" << false << -1 << false << 1 << 1;
    QTest::newRow("same login answered again")
        << (up + QStringList{"login1"}) << "login1" << false << 1 << true << 0 << 0;
    QTest::newRow("another unit's login after it")
        << (up + QStringList{"login1"}) << "login2" << false << 2 << false << 1 << 1;
    QTest::newRow("lent and given back up")
        << (up + QStringList{"hold", "close", "open"}) << "up" << true << -1 << true << 0 << 0;
    QTest::newRow("lent and not given back")
        << (up + QStringList{"hold", "close"}) << "down" << false << -1 << false << 1 << 1;
    // The open failed: the next link is a plain one.
    QTest::newRow("open after a failed one")
        << QStringList{"forlogin", "close"} << "open" << false << -1 << false << 0 << 1;
    QTest::newRow("after its close, a plain link")
        << (up + QStringList{"close"}) << "open" << false << -1 << false << 0 << 1;
    // A link already up (the event log's Enable opened it) stays its own.
    QTest::newRow("for a login on an open link")
        << QStringList{"open", "forlogin"} << "open" << false << -1 << true << 0 << 0;
    QTest::newRow("login on an open link")
        << QStringList{"open", "forlogin"} << "login1" << false << 1 << true << 0 << 0;
    QTest::newRow("login on an open link that served another unit")
        << QStringList{"open", "sent3", "forlogin"} << "login1" << false << 1 << false << 1 << 1;
    // An open that failed while the link was lent: the link given back is
    // the one it was.
    QTest::newRow("for a login on a lent link")
        << QStringList{"open", "hold", "close", "forlogin", "close"} << "up"
        << false << -1 << true << 0 << 0;
}

void TestSessionType::loginLink()
{
    QFETCH(QStringList, before);
    QFETCH(QString, event);
    QFETCH(bool, onLoginLink);
    QFETCH(int, unit);
    QFETCH(bool, sameToken);
    QFETCH(int, ended);
    QFETCH(int, changed);

    Session session;
    for (const QString &e : before)
        apply(session, e);
    const SessionToken token = session.current();
    QSignalSpy endedSpy(&session, &Session::ended);
    QSignalSpy changedSpy(&session, &Session::changed);
    apply(session, event);

    QCOMPARE(session.onLoginLink(), onLoginLink);
    QCOMPARE(session.loginUnit(), unit);
    QCOMPARE(session.hasLogin(), unit >= 0);
    QCOMPARE(session.current() == token, sameToken);
    QCOMPARE(endedSpy.count(), ended);
    QCOMPARE(changedSpy.count(), changed);
}

// Once a session has ended, neither its token nor a value marked in it is
// current again, whatever follows.
void TestSessionType::tokensDoNotComeBack()
{
    Session session;
    QList<SessionToken> seen{session.current()};
    const QStringList events{"open",  "sent2", "login1", "close", "open", "login1", "login2",
                             "hold",  "close", "down",   "open",  "end",  "login1", "end"};
    for (const QString &e : events) {
        const SessionToken before = session.current();
        apply(session, e);
        if (session.current() == before)
            continue;
        for (const SessionToken &old : seen)
            QVERIFY2(!session.isCurrent(old), qPrintable(e));
        seen << session.current();
    }
    QCOMPARE(seen.size(), 11);
}

// A mark takes the session under way when it is set, not when it was made,
// and reads as the type's default outside it.
void TestSessionType::markTakesTheSessionWhenSet()
{
    Session session;
    SessionMark<int> blocks(&session);
    QCOMPARE(int(blocks), 0);
    session.loginSucceeded(1);
    QCOMPARE(int(blocks), 0);

    blocks = 0x1;
    blocks |= 0x4;
    QCOMPARE(int(blocks), 0x5);
    session.loginSucceeded(1);
    QCOMPARE(int(blocks), 0x5);

    session.loginSucceeded(2);
    QCOMPARE(int(blocks), 0);
    blocks |= 0x2;
    QCOMPARE(int(blocks), 0x2);

    session.end();
    QCOMPARE(int(blocks), 0);
    session.loginSucceeded(2);
    QCOMPARE(int(blocks), 0);
}

QTEST_GUILESS_MAIN(TestSessionType)
#include "tst_sessiontype.moc"
