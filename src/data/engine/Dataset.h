#pragma once

#include "app/Error.h"
#include "data/engine/RowStore.h"
#include "data/engine/RowView.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace velmora {

class Database;
class Statement;

// A result set held in memory with a cursor, an edit buffer and write-back by `id`. Its parts:
// the rows read (RowStore, compact: no per-cell heap objects), the visible rows over them
// that the in-memory filter and sort rearrange (RowView), and the SQL that writes an edited
// row back (RowWriter); the dataset itself keeps the statement, the cursor and the buffer.
class Dataset : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };
    enum class PostAction { Fail, Retry };

    // Read access to one stored row, handed to filter predicates.
    using Row = StoredRow;
    using Predicate = RowView::Predicate;

    Dataset(Database& db, const QString& name = {}, QObject* parent = nullptr);
    ~Dataset() override;

    Database& database() const { return m_db; }
    QString name() const { return m_name; }

    // --- statement ---
    void setSql(const QStringList& lines); // closes the dataset when the text changes
    void setSql(const QString& text) { setSql(QStringList{text}); }
    QStringList sql() const { return m_lines; }
    QString sqlText() const { return m_lines.join(QLatin1Char('\n')); }
    // The statement as the engine receives it: on a server with the file engine's id order made
    // explicit.
    QString loadText();
    void setLine(int index, const QString& text); // grows the list with blank lines as needed
    void setParam(const QString& name, const QVariant& value); // ":name" in the statement
    QVariant param(const QString& name) const { return m_params.value(name); }
    void setParams(const QVariantList& positional) { m_positional = positional; }
    // Table that posts go to; taken from the statement's first FROM when not set.
    void setTable(const QString& table) { m_table = table; }
    QString table() const;
    void setReadOnly(bool ro) { m_readOnly = ro; }
    bool isReadOnly() const { return m_readOnly; }
    // Take the number and write the row inside one BEGIN IMMEDIATE transaction.
    void setPostInWriteTransaction(bool on) { m_postInTransaction = on; }
    // Milliseconds one post attempt waits on a locked file (-1: the connection's own wait).
    void setPostBusyTimeout(int ms) { m_postBusyTimeoutMs = ms; }
    // The Error text when an edited row is no longer in its table (another workstation deleted
    // it): the post fails rather than store nothing and look like success.
    void setRowGoneText(const QString& text) { m_rowGoneText = text; }

    // --- life cycle ---
    void open();
    void close();
    void refresh(); // re-runs the statement, staying on the same `id` where possible
    // Re-reads the one row with this id through the same statement (its condition evaluated by
    // the engine for that row) and places it as a full re-read would: added, replaced, moved by
    // the sort and the in-memory filter, or dropped; the cursor goes to it when it is shown.
    // False when that cannot be done (closed, editing, no id column, another column layout):
    // then nothing changed and the caller re-reads everything.
    bool refreshRow(qint64 id);
    bool isOpen() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    bool isEditing() const { return m_state == State::Edit || m_state == State::Insert; }

    // --- fields ---
    int fieldCount() const { return int(m_fields.size()); }
    QString fieldName(int col) const { return m_fields.value(col); }
    int fieldIndex(const QString& name) const; // -1 when missing (case-insensitive)
    int field(const QString& name) const;      // throws when missing
    QStringList fieldNames() const { return m_fields; }

    // --- cursor ---
    int recordCount() const { return m_view.size(); }
    bool isEmpty() const { return m_view.empty(); }
    int recNo() const { return m_cur; } // 0-based index in the visible rows, -1 when none
    bool moveTo(int viewRow);
    void first();
    void last();
    bool next();  // false at the end
    bool prior(); // false at the start
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }

    // --- values of the current row (the edit buffer while editing) ---
    QVariant value(int col) const;
    QVariant value(const QString& name) const { return value(field(name)); }
    bool isNull(int col) const { return value(col).isNull(); }
    bool isNull(const QString& name) const { return isNull(field(name)); }
    qint64 integer(int col) const;  // NULL or text that is no number -> 0
    qint64 integer(const QString& name) const { return integer(field(name)); }
    QString text(int col) const;    // NULL -> empty
    QString text(const QString& name) const { return text(field(name)); }
    QDate date(int col) const;      // 'yyyy-MM-dd' text -> QDate, else invalid
    QDate date(const QString& name) const { return date(field(name)); }
    // Setting a value in browse state starts editing the current row.
    void setValue(int col, const QVariant& v);
    void setValue(const QString& name, const QVariant& v) { setValue(field(name), v); }

    // Any visible row, for grids; does not move the cursor.
    QVariant valueAt(int viewRow, int col) const;
    qint64 idAt(int viewRow) const;

    // --- editing ---
    void append();
    void edit();
    void post();
    void cancel();
    void remove();
    // Drops the current row from memory only: its deletion was stored by the caller.
    void forgetCurrent();
    bool isModified() const;

    // --- in-memory filter and sort over the loaded rows ---
    void setFilter(Predicate p); // empty predicate switches it off
    // How many loaded rows (the in-memory filter aside) the predicate holds for.
    int countLoaded(const Predicate& p) const;
    bool isFiltered() const { return m_view.isFiltered(); }
    void setSort(int col, bool ascending); // col < 0 switches it off
    int sortColumn() const { return m_view.sortColumn(); }
    bool sortAscending() const { return m_view.sortAscending(); }
    // Moves to the first visible row whose column equals the value (text compared
    // case-insensitively when caseInsensitive; partial = prefix match).
    bool locate(int col, const QVariant& v, bool caseInsensitive = false, bool partial = false);
    bool locate(const QString& name, const QVariant& v, bool caseInsensitive = false, bool partial = false)
    {
        return locate(field(name), v, caseInsensitive, partial);
    }
    bool locateId(qint64 id);

    // --- master-detail: this dataset shows the rows whose detail fields equal the master's ---
    void setMaster(Dataset* master, const QStringList& detailFields, const QStringList& masterFields);
    Dataset* master() const { return m_master; }

    // --- hooks, named after the events the windows and the data module handle ---
    std::function<void(Dataset&)> beforePost;  // may throw Abort to keep the row in editing
    std::function<void(Dataset&)> beforeWrite; // inside the write transaction, before the SQL
    std::function<void(Dataset&)> afterPost;
    std::function<PostAction(Dataset&, const DbError&)> onPostError;
    std::function<void(Dataset&)> beforeClose;
    std::function<void(Dataset&)> afterOpen;
    std::function<void(Dataset&)> onNewRecord;
    std::function<void(Dataset&)> beforeDelete;
    std::function<void(Dataset&)> afterScroll;

