#include "data/DataModule.h"

#include "app/Clock.h"
#include "app/PersonName.h"

#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <utility>

// The register's operations of the data module: inquiry kinds and conditions, numbering, new
// inquiries and copies, and the journal's own checks before and after a post.

namespace velmora {

namespace {

constexpr int kTypeId = 0;
constexpr int kTypeName = 1;
constexpr int kTypeDueDefault = 2;
constexpr int kTypePrefix = 6;
constexpr int kTypeOwnNumbering = 8;
constexpr int kTypeDueWarn = 9;
constexpr int kTypeNumEditable = 10;

QString escapeLike(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

} // namespace

bool DataModule::moveKindsTo(qint64 kind)
{
    for (int r = 0; r < zITypes->recordCount(); ++r) {
        if (zITypes->valueAt(r, kTypeId).toLongLong() == kind) {
            zITypes->moveTo(r);
            return true;
        }
    }
    return false;
}

void DataModule::SetInquiryKind(int kind)
{
    if (kind == m_currentKind)
        return;
    m_currentKind = kind;
    if (moveKindsTo(quint8(kind))) {
        m_currentTerm = quint8(zITypes->integer(kTypeDueDefault));
        m_warnPeriod = quint8(zITypes->integer(kTypeDueWarn));
    } else {
        m_warnPeriod = 5;
    }
    ApplyFilter();
}

void DataModule::SetCondition(const QString& entry, const QVariantMap& params)
{
    const int bar = entry.indexOf(QLatin1Char('|'));
    if (bar >= 0) {
        const QString key = entry.left(bar);
        Condition c{key, entry.mid(bar + 1), params};
        auto it = std::find_if(m_conditionList.begin(), m_conditionList.end(),
                               [&](const Condition& x) { return x.key.compare(key, Qt::CaseInsensitive) == 0; });
        if (it != m_conditionList.end())
            *it = c;
        else
            m_conditionList.append(c);
    } else if (!entry.isEmpty()) {
        m_conditionList.erase(std::remove_if(m_conditionList.begin(), m_conditionList.end(),
                                             [&](const Condition& x) {
                                                 return x.key.compare(entry, Qt::CaseInsensitive) == 0;
                                             }),
                              m_conditionList.end());
    } else {
        m_conditionList.clear();
    }
    ApplyFilter();
}

QString DataModule::JoinConditions() const
{
    QStringList parts;
    for (const Condition& c : m_conditionList)
        parts << QString(c.text).replace(QStringLiteral("{year}"), QString::number(m_workingYear));
    return parts.join(QStringLiteral(" AND "));
}

QStringList DataModule::conditionEntries() const
{
    QStringList out;
    for (const Condition& c : m_conditionList)
        out << c.key + QLatin1Char('|') + c.text;
    return out;
}

QString DataModule::filterLine() const
{
    QString filter = JoinConditions();
    if (m_currentKind > 0) {
        const QString kind = QStringLiteral("inquiry_type = ") + QString::number(m_currentKind);
        filter = filter.isEmpty() ? kind : filter + QStringLiteral(" AND ") + kind;
    }
    return filter.isEmpty() ? QStringLiteral(" ") : QStringLiteral("WHERE ") + filter;
}

void DataModule::ApplyFilter()
{
    for (const Condition& c : m_conditionList)
        for (auto it = c.params.cbegin(); it != c.params.cend(); ++it)
            zInquiry->setParam(it.key(), it.value());
    const QString line = filterLine();
    // Bound values may change under an unchanged statement: then re-run it.
    if (zInquiry->isOpen() && zInquiry->sql().value(1) == line) {
        zInquiry->refresh();
        return;
    }
    zInquiry->setLine(1, line);
    zInquiry->open();
}

qint64 DataModule::NextRegNumber()
{
    qint64 kind = 0;
    bool own = false;
    if (zITypes->recNo() >= 0) {
        kind = zITypes->integer(kTypeId);
        own = zITypes->integer(kTypeOwnNumbering) != 0;
    }
    QString sql = QStringLiteral("SELECT MAX(reg_id) FROM ") + m_inquiriesTable;
    QVariantList params;
    if (own && kind > 0) {
        sql += QStringLiteral("\nWHERE inquiry_type = ?1");
        params << kind;
    } else if (!m_sharedNumbering.isEmpty()) {
        // The list is built from the kinds' integer ids, never from user text.
        sql += QStringLiteral("\nWHERE inquiry_type IN (") + m_sharedNumbering + QLatin1Char(')');
    }
    bool ok = false;
    const qint64 max = m_db.scalar(sql, params).toString().toLongLong(&ok);
    return (ok ? max : 0) + 1;
}

void DataModule::NewInquiry()
{
    if (m_workingYear == 0)
        throw Error(QStringLiteral("Рабочий год не выбран: обращение зарегистрировать нельзя. Выберите год в поле «Год»."));
    zInquiry->append();
    try {
        fillNewInquiry();
    } catch (...) {
        // A half-made row must not be stored by the next refresh without date or registrar.
        if (zInquiry->state() == Dataset::State::Insert)
            zInquiry->cancel();
        throw;
    }
}

void DataModule::fillNewInquiry()
{
    Dataset& q = *zInquiry;
    if (m_currentKind > 0) {
        q.setValue(QStringLiteral("inquiry_type"), m_currentKind);
        // The card moves the kinds list to the kind it shows; number by the tab's kind.
        moveKindsTo(m_currentKind);
    }
    q.setValue(QStringLiteral("reg_id"), NextRegNumber());
    const QDate regDate = m_workingYear == m_today.year() ? m_today : QDate(m_workingYear, 1, 1);
    q.setValue(QStringLiteral("reg_date"), regDate);
    q.setValue(QStringLiteral("subject"), QString(QLatin1String("")));
    q.setValue(QStringLiteral("declarant"), QString(QLatin1String("")));
    q.setValue(QStringLiteral("status_id"), 1);
    q.setValue(QStringLiteral("control"), 0);
    q.setValue(QStringLiteral("prepaid"), 0);
    if (m_values.user.role == RoleOwnInquiries)
        q.setValue(QStringLiteral("user_id"), m_values.user.id);
    q.setValue(QStringLiteral("registar_id"), m_values.user.id);
    q.setValue(QStringLiteral("due_date"), dueDateFor(regDate));
}

int DataModule::NextDuplicateCount()
{
    // The subject is matched literally (LIKE keeps the usual case rule, % and _ are data).
    const QVariant max = m_db.scalar(QStringLiteral("SELECT MAX(count) FROM ") + m_inquiriesTable
                                         + QStringLiteral(" WHERE reg_id = ?1 AND subject LIKE ?2 ESCAPE '\\'"),
                                     {zInquiry->integer(QStringLiteral("reg_id")),
                                      escapeLike(zInquiry->text(QStringLiteral("subject")))});
    const qint64 n = max.toLongLong();
    return int((n < 1 ? 1 : n) + 1);
}

void DataModule::CopyInquiry(bool duplicate)
{
    Dataset& q = *zInquiry;
    if (q.recNo() < 0)
        return;
    const qint64 regId = q.integer(QStringLiteral("reg_id"));
    const int regYear = q.date(QStringLiteral("reg_date")).year();
    // Integers are taken as integers (NULL gives 0), texts as texts (NULL gives empty); an
    // empty out_date stays empty. The birth year is a text ("около 1962") that may be missing:
    // it is copied as it stands, never read as a number.
    enum class Kind { Integer, Text, Date, AsStored };
    static const struct {
        const char* name;
        Kind kind;
    } kCopied[] = {{"inquiry_type", Kind::Integer}, {"subject", Kind::Text},   {"birth_year", Kind::AsStored},
                   {"topic_id", Kind::Integer},     {"content", Kind::Text},   {"declarant", Kind::Text},
                   {"declarant_contact", Kind::Text}, {"status_id", Kind::Integer}, {"out_num", Kind::Text},
                   {"out_date", Kind::Date},        {"address", Kind::Text},   {"phone", Kind::Text}};
    QVariantMap copied;
    for (const auto& f : kCopied) {
        const QString name = QString::fromLatin1(f.name);
        switch (f.kind) {
        case Kind::Integer:
            copied.insert(name, q.integer(name));
            break;
        case Kind::Text:
            copied.insert(name, q.text(name));
            break;
        case Kind::Date:
            copied.insert(name, q.date(name).isValid() ? QVariant(q.date(name)) : QVariant());
            break;
        case Kind::AsStored:
            copied.insert(name, q.value(name));
            break;
        }
    }
    const int count = duplicate ? NextDuplicateCount() : 1;

    q.append();
    try {
        fillCopy(duplicate, regId, regYear, copied, count);
    } catch (...) {
        if (q.state() == Dataset::State::Insert)
            q.cancel();
        throw;
    }
}

void DataModule::fillCopy(bool duplicate, qint64 regId, int regYear, const QVariantMap& copied, int count)
{
    Dataset& q = *zInquiry;
    if (duplicate && regYear == m_workingYear) {
        q.setValue(QStringLiteral("reg_id"), regId);
    } else {
        // The number follows the kind of the copied row.
        moveKindsTo(copied.value(QStringLiteral("inquiry_type")).toLongLong());
        q.setValue(QStringLiteral("reg_id"), NextRegNumber());
    }
    const QDate now = Clock::today();
    QDate regDate(m_workingYear, now.month(), now.day());
    if (!regDate.isValid()) // 29 February into a year without it
        regDate = QDate(m_workingYear, now.month(), 28);
    q.setValue(QStringLiteral("reg_date"), regDate);
    for (auto it = copied.cbegin(); it != copied.cend(); ++it)
        q.setValue(it.key(), it.value());
    // Like a new inquiry, a copy is due a term after its registration; without it it shows as overdue.
    q.setValue(QStringLiteral("due_date"), dueDateFor(regDate));
    q.setValue(QStringLiteral("source_id"), m_rememberedSource);
    q.setValue(QStringLiteral("control"), 0);
    q.setValue(QStringLiteral("registar_id"), m_values.user.id);
    q.setValue(QStringLiteral("count"), count);
}

bool DataModule::LocateInquiry(const QString& column, const QString& value)
{
    const int col = zInquiry->fieldIndex(column);
    if (col < 0)
        return false;
    if (zInquiry->sortColumn() != col || !zInquiry->sortAscending())
        zInquiry->setSort(col, true);
    return zInquiry->locate(col, value, true, true);
}

void DataModule::KindLists(QStringList& names, QStringList& ids, QStringList& prefixes)
{
    for (int r = 0; r < zITypes->recordCount(); ++r) {
        names << zITypes->valueAt(r, kTypeName).toString();
        ids << QString::number(zITypes->valueAt(r, kTypeId).toLongLong());
        prefixes << zITypes->valueAt(r, kTypePrefix).toString();
    }
    zITypes->first();
}

DataModule::UserCounts DataModule::CountUserInquiries()
{
    UserCounts c;
    // Each count is a range of the year's index on (user_id, result_id, due_date) or
    // (user_id, notified): a fraction of a millisecond, whatever the journal shows.
    const QVariantList uid{m_values.user.id};
    c.fresh = int(m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + m_inquiriesTable
                                  + QStringLiteral(" WHERE notified = 0 AND user_id = ?1"),
                              uid)
                      .toLongLong());
    c.active = int(m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + m_inquiriesTable
                                   + QStringLiteral(" WHERE result_id < 1 AND user_id = ?1"),
                               uid)
                       .toLongLong());
    c.overdue = int(m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + m_inquiriesTable
                                    + QStringLiteral(" WHERE result_id < 1 AND user_id = ?1 AND due_date <> '' AND due_date < ?2"),
                                {m_values.user.id, m_today})
                        .toLongLong());
    return c;
}

