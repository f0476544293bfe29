// The full-text index on the file: one FTS5 table (inquiry_search) whose rows are keyed by year
// and id, kept in step by triggers on each year's table. Only SQLite's own tokenizer and
// functions are used, so that the sqlite3 shell and any other program writing the tables keep
// working.
#include "data/engine/SqliteEngine.h"

#include "data/engine/Database.h"
#include "data/engine/SearchWords.h"

namespace velmora {

// No column sizes: nothing ranks by them, and each post writes one table less.
const char* const SqliteEngine::kTextIndexScript =
    "CREATE VIRTUAL TABLE IF NOT EXISTS inquiry_search USING fts5(\n"
    "  number, applicant, contact, address, subject, content, phone, notes, tokenize = 'unicode61', columnsize = 0\n"
    ");";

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

QString quoted(const QString& word)
{
    return QLatin1Char('"') + word + QLatin1Char('"');
}

// A search through the index: highlight() marks the folded subject's matches, which are kept
// for the original text when what is left is that text folded.
class FileTextSearch final : public TextSearch {
public:
    FileTextSearch(Database& db, const QString& expression, int limit)
    {
        if (expression.isEmpty())
            return;
        m_st = std::make_unique<Statement>(
            db,
            QStringLiteral("SELECT rowid >> %2, rowid & %3, highlight(inquiry_search, %1, char(1), char(2)) "
                           "FROM inquiry_search WHERE inquiry_search MATCH ? ORDER BY rowid DESC LIMIT ?")
                .arg(kSubjectColumn)
                .arg(kYearShift)
                .arg(kIdMask),
            QVariantList{expression, limit});
    }
    bool next() override { return m_st && m_st->step(); }
    int year() const override { return int(m_st->integer(0)); }
    qint64 id() const override { return m_st->integer(1); }
    QList<std::pair<int, int>> subjectMarks(const QString& subject) const override
    {
        const QString marked = m_st->text(2);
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
        if (plain != search::fold(subject))
            return {};
        return marks;
    }

private:
    std::unique_ptr<Statement> m_st;
};

} // namespace

bool SqliteEngine::hasTextIndex()
{
    return m_db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'inquiry_search'")).toInt() > 0;
}

bool SqliteEngine::textIndexFollows(int year)
{
    return m_db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND name IN (?, ?, ?)"),
                       {triggerName(year, "ins"), triggerName(year, "upd"), triggerName(year, "del")})
               .toInt()
        == 3;
}

void SqliteEngine::unfollowYear(int year)
{
    for (const char* what : {"ins", "upd", "del"})
        m_db.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(triggerName(year, what)));
}

void SqliteEngine::followYear(int year)
{
    const QString y = QString::number(year);
    const QString key = QStringLiteral("(%1 << %2) + ").arg(y).arg(kYearShift);
    const QString insertNew =
        QStringLiteral("INSERT INTO inquiry_search (%1) VALUES (%2NEW.id, %3);").arg(kColumns, key, indexedValues(QStringLiteral("NEW")));
    const QString deleteOld = QStringLiteral("DELETE FROM inquiry_search WHERE rowid = %1OLD.id;").arg(key);
    // Only the indexed columns (and the prefix's kind) wake the update trigger: a status change
    // or a posted result does not rewrite the index.
    m_db.execScript(QStringLiteral(
                        "CREATE TRIGGER IF NOT EXISTS %1 AFTER INSERT ON inquiries%4 BEGIN %5 END;\n"
                        "CREATE TRIGGER IF NOT EXISTS %2 AFTER UPDATE OF id, reg_id, inquiry_type, count, declarant, "
                        "declarant_contact, address, subject, content, phone, notes ON inquiries%4 BEGIN %6 %5 END;\n"
                        "CREATE TRIGGER IF NOT EXISTS %3 AFTER DELETE ON inquiries%4 BEGIN %6 END;\n")
                        .arg(triggerName(year, "ins"), triggerName(year, "upd"), triggerName(year, "del"), y, insertNew,
                             deleteOld));
}

void SqliteEngine::indexYear(int year)
{
    m_db.exec(QStringLiteral("DELETE FROM inquiry_search WHERE rowid >= ? AND rowid < ?"),
              {rowKey(year, 0), rowKey(year + 1, 0)});
    m_db.exec(QStringLiteral("INSERT INTO inquiry_search (%1) SELECT (%2 << %3) + i.id, %4 FROM inquiries%2 i")
                  .arg(kColumns)
                  .arg(year)
                  .arg(kYearShift)
                  .arg(indexedValues(QStringLiteral("i"))));
}

void SqliteEngine::clearTextIndex()
{
    m_db.exec(QStringLiteral("DELETE FROM inquiry_search"));
}

void SqliteEngine::tidyTextIndex()
{
    m_db.exec(QStringLiteral("INSERT INTO inquiry_search (inquiry_search) VALUES ('optimize')"));
}

std::unique_ptr<TextSearch> SqliteEngine::searchText(const QList<SearchTerm>& terms, int limit)
{
    const QString expression = search::ftsExpression(terms);
    return std::make_unique<FileTextSearch>(m_db, expression.isEmpty() || !hasTextIndex() ? QString() : expression, limit);
}

QList<IndexedApplicant> SqliteEngine::applicantRows(const QString& expression)
{
    QList<IndexedApplicant> out;
    if (expression.isEmpty() || !hasTextIndex())
        return out;
    Statement st(m_db,
                 QStringLiteral("SELECT rowid >> %1, rowid & %2, applicant, address FROM inquiry_search "
                                "WHERE inquiry_search MATCH ?")
                     .arg(kYearShift)
                     .arg(kIdMask),
                 {QStringLiteral("applicant : (%1)").arg(expression)});
    while (st.step())
        out.append({int(st.integer(0)), st.integer(1), st.text(2), st.text(3)});
    return out;
}

QList<IndexedApplicant> SqliteEngine::applicantsWithWords(const QString& phrase)
{
    return applicantRows(search::phraseTerm(search::fold(phrase), false));
}

QList<IndexedApplicant> SqliteEngine::personsNamed(const QStringList& name, bool byInitials)
{
    QStringList terms;
    for (const QString& part : name) {
        const QStringList w = search::words(search::fold(part));
        if (w.size() != 1)
            return {};
        const QString word = w.first();
        if (terms.isEmpty())
            terms << quoted(word); // the surname as written
        else if (word.size() == 1 || byInitials)
            terms << quoted(word.left(1)) + QLatin1Char('*'); // an initial: any name it may stand for
        else
            terms << QStringLiteral("(%1 OR %2)").arg(quoted(word), quoted(word.left(1))); // or its initial
    }
    return applicantRows(terms.join(QStringLiteral(" AND ")));
}

} // namespace velmora
