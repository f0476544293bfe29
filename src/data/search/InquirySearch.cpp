/*
 * Implements the search across every year's inquiries: finding the year tables by name, keeping
 * the engine's full-text index following each year's table, and turning index hits into InquiryRef
 * rows. A file-local Loader keeps one prepared SELECT per year and builds each row's display
 * number and applicant text; find and load both read through it and leave out ids whose row or
 * table is gone. ensureYear and rebuild take the write lock themselves, while indexCopiedYear and
 * addNewYear run in the caller's transaction. Results are ordered with newestFirst.
 */
#include "data/search/InquirySearch.h"

#include "data/engine/Database.h"
#include "data/engine/Engine.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

namespace velmora::search {

namespace {

// Reads rows of any year's table by id; one prepared statement per year.
class Loader {
public:
    explicit Loader(Database& db) : m_db(db) {}

    // Returns a default InquiryRef with year 0 when the year's statement could not be prepared or
    // no row has the id; callers test year == 0 to skip it.
    InquiryRef load(int year, qint64 id)
    {
        Statement* st = statement(year);
        if (!st)
            return {};
        // The statement is reused for every id of the year, so it is reset before the new id is
        // bound.
        st->reset();
        st->bind(1, id);
        if (!st->step())
            return {};
        InquiryRef r;
        r.year = year;
        r.id = id;
        const QString prefix = st->text(0);
        const qint64 count = st->integer(2);
        // Example: prefix "К-", reg_id 17, count 3 gives "К-17/3"; a count of 1 or less adds no
        // suffix, giving "К-17".
        r.number = prefix + QString::number(st->integer(1)) + (count > 1 ? QLatin1Char('/') + QString::number(count) : QString());
        r.date = storedDate(st->value(3));
        r.declarant = st->text(4);
        const QString contact = st->text(5);
        // Example: declarant "ООО Ромашка" with contact "Иванов" gives "ООО Ромашка, Иванов"; the
        // bare declarant stays in r.declarant for the applicant comparison.
        r.applicant = contact.isEmpty() ? r.declarant : r.declarant + QStringLiteral(", ") + contact;
        r.address = st->text(6);
        r.subject = st->text(7);
        r.content = st->text(8);
        r.result = st->text(9);
        r.organisation = st->integer(10) != 0;
        return r;
    }

private:
    // Prepared once per year per Loader; when preparing throws DbError a null pointer is cached,
    // so that year is not retried and load returns an empty ref for all its ids.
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
            // QHash needs copyable values, hence shared_ptr rather than unique_ptr.
            it = m_statements.insert(year, std::shared_ptr<Statement>(std::move(st)));
        }
        return it->get();
    }

    Database& m_db;
    QHash<int, std::shared_ptr<Statement>> m_statements;
};

} // namespace

bool newestFirst(const InquiryRef& a, const InquiryRef& b)
{
    if (a.year != b.year)
        return a.year > b.year;
    if (a.date != b.date)
        return a.date > b.date;
    return a.id > b.id;
}

// The LIKE pattern only narrows the list; the regex then keeps names with exactly four digits, so
// "inquiries_old" or "inquiries20245" are not taken as years.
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

// The first check runs without a lock so the common case, a year already followed, costs nothing;
// an engine without a text index is left alone.
void ensureYear(Database& db, int year)
{
    Engine& engine = db.engine();
    if (!engine.hasTextIndex() || engine.textIndexFollows(year))
        return;
    // Another workstation may be doing the same: look again under the write lock.
    Transaction tx(db, Transaction::Mode::Immediate);
    if (engine.textIndexFollows(year))
        return;
    indexCopiedYear(db, year);
    tx.commit();
}

// Opens no transaction of its own; the caller's transaction holds the triggers and the indexed
// rows together.
void indexCopiedYear(Database& db, int year)
{
    db.engine().followYear(year);
    db.engine().indexYear(year);
}

// Nothing to index: the table was just made and holds no rows yet.
void addNewYear(Database& db, int year)
{
    if (db.engine().hasTextIndex())
        db.engine().followYear(year);
}

void ensureAllYears(Database& db)
{
    for (const int year : years(db))
        ensureYear(db, year);
}

// Throws Error when the engine has no text index. All years are unfollowed, followed and indexed
// again after the index is cleared, and the commit comes only after every year and the tidy step.
void rebuild(Database& db, const std::function<void(int, int)>& progress)
{
    Engine& engine = db.engine();
    if (!engine.hasTextIndex())
        throw Error(QStringLiteral("В базе данных нет поискового индекса: перезапустите программу, "
                                   "чтобы она обновила структуру базы данных."));
    // Years are read before the write lock is taken.
    const QList<int> all = years(db);
    Transaction tx(db, Transaction::Mode::Immediate);
    engine.clearTextIndex();
    int done = 0;
    for (const int year : all) {
        engine.unfollowYear(year);
        engine.followYear(year);
        engine.indexYear(year);
        if (progress)
            progress(++done, int(all.size()));
    }
    engine.tidyTextIndex();
    tx.commit();
}

// Asks the engine for limit + 1 hits: with limit 50, a 51st hit arriving once 50 rows are loaded
// sets *truncated. Hits whose rows fail to load are skipped and do not count toward the limit.
QList<InquiryRef> find(Database& db, const QString& userText, int limit, bool* truncated)
{
    if (truncated)
        *truncated = false;
    QList<InquiryRef> out;
    // A limit of zero or less returns an empty list with *truncated left false.
    if (limit <= 0)
        return out;
    Loader loader(db);
    const std::unique_ptr<TextSearch> found = db.engine().searchText(userTerms(userText), limit + 1);
    while (found->next()) {
        if (out.size() == limit) {
            if (truncated)
                *truncated = true;
            break;
        }
        InquiryRef r = loader.load(found->year(), found->id());
        if (r.year == 0)
            continue;
        // Marks are computed against the subject just loaded, so the positions match the text
        // shown.
        r.subjectMarks = found->subjectMarks(r.subject);
        out.append(std::move(r));
    }
    // Whatever order the engine gave is replaced by newest first.
    std::sort(out.begin(), out.end(), newestFirst);
    return out;
}

QList<IndexedApplicant> applicantsWithWords(Database& db, const QString& phrase)
{
    return db.engine().applicantsWithWords(phrase);
}

QList<IndexedApplicant> personsNamed(Database& db, const QStringList& name, bool byInitials)
{
    return db.engine().personsNamed(name, byInitials);
}

// Keeps the order of keys; one Loader for the whole call prepares each year's statement once.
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
