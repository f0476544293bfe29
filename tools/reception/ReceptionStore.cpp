/*
 * Keeps the reception's inquiries, their attachments and the office's status reports in one SQLite
 * database, and stores the attachment bytes as files in a folder under random token names. The
 * constructor creates the schema when the stored version is older and refuses a database whose
 * version is newer. submit writes the files first and then the rows in one immediate transaction,
 * and removes the files if anything throws. byCode and waiting build full inquiries through read,
 * which loads attachments and reports as well. report passes each office status through advance
 * before it rewrites the inquiry and appends a report row. Every public member except the static
 * code helpers takes m_lock, so only one thread uses the single Database at a time.
 */
#include "ReceptionStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <cstring>

namespace velmora::reception {

namespace {

// Kept by the database engine: a higher stored version makes the constructor throw, and a lower
// one makes it run kSchema and then record this number.
constexpr int kSchemaVersion = 1;

// Every statement uses IF NOT EXISTS, so running the script over a database that already has some
// of these tables changes nothing. form is UNIQUE but may be NULL, and submit stores NULL for a
// missing nonce, so forms without a nonce never collide. The two inquiries indexes match the
// per-sender hourly count (sender, submitted) and the waiting list (state, id).
const char* const kSchema = R"(
CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS inquiries (
  id        INTEGER PRIMARY KEY AUTOINCREMENT,
  code      TEXT NOT NULL UNIQUE,
  form      TEXT UNIQUE,
  submitted TEXT NOT NULL,
  sender    TEXT NOT NULL,
  fio       TEXT NOT NULL,
  email     TEXT NOT NULL,
  phone     TEXT NOT NULL,
  address   TEXT NOT NULL,
  subject   TEXT NOT NULL,
  content   TEXT NOT NULL,
  state     INTEGER NOT NULL DEFAULT 0,
  result    INTEGER NOT NULL DEFAULT 0,
  reg_num   TEXT NOT NULL DEFAULT '',
  reg_date  TEXT NOT NULL DEFAULT '',
  comment   TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS inquiries_sender ON inquiries (sender, submitted);
CREATE INDEX IF NOT EXISTS inquiries_state ON inquiries (state, id);
CREATE TABLE IF NOT EXISTS attachments (
  id         INTEGER PRIMARY KEY AUTOINCREMENT,
  inquiry_id INTEGER NOT NULL REFERENCES inquiries (id),
  token      TEXT NOT NULL UNIQUE,
  name       TEXT NOT NULL,
  type       TEXT NOT NULL,
  size       INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS attachments_inquiry ON attachments (inquiry_id);
CREATE TABLE IF NOT EXISTS reports (
  id         INTEGER PRIMARY KEY AUTOINCREMENT,
  inquiry_id INTEGER NOT NULL REFERENCES inquiries (id),
  received   TEXT NOT NULL,
  status     INTEGER NOT NULL,
  comment    TEXT,
  reg_num    TEXT NOT NULL DEFAULT '',
  reg_date   TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS reports_inquiry ON reports (inquiry_id);
)";

// No 0/O, 1/I/L, 5/S, 8/B: a code read aloud or copied by hand stays the same code.
const char kCodeAlphabet[] = "2345679ACDEFGHJKMNPQRTUVWXYZ";

// Converts to UTC and writes fixed-width fields with milliseconds and a trailing Z, so comparing
// two stamps as strings in SQL (as submit's "submitted > ?2" does) orders them by time.
QString stamp(const QDateTime& t)
{
    return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

QDateTime fromStamp(const QString& s)
{
    // Stored with its "Z": read back as UTC.
    return QDateTime::fromString(s, Qt::ISODateWithMs);
}

// Returns two hex characters per byte: 16 bytes give the 32-character attachment token, and 32
// bytes give the 64-character secret.
QString randomHex(int bytes)
{
    // The buffer may start uninitialised because generate overwrites every byte between begin and
    // end.
    QByteArray b(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(b.begin(), b.end());
    return QString::fromLatin1(b.toHex());
}

} // namespace

ReceptionStore::ReceptionStore(const QString& dbPath, const QString& filesDir) : m_files(filesDir)
{
    // mkpath also succeeds when the folder already exists, so a restart on an existing folder does
    // not throw.
    if (!QDir().mkpath(filesDir))
        throw Error(QStringLiteral("Не удалось создать папку для приложенных файлов %1.").arg(filesDir));
    m_db.open(dbPath);
    // The status page reads while a submission writes; a writer waits its turn.
    m_db.scalar(QStringLiteral("PRAGMA journal_mode = WAL"));
    // With WAL, SQLite's NORMAL synchronous level skips an fsync on each commit; an application
    // crash does not corrupt the database, though a power loss may drop the latest commits.
    m_db.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    // Lets a statement wait for a lock held by another connection instead of failing at once.
    m_db.setBusyTimeout(10000);
    const int version = m_db.engine().schemaVersion();
    if (version > kSchemaVersion)
        throw Error(QStringLiteral("База данных приёмной %1 создана более новой версией программы.").arg(dbPath));
    // The script runs and the new version is set inside one immediate transaction, so the version
    // is recorded only together with the tables it describes.
    if (version < kSchemaVersion) {
        Transaction tx(m_db, Transaction::Mode::Immediate);
        m_db.execScript(QString::fromUtf8(kSchema));
        m_db.engine().setSchemaVersion(kSchemaVersion);
        tx.commit();
    }
}

ReceptionStore::~ReceptionStore() = default;

// Combines the mutex with an immediate transaction, so no other caller and no other connection can
// run the same check at the same time; two of them can never each find no key and store different
// ones. The result is the 32 raw bytes decoded from the stored hex.
QByteArray ReceptionStore::secret()
{
    std::lock_guard<std::mutex> lock(m_lock);
    Transaction tx(m_db, Transaction::Mode::Immediate);
    QString hex = m_db.scalar(QStringLiteral("SELECT value FROM settings WHERE key = 'secret'")).toString();
    // Empty means no row yet: a missing row gives an invalid scalar, whose string is empty.
    if (hex.isEmpty()) {
        hex = randomHex(32);
        m_db.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('secret', ?1)"), {hex});
    }
    tx.commit();
    return QByteArray::fromHex(hex.toLatin1());
}

QString ReceptionStore::newCode()
{
    // sizeof counts the terminating NUL, hence the minus one; bounded(n) then picks an index from
    // 0 to n-1, so the NUL is never chosen.
    const int n = int(sizeof kCodeAlphabet) - 1;
    QString code;
    for (int i = 0; i < 12; ++i) {
        // A dash goes before positions 4 and 8, so the 12 drawn characters come out as 14:
        // XXXX-XXXX-XXXX.
        if (i && i % 4 == 0)
            code += QLatin1Char('-');
        code += QLatin1Char(kCodeAlphabet[QRandomGenerator::system()->bounded(n)]);
    }
    return code;
}

// Example: "acde fghj-kmnp" is upper-cased, and the space and dash are skipped. That leaves
// "ACDEFGHJKMNP", 12 characters all in the alphabet, so the result is "ACDE-FGHJ-KMNP".
// Upper-casing first means lower-case Cyrillic look-alikes are mapped too.
QString ReceptionStore::normaliseCode(const QString& typed)
{
    // Cyrillic letters that look like Latin ones, typed on a Russian keyboard layout.
    static const QString cyr = QStringLiteral("АВЕКМНРСТУХ");
    static const QString lat = QStringLiteral("ABEKMHPCTYX");
    QString bare;
    for (QChar c : typed.toUpper()) {
        // Skips whitespace, the ASCII hyphen, U+2010 HYPHEN and U+2013 EN DASH, which text copied
        // from a page or a word processor may contain.
        if (c.isSpace() || c == QLatin1Char('-') || c == QChar(0x2010) || c == QChar(0x2013))
            continue;
        const qsizetype at = cyr.indexOf(c);
        if (at >= 0)
            c = lat.at(at);
        // The non-ASCII test comes before the char cast, so a wide character cannot be cut down to
        // an alphabet byte. A Cyrillic letter mapped to a Latin one outside the alphabet (such as
        // В to B) is rejected here.
        if (c.unicode() > 127 || !std::strchr(kCodeAlphabet, char(c.unicode())))
            return {};
        bare += c;
    }
    // Too few or too many valid characters after filtering also give an empty result, like an
    // invalid character does.
    if (bare.size() != 12)
        return {};
    return bare.left(4) + QLatin1Char('-') + bare.mid(4, 4) + QLatin1Char('-') + bare.right(4);
}

ReceptionStore::Result ReceptionStore::submit(const Submission& s, int perHour, const QDateTime& now)
{
    std::lock_guard<std::mutex> lock(m_lock);
    Transaction tx(m_db, Transaction::Mode::Immediate);
    // A repeated form is answered before the hourly limit is checked, so resending a form that
    // already succeeded returns its code even when the sender has since reached the limit. Neither
    // early return writes a file.
    if (!s.form.isEmpty()) {
        const QString code = m_db.scalar(QStringLiteral("SELECT code FROM inquiries WHERE form = ?1"), {s.form}).toString();
        if (!code.isEmpty())
            return {Outcome::Repeated, code};
    }
    // Example: with perHour 5 and five rows from this sender stamped after now minus 3600 seconds,
    // recent is 5 and the result is TooMany. The comparison is strict, so a row exactly one hour
    // old no longer counts.
    if (perHour > 0) {
        const int recent = m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM inquiries WHERE sender = ?1 AND submitted > ?2"),
                                       {s.sender, stamp(now.addSecs(-3600))})
                               .toInt();
        if (recent >= perHour)
            return {Outcome::TooMany, {}};
    }

    // The files first, under names nobody chose; the rows name them only once all are written.
    QStringList written;
    // Removes only the files this call wrote, and is used only on the failure path.
    auto removeWritten = [&] {
        for (const QString& p : written)
            QFile::remove(p);
    };
    try {
        QList<Attachment> attachments;
        // Each QSaveFile writes to a temporary file and renames it onto the token name only on
        // commit, so a partly written file never appears under a token.
        for (const Upload& u : s.files) {
            Attachment a;
            a.token = randomHex(16);
            a.name = u.name;
            a.size = u.data.size();
            const QString path = QDir(m_files).filePath(a.token);
            QSaveFile f(path);
            // A failed open, a short write or a failed commit all throw, and the catch below then
            // removes the files already written.
            if (!f.open(QIODevice::WriteOnly) || f.write(u.data) != u.data.size() || !f.commit())
                throw Error(QStringLiteral("Не удалось записать приложенный файл в папку %1: %2").arg(m_files, f.errorString()));
            written << path;
            attachments << a;
        }
        QString code;
        // The check and the insert run in the same immediate transaction, so no other writer can
        // take the drawn code in between; a code that already exists is simply drawn again.
        do
            code = newCode();
        while (m_db.scalar(QStringLiteral("SELECT 1 FROM inquiries WHERE code = ?1"), {code}).isValid());
        // A missing nonce is stored as NULL rather than an empty string, so it does not take part
        // in the UNIQUE form constraint.
        m_db.exec(QStringLiteral("INSERT INTO inquiries (code, form, submitted, sender, fio, email, phone, address, "
                                 "subject, content) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"),
                  {code, s.form.isEmpty() ? QVariant() : QVariant(s.form), stamp(now), s.sender, s.fio, s.email,
                   s.phone, s.address, s.subject, s.content});
        // The id of the inquiry row just inserted; each attachment row points to it.
        const qint64 id = m_db.lastInsertId();
        // attachments[i] was built from s.files[i] in the same order, so the browser's content
        // type is taken from the matching upload.
        for (int i = 0; i < attachments.size(); ++i)
            m_db.exec(QStringLiteral("INSERT INTO attachments (inquiry_id, token, name, type, size) VALUES (?1, ?2, ?3, ?4, ?5)"),
                      {id, attachments[i].token, attachments[i].name, s.files[i].type, attachments[i].size});
        tx.commit();
        return {Outcome::Stored, code};
    } catch (...) {
        removeWritten();
        throw;
    }
}

// Reads the row in kColumns order (index 0 is id, 13 is comment). Attachments and reports are
// ordered by id, which is their insertion order. It runs two more queries on m_db, so it must be
// called with m_lock held, as byCode and waiting do.
StoredInquiry ReceptionStore::read(const QVariantList& r)
{
    StoredInquiry q;
    q.id = r.value(0).toLongLong();
    q.code = r.value(1).toString();
    q.submitted = fromStamp(r.value(2).toString());
    q.fio = r.value(3).toString();
    q.email = r.value(4).toString();
    q.phone = r.value(5).toString();
    q.address = r.value(6).toString();
    q.subject = r.value(7).toString();
    q.content = r.value(8).toString();
    q.state = State(r.value(9).toInt());
    q.result = r.value(10).toInt();
    q.regNum = r.value(11).toString();
    q.regDate = QDate::fromString(r.value(12).toString(), Qt::ISODate);
    q.comment = r.value(13).toString();
    for (const QVariantList& a : m_db.rows(QStringLiteral("SELECT token, name, size FROM attachments WHERE inquiry_id = ?1 ORDER BY id"),
                                           {q.id}))
        q.attachments << Attachment{a.value(0).toString(), a.value(1).toString(), a.value(2).toLongLong()};
    for (const QVariantList& a :
         m_db.rows(QStringLiteral("SELECT received, status, comment, reg_num, reg_date FROM reports WHERE inquiry_id = ?1 ORDER BY id"),
                   {q.id}))
        q.reports << Report{fromStamp(a.value(0).toString()), a.value(1).toInt(), a.value(2).toString(),
                            a.value(3).toString(), QDate::fromString(a.value(4).toString(), Qt::ISODate)};
    return q;
}

namespace {

// Ends with a space so that a WHERE clause can be appended directly.
const char* const kColumns =
    "SELECT id, code, submitted, fio, email, phone, address, subject, content, state, result, reg_num, reg_date, "
    "comment FROM inquiries ";

} // namespace

// Matches the stored form exactly, so a code as typed should go through normaliseCode first. The
// transaction lets the inquiry, attachment and report queries read one state of the database.
std::optional<StoredInquiry> ReceptionStore::byCode(const QString& code)
{
    std::lock_guard<std::mutex> lock(m_lock);
    Transaction tx(m_db);
    const auto rows = m_db.rows(QString::fromLatin1(kColumns) + QStringLiteral("WHERE code = ?1"), {code});
    if (rows.isEmpty())
        return std::nullopt;
    return read(rows.first());
}

QList<StoredInquiry> ReceptionStore::waiting()
{
    std::lock_guard<std::mutex> lock(m_lock);
    Transaction tx(m_db);
    QList<StoredInquiry> out;
    // state 0 is State::Waiting; ordering by id gives the oldest first.
    for (const QVariantList& r : m_db.rows(QString::fromLatin1(kColumns) + QStringLiteral("WHERE state = 0 ORDER BY id")))
        out << read(r);
    return out;
}

// Traces: Waiting plus 2 without a number gives Registered. Registered plus 2 with a number stays
// Registered and takes the new number and date. Registered plus 2 without a number becomes
// Answered with result 2. Waiting plus 3 gives Done, but Registered plus 3 gives Answered with
// result 3. Waiting plus 5 goes straight to Answered with result 5. -1 always gives Refused and
// leaves result as it was. Done and Refused do not count as in the journal, so a later 2 registers
// them.
Progress advance(Progress p, int status, const QString& regNum, const QDate& regDate)
{
    const bool inJournal = p.state == State::Registered || p.state == State::Answered;
    if (status == -1) {
        p.state = State::Refused;
    } else if (status == 2 && (!regNum.isEmpty() || !inJournal)) {
        if (p.state != State::Answered)
            p.state = State::Registered;
        if (!regNum.isEmpty()) {
            p.regNum = regNum;
            p.regDate = regDate;
        }
    } else if (status == 3 && !inJournal) {
        p.state = State::Done;
    } else {
        p.state = State::Answered;
        p.result = status;
    }
    return p;
}

ReceptionStore::Update ReceptionStore::report(qint64 id, int status, const std::optional<QString>& comment,
                                              const QString& regNum, const QDate& regDate, const QDateTime& now)
{
    // Checked before the lock and the query, so an unknown code gives Bad even for an id that does
    // not exist.
    if (!isKnownStatus(status))
        return Update::Bad;
    std::lock_guard<std::mutex> lock(m_lock);
    Transaction tx(m_db, Transaction::Mode::Immediate);
    const auto rows = m_db.rows(QStringLiteral("SELECT state, result, reg_num, reg_date FROM inquiries WHERE id = ?1"), {id});
    if (rows.isEmpty())
        return Update::Unknown;
    Progress p;
    p.state = State(rows[0].value(0).toInt());
    p.result = rows[0].value(1).toInt();
    p.regNum = rows[0].value(2).toString();
    p.regDate = QDate::fromString(rows[0].value(3).toString(), Qt::ISODate);
    p = advance(p, status, regNum, regDate);
    // The report row keeps the date exactly as sent. The inquiry keeps p.regDate, which stays at
    // its earlier value when this report named no number.
    const QString date = regDate.isValid() ? regDate.toString(Qt::ISODate) : QString();
    // Each report replaces the inquiry's comment; a missing comment is stored there as an empty
    // string, while the report row below stores NULL.
    m_db.exec(QStringLiteral("UPDATE inquiries SET state = ?1, result = ?2, reg_num = ?3, reg_date = ?4, comment = ?5 "
                             "WHERE id = ?6"),
              {int(p.state), p.result, p.regNum, p.regDate.isValid() ? p.regDate.toString(Qt::ISODate) : QString(),
               comment.value_or(QString()), id});
    m_db.exec(QStringLiteral("INSERT INTO reports (inquiry_id, received, status, comment, reg_num, reg_date) "
                             "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"),
              {id, stamp(now), status, comment ? QVariant(*comment) : QVariant(), regNum, date});
    tx.commit();
    return Update::Accepted;
}

// The file path is built only from a token found in the attachments table. The row and the file in
// the folder must both exist; a row whose file is gone gives nullopt.
std::optional<ReceptionStore::File> ReceptionStore::attachmentFile(const QString& token)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const auto rows = m_db.rows(QStringLiteral("SELECT name FROM attachments WHERE token = ?1"), {token});
    if (rows.isEmpty())
        return std::nullopt;
    const QString path = QDir(m_files).filePath(token);
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    return File{path, rows[0].value(0).toString()};
}

// Reads without a transaction, under the mutex only; used the same way by attachmentCount.
int ReceptionStore::inquiryCount()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM inquiries")).toInt();
}

int ReceptionStore::attachmentCount()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM attachments")).toInt();
}

} // namespace velmora::reception
