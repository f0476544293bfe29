#pragma once

#include "data/engine/ServerConnection.h"

#include <QList>
#include <QString>

#include <functional>

namespace velmora {

// Moves an office's data from its shared file to an empty database on a PostgreSQL server.
// The file stays locked for the whole copy. The server's tables are made and filled in one
// transaction that commits only when every table reads back the same as in the file (row count
// and digest). Only then are Inquiry.ini (the old one kept as Inquiry.ini.bak) and the file's
// name (<database>.sdb.migrated) changed, so that a workstation still set up for the file fails
// instead of writing to an abandoned copy.
class OfficeMove {
public:
    OfficeMove(const QString& baseFolder, const ServerConnection& server);

    struct Table {
        QString name;
        qint64 rows = 0;
    };
    struct Summary {
        QList<Table> tables;
        qint64 rows = 0;
        qint64 elapsedMs = 0;
        QString movedFile; // the file's new name
    };

    // One Russian line per step and per table copied.
    std::function<void(const QString& line)> progress;

    // Throws velmora::Error with the Russian reason. Up to the commit a failure leaves the server
    // database empty and the folder untouched; the message says so or what is left to do.
    Summary run();

private:
    void say(const QString& line) const;

    QString m_base;
    ServerConnection m_server;
};

} // namespace velmora
