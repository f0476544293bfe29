/*
 * Checks that DatasetModel, the item model over a Dataset, follows every state of its dataset and
 * shows values the way the grids need. The fixture opens a fresh database in a temp folder, runs
 * the schema script and sets the model's columns before the dataset opens. One test walks a master
 * and a detail dataset through open, append, post, cancel, remove, sort, filter, refresh and close
 * under QAbstractItemModelTester, collecting its warnings. Another checks cell values per role
 * against a table of cases. The last checks which signals each change raises.
 */
#include "data/engine/Database.h"
#include "data/engine/Dataset.h"
#include "support/TestSupport.h"
#include "ui/widgets/DatasetModel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QColor>
#include <QSignalSpy>

#include <memory>
#include <ostream>
#include <string>

// Readable failure messages for Qt strings.
static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace velmora {
namespace {

using test::TempFolder;

// Rows covering NULLs, quotes, a text that is not a date and a date with a time; item 1 has two
// parts and item 2 has one.
const char* const kSchema = R"(
CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT, qty INTEGER, price REAL, born TEXT, note TEXT);
CREATE TABLE parts(id INTEGER PRIMARY KEY, item_id INTEGER, label TEXT);
INSERT INTO items VALUES (1, 'Альфа', 10, 1.5, '2020-01-02', NULL);
INSERT INTO items VALUES (2, 'ООО "Ромашка"', 3, NULL, NULL, 'x');
INSERT INTO items VALUES (3, 'O''Neil', 7, 2.25, 'не дата', '');
INSERT INTO items VALUES (4, 'Бета', NULL, NULL, '2024-03-05 10:11:12', NULL);
INSERT INTO parts VALUES (1, 1, 'винт'), (2, 1, 'гайка'), (3, 2, 'шайба');
)";

// Model column positions, in the order columns() returns them; Missing names a field items lacks.
enum Col { Name, Qty, Born, Missing, Note };

ColumnSpec column(const QString& field, const QString& title)
{
    ColumnSpec c;
    c.field = field;
    c.title = title;
    return c;
}

QVector<ColumnSpec> columns()
{
    ColumnSpec qty = column("qty", "Количество");
    // Quantities 1, 3 and 10 have names; item 3's 7 does not, so it shows blank.
    qty.pickList = {{1, "один"}, {3, "три"}, {10, "десять"}};
    ColumnSpec born = column("born", "Дата");
    // born displays as dd.MM.yyyy while its edit value stays the stored text.
    born.dateColumn = true;
    return {column("name", "Название"), qty, born, column("missing", "Нет поля"), column("note", "Примечание")};
}

// The tester reports through qWarning in the "qt.modeltest" category.
class ModelTestWarnings {
public:
    // Keeps the earlier handler, both to pass other messages on and to restore it.
    ModelTestWarnings() { s_previous = qInstallMessageHandler(&ModelTestWarnings::handle); }
    ~ModelTestWarnings()
    {
        qInstallMessageHandler(s_previous);
        // The list is static, so it is emptied for the next instance.
        s_messages.clear();
    }
    std::string text() const { return s_messages.join("\n").toStdString(); }
    bool empty() const { return s_messages.isEmpty(); }

private:
    // Model tester messages are kept; every other message goes to the previous handler if there
    // was one.
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (context.category && QByteArray(context.category).startsWith("qt.modeltest"))
            s_messages << message;
        else if (s_previous)
            s_previous(type, context, message);
    }
    // Static because a Qt message handler is a plain function with no object.
    static inline QtMessageHandler s_previous = nullptr;
    static inline QStringList s_messages;
};

class DatasetModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.open(tmp.file("velmora.sdb"));
        db.execScript(QString::fromUtf8(kSchema));
        ds = std::make_unique<Dataset>(db, "zItems");
        ds->setSql("SELECT * FROM items ORDER BY id");
        model = std::make_unique<DatasetModel>(ds.get());
        model->setColumns(columns()); // before opening, as windows do
    }

    QVariant cell(int row, int col, int role = Qt::DisplayRole) const { return model->data(model->index(row, col), role); }

    // The grid shows what the dataset holds, row by row.
    void expectMirrors(const char* step)
    {
        SCOPED_TRACE(step);
        // Asserted first so the loop below never reads past the shorter side.
        ASSERT_EQ(model->rowCount(), ds->recordCount());
        for (int r = 0; r < ds->recordCount(); ++r)
            EXPECT_EQ(cell(r, Name, Qt::EditRole), ds->valueAt(r, ds->fieldIndex("name"))) << "row " << r;
    }

    TempFolder tmp;
    Database db;
    std::unique_ptr<Dataset> ds;
    std::unique_ptr<DatasetModel> model;
};

