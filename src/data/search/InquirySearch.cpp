#include "data/search/InquirySearch.h"

#include "data/engine/Database.h"

#include <QHash>
#include <QSet>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

namespace velmora::search {

// Words are runs of Latin and Russian letters and digits after folding case and ё, cut and
// numbered here rather than by the server's parser; each column's words start one place after
// the previous column's, so that a phrase never runs from one column into the next.
const char* const kServerCreateScript =
    "CREATE TABLE IF NOT EXISTS inquiry_search (\n"
    "  year            bigint NOT NULL,\n"
    "  id              bigint NOT NULL,\n"
    "  applicant       text NOT NULL,\n"
    "  address         text NOT NULL,\n"
    "  words           tsvector NOT NULL,\n"
    "  applicant_words tsvector NOT NULL,\n"
    "  PRIMARY KEY (year, id)\n"
    ");\n"
    "CREATE INDEX IF NOT EXISTS ix_inquiry_search_words ON inquiry_search USING gin (words);\n"
    "CREATE INDEX IF NOT EXISTS ix_inquiry_search_applicant ON inquiry_search USING gin (applicant_words);\n"
    "CREATE OR REPLACE FUNCTION velmora_search_words(parts text[]) RETURNS tsvector LANGUAGE sql IMMUTABLE AS $$\n"
    "  SELECT coalesce(string_agg(w || ':' || least(pos, 16383), ' '), '')::tsvector\n"
    "  FROM (SELECT s.w, row_number() OVER (ORDER BY c.p, s.n) + c.p - 1 AS pos\n"
    "        FROM unnest(parts) WITH ORDINALITY AS c(t, p),\n"
    "             regexp_split_to_table(translate(lower(coalesce(c.t, '')), 'АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯЁё', 'абвгдежзийклмнопрстуфхцчшщъыьэюяее'),\n"
    "                                   '[^0-9a-zа-я]+') WITH ORDINALITY AS s(w, n)\n"
    "        WHERE s.w <> '' AND octet_length(s.w) < 2000) x\n"
    "$$;\n"
    "CREATE OR REPLACE FUNCTION velmora_search_entry(y bigint, r anyelement) RETURNS inquiry_search\n"
    "LANGUAGE plpgsql STABLE AS $$\n"
    "DECLARE e inquiry_search;\n"
    "BEGIN\n"
    "  e.year := y;\n"
    "  e.id := r.id;\n"
    "  e.applicant := replace(replace(coalesce(r.declarant, ''), 'ё', 'е'), 'Ё', 'Е');\n"
    "  e.address := replace(replace(coalesce(r.address, ''), 'ё', 'е'), 'Ё', 'Е');\n"
    "  e.words := velmora_search_words(ARRAY[\n"
    "    coalesce((SELECT t.prefix FROM v_inqtype t WHERE t.id = r.inquiry_type), '') || coalesce(r.reg_id::text, '')\n"
    "      || CASE WHEN r.count > 1 THEN '/' || r.count ELSE '' END || ' ' || coalesce(r.reg_id::text, ''),\n"
    "    r.declarant, r.declarant_contact, r.address, r.subject, r.content, r.phone, r.notes]);\n"
    "  e.applicant_words := velmora_search_words(ARRAY[r.declarant]);\n"
    "  RETURN e;\n"
    "END $$;\n"
    "CREATE OR REPLACE FUNCTION velmora_search_sync() RETURNS trigger LANGUAGE plpgsql AS $$\n"
    "DECLARE y bigint := substring(TG_TABLE_NAME FROM 10)::bigint;\n"
    "BEGIN\n"
    "  IF TG_OP <> 'INSERT' THEN\n"
    "    DELETE FROM inquiry_search s WHERE s.year = y AND s.id = OLD.id;\n"
    "  END IF;\n"
    "  IF TG_OP <> 'DELETE' THEN\n"
    "    INSERT INTO inquiry_search SELECT e.* FROM velmora_search_entry(y, NEW) e;\n"
    "  END IF;\n"
    "  RETURN NULL;\n"
    "END $$;\n";

namespace {

// Rows of the index are keyed by year and id together: ids restart in every year's table.
constexpr qint64 kYearShift = 32;
constexpr qint64 kIdMask = (qint64(1) << kYearShift) - 1;
qint64 rowKey(int year, qint64 id) { return (qint64(year) << kYearShift) + id; }

// The folded text of a column, as the triggers store it (ё is one character either way, so
// the folded text keeps the positions of the original).
QString foldSql(const QString& expr)
{
    return QStringLiteral("replace(replace(coalesce(%1, ''), 'ё', 'е'), 'Ё', 'Е')").arg(expr);
}

// The indexed values of an inquiries row named `r` (NEW in a trigger, a table alias elsewhere).
// The number is there with and without its prefix, so both "Т12" and "12" find it.
QString indexedValues(const QString& r)
{
    const QString number =
        QStringLiteral("coalesce((SELECT prefix FROM v_inqtype WHERE id = %1.inquiry_type), '') || coalesce(%1.reg_id, '')"
                       " || CASE WHEN %1.count > 1 THEN '/' || %1.count ELSE '' END || ' ' || coalesce(%1.reg_id, '')")
            .arg(r);
    QStringList values{foldSql(number)};
    for (const char* column : {"declarant", "declarant_contact", "address", "subject", "content", "phone", "notes"})
        values << foldSql(r + QLatin1Char('.') + QLatin1String(column));
    return values.join(QStringLiteral(", "));
}

const QString kColumns = QStringLiteral("rowid, number, applicant, contact, address, subject, content, phone, notes");
constexpr int kSubjectColumn = 4;

QString triggerName(int year, const char* what)
{
    return QStringLiteral("inquiries%1_search_%2").arg(year).arg(QLatin1String(what));
}

bool indexExists(Database& db)
{
    if (db.isServer())
        return db.tableExists(QStringLiteral("inquiry_search"));
    return db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'inquiry_search'")).toInt() > 0;
}

// On a server one trigger per year's table keeps the index in step.
QString serverTrigger(int year)
{
    return QStringLiteral("inquiries%1_search").arg(year);
}

bool triggersPresent(Database& db, int year)
{
    if (db.isServer())
        return db.scalar(QStringLiteral("SELECT count(*) FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                                        "WHERE c.relname = ? AND t.tgname = ? AND pg_table_is_visible(c.oid)"),
                         {QStringLiteral("inquiries%1").arg(year), serverTrigger(year)})
                   .toInt()
            == 1;
    return db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND name IN (?, ?, ?)"),
                     {triggerName(year, "ins"), triggerName(year, "upd"), triggerName(year, "del")})
               .toInt()
        == 3;
}

void dropTriggers(Database& db, int year)
{
    if (db.isServer()) {
        db.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON inquiries%2").arg(serverTrigger(year)).arg(year));
        return;
    }
    for (const char* what : {"ins", "upd", "del"})
        db.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(triggerName(year, what)));
}

void createTriggers(Database& db, int year)
{
    if (db.isServer()) {
        db.execScript(QStringLiteral("CREATE OR REPLACE TRIGGER %1 AFTER INSERT OR DELETE OR UPDATE OF id, reg_id, inquiry_type, "
                                     "count, declarant, declarant_contact, address, subject, content, phone, notes "
                                     "ON inquiries%2 FOR EACH ROW EXECUTE FUNCTION velmora_search_sync()")
                          .arg(serverTrigger(year))
                          .arg(year));
        return;
    }
    const QString y = QString::number(year);
    const QString key = QStringLiteral("(%1 << %2) + ").arg(y).arg(kYearShift);
    const QString insertNew =
        QStringLiteral("INSERT INTO inquiry_search (%1) VALUES (%2NEW.id, %3);").arg(kColumns, key, indexedValues(QStringLiteral("NEW")));
    const QString deleteOld = QStringLiteral("DELETE FROM inquiry_search WHERE rowid = %1OLD.id;").arg(key);
    // Only the indexed columns (and the prefix's kind) wake the update trigger: a status change
    // or a posted result does not rewrite the index.
    db.execScript(QStringLiteral(
                      "CREATE TRIGGER IF NOT EXISTS %1 AFTER INSERT ON inquiries%4 BEGIN %5 END;\n"
                      "CREATE TRIGGER IF NOT EXISTS %2 AFTER UPDATE OF id, reg_id, inquiry_type, count, declarant, "
                      "declarant_contact, address, subject, content, phone, notes ON inquiries%4 BEGIN %6 %5 END;\n"
                      "CREATE TRIGGER IF NOT EXISTS %3 AFTER DELETE ON inquiries%4 BEGIN %6 END;\n")
                      .arg(triggerName(year, "ins"), triggerName(year, "upd"), triggerName(year, "del"), y, insertNew,
                           deleteOld));
}

void indexYear(Database& db, int year)
{
    if (db.isServer()) {
        db.exec(QStringLiteral("DELETE FROM inquiry_search WHERE year = ?"), {year});
        db.exec(QStringLiteral("INSERT INTO inquiry_search SELECT e.* FROM inquiries%1 i, velmora_search_entry(%1, i) e").arg(year));
        return;
    }
    db.exec(QStringLiteral("DELETE FROM inquiry_search WHERE rowid >= ? AND rowid < ?"),
            {rowKey(year, 0), rowKey(year + 1, 0)});
    db.exec(QStringLiteral("INSERT INTO inquiry_search (%1) SELECT (%2 << %3) + i.id, %4 FROM inquiries%2 i")
                .arg(kColumns)
                .arg(year)
                .arg(kYearShift)
                .arg(indexedValues(QStringLiteral("i"))));
}

// What a user typed, cut into terms: a quoted phrase or a bare word, each maybe a beginning.
struct Term {
    QString text; // folded, still to be cut into words
    bool prefix = false;
};

QList<Term> userTerms(const QString& userText)
{
    const QString text = fold(userText);
    QList<Term> terms;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == u'"') {
            qsizetype close = text.indexOf(u'"', i + 1);
            if (close < 0)
                close = n;
            const QString phrase = text.mid(i + 1, close - i - 1);
            i = close + 1;
            const bool prefix = i < n && text[i] == u'*';
            if (prefix)
                ++i;
            terms.append({phrase, prefix});
        } else {
            qsizetype end = i;
            while (end < n && !text[end].isSpace() && text[end] != u'"')
                ++end;
            const QString word = text.mid(i, end - i);
            i = end;
            terms.append({word, word.endsWith(u'*')});
        }
    }
    return terms;
}

