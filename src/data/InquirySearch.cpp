/*
 * Keeps one full-text index of the inquiries of every year table and answers searches against it.
 * Each year table gets three triggers that mirror its inserts, updates and deletions into the
 * shared inquiry_search table, keyed by year and id; indexYear and rebuild fill it in bulk. User
 * text becomes a match expression of quoted phrases. The matching keys are read newest first, and
 * Loader fetches each hit's display fields from its own year table, carrying the subject's
 * highlight places over to the original text.
 */
#include "data/InquirySearch.h"

#include "data/Database.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

namespace velmora::search {

namespace {

// Rows of the index are keyed by year and id together: ids restart in every year's table.
constexpr qint64 kYearShift = 32;
// The id takes the low 32 bits and the year the rest. Year 2024 and id 5 give 2024·2^32 + 5; key
// >> 32 is 2024 and key & kIdMask is 5. An id of 2^32 or more would reach the year bits.
constexpr qint64 kIdMask = (qint64(1) << kYearShift) - 1;
qint64 rowKey(int year, qint64 id) { return (qint64(year) << kYearShift) + id; }

// The folded text of a column, as the triggers store it (ё is one character either way, so
// the folded text keeps the positions of the original).
QString foldSql(const QString& expr)
{
    // Only ё and Ё are replaced, the same as fold() below. coalesce makes a NULL column empty
    // text.
    return QStringLiteral("replace(replace(coalesce(%1, ''), 'ё', 'е'), 'Ё', 'Е')").arg(expr);
}

// The indexed values of an inquiries row named `r` (NEW in a trigger, a table alias elsewhere).
// The number is there with and without its prefix, so both "Т12" and "12" find it.
QString indexedValues(const QString& r)
{
    // With prefix "Т", reg_id 12 and count 2, the value is "Т12/2 12". A count of 1 or less leaves
    // out the "/n" part.
    const QString number =
        QStringLiteral("coalesce((SELECT prefix FROM v_inqtype WHERE id = %1.inquiry_type), '') || coalesce(%1.reg_id, '')"
                       " || CASE WHEN %1.count > 1 THEN '/' || %1.count ELSE '' END || ' ' || coalesce(%1.reg_id, '')")
            .arg(r);
    // The values must follow kColumns after rowid: the number first, then the seven text columns
    // in this order.
    QStringList values{foldSql(number)};
    for (const char* column : {"declarant", "declarant_contact", "address", "subject", "content", "phone", "notes"})
        values << foldSql(r + QLatin1Char('.') + QLatin1String(column));
    return values.join(QStringLiteral(", "));
}

const QString kColumns = QStringLiteral("rowid, number, applicant, contact, address, subject, content, phone, notes");
// highlight() counts the index's columns from 0 without rowid: number 0, applicant 1, contact 2,
// address 3, subject 4.
constexpr int kSubjectColumn = 4;

QString triggerName(int year, const char* what)
{
    return QStringLiteral("inquiries%1_search_%2").arg(year).arg(QLatin1String(what));
}

bool indexExists(Database& db)
{
    // The index is the file engine's FTS5 table; a server database has none yet.
    if (db.isServer())
        return false;
    return db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'inquiry_search'")).toInt() > 0;
}

void createTriggers(Database& db, int year)
{
    const QString y = QString::number(year);
    // The year is written into the trigger as a literal, so the trigger computes the same key as
    // rowKey does for its row.
    const QString key = QStringLiteral("(%1 << %2) + ").arg(y).arg(kYearShift);
    const QString insertNew =
        QStringLiteral("INSERT INTO inquiry_search (%1) VALUES (%2NEW.id, %3);").arg(kColumns, key, indexedValues(QStringLiteral("NEW")));
    // The update trigger runs this before the insert, so a changed id moves the index row to its
    // new key.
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
    // The range from rowKey(year, 0) up to rowKey(year + 1, 0) holds every id of the year.
    // Clearing it first lets the call run again without duplicate rows.
    db.exec(QStringLiteral("DELETE FROM inquiry_search WHERE rowid >= ? AND rowid < ?"),
            {rowKey(year, 0), rowKey(year + 1, 0)});
    db.exec(QStringLiteral("INSERT INTO inquiry_search (%1) SELECT (%2 << %3) + i.id, %4 FROM inquiries%2 i")
                .arg(kColumns)
                .arg(year)
                .arg(kYearShift)
                .arg(indexedValues(QStringLiteral("i"))));
}

// One term of the expression: the words of `text` as a quoted phrase (a word is a phrase of
// one), so nothing of it is read as syntax.
QString phraseTerm(const QString& text, bool prefix)
{
    // "ул.Ленина" gives the tokens ул and Ленина, so the phrase "ул Ленина". Text with no word
    // character gives an empty term, which callers drop.
    const QStringList tokens = words(text);
    if (tokens.isEmpty())
        return {};
    // A star after the closing quote makes the last token of the phrase match as a prefix.
    return QLatin1Char('"') + tokens.join(QLatin1Char(' ')) + QLatin1Char('"') + (prefix ? QStringLiteral("*") : QString());
}

// Reads rows of any year's table by id; one prepared statement per year.
class Loader {
public:
    explicit Loader(Database& db) : m_db(db) {}