Q_SIGNALS:
    void reset();                 // rows replaced, reordered or cleared
    void rowChanged(int viewRow); // values of one row changed
    void currentChanged(int viewRow);
    void stateChanged();

private:
    static constexpr uint32_t kNoRow = RowStore::kNoRow;

    void load();
    void clearRows();
    void rebuildView(qint64 keepId);
    void setCursor(int viewRow, bool notify = true);
    void startBuffer();
    void writeRow();
    bool adoptUncertainInsert();
    void setState(State s);
    void masterMoved();
    QString statementText() const;
    void bindParams(Statement& st) const;

    Database& m_db;
    QString m_name;
    QStringList m_lines;
    QHash<QString, QVariant> m_params;
    QVariantList m_positional;
    QString m_table;
    bool m_readOnly = false;
    bool m_postInTransaction = false;
    int m_postBusyTimeoutMs = -1;
    QString m_rowGoneText = QStringLiteral("Запись удалена на другом рабочем месте; изменения не сохранены.");

    QString m_idTable; // the table m_tableHasId was read for
    bool m_tableHasId = false;

    State m_state = State::Inactive;
    QStringList m_fields;
    QHash<QString, int> m_fieldIndex; // lower-case name -> column
    int m_idCol = -1;

    RowStore m_store;          // the rows read
    RowView m_view{m_store};   // the visible ones, filtered and sorted
    int m_cur = -1;            // the cursor: an index into m_view
    bool m_eof = true;
    bool m_bof = true;

    // The edit buffer: the current row's values while editing, and which of them were set.
    std::vector<QVariant> m_buffer;
    std::vector<bool> m_changed;
    uint32_t m_insertRow = 0;
    int m_curBeforeInsert = -1; // where cancelling a new row returns to
    // The last attempt at the new row, when its COMMIT was lost with the connection.
    std::vector<QVariant> m_uncertainInsert;

    Dataset* m_master = nullptr;
    QStringList m_detailFields;
    QStringList m_masterFields;
    QMetaObject::Connection m_masterConn[3];
};

} // namespace velmora
