#pragma once

#include <QHash>
#include <QString>

namespace velmora::passwords {

// Passwords are kept as salted Argon2id hashes in the same column that once held them in plain
// text. A stored value without the hash prefix is an old plain password; an empty one means
// "no password" (automatic sign-in and the administrator of a new office rely on it).

// The stored form of a typed password: empty stays empty, anything else becomes a hash.
QString hash(const QString& password);
bool isHash(const QString& stored);
// Does the typed password match what is stored (hash, old plain text or empty)?
bool matches(const QString& stored, const QString& typed);
// Stored in plain text and not empty: to be replaced by its hash.
bool needsHash(const QString& stored);

} // namespace velmora::passwords

namespace velmora {

class Database;

// Slows guessing at the sign-in: after each failure for a name the next attempt for it waits
// twice as long (1 s, 2 s, 4 s ... at most 30 s); a success starts the name afresh.
// Times are milliseconds of a monotonic clock, passed in so that tests need not wait.
class SignInDelay {
public:
    // The pause after the failure that follows `failuresBefore` earlier ones, in seconds.
    static int pauseSeconds(int failuresBefore);
    // Whole seconds (rounded up) before the name may try again; 0 when it may now.
    int secondsLeft(const QString& name, qint64 nowMs) const;
    void failed(const QString& name, qint64 nowMs);
    void succeeded(const QString& name);

private:
    struct State {
        int failures = 0;
        qint64 allowedAtMs = 0;
    };
    QHash<QString, State> m_names;
};

} // namespace velmora

namespace velmora::signin {

// The same pause, shared by every workstation and tool of the office: a name's failures are
// kept in the database's settings (both engines have the table), so closing the program or
// running a tool again does not start afresh. Times are milliseconds of the wall clock, which
// workstations share; a clock a little off shifts a pause of at most 30 s, nothing more.

// Milliseconds before `name` may try again; 0 when it may now.
qint64 pauseMs(Database& db, const QString& name, qint64 nowMs);
// Counts a failure for the name and starts its pause; returns the failures in a row.
int failed(Database& db, const QString& name, qint64 nowMs);
void succeeded(Database& db, const QString& name);

} // namespace velmora::signin