QString DataModule::NoExecutiveCondition()
{
    return QStringLiteral("(user_id IS NULL OR user_id = 0) AND id NOT IN "
                          "(SELECT inquiry_id FROM executives{year} WHERE inquiry_id IS NOT NULL)");
}

QString DataModule::FullRegNumber(qint64 kind, qint64 regId, qint64 count) const
{
    QString prefix;
    for (int r = 0; r < zITypes->recordCount(); ++r)
        if (zITypes->valueAt(r, kTypeId).toLongLong() == kind)
            prefix = zITypes->valueAt(r, kTypePrefix).toString();
    QString s = prefix + QString::number(regId);
    if (count > 1)
        s += QLatin1Char('/') + QString::number(count);
    return s;
}

void DataModule::zInquiryBeforePost(Dataset& ds)
{
    m_postRetry = 0;
    // Names go into letters: a stray leading space would cost the addressee its surname.
    for (const QString& column : {QStringLiteral("declarant"), QStringLiteral("declarant_contact"),
                                 QStringLiteral("subject")}) {
        if (ds.isNull(column))
            continue;
        const QString typed = ds.text(column);
        const QString tidy = TidyName(typed);
        if (tidy != typed)
            ds.setValue(column, tidy);
    }
    if (ds.state() != Dataset::State::Insert)
        return;
    if (!ds.isNull(QStringLiteral("user_id")) && ds.integer(QStringLiteral("user_id")) == m_values.user.id)
        ds.setValue(QStringLiteral("notified"), 1);
    m_rememberedSource = quint8(ds.integer(QStringLiteral("source_id")));
}