// A phrase for the server: its words one after another, the last maybe a beginning. Only
// letters and digits are left in the words, so quoting them is all the syntax there is.
QString tsPhrase(const QStringList& tokens, bool prefix)
{
    QStringList quoted;
    for (const QString& t : tokens)
        quoted << QLatin1Char('\'') + t + QLatin1Char('\'');
    QString out = quoted.join(QStringLiteral(" <-> "));
    if (prefix && !out.isEmpty())
        out += QStringLiteral(":*");
    return tokens.size() > 1 ? QLatin1Char('(') + out + QLatin1Char(')') : out;
}

// A word as the server's index has it: a run of Latin and Russian letters and digits, once
// case and ё are folded.
const QRegularExpression& serverWord()
{
    static const QRegularExpression word(QStringLiteral("[0-9a-zа-я]+"));
    return word;
}

// What a user typed, cut for the server once per search: the query, and the words the subject's
// marks look for.
struct ServerQuery {
    QString tsQuery; // every term required
    QSet<QString> whole;
    QStringList beginnings;
};

ServerQuery serverQuery(const QList<Term>& terms)
{
    ServerQuery q;
    QStringList parts;
    for (const Term& t : terms) {
        QStringList tokens = serverWords(t.text);
        if (tokens.isEmpty())
            continue;
        parts << tsPhrase(tokens, t.prefix);
        if (t.prefix)
            q.beginnings << tokens.takeLast();
        for (const QString& w : tokens)
            q.whole.insert(w);
    }
    q.tsQuery = parts.join(QStringLiteral(" & "));
    return q;
}

