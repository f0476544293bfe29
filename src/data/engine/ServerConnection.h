#pragma once

#include <QByteArray>
#include <QString>

namespace velmora {

// Where the office's server database is (the SQL section of Inquiry.ini).
struct ServerConnection {
    QString host = QStringLiteral("localhost");
    int port = 5432;
    QString user;
    QString password; // empty: libpq's password file and environment apply
    QString database;
    QString sslmode = QStringLiteral("prefer");

    // A libpq connection string with every value quoted as libpq wants it.
    QByteArray conninfo() const;
    // The same for the server's own programs (pg_dump): without the password, which reaches them
    // through their environment, and without this program's session settings.
    QByteArray toolConninfo() const;
    // "база inquiry на сервере host:5432" for messages.
    QString display() const;
    // Reads libpq-style "key=value" pairs (host, port, user, password, dbname, sslmode) over the
    // values already set. False, with the pair in `bad`, at a key it does not know or a port that
    // is not a number.
    bool readKeywords(const QString& text, QString* bad = nullptr);
};

} // namespace velmora