    InquiryRef load(int year, qint64 id)
    {
        Statement* st = statement(year);
        // No statement for this year gives an empty reference (year 0), which callers skip.
        if (!st)
            return {};
        // The statement is shared by every load of its year, so the previous binding and step are
        // reset first.
        st->reset();
        st->bind(1, id);
        if (!st->step())
            return {};
        InquiryRef r;
        r.year = year;
        r.id = id;
        const QString prefix = st->text(0);
        const qint64 count = st->integer(2);
        // Prefix "Т", reg_id 12 and count 3 give "Т12/3".
        r.number = prefix + QString::number(st->integer(1)) + (count > 1 ? QLatin1Char('/') + QString::number(count) : QString());
        r.date = storedDate(st->value(3));
        r.declarant = st->text(4);
        const QString contact = st->text(5);
        // The contact is appended to the declarant only when it is non-empty.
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
            // A failed prepare stores a null entry, so the year is not prepared again and each of
            // its loads returns an empty reference.
            it = m_statements.insert(year, std::shared_ptr<Statement>(std::move(st)));
        }
        return it->get();
    }

    Database& m_db;
    // shared_ptr rather than unique_ptr, because QHash values must be copyable.
    QHash<int, std::shared_ptr<Statement>> m_statements;
};

// Takes the highlight markers out of `marked` and, when what is left is the folded subject,
// keeps their places for the original text.
void markSubject(InquiryRef& r, const QString& marked)
{
    QString plain;
    QList<std::pair<int, int>> marks;
    int start = -1;
    // char(1) opens a mark and char(2) closes it. "ab\1cd\2e" gives the plain text "abcde" and the
    // mark (2, 2).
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
    // Folding keeps positions, so the marks fit the unfolded subject. When the texts differ, no
    // marks are kept and the subject shows plain.
    if (plain == fold(r.subject))
        r.subjectMarks = marks;
}

QList<InquiryRef> run(Database& db, const QString& expression, int limit, bool* truncated)
{
    if (truncated)
        *truncated = false;
    QList<InquiryRef> out;
    // Returns nothing for an empty expression, a limit of zero or less, or a database without the
    // index.
    if (expression.isEmpty() || limit <= 0 || !indexExists(db))
        return out;
    Loader loader(db);
    // The query asks for one row more than the limit, so that row shows more matches exist.
    // Descending rowid puts later years first, and higher ids first within a year.
    Statement st(db,
                 QStringLiteral("SELECT rowid, highlight(inquiry_search, %1, char(1), char(2)) FROM inquiry_search "
                                "WHERE inquiry_search MATCH ? ORDER BY rowid DESC LIMIT ?")
                     .arg(kSubjectColumn),
                 {expression, limit + 1});
    while (st.step()) {
        // With a limit of 50, the 51st row sets truncated and stops the loop before it is loaded.
        if (out.size() == limit) {
            if (truncated)
                *truncated = true;
            break;
        }
        const qint64 key = st.integer(0);
        InquiryRef r = loader.load(int(key >> kYearShift), key & kIdMask);
        // Rows whose year table cannot be read are left out.
        if (r.year == 0)
            continue;
        markSubject(r, st.text(1));
        out.append(std::move(r));
    }
    // The rowid order knows only the year and id, so the rows are sorted again by registration
    // date within each year.
    std::sort(out.begin(), out.end(), newestFirst);
    return out;
}

} // namespace

QStringList words(const QString& text)
{
    QStringList out;
    QString word;
    for (const QChar c : text) {
        // Letters, digits and combining marks form words; anything else separates them.
        // "ул.Ленина, 5" gives ул, Ленина and 5.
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

// Orders by year, then date, then id, each descending.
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
    // ё (U+0451) becomes е and Ё (U+0401) becomes Е, so a search finds both spellings.
    out.replace(QChar(0x0451), QChar(0x0435)).replace(QChar(0x0401), QChar(0x0415));
    return out;
}

QString matchExpression(const QString& userText)
{
    const QString text = fold(userText);
    QStringList terms;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        QString term;
        if (c == u'"') {
            // A quote that is never closed takes the rest of the text as the phrase.
            qsizetype close = text.indexOf(u'"', i + 1);
            if (close < 0)
                close = n;
            const QString phrase = text.mid(i + 1, close - i - 1);
            i = close + 1;
            const bool prefix = i < n && text[i] == u'*';
            if (prefix)
                ++i;
            term = phraseTerm(phrase, prefix);
        } else {
            qsizetype end = i;
            // A bare word runs up to a space or a quote. "Иван*" ends with a star, so it becomes
            // the prefix term "Иван"*.
            while (end < n && !text[end].isSpace() && text[end] != u'"')
                ++end;
            const QString word = text.mid(i, end - i);
            i = end;
            term = phraseTerm(word, word.endsWith(u'*'));
        }
        if (!term.isEmpty())
            terms << term;
    }
    // Terms separated by spaces must all match, since FTS5 joins them with an implicit AND.
    return terms.join(QLatin1Char(' '));
}