// The subject's words that the query names, for marking: the file's index marks them itself.
QList<std::pair<int, int>> serverMarks(const QString& subject, const ServerQuery& q)
{
    const QString folded = fold(subject).toLower();
    QList<std::pair<int, int>> marks;
    if (folded.size() != subject.size())
        return marks;
    for (QRegularExpressionMatchIterator it = serverWord().globalMatch(folded); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString w = m.captured(0);
        if (q.whole.contains(w)
            || std::any_of(q.beginnings.cbegin(), q.beginnings.cend(), [&](const QString& b) { return w.startsWith(b); }))
            marks.append({int(m.capturedStart(0)), int(m.capturedLength(0))});
    }
    return marks;
}

// One term of the expression: the words of `text` as a quoted phrase (a word is a phrase of
// one), so nothing of it is read as syntax.
QString phraseTerm(const QString& text, bool prefix)
{
    const QStringList tokens = words(text);
    if (tokens.isEmpty())
        return {};
    return QLatin1Char('"') + tokens.join(QLatin1Char(' ')) + QLatin1Char('"') + (prefix ? QStringLiteral("*") : QString());
}

// Reads rows of any year's table by id; one prepared statement per year.
class Loader {
public:
    explicit Loader(Database& db) : m_db(db) {}

    InquiryRef load(int year, qint64 id)
    {
        Statement* st = statement(year);
        if (!st)
            return {};
        st->reset();
        st->bind(1, id);
        if (!st->step())
            return {};
        InquiryRef r;
        r.year = year;
        r.id = id;
        const QString prefix = st->text(0);
        const qint64 count = st->integer(2);
        r.number = prefix + QString::number(st->integer(1)) + (count > 1 ? QLatin1Char('/') + QString::number(count) : QString());
        r.date = storedDate(st->value(3));
        r.declarant = st->text(4);
        const QString contact = st->text(5);
        r.applicant = contact.isEmpty() ? r.declarant : r.declarant + QStringLiteral(", ") + contact;
        r.address = st->text(6);
        r.subject = st->text(7);
        r.content = st->text(8);
        r.result = st->text(9);
        r.organisation = st->integer(10) != 0;
        return r;
    }

private:
    Statement* statement(int year)
    {
        auto it = m_statements.find(year);
        if (it == m_statements.end()) {
            std::unique_ptr<Statement> st;
            try {
                st = std::make_unique<Statement>(
                    m_db, QStringLiteral("SELECT t.prefix, i.reg_id, i.count, i.reg_date, i.declarant, i.declarant_contact, "
                                         "i.address, i.subject, i.content, r.result_name, s.legal FROM inquiries%1 i "
                                         "LEFT JOIN v_inqtype t ON t.id = i.inquiry_type "
                                         "LEFT JOIN v_result r ON r.id = i.result_id AND i.result_id > 0 "
                                         "LEFT JOIN v_status s ON s.id = i.status_id WHERE i.id = ?")
                              .arg(year));
            } catch (const DbError&) {
                // a year table dropped since it was indexed: its rows are simply not shown
            }
            it = m_statements.insert(year, std::shared_ptr<Statement>(std::move(st)));
        }
        return it->get();
    }

