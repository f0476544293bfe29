#pragma once

// The citizens' pages: plain HTML and one style sheet, no scripts. Every text that came from
// outside (what the citizen typed, what the office reported) goes through escape().

#include "ReceptionConfig.h"
#include "ReceptionStore.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

namespace velmora::reception::page {

QString escape(const QString& text);

// The form as it is shown: empty, or sent back with what was typed and what is wrong.
struct FormState {
    QMap<QString, QString> values; // by field name
    bool consent = false;
    QMap<QString, QString> errors; // by field name; "" for the form as a whole
    QString notice;                // why the whole form came back (too fast, too many, ...)
    bool filesDropped = false;     // files were chosen: they must be chosen again
    QString token;
};

// The fields in the order of the form, with their labels.
const QList<QPair<QString, QString>>& fieldLabels();

QByteArray form(const ReceptionConfig& c, const FormState& s);
QByteArray submitted(const ReceptionConfig& c, const QString& code, const QString& subject, int files);
// `typed` is the code as typed; `found` is empty when there is no such inquiry (or nothing typed).
QByteArray status(const ReceptionConfig& c, const QString& typed, const std::optional<StoredInquiry>& found);
QByteArray message(const ReceptionConfig& c, const QString& title, const QString& text);

extern const char* const kStyle;

// What an inquiry's state means to its sender.
QString stateText(const Progress& p);
QString resultText(int result);

} // namespace velmora::reception::page