TEST_F(DatasetModelTest, StaysConsistentThroughTheDatasetLifeCycle)
{
    ModelTestWarnings warnings;
    // Warning mode routes failures to the collector instead of aborting the test.
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Warning);

    Dataset detail(db, "zParts");
    detail.setSql("SELECT * FROM parts ORDER BY id");
    // parts.item_id follows items.id, so the detail holds the current item's parts: two for item
    // 1.
    detail.setMaster(ds.get(), {"item_id"}, {"id"});
    DatasetModel detailModel(&detail);
    detailModel.setColumns({column("label", "Деталь")});
    QAbstractItemModelTester detailTester(&detailModel, QAbstractItemModelTester::FailureReportingMode::Warning);

    expectMirrors("closed");
    EXPECT_EQ(model->rowCount(), 0);
    ds->open();
    detail.open();
    expectMirrors("open");
    EXPECT_EQ(detailModel.rowCount(), 2);

    // The new row is the fifth and has no parts yet.
    ds->append();
    expectMirrors("append");
    EXPECT_EQ(model->rowCount(), 5);
    EXPECT_EQ(detailModel.rowCount(), 0);
    ds->setValue("name", "Гамма");
    ds->post();
    expectMirrors("post of a new row");
    EXPECT_EQ(cell(4, Name), "Гамма");

    // A cancelled append leaves the same 5 rows.
    ds->append();
    ds->cancel();
    expectMirrors("cancel of a new row");
    EXPECT_EQ(model->rowCount(), 5);

    ds->moveTo(0);
    EXPECT_EQ(detailModel.rowCount(), 2);
    ds->setValue("name", "черновик");
    EXPECT_EQ(cell(0, Name), "черновик") << "the current row shows the edit";
    ds->cancel();
    expectMirrors("cancel of an edit");
    EXPECT_EQ(cell(0, Name), "Альфа");

    // Row 1 is item 2, with its one part; removing it leaves 4 rows.
    ds->moveTo(1);
    EXPECT_EQ(detailModel.rowCount(), 1);
    ds->remove();
    expectMirrors("remove");
    EXPECT_EQ(model->rowCount(), 4);

    // Field 0 is id, so a descending sort puts the newest row, id 5 (Гамма), first.
    ds->setSort(0, false);
    expectMirrors("sort");
    EXPECT_EQ(cell(0, Name), "Гамма");
    // Field 2 is qty: only items 1 (10) and 3 (7) have one; item 4 and the new row do not, giving
    // 2 rows.
    ds->setFilter([](const Dataset::Row& r) { return !r.isNull(2); });
    expectMirrors("filter");
    EXPECT_EQ(model->rowCount(), 2);
    // With filter and sort cleared, a row inserted straight into the table appears after refresh:
    // 5 rows.
    ds->setFilter({});
    ds->setSort(-1, true);
    db.exec("INSERT INTO items(name) VALUES ('Дельта')");
    ds->refresh();
    expectMirrors("refresh");
    EXPECT_EQ(model->rowCount(), 5);

    // Closing the master empties the detail grid as well.
    ds->close();
    expectMirrors("close");
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(detailModel.rowCount(), 0);

    // All tester complaints from every step are reported together.
    EXPECT_TRUE(warnings.empty()) << warnings.text();
}