    Database& m_db;
    QHash<int, std::shared_ptr<Statement>> m_statements;
};

// Takes the highlight markers out of `marked` and, when what is left is the folded subject,
// keeps their places for the original text.
void markSubject(InquiryRef& r, const QString& marked)
{
    QString plain;
    QList<std::pair<int, int>> marks;
    int start = -1;
    for (const QChar c : marked) {
        if (c == QChar(1)) {
            start = int(plain.size());
        } else if (c == QChar(2)) {
            if (start >= 0)
                marks.append({start, int(plain.size()) - start});
            start = -1;
        } else {
            plain += c;
        }
    }
    if (plain == fold(r.subject))
        r.subjectMarks = marks;
}

// The FTS5 expression of the terms: each a quoted phrase, so nothing is read as syntax.
QString ftsExpression(const QList<Term>& terms)
{
    QStringList out;
    for (const Term& t : terms) {
        const QString term = phraseTerm(t.text, t.prefix);
        if (!term.isEmpty())
            out << term;
    }
    return out.join(QLatin1Char(' '));
}

QList<InquiryRef> run(Database& db, const QList<Term>& terms, int limit, bool* truncated)
{
    if (truncated)
        *truncated = false;
    QList<InquiryRef> out;
    const bool server = db.isServer();
    const ServerQuery query = server ? serverQuery(terms) : ServerQuery();
    const QString expression = server ? query.tsQuery : ftsExpression(terms);
    if (expression.isEmpty() || limit <= 0 || !indexExists(db))
        return out;
    Loader loader(db);
    Statement st(db,
                 server ? QStringLiteral("SELECT year, id FROM inquiry_search WHERE words @@ CAST(? AS tsquery) "
                                         "ORDER BY year DESC, id DESC LIMIT ?")
                        : QStringLiteral("SELECT rowid >> %2, rowid & %3, highlight(inquiry_search, %1, char(1), char(2)) "
                                         "FROM inquiry_search WHERE inquiry_search MATCH ? ORDER BY rowid DESC LIMIT ?")
                              .arg(kSubjectColumn)
                              .arg(kYearShift)
                              .arg(kIdMask),
                 {expression, limit + 1});
    while (st.step()) {
        if (out.size() == limit) {
            if (truncated)
                *truncated = true;
            break;
        }
        InquiryRef r = loader.load(int(st.integer(0)), st.integer(1));
        if (r.year == 0)
            continue;
        if (server)
            r.subjectMarks = serverMarks(r.subject, query);
        else
            markSubject(r, st.text(2));
        out.append(std::move(r));
    }
    std::sort(out.begin(), out.end(), newestFirst);
    return out;
}

} // namespace

