// The full-text index on a server: a table of word vectors per inquiry, filled by a trigger on
// each year's table. Words are runs of Latin and Russian letters and digits after folding case
// and ё, cut and numbered by the index's own functions rather than by the server's parser;
// each column's words start one place after the previous column's, so that a phrase never runs
// from one column into the next.
#include "data/engine/PostgresEngine.h"

#include "data/engine/Database.h"
#include "data/engine/SearchWords.h"

#include <QRegularExpression>

#include <algorithm>

namespace velmora {

const char* const PostgresEngine::kTextIndexScript =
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

// One trigger per year's table keeps the index in step.
QString serverTrigger(int year)
{
    return QStringLiteral("inquiries%1_search").arg(year);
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

ServerQuery serverQuery(const QList<SearchTerm>& terms)
{
    ServerQuery q;
    QStringList parts;
    for (const SearchTerm& t : terms) {
        QStringList tokens = search::serverWords(t.text);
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

// The index marks nothing itself: the subject's words that the query names are found here.
class ServerTextSearch final : public TextSearch {
public:
    ServerTextSearch(Database& db, ServerQuery query, int limit) : m_query(std::move(query))
    {
        if (m_query.tsQuery.isEmpty())
            return;
        m_st = std::make_unique<Statement>(db,
                                           QStringLiteral("SELECT year, id FROM inquiry_search WHERE words @@ CAST(? AS tsquery) "
                                                          "ORDER BY year DESC, id DESC LIMIT ?"),
                                           QVariantList{m_query.tsQuery, limit});
    }
    bool next() override { return m_st && m_st->step(); }
    int year() const override { return int(m_st->integer(0)); }
    qint64 id() const override { return m_st->integer(1); }
    QList<std::pair<int, int>> subjectMarks(const QString& subject) const override
    {
        const QString folded = search::fold(subject).toLower();
        QList<std::pair<int, int>> marks;
        if (folded.size() != subject.size())
            return marks;
        for (QRegularExpressionMatchIterator it = serverWord().globalMatch(folded); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const QString w = m.captured(0);
            if (m_query.whole.contains(w) || std::any_of(m_query.beginnings.cbegin(), m_query.beginnings.cend(),
                                                         [&](const QString& b) { return w.startsWith(b); }))
                marks.append({int(m.capturedStart(0)), int(m.capturedLength(0))});
        }
        return marks;
    }

private:
    ServerQuery m_query;
    std::unique_ptr<Statement> m_st;
};

} // namespace

bool PostgresEngine::hasTextIndex()
{
    return tableExists(QStringLiteral("inquiry_search"));
}

bool PostgresEngine::textIndexFollows(int year)
{
    return m_db.scalar(QStringLiteral("SELECT count(*) FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                                      "WHERE c.relname = ? AND t.tgname = ? AND pg_table_is_visible(c.oid)"),
                       {QStringLiteral("inquiries%1").arg(year), serverTrigger(year)})
               .toInt()
        == 1;
}

void PostgresEngine::unfollowYear(int year)
{
    m_db.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON inquiries%2").arg(serverTrigger(year)).arg(year));
}

void PostgresEngine::followYear(int year)
{
    m_db.execScript(QStringLiteral("CREATE OR REPLACE TRIGGER %1 AFTER INSERT OR DELETE OR UPDATE OF id, reg_id, inquiry_type, "
                                   "count, declarant, declarant_contact, address, subject, content, phone, notes "
                                   "ON inquiries%2 FOR EACH ROW EXECUTE FUNCTION velmora_search_sync()")
                        .arg(serverTrigger(year))
                        .arg(year));
}

void PostgresEngine::indexYear(int year)
{
    m_db.exec(QStringLiteral("DELETE FROM inquiry_search WHERE year = ?"), {year});
    m_db.exec(QStringLiteral("INSERT INTO inquiry_search SELECT e.* FROM inquiries%1 i, velmora_search_entry(%1, i) e").arg(year));
}

void PostgresEngine::clearTextIndex()
{
    m_db.exec(QStringLiteral("DELETE FROM inquiry_search"));
}

std::unique_ptr<TextSearch> PostgresEngine::searchText(const QList<SearchTerm>& terms, int limit)
{
    ServerQuery query = serverQuery(terms);
    if (query.tsQuery.isEmpty() || !hasTextIndex())
        query.tsQuery.clear();
    return std::make_unique<ServerTextSearch>(m_db, std::move(query), limit);
}

QList<IndexedApplicant> PostgresEngine::applicantRows(const QString& tsQuery)
{
    QList<IndexedApplicant> out;
    if (tsQuery.isEmpty() || !hasTextIndex())
        return out;
    Statement st(m_db,
                 QStringLiteral("SELECT year, id, applicant, address FROM inquiry_search "
                                "WHERE applicant_words @@ CAST(? AS tsquery)"),
                 {tsQuery});
    while (st.step())
        out.append({int(st.integer(0)), st.integer(1), st.text(2), st.text(3)});
    return out;
}

QList<IndexedApplicant> PostgresEngine::applicantsWithWords(const QString& phrase)
{
    return applicantRows(tsPhrase(search::serverWords(phrase), false));
}

QList<IndexedApplicant> PostgresEngine::personsNamed(const QStringList& name, bool byInitials)
{
    QStringList terms;
    for (const QString& part : name) {
        if (search::words(search::fold(part)).size() != 1)
            return {};
        // The server cuts fewer letters into words: a word it cuts in two is looked for as a
        // phrase when it is the surname and left to the caller's comparison otherwise.
        const QStringList cut = search::serverWords(part);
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
    }
    return applicantRows(terms.join(QStringLiteral(" & ")));
}

} // namespace velmora
