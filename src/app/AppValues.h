#pragma once

#include <QString>
#include <QtGlobal>

namespace velmora {

// The user this run works under; set once at sign-in.
struct CurrentUser {
    quint16 id = 0;
    QString name;
    quint16 role = 0; // 0 view .. 4 administrator
};

enum Role : quint16 {
    RoleView = 0,
    RoleExecutive = 1,
    RoleOwnInquiries = 2,
    RoleAllInquiries = 3,
    RoleAdministrator = 4,
};

// Process-wide values filled during start-up and read everywhere.
struct AppValues {
    QString baseFolder;     // working directory at start-up
    QString tempFolder;     // TEMP, empty when unset
    QString answersFolder;  // base + "/Ответы"
    QString attachedFolder; // answers + "/Файлы/"
    QString templateCache;  // base + "/tpl_cache/"
    bool questionnaireMode = false;
    bool autoBackup = true;
    QString establishment;
    QString directorName;
    QString directorPos;
    bool autoSignIn = false;
    CurrentUser user;
};

} // namespace velmora