QStringList words(const QString& text)
{
    QStringList out;
    QString word;
    for (const QChar c : text) {
        if (c.isLetterOrNumber() || c.isMark()) {
            word += c;
        } else if (!word.isEmpty()) {
            out << word;
            word.clear();
        }
    }
    if (!word.isEmpty())
        out << word;
    return out;
}

bool newestFirst(const InquiryRef& a, const InquiryRef& b)
{
    if (a.year != b.year)
        return a.year > b.year;
    if (a.date != b.date)
        return a.date > b.date;
    return a.id > b.id;
}

QString fold(const QString& text)
{
    QString out = text;
    out.replace(QChar(0x0451), QChar(0x0435)).replace(QChar(0x0401), QChar(0x0415));
    return out;
}

QString matchExpression(const QString& userText)
{
    return ftsExpression(userTerms(userText));
}

QStringList serverWords(const QString& text)
{
    QStringList out;
    for (QRegularExpressionMatchIterator it = serverWord().globalMatch(fold(text).toLower()); it.hasNext();)
        out << it.next().captured(0);
    return out;
}

QList<int> years(Database& db)
{
    static const QRegularExpression name(QStringLiteral("^inquiries(\\d{4})$"));
    QList<int> out;
    for (const QString& table : db.tables(QStringLiteral("inquiries%"))) {
        const QRegularExpressionMatch m = name.match(table);
        if (m.hasMatch())
            out << m.captured(1).toInt();
    }
    std::sort(out.begin(), out.end(), std::greater<>());
    return out;
}

void ensureYear(Database& db, int year)
{
    if (!indexExists(db) || triggersPresent(db, year))
        return;
    // Another workstation may be doing the same: look again under the write lock.
    Transaction tx(db, Transaction::Mode::Immediate);
    if (triggersPresent(db, year))
        return;
    indexCopiedYear(db, year);
    tx.commit();
}

void indexCopiedYear(Database& db, int year)
{
    createTriggers(db, year);
    indexYear(db, year);
}

void addNewYear(Database& db, int year)
{
    if (indexExists(db))
        createTriggers(db, year);
}

void ensureAllYears(Database& db)
{
    for (const int year : years(db))
        ensureYear(db, year);
}