TEST_F(DatasetModelTest, ShowsPickListNamesDatesAndNulls)
{
    ds->open();
    struct Case {
        int row;
        int col;
        int role;
        QVariant expected;
    };
    // Row 2's qty 7 has no name, row 2's born is shown as typed, and row 3's date drops its time.
    const Case cases[] = {
        {0, Name, Qt::DisplayRole, "Альфа"},
        {1, Name, Qt::ToolTipRole, "ООО \"Ромашка\""},
        {0, Name, Qt::DecorationRole, QVariant()},
        {0, Qty, Qt::DisplayRole, "десять"},
        {1, Qty, Qt::DisplayRole, "три"},
        {2, Qty, Qt::DisplayRole, ""}, // a key missing from the list shows nothing
        {3, Qty, Qt::DisplayRole, ""}, // NULL
        {0, Born, Qt::DisplayRole, "02.01.2020"},
        {0, Born, Qt::EditRole, "2020-01-02"},
        {1, Born, Qt::DisplayRole, ""},
        {1, Born, Qt::EditRole, QVariant()},
        {2, Born, Qt::DisplayRole, "не дата"},
        {3, Born, Qt::DisplayRole, "05.03.2024"},
        {0, Missing, Qt::DisplayRole, QVariant()},
        {0, Note, Qt::DisplayRole, ""},
        {0, Note, Qt::EditRole, QVariant()}, // NULL
        {2, Note, Qt::EditRole, ""},         // empty text
        {4, Name, Qt::DisplayRole, QVariant()}, // past the last row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("row " + std::to_string(c.row) + " column " + std::to_string(c.col) + " role "
                     + std::to_string(c.role));
        const QVariant v = model->data(model->index(c.row, c.col), c.role);
        // Validity and text are both compared, so an empty string and no value count as different.
        EXPECT_EQ(v.isValid(), c.expected.isValid());
        EXPECT_EQ(v.toString(), c.expected.toString());
    }

    EXPECT_EQ(model->columnCount(), 5);
    EXPECT_EQ(model->headerData(Qty, Qt::Horizontal).toString(), "Количество");
    // Grid cells are selectable and enabled but not editable.
    EXPECT_EQ(model->flags(model->index(0, Name)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);

    // setTitle raises headerDataChanged once; its second argument is the first changed section.
    QSignalSpy header(model.get(), &QAbstractItemModel::headerDataChanged);
    model->setTitle(Name, "Имя");
    ASSERT_EQ(header.count(), 1);
    EXPECT_EQ(header.at(0).at(1).toInt(), Name);
    EXPECT_EQ(model->headerData(Name, Qt::Horizontal).toString(), "Имя");

    // Colours and the like come from the window; text does not.
    model->cellRole = [](int row, int, int role) { return role == Qt::BackgroundRole && row == 1 ? QVariant(QColor(Qt::red)) : QVariant(); };
    EXPECT_EQ(cell(1, Name, Qt::BackgroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_FALSE(cell(0, Name, Qt::BackgroundRole).isValid());
    // Display text still comes from the dataset while cellRole is set.
    EXPECT_EQ(cell(1, Name), "ООО \"Ромашка\"");
}

TEST_F(DatasetModelTest, RowChangesBecomeDataChangedAndCursorMovesAreForwarded)
{
    ds->open();
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy current(model.get(), &DatasetModel::currentRowChanged);
    QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);

    // A cursor move in the dataset is forwarded as currentRowChanged with the new row.
    ds->moveTo(2);
    ASSERT_EQ(current.count(), 1);
    EXPECT_EQ(current.at(0).at(0).toInt(), 2);

    // Each change must signal the whole row, column 0 to the last, rather than resetting the
    // model.
    const auto expectWholeRow = [&](const char* step, int row) {
        SCOPED_TRACE(step);
        ASSERT_FALSE(changed.isEmpty());
        const auto args = changed.takeLast();
        const QModelIndex tl = args.at(0).value<QModelIndex>();
        const QModelIndex br = args.at(1).value<QModelIndex>();
        EXPECT_EQ(tl, model->index(row, 0));
        EXPECT_EQ(br, model->index(row, model->columnCount() - 1));
        changed.clear();
    };
    ds->setValue("name", "Новое имя");
    expectWholeRow("setValue", 2);
    ds->post();
    expectWholeRow("post", 2);
    ds->setValue("note", "черновик");
    // The setValue signal is dropped so only the cancel's signal is checked.
    changed.clear();
    ds->cancel();
    expectWholeRow("cancel", 2);
    EXPECT_EQ(resets.count(), 0) << "editing one row does not reset the grid";

    // Close resets the model once and reports current row -1.
    ds->close();
    EXPECT_EQ(current.last().at(0).toInt(), -1);
    EXPECT_EQ(resets.count(), 1);
}

} // namespace
} // namespace velmora
