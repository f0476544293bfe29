#pragma once

#include "data/payments/PayeeDetails.h"

#include "app/AppValues.h"
#include "app/Settings.h"
#include "data/engine/Database.h"
#include "data/engine/Dataset.h"
#include "data/engine/ServerConnection.h"
#include "data/terms/DueExtensions.h"
#include "data/terms/WorkCalendar.h"

#include <QDate>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

// A web inquiry that the journal already holds: registering it again would make a second record.
class WebInquiryRegistered : public Error {
public:
    WebInquiryRegistered(qint64 webId, int year, qint64 id, const QString& registeredAs)
        : Error(QStringLiteral("Обращение с сайта № %1 уже зарегистрировано: %2").arg(webId).arg(registeredAs)),
          m_webId(webId), m_year(year), m_id(id)
    {
    }
    qint64 webId() const { return m_webId; }
    int year() const { return m_year; }
    qint64 id() const { return m_id; }

private:
    qint64 m_webId;
    int m_year;
    qint64 m_id;
};

class ChangeHistory;

// Owns the connection and every dataset that more than one window uses, and the
// operations of the register.
class DataModule : public QObject {
    Q_OBJECT
public:
    explicit DataModule(const QString& baseFolder, QObject* parent = nullptr);
    ~DataModule() override;

    // Start-up: folders, configuration, connection, settings rows, lists, working year.
    // A connection that does not open ends it quietly (isConnected() is false); any later
    // error is thrown to the caller, which shows it.
    void DataModuleCreate();
    bool isConnected() const { return m_connected; }
    // Why the connection did not open (the engine's words), and whether it was to a server.
    QString connectFailure() const { return m_connectFailure; }
    bool usesServer() const { return m_server.has_value(); }
    // The configured database file is missing or has no tables: the database set-up runs
    // instead of the sign-in (nothing was opened or created).
    bool databaseSetupNeeded() const { return m_setupNeeded; }
    // What the start-up could not do but lived with (read-only file, no working year):
    // the window shows these once it is up.
    QStringList startupWarnings() const { return m_startupWarnings; }

    AppValues& values() { return m_values; }
    const AppValues& values() const { return m_values; }
    Database& zServer() { return m_db; }
    Database& db() { return m_db; }
    // The change history of the inquiries; null until the connection is open.
    ChangeHistory* history() { return m_history.get(); }

    // Connection parameters from Inquiry.ini (the host ones have no effect on a file).
    QString hostName() const { return m_host; }
    QString userName() const { return m_dbUser; }
    QString password() const { return m_dbPassword; }
    QString catalog() const { return m_catalog; }
    QString databaseFile() const;

    // --- year tables ---
    quint16 workingYear() const { return m_workingYear; }
    QString inquiriesTable() const { return m_inquiriesTable; }
    QString yearTable(const QString& base) const { return base + QString::number(m_workingYear); }
    void SetWorkingYear(quint16 year);
    void CreateYearTables(quint16 year);

    // --- sign-in ---
    bool SignIn(const QString& name, const QString& password);
    bool AutoSignIn(const QString& name, const QString& password);
    // The settings dialog's "Сохранить": the establishment's rows of `settings` and the given
    // Inquiry.ini keys together; a failure writes neither and is thrown.
    struct OfficeSettings {
        QString establishment, directorPos, directorName;
        bool autoLogin = false;
        DeadlineSettings deadlines;
        // The payee's details for invoices; left as they are when absent.
        std::optional<PayeeDetails> payee;
    };
    void SaveSettings(const OfficeSettings& office, const QList<QPair<IniKey, QVariant>>& iniValues);
    // The signed-in user's own password; throws when `current` is not the stored one.
    void ChangeOwnPassword(const QString& current, const QString& fresh);
    const CurrentUser& user() const { return m_values.user; }

    // --- lookup lists: names 0 user, 1 topic, 2 source, 3 status, 4 result, 5 sentby ---
    // Appends names and ids (as decimal text) in the table's row order. `condition` is a
    // fixed fragment chosen by the caller (e.g. "hidden = 0"), never user text.
    void LookupList(int index, QStringList& names, const QString& condition, QStringList& ids);

    // --- register operations ---
    // Today's date for new records: taken once at start-up, never refreshed in a run.
    QDate today() const { return m_today; }
    void setToday(const QDate& d) { m_today = d; }

    void SetInquiryKind(int kind);
    // entry: "key|condition" adds or replaces, "key" removes, "" clears. The condition is
    // a fixed SQL fragment; values go in `params` under names used in it (":name").
    // The token {year} in a condition stands for the working year, so an entry naming a
    // year table follows the year switch.
    void SetCondition(const QString& entry, const QVariantMap& params = {});
    void ApplyFilter();
    QString JoinConditions() const;
    QStringList conditionEntries() const; // "key|condition" as set
    qint64 NextRegNumber();
    void NewInquiry();
    int NextDuplicateCount();
    void CopyInquiry(bool duplicate);
    // Sorts the journal by the column (ascending) unless it is sorted so already and moves
    // to the first row whose value begins with `value`, letter case ignored.
    bool LocateInquiry(const QString& column, const QString& value);
    void KindLists(QStringList& names, QStringList& ids, QStringList& prefixes);
    struct UserCounts {
        int fresh = 0;  // assigned to the user, not opened yet
        int active = 0; // the user's inquiries without a result
        int overdue = 0; // of those, past their due date
    };
    UserCounts CountUserInquiries();
    // Condition for inquiries that have no responsible executive at all.
    static QString NoExecutiveCondition();
    // The full registration number: prefix, number and "/count" for duplicates.
    QString FullRegNumber(qint64 kind, qint64 regId, qint64 count) const;
    // When the journal's row being saved would take a number that another stored inquiry of
    // the same numbering already holds as a first registration (a number typed by hand), the
    // message that names that inquiry; empty otherwise. Duplicates (count above 1) share their
    // number by design, and a number the program assigns at saving is never taken.
    QString RegNumberTakenBy();

