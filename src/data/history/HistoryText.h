#pragma once

#include "data/history/ChangeHistory.h"

#include <QHash>
#include <QString>

namespace velmora {

class Database;

// The change history in plain Russian: columns by their captions on the card, ids of results,
// topics, users and the other reference books by their names, dates as dd.MM.yyyy.
// "12.12.2026 14:05 Иванова М. П.: Результат: «—» → «Положительный»"
class HistoryText {
public:
    // Reads the names of the reference books once.
    explicit HistoryText(Database& db);

    QString line(const history::Event& e) const; // when, who and what
    static QString when(const history::Event& e); // "12.12.2026 14:05"
    static QString who(const history::Event& e);  // "Иванова М. П."
    QString what(const history::Event& e) const;

    // The caption of a column of a year table on the card; the column's name when it has none.
    static QString caption(const QString& table, const QString& column);
    // "Создание", "Изменение", "Удаление", "Ответ", "Ответ из файла", "Прикреплён файл".
    static QString actionName(const QString& action);
    static QStringList actions();
    // A stored value as the card shows it ("—" for nothing).
    QString value(const QString& table, const QString& column, const QJsonValue& v) const;

private:
    QString rowSummary(const QString& base, const QJsonObject& row) const;
    QString userName(qint64 id) const;
    QHash<QString, QHash<qint64, QString>> m_names; // reference table -> id -> name
};

} // namespace velmora
