#pragma once

#include <QObject>

// Which session something belongs to. A default token belongs to the time
// before the first session; every session, and every gap between two, has
// a token of its own.
class SessionToken
{
public:
    SessionToken() = default;

    friend bool operator==(const SessionToken &a, const SessionToken &b)
    {
        return a.m_id == b.m_id;
    }
    friend bool operator!=(const SessionToken &a, const SessionToken &b) { return !(a == b); }

private:
    friend class Session;
    explicit SessionToken(quint64 id) : m_id(id) {}

    quint64 m_id = 0;
};

// The operator's session with one device, as the main window holds it: one
// link and the unit it serves. It begins when the link opens, or with a
// login while none is open, and ends when the link closes, the client is
// replaced, or a login of another unit is taken. A login taken on a link
// without a login, whose every request went to the unit that took it, goes
// on with the session under way; a login of another unit, or on a link that
// served another unit, begins that unit's. A link that opens for a login
// (openForLogin) is the login's link (onLoginLink) until a login is taken
// on it or it closes. While the link lends its port to a side channel
// (holdLink), the closed link does not end the session: releaseLink
// decides by whether the link came back.
// A command, a read mark or an open dialog takes current() when it begins
// and asks isCurrent() before it acts; while the application quits no
// token is current.
class Session : public QObject
{
    Q_OBJECT

public:
    explicit Session(QObject *parent = nullptr) : QObject(parent) {}

    SessionToken current() const { return SessionToken(m_id); }
    // token is the session under way (or the same gap), and the
    // application is not quitting.
    bool isCurrent(const SessionToken &token) const;
    bool active() const { return m_active; }
    // A login was taken in the session under way: the open (or lent) link
    // carries one now. MainWindow::loggedIn tells instead whether a login
    // succeeded since the last Disconnect.
    bool hasLogin() const { return m_active && m_loginUnit >= 0; }
    // The unit whose login the session under way holds, -1 for none.
    int loginUnit() const { return hasLogin() ? m_loginUnit : -1; }
    // The session under way is that of a link opened for a login that no
    // device has taken yet.
    bool onLoginLink() const { return m_active && m_loginLink; }

    // The client's link came up or went down.
    void linkOpened();
    void linkClosed();
    // The link is about to open for a login: once up, it is the login's
    // link (onLoginLink) until a login is taken on it or it closes.
    void openForLogin();
    // A request went out on the link to unit.
    void requestSent(int unit);
    // A login of unit succeeded on the open link.
    void loginSucceeded(int unit);
    // The session ends whatever the link does (Disconnect, new client).
    void end();

    // The link closes to lend its port to a side channel and is given
    // back with releaseLink: the session goes on when linkUp, else it ends.
    void holdLink();
    void releaseLink(bool linkUp);
    // A session waits for its link to come back from a side channel
    // (between holdLink and releaseLink). A port lent while the link was
    // down holds no session and does not count here: only
    // MainWindow::portLent tells that a side channel has the port.
    bool waitsForLink() const { return m_held; }

signals:
    // The current session changed: one ended, began, or both.
    void changed();
    // A session ended (emitted before changed()).
    void ended();
    // A login was taken: the session under way goes on with it, or one
    // began with it (emitted after changed()).
    void loginTaken();

private:
    // Units that requests on the link went to: none yet, or more than one.
    static constexpr int kNoUnit = -1;
    static constexpr int kSeveralUnits = -2;

    void begin(int loginUnit, bool loginLink);

    quint64 m_id = 0;
    bool m_active = false;
    bool m_held = false;
    bool m_forLogin = false;   // the link is opening for a login
    // What follows holds for the session under way only (m_active).
    int m_loginUnit = -1;   // unit of the login taken, -1: none
    bool m_loginLink = false;   // opened for a login that no device has taken
    // The unit every request on the link went to, while it has no login.
    int m_servedUnit = kNoUnit;
};

// A value that holds only in the session it was set in (which blocks of a
// table were read, an address the device told); outside it, it reads as
// the lapsed value given at construction (T() unless told). It takes the
// session under way when it is set: for a reply handler on the serial
// link that is the session the request was sent in, since the client
// answers its requests in order, a session changes on an open link only
// with a login answer, and what is asked after a login goes to the login's
// unit. A mark without a session always reads as lapsed.
template <class T>
class SessionMark
{
public:
    explicit SessionMark(const Session *session, const T &lapsed = T())
        : m_session(session), m_lapsed(lapsed), m_value(lapsed)
    {
    }

    SessionMark &operator=(const T &value)
    {
        m_value = value;
        m_token = sessionNow();
        return *this;
    }
    SessionMark &operator|=(const T &bits) { return *this = T(*this) | bits; }
    operator T() const { return value(); }
    const T *operator->() const { return &value(); }

    // The value to change in place; from then on it holds in the session
    // under way (starting from the lapsed value when it had lapsed).
    T &edit()
    {
        m_value = value();
        m_token = sessionNow();
        return m_value;
    }
    // Reads as lapsed from now on.
    void clear() { *this = m_lapsed; }

private:
    const T &value() const
    {
        return m_session && m_session->isCurrent(m_token) ? m_value : m_lapsed;
    }
    SessionToken sessionNow() const { return m_session ? m_session->current() : SessionToken(); }

    const Session *m_session;
    T m_lapsed;
    SessionToken m_token;
    T m_value;
};