void rebuild(Database& db, const std::function<void(int, int)>& progress)
{
    if (!indexExists(db))
        throw Error(QStringLiteral("В базе данных нет поискового индекса: перезапустите программу, "
                                   "чтобы она обновила структуру базы данных."));
    const QList<int> all = years(db);
    Transaction tx(db, Transaction::Mode::Immediate);
    db.exec(QStringLiteral("DELETE FROM inquiry_search"));
    int done = 0;
    for (const int year : all) {
        dropTriggers(db, year);
        createTriggers(db, year);
        indexYear(db, year);
        if (progress)
            progress(++done, int(all.size()));
    }
    if (!db.isServer())
        db.exec(QStringLiteral("INSERT INTO inquiry_search (inquiry_search) VALUES ('optimize')"));
    tx.commit();
}

QList<InquiryRef> find(Database& db, const QString& userText, int limit, bool* truncated)
{
    return run(db, userTerms(userText), limit, truncated);
}

namespace {

// `expression` is an FTS5 expression on the file and a tsquery on a server.
QList<IndexedApplicant> applicantRows(Database& db, const QString& expression)
{
    QList<IndexedApplicant> out;
    if (expression.isEmpty() || !indexExists(db))
        return out;
    Statement st(db,
                 db.isServer() ? QStringLiteral("SELECT year, id, applicant, address FROM inquiry_search "
                                                "WHERE applicant_words @@ CAST(? AS tsquery)")
                               : QStringLiteral("SELECT rowid >> %1, rowid & %2, applicant, address FROM inquiry_search "
                                                "WHERE inquiry_search MATCH ?")
                                     .arg(kYearShift)
                                     .arg(kIdMask),
                 {db.isServer() ? expression : QStringLiteral("applicant : (%1)").arg(expression)});
    while (st.step())
        out.append({int(st.integer(0)), st.integer(1), st.text(2), st.text(3)});
    return out;
}

QString quoted(const QString& word)
{
    return QLatin1Char('"') + word + QLatin1Char('"');
}

} // namespace

QList<IndexedApplicant> applicantsWithWords(Database& db, const QString& phrase)
{
    return applicantRows(db, db.isServer() ? tsPhrase(serverWords(phrase), false) : phraseTerm(fold(phrase), false));
}

QList<IndexedApplicant> personsNamed(Database& db, const QStringList& name, bool byInitials)
{
    const bool server = db.isServer();
    QStringList terms;
    for (const QString& part : name) {
        const QStringList w = words(fold(part));
        if (w.size() != 1)
            return {};
        if (server) {
            // The server cuts fewer letters into words: a word it cuts in two is looked for as a
            // phrase when it is the surname and left to the caller's comparison otherwise.
            const QStringList cut = serverWords(part);
            if (terms.isEmpty()) {
                if (cut.isEmpty())
                    return {};
                terms << tsPhrase(cut, false);
            } else if (cut.size() == 1) {
                const QString word = cut.first();
                const QString initial = QLatin1Char('\'') + word.left(1) + QLatin1Char('\'');
                if (word.size() == 1 || byInitials)
                    terms << initial + QStringLiteral(":*");
                else
                    terms << QStringLiteral("('%1' | %2)").arg(word, initial);
            }
            continue;
        }
        const QString word = w.first();
        if (terms.isEmpty())
            terms << quoted(word); // the surname as written
        else if (word.size() == 1 || byInitials)
            terms << quoted(word.left(1)) + QLatin1Char('*'); // an initial: any name it may stand for
        else
            terms << QStringLiteral("(%1 OR %2)").arg(quoted(word), quoted(word.left(1))); // or its initial
    }
    return applicantRows(db, terms.join(server ? QStringLiteral(" & ") : QStringLiteral(" AND ")));
}

QList<InquiryRef> load(Database& db, const QList<std::pair<int, qint64>>& keys)
{
    Loader loader(db);
    QList<InquiryRef> out;
    for (const auto& [year, id] : keys) {
        InquiryRef r = loader.load(year, id);
        if (r.year != 0)
            out.append(std::move(r));
    }
    return out;
}

} // namespace velmora::search