QList<int> years(Database& db)
{
    // Only names with exactly four digits after "inquiries" count as years. The result is sorted
    // descending.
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
    // The three trigger names are checked together, so a year missing any one of them is set up
    // again.
    const auto present = [&] {
        return db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND name IN (?, ?, ?)"),
                         {triggerName(year, "ins"), triggerName(year, "upd"), triggerName(year, "del")})
                   .toInt()
            == 3;
    };
    if (!indexExists(db) || present())
        return;
    // Another workstation may be doing the same: look again under the write lock.
    Transaction tx(db, Transaction::Mode::Immediate);
    // A second check under the write lock stops two callers from filling the same year twice.
    if (present())
        return;
    createTriggers(db, year);
    indexYear(db, year);
    tx.commit();
}

void addNewYear(Database& db, int year)
{
    // Only the triggers are made here; rows already in the table are not added to the index by
    // this call.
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
    // The whole index is emptied and refilled in one transaction.
    db.exec(QStringLiteral("DELETE FROM inquiry_search"));
    int done = 0;
    for (const int year : all) {
        for (const char* what : {"ins", "upd", "del"})
            db.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(triggerName(year, what)));
        createTriggers(db, year);
        indexYear(db, year);
        // The callback gets the years done and the total after each year.
        if (progress)
            progress(++done, int(all.size()));
    }
    // The FTS5 'optimize' command merges the index into one b-tree after the bulk fill.
    db.exec(QStringLiteral("INSERT INTO inquiry_search (inquiry_search) VALUES ('optimize')"));
    tx.commit();
}

QList<InquiryRef> find(Database& db, const QString& userText, int limit, bool* truncated)
{
    return run(db, matchExpression(userText), limit, truncated);
}

namespace {

QList<IndexedApplicant> applicantRows(Database& db, const QString& expression)
{
    QList<IndexedApplicant> out;
    if (!indexExists(db))
        return out;
    // The column filter limits the match to the applicant column.
    Statement st(db, QStringLiteral("SELECT rowid, applicant, address FROM inquiry_search WHERE inquiry_search MATCH ?"),
                 {QStringLiteral("applicant : (%1)").arg(expression)});
    while (st.step()) {
        const qint64 key = st.integer(0);
        out.append({int(key >> kYearShift), key & kIdMask, st.text(1), st.text(2)});
    }
    return out;
}

QString quoted(const QString& word)
{
    return QLatin1Char('"') + word + QLatin1Char('"');
}

} // namespace

QList<IndexedApplicant> applicantsWithWords(Database& db, const QString& phrase)
{
    // The whole phrase becomes one quoted phrase without a prefix star.
    const QString term = phraseTerm(fold(phrase), false);
    return term.isEmpty() ? QList<IndexedApplicant>() : applicantRows(db, term);
}

QList<IndexedApplicant> personsNamed(Database& db, const QStringList& name, bool byInitials)
{
    QStringList terms;
    for (const QString& part : name) {
        const QStringList w = words(fold(part));
        // Each part must fold to exactly one word; otherwise nothing is searched and the list is
        // empty.
        if (w.size() != 1)
            return {};
        const QString word = w.first();
        // ["Иванов", "Пётр"] gives "Иванов" AND ("Петр" OR "П"). With byInitials, or a one-letter
        // part, the second term is "П"* instead.
        if (terms.isEmpty())
            terms << quoted(word); // the surname as written
        else if (word.size() == 1 || byInitials)
            terms << quoted(word.left(1)) + QLatin1Char('*'); // an initial: any name it may stand for
        else
            terms << QStringLiteral("(%1 OR %2)").arg(quoted(word), quoted(word.left(1))); // or its initial
    }
    return terms.isEmpty() ? QList<IndexedApplicant>() : applicantRows(db, terms.join(QStringLiteral(" AND ")));
}

QList<InquiryRef> load(Database& db, const QList<std::pair<int, qint64>>& keys)
{
    Loader loader(db);
    QList<InquiryRef> out;
    // Keys whose rows cannot be read are dropped; the rest keep the order of `keys`.
    for (const auto& [year, id] : keys) {
        InquiryRef r = loader.load(year, id);
        if (r.year != 0)
            out.append(std::move(r));
    }
    return out;
}

} // namespace velmora::search