    void zInquiryBeforePost(Dataset& ds);
    void zInquiryBeforeWrite(Dataset& ds);
    Dataset::PostAction zInquiryPostError(Dataset& ds, const DbError& e);
    void zInquiryAfterPost(Dataset& ds);
    // While a window keeps the journal's row on screen (the inquiry card), a post must not
    // move the journal: a row outside the journal's filter would vanish and the window
    // would go on with another inquiry. The rows posted meanwhile are placed when the hold ends.
    void holdJournalRefresh(bool hold);
    // Puts the journal's row of this inquiry where a full re-read would show it (or drops it),
    // reading only that row; falls back to a full re-read when the row cannot be placed. A
    // read that fails keeps the rows shown and says so (journalReadFailed).
    void placeInquiry(qint64 id);
    // Re-reads the journal when another workstation committed to the file since the last look,
    // keeping the current row, the sort and the search; never while a row is being edited.
    // True when it re-read.
    bool refreshIfChangedElsewhere();

    // --- register state ---
    QString sharedNumbering() const { return m_sharedNumbering; }
    int currentKind() const { return m_currentKind; }
    quint8 currentTerm() const { return m_currentTerm; }

    // --- terms ---
    const DeadlineSettings& deadlines() const { return m_deadlines; }
    WorkCalendar& calendar() { return m_calendar; }
    const WorkCalendar& calendar() const { return m_calendar; }
    // The due date of an inquiry registered on `regDate`: the current kind's term in calendar
    // days, moved off a non-working day when the office asked for that.
    QDate dueDateFor(const QDate& regDate) const;
    // Extends the current inquiry's term (stored at once, with its record); the card's pending
    // edit gets the same date so its own save keeps it. Throws Error when refused.
    void ExtendDueDate(const QDate& newDate, const QString& reason);
    QList<DueExtension> dueExtensions(qint64 inquiryId);
    quint8 warnPeriod() const { return m_warnPeriod; }
    quint8 rememberedSource() const { return m_rememberedSource; }
    int postRetries() const { return m_postRetry; }
    // Wait between busy retries of a post (tests shorten it).
    void setBusyRetryDelay(int ms) { m_busyDelayMs = ms; }

    // Datasets, named as the windows know them.
    Dataset* zInquiry;
    Dataset* zExecutives;
    Dataset* zOrders;
    Dataset* zDocs;
    Dataset* zUsers;
    Dataset* zTopics;
    Dataset* zStatus;
    Dataset* zSource;
    Dataset* zResults;
    Dataset* zITypes;
    Dataset* zOrgs;
    Dataset* zTemplates;
    Dataset* zATpls;

    void zInquiryBeforeClose(Dataset& ds);

    // --- journal records of web inquiries ---
    // The journal record of any year that a web inquiry was registered as, reported or not.
    struct WebRegistration {
        int year = 0;
        qint64 id = 0; // 0: none
        QString number;
        QDate regDate;
        QString text() const; // "Т12 от 10.03.2026"
    };
    WebRegistration webRegistration(qint64 webId);
    // Throws WebInquiryRegistered when any year's journal holds the web inquiry.
    void refuseSecondWebRegistration(qint64 webId);
    // Every year's inquiries table, newest year first.
    QStringList inquiryYearTables();

Q_SIGNALS:
    void workingYearChanged(quint16 year);
    // A post was stored but the journal could not be read again; it keeps its rows.
    void journalReadFailed(const QString& text);
    // SaveSettings stored the office's settings and Inquiry.ini: whoever keeps some reads them anew.
    void settingsSaved();

protected:
    void readSettingsRows();
    QString settingsReadFailure(const DbError& e) const;
    void checkWritable();
    void hashPlainPasswords();
    void fillNewInquiry();
    void fillCopy(bool duplicate, qint64 regId, int regYear, const QVariantMap& copied, int count);
    void openLists();
    void buildSharedNumbering();
    void ensureYearIndexes(quint16 year);
    QString filterLine() const;
    bool moveKindsTo(qint64 kind);

    struct Condition {
        QString key;
        QString text;
        QVariantMap params;
    };
    QList<Condition> m_conditionList;
    QDate m_today;
    int m_busyDelayMs = 50;

    AppValues m_values;
    Database m_db;
    bool m_connected = false;
    QStringList m_startupWarnings;
    QString m_host, m_dbUser, m_dbPassword, m_catalog;
    std::optional<ServerConnection> m_server; // set when Inquiry.ini names a server
    QString m_connectFailure;
    bool m_setupNeeded = false;
    QString m_autoUser, m_autoPassword;
    std::unique_ptr<ChangeHistory> m_history; // after m_db: detached before the connection closes

    quint16 m_workingYear = 0;
    QString m_inquiriesTable;
    QString m_sharedNumbering;
    int m_currentKind = 0;
    quint8 m_currentTerm = 0;
    DeadlineSettings m_deadlines;
    WorkCalendar m_calendar;
    quint8 m_warnPeriod = 0;
    quint8 m_rememberedSource = 1;
    quint8 m_postRetry = 0;
    bool m_refreshHeld = false;
    QList<qint64> m_pendingRows; // posted while the journal was held
    qint64 m_seenDataVersion = -1;
};

} // namespace velmora
