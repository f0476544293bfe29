/*
 * Turns stored history events into the Russian lines the windows show. The constructor loads each
 * reference book into `m_names`, keyed by the id column it explains, plus "user" for people.
 * `what` parses the event's JSON `data` and chooses wording by action, then by the year table's
 * base name. It uses `value` to render each old and new value, `caption` to label columns and
 * `rowSummary` to name a detail row. `line` joins `when`, `who` and `what`.
 */
#include "data/history/HistoryText.h"

#include "app/PersonName.h"
#include "data/engine/Database.h"
#include "data/journal/InquiryCodes.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace velmora {

namespace {

// Drops the four-character year suffix, so "inquiries2026" and "inquiries2025" both give
// "inquiries" and share one set of captions and wording.
QString baseOf(const QString& table) { return table.left(table.size() - 4); }

QString quoted(const QString& s) { return QStringLiteral("«") + s + QStringLiteral("»"); }

// Column -> reference table and its name column.
struct Lookup {
    const char* column;
    const char* table;
    const char* nameColumn;
};
// Each entry says which reference table explains an id column, e.g. a `topic_id` of 7 is shown as
// `topic_name` of row 7 of `v_topic`. The column, not the table, becomes the key in `m_names`,
// because `value` looks names up by column.
constexpr Lookup kLookups[] = {
    {"result_id", "v_result", "result_name"},   {"topic_id", "v_topic", "topic_name"},
    {"source_id", "v_source", "source_name"},   {"status_id", "v_status", "status_name"},
    {"sentby_id", "v_sentby", "sentby_name"},   {"inquiry_type", "v_inqtype", "name"},
    {"template_id", "templates", "template_name"},
};

// Both columns resolve through the "user" map loaded separately in the constructor, not through
// `kLookups`.
bool isUserColumn(const QString& c) { return c == QLatin1String("user_id") || c == QLatin1String("registar_id"); }
// Any column ending in "_date" is reformatted, if it parses as yyyy-MM-dd.
bool isDateColumn(const QString& c) { return c.endsWith(QLatin1String("_date")); }
// These columns render as "да" when nonzero and "нет" when zero, including `due_days`.
bool isFlagColumn(const QString& c)
{
    return c == QLatin1String("control") || c == QLatin1String("notified") || c == QLatin1String("due_days");
}

struct Caption {
    const char* base;
    const char* column;
    const char* text;
};
// As the card labels them.
constexpr Caption kCaptions[] = {
    {"inquiries", "reg_id", "Рег. №"},
    {"inquiries", "reg_date", "Дата регистрации"},
    {"inquiries", "inquiry_type", "Вид обращения"},
    {"inquiries", "source_id", "Категория"},
    {"inquiries", "subject", "Содержание обращения"},
    {"inquiries", "birth_year", "Год рождения"},
    {"inquiries", "topic_id", "Тематика"},
    {"inquiries", "content", "Доп. сведения"},
    {"inquiries", "declarant", "ФИО заявителя"},
    {"inquiries", "declarant_contact", "Контактное лицо"},
    {"inquiries", "status_id", "Статус заявителя"},
    {"inquiries", "out_num", "Исх. №"},
    {"inquiries", "out_date", "Исх. дата"},
    {"inquiries", "address", "Адрес"},
    {"inquiries", "phone", "Телефон"},
    {"inquiries", "due_days", "Срочный"},
    {"inquiries", "control", "Контроль"},
    {"inquiries", "prepaid", "Предоплата"},
    {"inquiries", "result_id", "Результат"},
    {"inquiries", "result_date", "Дата ответа"},
    {"inquiries", "user_id", "Исполнитель"},
    {"inquiries", "sentby_id", "Ответ дан"},
    {"inquiries", "sent_num", "Исх. № ответа"},
    {"inquiries", "notes_exec", "Примечание"},
    {"inquiries", "notes", "Заметки"},
    {"inquiries", "docs_count", "Рассмотрено"},
    {"inquiries", "used_count", "Использовано документов"},
    {"inquiries", "registar_id", "Зарегистрировал"},
    {"inquiries", "count", "Повтор"},
    {"inquiries", "notified", "Уведомление"},
    {"inquiries", "template_id", "Шаблон ответа"},
    {"inquiries", "copies_count", "Копий"},
    {"inquiries", "lists_count", "Листов"},
    {"inquiries", "price", "Стоимость"},
    {"inquiries", "due_date", "Срок исполнения"},
    {"inquiries", "web_id", "Обращение с сайта"},
    {"executives", "user_id", "Исполнитель"},
    {"executives", "start_date", "Дата получения обращения"},
    {"executives", "end_date", "Дата исполнения обращения"},
    {"orders", "user_id", "Автор"},
    {"orders", "exec_id", "Исполнитель"},
    {"orders", "start_date", "Дата резолюции"},
    {"orders", "work_desc", "Резолюция"},
    {"orders", "end_date", "Срок"},
    {"documents", "doc_num", "Номер"},
    {"documents", "doc_title", "Название"},
    {"documents", "doc_ext", "Расширение"},
    {"documents", "case_num", "Дело"},
    {"documents", "sheets", "Листы"},
    {"documents", "fund_num", "Фонд"},
    {"documents", "opis", "Опись"},
    {"documents", "user_id", "Добавил"},
};

struct ActionName {
    const char* action;
    const char* text;
};
// The order here is also the order `actions()` returns.
constexpr ActionName kActions[] = {
    {history::kInsert, "Создание"},       {history::kUpdate, "Изменение"},
    {history::kDelete, "Удаление"},       {history::kAnswer, "Ответ"},
    {history::kAnswerFile, "Ответ из файла"}, {history::kAttach, "Прикреплён файл"},
    {history::kSignInFailed, "Вход"},
};

} // namespace

