#pragma once

#include <QByteArray>
#include <QString>

namespace velmora {

class Database;

// The templates that come with the program, as an office database holds them: the answer
// letters and the inquiry card put into a new database, added again on request, and upgraded
// once in an existing one. The windows' work with the templates is TemplateStore's.

// Puts the templates that come with the program into a new database: the answer letters and
// the inquiry card. Tables that already hold templates are left alone.
void installShippedTemplates(Database& db);

// Adds each shipped template whose content no row holds yet; returns how many were added.
int addMissingShippedTemplates(Database& db);

// An office's existing database, once, when the letters came per kind: a shipped letter the
// office never edited takes its successor (in place, so inquiries that chose it keep it; a name
// the office gave it stays), shipped letters get their kind, and the new ones are added. An
// edited letter is the office's own and is left as it is.
void upgradeShippedTemplates(Database& db);

// A new office database: the schema script with its reference rows (the shipped one when none
// is given), then the shipped templates, in one transaction.
void createOfficeDatabase(Database& db, const QString& script = {});

// A template's content as an earlier version shipped it, never edited by the office.
bool isRetiredTemplate(const QByteArray& content);

} // namespace velmora