QString DataModule::RegNumberTakenBy()
{
    const Dataset& ds = *zInquiry;
    if (!ds.isEditing() || m_inquiriesTable.isEmpty() || ds.integer(QStringLiteral("count")) > 1)
        return {};
    const qint64 kind = ds.integer(QStringLiteral("inquiry_type"));
    const qint64 regId = ds.integer(QStringLiteral("reg_id"));
    bool own = false, editable = false;
    for (int r = 0; r < zITypes->recordCount(); ++r) {
        if (zITypes->valueAt(r, kTypeId).toLongLong() == kind) {
            own = zITypes->valueAt(r, kTypeOwnNumbering).toLongLong() != 0;
            editable = zITypes->valueAt(r, kTypeNumEditable).toLongLong() != 0;
        }
    }
    const bool inserting = ds.state() == Dataset::State::Insert;
    // A new inquiry of a kind whose number cannot be typed gets a free one when it is stored.
    if (inserting && !editable)
        return {};
    const qint64 id = inserting ? 0 : ds.integer(QStringLiteral("id"));
    if (!inserting) {
        // An inquiry whose number and kind stay as stored is not checked: old data may hold
        // numbers twice, and saving another field must not be refused for that.
        const QList<QVariantList> was = m_db.rows(
            QStringLiteral("SELECT reg_id, inquiry_type FROM ") + m_inquiriesTable + QStringLiteral(" WHERE id = ?1"), {id});
        if (!was.isEmpty() && was.first().value(0).toLongLong() == regId && was.first().value(1).toLongLong() == kind)
            return {};
    }
    QString sql = QStringLiteral("SELECT reg_id, reg_date, inquiry_type, declarant, subject FROM ") + m_inquiriesTable
        + QStringLiteral(" WHERE reg_id = ?1 AND (count IS NULL OR count <= 1) AND id <> ?2");
    QVariantList params{regId, id};
    if (own && kind > 0) {
        sql += QStringLiteral(" AND inquiry_type = ?3");
        params << kind;
    } else if (!m_sharedNumbering.isEmpty()) {
        // The list is built from the kinds' integer ids, never from user text.
        sql += QStringLiteral(" AND inquiry_type IN (") + m_sharedNumbering + QLatin1Char(')');
    }
    const QList<QVariantList> taken = m_db.rows(sql + QStringLiteral(" ORDER BY id LIMIT 1"), params);
    if (taken.isEmpty())
        return {};
    const QVariantList& t = taken.first();
    const QString number = FullRegNumber(t.value(2).toLongLong(), t.value(0).toLongLong(), 1);
    const QDate date = QDate::fromString(t.value(1).toString().left(10), QStringLiteral("yyyy-MM-dd"));
    QString who = t.value(3).toString().trimmed();
    if (who.isEmpty())
        who = t.value(4).toString().trimmed();
    QString named = QStringLiteral("обращение %1").arg(number);
    if (date.isValid())
        named += QStringLiteral(" от ") + date.toString(QStringLiteral("dd.MM.yyyy"));
    if (!who.isEmpty())
        named += QStringLiteral(" (") + who.left(80) + QLatin1Char(')');
    return QStringLiteral("Номер %1 уже занят: под ним зарегистрировано %2. Укажите другой номер.")
        .arg(FullRegNumber(kind, regId, 1), named);
}

