#pragma once

#include "data/engine/Engine.h"

#include <QHash>
#include <QSet>
#include <QJsonObject>
#include <QStringList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class Database;
class Statement;

// The audit trail of the inquiries: every insert, update and delete of a row of a year's
// inquiries, executives, orders (resolutions) and documents tables made through this connection
// is written to the shared table `history` in the same transaction as the change.
//
// The engine hands over each changed row with its old and new values (Engine::startCapture), so
// every writer is covered without asking it to cooperate; the rows are written by
// Transaction::commit just before COMMIT. A tracked change that reaches a commit without its
// record (a write outside a transaction) is refused by the engine, so no change is ever stored
// without its record and no record without its change.
//
// Each history row carries a SHA-256 hash over its fields and the previous row's hash (see
// history::rowHash), so an edited, inserted or removed row breaks the chain.
class ChangeHistory final : private ChangeSink {
public:
    // Attaches to the open connection; detached again in the destructor.
    explicit ChangeHistory(Database& db);
    ~ChangeHistory() override;
    ChangeHistory(const ChangeHistory&) = delete;
    ChangeHistory& operator=(const ChangeHistory&) = delete;

    // Who the events are recorded for (the signed-in user, read at every write).
    void setUser(std::function<std::pair<qint64, QString>()> who) { m_who = std::move(who); }
    // Switched off only by the benchmark that measures what recording costs.
    void setEnabled(bool on);
    bool isEnabled() const { return m_enabled; }
    // Whether changes of this table are recorded (the year tables of inquiries and their details).
    static bool isTrackedTable(const QString& table);

    // An event no row change shows: an answer letter made or replaced, a file attached; with
    // year 0, an event of no inquiry (a failed sign-in).
    // Written with the current transaction's changes, or in a transaction of its own.
    void note(const QString& action, int year, qint64 inquiryId, const QJsonObject& details);

    // Writes the pending events (Transaction::commit calls it).
    void flush();

    // True for the year tables whose rows are recorded ("inquiries2026", ...).
    static bool isTracked(const char* table);

private:
    using Change = RowChange;
    struct Note {
        QString action;
        int year = 0;
        qint64 inquiryId = 0;
        QJsonObject details;
    };
    // What the engine calls.
    bool tracks(const char* table) const override { return isTracked(table); }
    const QStringList& columns(const QString& table) override;
    const std::vector<bool>* keptOnUpdate(const QString& table) override;
    void changed(RowChange&& change) override { m_changes.push_back(std::move(change)); }
    bool hasPending() const override { return !m_changes.empty(); }
    void rolledBack() override;

    void attach();
    void detach();

    Database& m_db;
    bool m_enabled = true;
    std::function<std::pair<qint64, QString>()> m_who;
    std::vector<Change> m_changes;
    std::vector<Note> m_notes;
    QHash<QString, QStringList> m_columns;
    QHash<QString, std::vector<bool>> m_keptOnUpdate;
    // Prepared once: a save is a few hundred microseconds on a fast disk, and preparing these
    // on every save cost a tenth of it.
    std::unique_ptr<Statement> m_head, m_insert, m_prefix;
    Statement& prepared(std::unique_ptr<Statement>& st, const char* sql);
};

namespace history {

// The action names stored in history.action.
inline constexpr const char* kInsert = "insert";
inline constexpr const char* kUpdate = "update";
inline constexpr const char* kDelete = "delete";
inline constexpr const char* kAnswer = "answer";          // an answer letter made from a template
inline constexpr const char* kAnswerFile = "answer_file"; // the answer replaced from a file
inline constexpr const char* kAttach = "attach";          // a file attached to the inquiry
inline constexpr const char* kSignInFailed = "sign_in_failed"; // a wrong password (year and inquiry 0)

// Makes the recorded tables among these, made just now, hand their changes over too (on a
// server their capture triggers; the file engine reports every table by itself).
void captureTables(Database& db, const QStringList& tables);

// One stored row of `history`.
struct Event {
    qint64 id = 0;
    QString happened; // "yyyy-MM-dd HH:mm:ss", local time of the workstation
    qint64 userId = 0;
    QString userName;
    QString action;
    QString table;
    qint64 rowId = 0;
    int year = 0;
    qint64 inquiryId = 0;
    QString regNum;
    QString data; // compact JSON, see README
    QString hash;
};

// The bytes a row's hash is taken over: the previous row's hash (64 zeros before the first
// row), then every field from id to data, each as "<byte length>:<UTF-8 text>" or "-" for NULL.
QByteArray canonicalBytes(const QString& previousHash, const Event& e);
// SHA-256 of canonicalBytes, lowercase hex.
QString rowHash(const QString& previousHash, const Event& e);

// The chain's head: the last row's number and hash (0 and 64 zeros for an empty history).
struct Head {
    qint64 id = 0;
    QString hash;
    QString text() const { return QString::number(id) + QLatin1Char(':') + hash; }
    // "N:HASH"; nullopt when it is not one.
    static std::optional<Head> parse(const QString& text);
};
QString zeroHash();
Head head(Database& db);

struct Check {
    bool ok = true;
    qint64 rows = 0;       // rows read
    qint64 brokenAt = 0;   // the first row that does not fit the chain (0: none)
    QString message;       // Russian, for the window and the tool
};
// Walks the chain from the first row; with `recorded`, also checks that the history still
// reaches that head (rows dropped from the end leave no break in the chain itself).
Check verify(Database& db, const std::optional<Head>& recorded = std::nullopt);

// Reading for the windows. `where` is a fixed fragment with "?" values in `params`.
std::vector<Event> read(Database& db, const QString& where = {}, const QVariantList& params = {});
std::vector<Event> forInquiry(Database& db, int year, qint64 inquiryId);

} // namespace history

} // namespace velmora
