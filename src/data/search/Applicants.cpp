/*
 * Decides which earlier inquiries come from the same applicant, either for one applicant being
 * registered or for the whole journal at once. Names become lowercased word lists. Organisations
 * must match word for word. People are grouped by a signature of surname, word count and initials,
 * then compared word by word; a name given by initials is accepted only when no other person among
 * the candidates fits it too. earlier() narrows candidates through the search index before loading
 * them, while repeated() reads every year's table. markRepeated stores repeated()'s result in a
 * session temp table that repeatedCondition filters the journal by. An address counts only when
 * both sides give one.
 */
#include "data/search/Applicants.h"

#include "data/engine/Database.h"
#include "data/engine/Engine.h"

#include <QHash>

#include <algorithm>

namespace velmora::applicants {

namespace {

QStringList letterRuns(const QString& text)
{
    return search::words(search::fold(text).toLower());
}

// Names that can stand for the same person have the same surname, the same number of words
// and the same first letters: only such names are ever compared.
QString signature(const QStringList& parts)
{
    if (parts.isEmpty())
        return {};
    QString s = parts.first() + QLatin1Char('|') + QString::number(parts.size());
    for (qsizetype i = 1; i < parts.size(); ++i)
        s += parts[i].front();
    return s;
}

// Addresses by their plain keys; an empty one (not given) matches any.
bool sameAddressKey(const QString& a, const QString& b)
{
    return a.isEmpty() || b.isEmpty() || a == b;
}

bool sameAddress(const QString& a, const QString& b)
{
    return sameAddressKey(plainKey(a), plainKey(b));
}

qsizetype letters(const QStringList& parts)
{
    qsizetype n = 0;
    for (const QString& p : parts)
        n += p.size();
    return n;
}

bool registeredBefore(const InquiryRef& r, int year, qint64 id, const QDate& date)
{
    if (r.year != year)
        return r.year < year;
    if (r.id == id)
        return false;
    // Dates decide only when both are known and differ; otherwise the id order does. Id 0 comes
    // after every stored inquiry of its year.
    if (date.isValid() && r.date.isValid() && r.date != date)
        return r.date < date;
    return id == 0 || r.id < id;
}

} // namespace

QStringList nameParts(const QString& name)
{
    // ["п", "п", "петров"] is reordered below to ["петров", "п", "п"]; a name that already starts
    // with a longer word is left as it is.
    QStringList parts = letterRuns(name);
    // "П. П. Петров": initials first, the surname last
    if (parts.size() >= 2 && parts.first().size() == 1 && parts.last().size() > 1)
        parts.prepend(parts.takeLast());
    return parts;
}

QString plainKey(const QString& text)
{
    return letterRuns(text).join(QLatin1Char(' '));
}

Match compareNames(const QStringList& a, const QStringList& b)
{
    // Different surnames or word counts never match. Each later word must be equal, or one side
    // must be a single letter equal to the other's first letter. ["петров","п","и"] against
    // ["петров","пётр","иванович"] gives ByInitials; any other difference gives None.
    if (a.isEmpty() || a.size() != b.size() || a.first() != b.first())
        return Match::None;
    Match m = Match::Same;
    for (qsizetype i = 1; i < a.size(); ++i) {
        if (a[i] == b[i])
            continue;
        if ((a[i].size() == 1 || b[i].size() == 1) && a[i].front() == b[i].front())
            m = Match::ByInitials;
        else
            return Match::None;
    }
    return m;
}

QList<InquiryRef> matching(const Applicant& who, const QList<InquiryRef>& known)
{
    QList<InquiryRef> out;
    if (who.organisation) {
        const QString key = plainKey(who.name);
        // An organisation name that reduces to no words matches nothing.
        if (key.isEmpty())
            return out;
        for (const InquiryRef& r : known)
            if (r.organisation && plainKey(r.declarant) == key && sameAddress(who.address, r.address))
                out.append(r);
        return out;
    }

    const QStringList typed = nameParts(who.name);
    if (typed.isEmpty())
        return out;
    // Namesakes at another address are other people; what is left may be this one.
    QList<std::pair<const InquiryRef*, QStringList>> people;
    for (const InquiryRef& r : known) {
        if (r.organisation || !sameAddress(who.address, r.address))
            continue;
        QStringList parts = nameParts(r.declarant);
        // Namesakes that share only the signature are kept as candidates, so the ambiguity test
        // below can see them.
        if (compareNames(typed, parts) != Match::None || signature(parts) == signature(typed))
            people.append({&r, std::move(parts)});
    }
    for (const auto& [r, parts] : people) {
        const Match m = compareNames(typed, parts);
        if (m == Match::Same) {
            out.append(*r);
            continue;
        }
        if (m != Match::ByInitials)
            continue;
        // The shorter of the two names must fit nobody but the longer one.
        const QStringList& loose = letters(parts) < letters(typed) ? parts : typed;
        const QStringList& full = &loose == &parts ? typed : parts;
        const auto another = [&](const QStringList& x) {
            return compareNames(x, loose) != Match::None && compareNames(x, full) == Match::None;
        };
        // The candidate itself never counts as another, since its parts compare Same with full.
        const bool ambiguous =
            std::any_of(people.cbegin(), people.cend(), [&](const auto& p) { return another(p.second); });
        if (!ambiguous)
            out.append(*r);
    }
    return out;
}

QList<InquiryRef> earlier(Database& db, const Applicant& who, int year, qint64 id, const QDate& date)
{
    QList<std::pair<int, qint64>> keys;
    if (who.organisation) {
        const QString key = plainKey(who.name);
        for (const search::IndexedApplicant& a : search::applicantsWithWords(db, who.name))
            if (!key.isEmpty() && plainKey(a.applicant) == key)
                keys.append({a.year, a.id});
    } else {
        const QStringList typed = nameParts(who.name);
        if (typed.isEmpty())
            return {};
        const QString sig = signature(typed);
        // Refills keys with index hits whose signature equals the typed one, and reports whether
        // any of them matched only by initials.
        const auto collect = [&](bool byInitials) {
            keys.clear();
            bool initials = false;
            for (const search::IndexedApplicant& a : search::personsNamed(db, typed, byInitials)) {
                const QStringList parts = nameParts(a.applicant);
                if (signature(parts) != sig)
                    continue;
                keys.append({a.year, a.id});
                initials = initials || compareNames(typed, parts) == Match::ByInitials;
            }
            return initials;
        };
        // The same name written out finds most; where initials stand for a name, everyone who
        // fits the same initials is needed to tell whether they are ambiguous.
        const bool typedInitials = std::any_of(typed.cbegin() + 1, typed.cend(), [](const QString& w) { return w.size() == 1; });
        // The wider lookup by initials runs when the typed name has initials, or when the first
        // lookup met a written-out name that fits only by initials.
        if (typedInitials || collect(false))
            collect(true);
    }
    QList<InquiryRef> known = search::load(db, keys);
    // Drops the inquiry itself and all later ones, so only earlier registrations are matched.
    known.erase(std::remove_if(known.begin(), known.end(),
                               [&](const InquiryRef& r) { return !registeredBefore(r, year, id, date); }),
                known.end());
    QList<InquiryRef> out = matching(who, known);
    std::sort(out.begin(), out.end(), search::newestFirst);
    return out;
}

QHash<int, QSet<qint64>> repeated(Database& db)
{
    // Everyone who ever wrote, in groups that can hold one person.
    QHash<QString, QList<InquiryRef>> groups;
    for (const int y : search::years(db)) {
        Statement st(db, QStringLiteral("SELECT i.id, i.reg_date, i.declarant, i.address, s.legal FROM inquiries%1 i "
                                        "LEFT JOIN v_status s ON s.id = i.status_id")
                             .arg(y));
        while (st.step()) {
            InquiryRef r;
            r.year = y;
            r.id = st.integer(0);
            r.date = storedDate(st.value(1));
            r.declarant = st.text(2);
            r.address = st.text(3);
            r.organisation = st.integer(4) != 0;
            // Organisations and people get separate prefixes, so the two never share a group. A
            // key that is just the prefix, from an empty name, is skipped.
            const QString key = r.organisation ? QStringLiteral("o|") + plainKey(r.declarant)
                                               : QStringLiteral("p|") + signature(nameParts(r.declarant));
            if (key.size() > 2)
                groups[key].append(std::move(r));
        }
    }
    QHash<int, QSet<qint64>> out;
    for (QList<InquiryRef>& group : groups) {
        if (group.size() < 2)
            continue;
        // Sorted oldest first, so each inquiry is compared only with those before it and the
        // oldest of a group is never marked.
        std::sort(group.begin(), group.end(), [](const InquiryRef& a, const InquiryRef& b) { return search::newestFirst(b, a); });
        QList<QStringList> parts;
        QStringList keys;
        QStringList addresses;
        for (const InquiryRef& r : group) {
            addresses << plainKey(r.address);
            parts << (r.organisation ? QStringList() : nameParts(r.declarant));
            keys << (r.organisation ? plainKey(r.declarant) : QString());
        }
        for (qsizetype i = 1; i < group.size(); ++i) {
            const InquiryRef& r = group[i];
            // Most repeated applicants spell their name as before; the search for other people
            // fitting the same initials is left for those matched by initials only.
            bool same = false;
            bool byInitials = false;
            for (qsizetype j = 0; j < i && !same; ++j) {
                // Only earlier inquiries at a compatible address count; an empty address fits any.
                if (!sameAddressKey(addresses[i], addresses[j]))
                    continue;
                if (r.organisation) {
                    same = keys[j] == keys[i];
                } else {
                    const Match m = compareNames(parts[i], parts[j]);
                    same = m == Match::Same;
                    byInitials = byInitials || m == Match::ByInitials;
                }
            }
            // A Same name marks the inquiry at once. A match by initials counts only when
            // matching() against the group's earlier inquiries accepts it as unambiguous.
            if (same || (byInitials && !matching({r.declarant, r.address, false}, group.mid(0, i)).isEmpty()))
                out[r.year].insert(r.id);
        }
    }
    return out;
}

void markRepeated(Database& db)
{
    const QHash<int, QSet<qint64>> found = repeated(db);
    Transaction tx(db);
    // Kept in the session, so that a journal filtered by it still reads after a lost server
    // connection (empty then, until the filter is chosen again).
    db.engine().keepInSession(QStringLiteral("repeated_inquiries"),
                              db.engine().createTempKeyTable(QStringLiteral("repeated_inquiries"),
                                                             QStringLiteral("year INTEGER, id INTEGER"), QStringLiteral("year, id")));
    // Rows of an earlier call are cleared first, so the table holds only this run's result.
    db.exec(QStringLiteral("DELETE FROM temp.repeated_inquiries"));
    Statement insert(db, QStringLiteral("INSERT INTO temp.repeated_inquiries (year, id) VALUES (?, ?)"));
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        for (const qint64 id : it.value()) {
            // One prepared statement is reset and rebound for each (year, id) pair.
            insert.reset();
            insert.bind(1, it.key());
            insert.bind(2, id);
            insert.step();
        }
    }
    tx.commit();
}

FilterCondition repeatedCondition()
{
    // Reads the temp table, so the filter reflects the last markRepeated call of this session.
    return {QStringLiteral("id IN (SELECT id FROM temp.repeated_inquiries WHERE year = {year})"), {}};
}

} // namespace velmora::applicants