void DataModule::zInquiryBeforeWrite(Dataset& ds)
{
    // Under the write lock, so that a number typed on two workstations at once is not stored twice.
    if (&ds == zInquiry) {
        const QString taken = RegNumberTakenBy();
        if (!taken.isEmpty())
            throw Error(taken);
    }
    if (ds.state() != Dataset::State::Insert)
        return;
    // Under the write lock: two workstations registering the same web inquiry store it once.
    if (ds.integer(QStringLiteral("web_id")) > 0)
        refuseSecondWebRegistration(ds.integer(QStringLiteral("web_id")));
    // The kinds list follows the kind chosen on the card; make sure it stands on the row's kind.
    const qint64 kind = ds.integer(QStringLiteral("inquiry_type"));
    if (kind > 0 && (zITypes->recNo() < 0 || zITypes->integer(kTypeId) != kind))
        moveKindsTo(kind);
    const bool editable = zITypes->recNo() >= 0 && zITypes->integer(kTypeNumEditable) != 0;
    // New inquiries and copies (count 1) take their number under the write lock, so another
    // workstation cannot have stored it meanwhile; a duplicate keeps the number it repeats.
    if (!editable && ds.integer(QStringLiteral("count")) <= 1)
        ds.setValue(QStringLiteral("reg_id"), NextRegNumber());
}