// If a reference table does not exist, no map is created for its column, so `value` prints that
// column's raw number. If the table exists but is empty, the map exists and unknown ids print as
// "№ id".
HistoryText::HistoryText(Database& db)
{
    auto load = [&](const QString& table, const QString& nameColumn, const QString& key) {
        if (!db.tableExists(table))
            return;
        // `operator[]` creates the entry before any row is read, which is why an empty table still
        // gets a map.
        QHash<qint64, QString>& names = m_names[key];
        // Both names are fixed identifiers of this file.
        for (const QVariantList& r : db.rows(QStringLiteral("SELECT id, %1 FROM %2").arg(nameColumn, table)))
            names.insert(r.value(0).toLongLong(), r.value(1).toString());
    };
    for (const Lookup& l : kLookups)
        load(QLatin1String(l.table), QLatin1String(l.nameColumn), QLatin1String(l.column));
    // People are keyed under "user", the key that `userName` reads.
    load(QStringLiteral("v_user"), QStringLiteral("user_name"), QStringLiteral("user"));
}

// Example: "2026-12-12 14:05:31" gives "12.12.2026 14:05", with the seconds dropped. Text that
// does not parse is returned unchanged.
QString HistoryText::when(const history::Event& e)
{
    const QDateTime t = QDateTime::fromString(e.happened, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return t.isValid() ? t.toString(QStringLiteral("dd.MM.yyyy HH:mm")) : e.happened;
}

// A blank name means the event was stored with no signed-in user. Non-breaking spaces in the
// shortened name are turned into ordinary ones.
QString HistoryText::who(const history::Event& e)
{
    if (e.userName.trimmed().isEmpty())
        return QStringLiteral("(без входа в программу)");
    return SurnameWithInitials(e.userName.trimmed()).replace(QChar(0x00A0), QLatin1Char(' '));
}

QString HistoryText::line(const history::Event& e) const
{
    return when(e) + QLatin1Char(' ') + who(e) + QStringLiteral(": ") + what(e);
}

// Falls back to the bare column name when no caption matches, so new columns still show up
// readably.
QString HistoryText::caption(const QString& table, const QString& column)
{
    const QString base = baseOf(table);
    for (const Caption& c : kCaptions)
        if (base == QLatin1String(c.base) && column == QLatin1String(c.column))
            return QString::fromUtf8(c.text);
    return column;
}

// An action missing from `kActions` is shown as stored.
QString HistoryText::actionName(const QString& action)
{
    for (const ActionName& a : kActions)
        if (action == QLatin1String(a.action))
            return QString::fromUtf8(a.text);
    return action;
}

QStringList HistoryText::actions()
{
    QStringList out;
    for (const ActionName& a : kActions)
        out << QString::fromLatin1(a.action);
    return out;
}

// An id that is absent from the user map, or has an empty name, is shown as "№ id".
QString HistoryText::userName(qint64 id) const
{
    const QString full = m_names.value(QStringLiteral("user")).value(id);
    if (full.isEmpty())
        return QStringLiteral("№ %1").arg(id);
    return SurnameWithInitials(full.trimmed()).replace(QChar(0x00A0), QLatin1Char(' '));
}

// The order of checks matters. Null comes first, then flags, users, the `docs_count` code and the
// reference lookups; only after those comes the plain text. A flag or id column therefore never
// reaches the generic formatting.
QString HistoryText::value(const QString& table, const QString& column, const QJsonValue& v) const
{
    const QString dash = QStringLiteral("—");
    if (v.isNull() || v.isUndefined())
        return dash;
    if (isFlagColumn(column))
        return v.toVariant().toLongLong() != 0 ? QStringLiteral("да") : QStringLiteral("нет");
    if (isUserColumn(column)) {
        const qint64 id = v.toVariant().toLongLong();
        return id > 0 ? userName(id) : dash;
    }
    // `docs_count` of the inquiries table is a 1-based index into `codes::considerations()`. For
    // example, 2 shows the second entry, while 0 or anything past the list's end shows "—".
    if (column == QLatin1String("docs_count") && baseOf(table) == QLatin1String("inquiries")) {
        const qint64 key = v.toVariant().toLongLong();
        const QStringList considered = codes::considerations();
        return key >= 1 && key <= considered.size() ? considered[key - 1] : dash;
    }
    // Only columns whose reference table existed when this object was built are found here.
    const auto names = m_names.constFind(column);
    if (names != m_names.cend()) {
        const qint64 id = v.toVariant().toLongLong();
        if (id <= 0)
            return dash;
        const QString name = names->value(id);
        return name.isEmpty() ? QStringLiteral("№ %1").arg(id) : name;
    }
    // Doubles use 15 significant digits, so a JSON number 1500 prints as "1500" and 12.5 as
    // "12.5", never "1500.0".
    QString text = v.isDouble() ? QString::number(v.toDouble(), 'g', 15) : v.toVariant().toString();
    if (isDateColumn(column)) {
        const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        if (d.isValid())
            text = d.toString(QStringLiteral("dd.MM.yyyy"));
    }
    // An empty result, such as an empty string value, is shown as the dash, like null.
    return text.isEmpty() ? dash : text;
}

// Names a detail row for its event line. An executive is shown by the user's name and a resolution
// by its quoted text. A document with a `fund_num` is an archive reference shown by its title;
// otherwise it is shown as title plus extension. Any other base gives an empty string.
QString HistoryText::rowSummary(const QString& base, const QJsonObject& row) const
{
    auto text = [&](const char* c) { return row.value(QLatin1String(c)).toVariant().toString().trimmed(); };
    if (base == QLatin1String("executives"))
        return value(base, QStringLiteral("user_id"), row.value(QStringLiteral("user_id")));
    if (base == QLatin1String("orders"))
        return quoted(text("work_desc"));
    if (base == QLatin1String("documents")) {
        if (!text("fund_num").isEmpty())
            return QStringLiteral("архивная ссылка ") + quoted(text("doc_title"));
        return quoted(text("doc_title") + text("doc_ext"));
    }
    return {};
}

QString HistoryText::what(const history::Event& e) const
{
    // Invalid or non-object JSON yields an empty object, so the wording below still builds, just
    // with empty parts.
    const QJsonObject data = QJsonDocument::fromJson(e.data.toUtf8()).object();
    const QString base = baseOf(e.table);
    const QJsonObject row = data.value(QStringLiteral("row")).toObject();
    auto file = [&] { return quoted(data.value(QStringLiteral("file")).toString()); };

    // File and sign-in events are worded from `data` alone, whatever their table.
    if (e.action == QLatin1String(history::kAnswer))
        return QStringLiteral("Создан ответ ") + file();
    if (e.action == QLatin1String(history::kAnswerFile))
        return QStringLiteral("Ответ заменён файлом ") + file();
    if (e.action == QLatin1String(history::kAttach))
        return QStringLiteral("Прикреплён файл ") + file();
    if (e.action == QLatin1String(history::kSignInFailed))
        return QStringLiteral("Неверный пароль при входе под именем ")
            + quoted(data.value(QStringLiteral("user_name")).toString());

    QStringList changes;
    // Each change is a `[column, old, new]` array, e.g. `["result_id", null, 3]`, which becomes
    // "Результат: «—» → «Положительный»" when row 3 of `v_result` has that name.
    for (const QJsonValue& c : data.value(QStringLiteral("changes")).toArray()) {
        const QJsonArray a = c.toArray();
        const QString column = a.at(0).toString();
        changes << caption(e.table, column) + QStringLiteral(": ") + quoted(value(e.table, column, a.at(1)))
                       + QStringLiteral(" → ") + quoted(value(e.table, column, a.at(2)));
    }
    const QString changed = changes.join(QStringLiteral("; "));
    const bool insert = e.action == QLatin1String(history::kInsert);
    const bool update = e.action == QLatin1String(history::kUpdate);

    // For an inquiry, an insert shows its registration number and an update lists its changes. Any
    // other action is worded as a deletion, counting the detail rows stored under "details".
    if (base == QLatin1String("inquiries")) {
        if (insert)
            return QStringLiteral("Зарегистрировано обращение ") + e.regNum;
        if (update)
            return changed;
        QStringList parts;
        const QJsonObject details = data.value(QStringLiteral("details")).toObject();
        const std::pair<const char*, const char*> kinds[] = {
            {"executives", "исполнителей"}, {"orders", "резолюций"}, {"documents", "документов"}};
        // Only non-empty kinds are listed. For example, 2 executives and 1 document give "
        // (исполнителей: 2, документов: 1)"; with none, the parentheses are left off.
        for (const auto& [key, word] : kinds) {
            const int n = int(details.value(QLatin1String(key)).toArray().size());
            if (n > 0)
                parts << QStringLiteral("%1: %2").arg(QString::fromUtf8(word)).arg(n);
        }
        return QStringLiteral("Обращение %1 удалено").arg(e.regNum)
            + (parts.isEmpty() ? QString() : QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + QLatin1Char(')'));
    }
    const QString summary = rowSummary(base, row);
    if (base == QLatin1String("executives")) {
        if (insert)
            return QStringLiteral("Назначен исполнитель ") + summary;
        if (update)
            return QStringLiteral("Исполнитель ") + summary + QStringLiteral(": ") + changed;
        return QStringLiteral("Снят исполнитель ") + summary;
    }
    if (base == QLatin1String("orders")) {
        if (insert)
            return QStringLiteral("Добавлена резолюция ") + summary;
        if (update)
            return QStringLiteral("Резолюция: ") + changed;
        return QStringLiteral("Удалена резолюция ") + summary;
    }
    // Every base other than inquiries, executives and orders gets document wording.
    if (insert)
        return QStringLiteral("Добавлен документ: ") + summary;
    if (update)
        return QStringLiteral("Документ ") + summary + QStringLiteral(": ") + changed;
    return QStringLiteral("Удалён документ: ") + summary;
}

} // namespace velmora
