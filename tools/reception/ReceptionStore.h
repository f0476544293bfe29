#pragma once

// What the reception keeps: the submitted inquiries and what the office reported about them, in
// its own SQLite database (WAL, so the status page reads while a submission writes), and the
// attached files in a folder under generated names.

#include "data/engine/Database.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <mutex>
#include <optional>

namespace velmora::reception {

// Where an inquiry stands, as the office reported it.
enum class State {
    Waiting = 0,    // received, not yet handled by the office
    Registered = 2, // in the office's journal
    Refused = -1,   // refused, with the office's comment
    Done = 3,       // handled without registration
    Answered = 10,  // the office reported the result of the registered inquiry
};

struct Upload {
    QString name; // as the citizen's browser gave it
    QString type; // the browser's content type
    QByteArray data;
};

struct Submission {
    QString fio, email, phone, address, subject, content;
    QList<Upload> files;
    QString form;   // the form's one-time nonce: one inquiry per form page
    QString sender; // keyed hash of the sender's address
};

struct Attachment {
    QString token; // the file's generated name in the folder
    QString name;
    qint64 size = 0;
};

struct Report {
    QDateTime received; // UTC
    int status = 0;
    QString comment;
    QString regNum;
    QDate regDate;
};

// What the office's reports made of an inquiry so far.
struct Progress {
    State state = State::Waiting;
    int result = 0; // the result code once answered
    QString regNum;
    QDate regDate;
};
// One report applied: 2 and 3 mean "registered" and "done" while the inquiry waits, and are
// result codes once it is in the journal (a 2 that names a journal number is a registration).
// -1 refuses; 1 to 8 otherwise are results.
Progress advance(Progress p, int status, const QString& regNum, const QDate& regDate);
// The codes the desktop sends.
inline bool isKnownStatus(int status) { return status >= -1 && status <= 8 && status != 0; }

struct StoredInquiry {
    qint64 id = 0;
    QString code;
    QDateTime submitted; // UTC
    QString fio, email, phone, address, subject, content;
    State state = State::Waiting;
    int result = 0; // the result code when answered
    QString regNum;
    QDate regDate;
    QString comment;
    QList<Attachment> attachments;
    QList<Report> reports;
};

class ReceptionStore {
public:
    // Opens or creates the database and the folder. Throws velmora::Error.
    ReceptionStore(const QString& dbPath, const QString& filesDir);
    ~ReceptionStore();

    // The key of the form tokens and address hashes: made once, kept in the database so a
    // restart does not void the forms that citizens have open.
    QByteArray secret();

    enum class Outcome { Stored, Repeated, TooMany };
    struct Result {
        Outcome outcome = Outcome::Stored;
        QString code; // of the stored inquiry, or of the one this form made before
    };
    // Stores the inquiry and its files in one step: a failure leaves neither. A form sent a
    // second time gives the code of its first inquiry; more than `perHour` inquiries of one
    // sender within the hour before `now` are refused (perHour 0: no limit).
    Result submit(const Submission& s, int perHour, const QDateTime& now);

    std::optional<StoredInquiry> byCode(const QString& code);
    // The inquiries the office has not handled yet, oldest first, with their attachments.
    QList<StoredInquiry> waiting();

    enum class Update { Accepted, Unknown, Bad };
    // A status report of the office (codes as the desktop sends them).
    Update report(qint64 id, int status, const std::optional<QString>& comment, const QString& regNum,
                  const QDate& regDate, const QDateTime& now);

    // The stored file of an attachment; empty when there is none.
    struct File {
        QString path;
        QString name;
    };
    std::optional<File> attachmentFile(const QString& token);

    int inquiryCount();
    int attachmentCount();

    // "ABCD-EFGH-JKMN": typed back by the citizen, so without look-alike characters.
    static QString newCode();
    // The code as typed (any case, blanks, dashes, Cyrillic look-alikes) in its stored form;
    // empty when it cannot be one.
    static QString normaliseCode(const QString& typed);

private:
    StoredInquiry read(const QVariantList& row);

    std::mutex m_lock;
    Database m_db;
    QString m_files;
};

} // namespace velmora::reception