Dataset::PostAction DataModule::zInquiryPostError(Dataset&, const DbError& e)
{
    if (e.isBusy() && m_postRetry < 10) {
        QThread::msleep(ulong(m_busyDelayMs));
        ++m_postRetry;
        return Dataset::PostAction::Retry;
    }
    return Dataset::PostAction::Fail;
}

void DataModule::zInquiryAfterPost(Dataset& ds)
{
    const qint64 id = ds.integer(QStringLiteral("id"));
    if (m_refreshHeld) {
        if (!m_pendingRows.contains(id))
            m_pendingRows << id;
        return;
    }
    placeInquiry(id);
}

void DataModule::placeInquiry(qint64 id)
{
    if (!zInquiry->isOpen() || zInquiry->isEditing())
        return;
    // The row is stored; a busy file must not turn that into an error. Read when we can;
    // a read that fails keeps the rows shown and says so.
    for (int attempt = 0;; ++attempt) {
        try {
            if (id <= 0 || !zInquiry->refreshRow(id))
                zInquiry->refresh();
            return;
        } catch (const DbError& e) {
            if (!e.isBusy() || attempt >= 10) {
                Q_EMIT journalReadFailed(QStringLiteral("Обращение сохранено, но журнал не удалось перечитать: %1\n"
                                                        "В журнале показаны прежние строки; обновите его позже (F5).")
                                             .arg(e.text()));
                return;
            }
            QThread::msleep(ulong(m_busyDelayMs));
        }
    }
}

bool DataModule::refreshIfChangedElsewhere()
{
    if (!m_connected || !zInquiry->isOpen() || zInquiry->isEditing() || m_refreshHeld)
        return false;
    const qint64 version = m_db.engine().dataVersion();
    const bool changed = m_seenDataVersion >= 0 && version != m_seenDataVersion;
    m_seenDataVersion = version;
    if (!changed)
        return false;
    zInquiry->refresh();
    return true;
}

void DataModule::holdJournalRefresh(bool hold)
{
    m_refreshHeld = hold;
    if (hold)
        return;
    const QList<qint64> rows = std::exchange(m_pendingRows, {});
    for (qint64 id : rows)
        placeInquiry(id);
}

} // namespace velmora
