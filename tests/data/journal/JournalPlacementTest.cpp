/*
 * Checks that placing a single changed inquiry into the journal leaves the same state as a full
 * refresh. Each table case starts a fresh office of six rows and sets a view: a condition, a kind
 * tab, a sort or a search. It then changes rows by SQL or by the dataset's own post. placeInquiry,
 * the after-post hook or refreshIfChangedElsewhere updates the journal. Finally snapshot() is
 * compared before and after refresh(); it records every cell of every loaded row plus the current
 * id, so order, values and cursor all count.
 */
#include "data/DataModule.h"
#include "data/engine/Database.h"
#include "data/engine/Dataset.h"
#include "data/journal/JournalFilters.h"
#include "support/OfficeTest.h"

#include <gtest/gtest.h>

#include <functional>

using namespace velmora;

namespace {

// Placing one changed row must leave the journal exactly as a full re-read would: same rows,
// same order, same values, the cursor on the same inquiry.
class JournalPlacement : public velmora::test::OfficeTest {
protected:
    // fill runs here as well, so a test that never calls reset works on the base fixture's office.
    void SetUp() override
    {
        OfficeTest::SetUp();
        fill();
    }

    // A fresh office for each case of a table.
    void reset()
    {
        // The module is released before the previous case folder is replaced, so it is never left
        // open on a folder being removed.
        dm.reset();
        m_caseFolder = std::make_unique<velmora::test::TempFolder>();
        m_caseFolder->makeOffice();
        dm = std::make_unique<DataModule>(m_caseFolder->path());
        dm->DataModuleCreate();
        fill();
    }

    void fill()
    {
        // Kinds alternate 1, 2 by reg_id. reg_ids 1 and 4 get result 1 and the rest get 0. The
        // rows are registered on 1 to 6 February. Every name contains "в", so a search for it
        // shows all six.
        const char* names[] = {"Борисов", "Андреев", "Дмитриев", "Волков", "Григорьев", "Егоров"};
        for (int i = 0; i < 6; ++i)
            dm->db().exec(QStringLiteral("INSERT INTO inquiries2026 (reg_id, inquiry_type, declarant, result_id, reg_date) "
                                         "VALUES (?1, ?2, ?3, ?4, ?5)"),
                          {i + 1, i % 2 + 1, QString::fromUtf8(names[i]), i % 3 == 0 ? 1 : 0,
                           QStringLiteral("2026-02-0%1").arg(i + 1)});
        dm->zInquiry->refresh();
    }

    std::string snapshot() const
    {
        Dataset& q = *dm->zInquiry;
        QStringList rows;
        for (int r = 0; r < q.recordCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < q.fieldCount(); ++c)
                cells << q.valueAt(r, c).toString();
            rows << cells.join(QLatin1Char('|'));
        }
        // -1 marks the absence of a current row, so an empty journal still compares.
        rows << QStringLiteral("current %1").arg(q.recNo() >= 0 ? q.integer(QStringLiteral("id")) : -1);
        return rows.join(QLatin1Char('\n')).toStdString();
    }

    std::unique_ptr<velmora::test::TempFolder> m_caseFolder;

    qint64 idOf(int regId)
    {
        // This reads the table, not the journal, so it finds rows the view hides. For a deletion
        // it must run before the DELETE.
        return dm->db().scalar(QStringLiteral("SELECT id FROM inquiries2026 WHERE reg_id = ?1"), {regId}).toLongLong();
    }
};

} // namespace

TEST_F(JournalPlacement, OneRowPlacedAsAFullReadWouldShowIt)
{
    const int declarant = dm->zInquiry->field(QStringLiteral("declarant"));
    struct Case {
        const char* what;
        std::function<void()> view;    // the journal's filter, sort and search
        std::function<qint64()> change; // another statement of this program; returns the id posted
    } cases[] = {
        {"enters the condition", [&] { dm->SetCondition(QStringLiteral("menu|result_id < 1")); },
         [&] {
             dm->db().exec(QStringLiteral("UPDATE inquiries2026 SET result_id = 0 WHERE reg_id = 1"));
             return idOf(1);
         }},
        {"leaves the condition", [&] { dm->SetCondition(QStringLiteral("menu|result_id < 1")); },
         [&] {
             dm->db().exec(QStringLiteral("UPDATE inquiries2026 SET result_id = 2 WHERE reg_id = 2"));
             return idOf(2);
         }},
        {"moves in the sort", [&] { dm->zInquiry->setSort(declarant, true); },
         [&] {
             // Андреев, first in the ascending sort, becomes Яковлев and must move to the end.
             dm->db().exec(QStringLiteral("UPDATE inquiries2026 SET declarant = 'Яковлев' WHERE reg_id = 2"));
             return idOf(2);
         }},
        {"is deleted", [&] { dm->zInquiry->setSort(declarant, false); },
         [&] {
             const qint64 id = idOf(3);
             dm->db().exec(QStringLiteral("DELETE FROM inquiries2026 WHERE reg_id = 3"));
             return id;
         }},
        {"is hidden by the search",
         [&] {
             dm->zInquiry->setFilter(filters::searchPredicate(*dm->zInquiry, filters::SearchOption::Declarant,
                                                              QStringLiteral("в")));
         },
         [&] {
             // As Жуков the name loses its "в" and must drop out of the search.
             dm->db().exec(QStringLiteral("UPDATE inquiries2026 SET declarant = 'Жуков' WHERE reg_id = 4"));
             return idOf(4);
         }},
        {"is new and of another kind's tab", [&] { dm->SetInquiryKind(1); },
         [&] {
             // The new row is of kind 2 while the tab shows kind 1, so placing it must not show
             // it.
             dm->db().exec(QStringLiteral("INSERT INTO inquiries2026 (reg_id, inquiry_type, declarant) VALUES (7, 2, 'Зуев')"));
             return dm->db().lastInsertId();
         }},
        {"ties with another in the sort: load order decides", [&] { dm->zInquiry->setSort(declarant, true); },
         [&] {
             // 'андреев' differs from reg_id 2's 'Андреев' only in case. Whatever order the full
             // read gives the pair, placement must repeat it.
             dm->db().exec(QStringLiteral("UPDATE inquiries2026 SET declarant = 'андреев' WHERE reg_id = 5"));
             return idOf(5);
         }},
        {"ties in a descending sort", [&] { dm->zInquiry->setSort(declarant, false); },
         [&] {
             dm->db().exec(QStringLiteral("UPDATE inquiries2026 SET declarant = 'Андреев' WHERE reg_id = 1"));
             return idOf(1);
         }},
        {"is new and passes a date filter",
         [&] {
             // The date bound is a named parameter. The new row of 1 March passes it and, as
             // Абрамов, sorts first.
             dm->SetCondition(QStringLiteral("date|reg_date >= :from"), {{QStringLiteral("from"), QStringLiteral("2026-02-03")}});
             dm->zInquiry->setSort(declarant, true);
         },
         [&] {
             dm->db().exec(QStringLiteral("INSERT INTO inquiries2026 (reg_id, inquiry_type, declarant, reg_date) "
                                          "VALUES (8, 1, 'Абрамов', '2026-03-01')"));
             return dm->db().lastInsertId();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        c.view();
        // The cursor starts on the last row, so both snapshots' current id begins from a known
        // row.
        dm->zInquiry->last();
        const qint64 id = c.change();
        // placeInquiry gets only the id. It must work out whether the row is shown, where it goes,
        // or that it is gone.
        dm->placeInquiry(id);
        const std::string placed = snapshot();
        dm->zInquiry->refresh();
        // For the texts to agree, refresh() must also keep the cursor on the same inquiry.
        EXPECT_EQ(placed, snapshot());
        // The inquiry just posted is the current row when it is shown at all.
        if (dm->zInquiry->locateId(id)) {
            EXPECT_TRUE(QString::fromStdString(placed).endsWith(QStringLiteral("current %1").arg(id)));
        }
    }
}

// Edits posted through the journal itself (the card's save) are placed by the after-post hook,
// also when several wait while the journal's refresh is held and are placed together.
TEST_F(JournalPlacement, PostedEditsPlacedAsAFullReadWouldShowThem)
{
    const int declarant = dm->zInquiry->field(QStringLiteral("declarant"));
    struct Case {
        const char* what;
        bool held;
        std::vector<std::pair<int, const char*>> edits; // reg_id, new declarant
    } cases[] = {
        {"moves to the top", false, {{4, "Абрамов"}}},
        {"moves to the bottom", false, {{2, "Яшин"}}},
        {"leaves the search", false, {{5, "Жуков"}}},
        {"ties with another", false, {{6, "Волков"}}},
        {"two held edits", true, {{6, "Аксёнов"}, {1, "Юдин"}}},
        // The second edit, still where it was when the first is placed, must not mislead it.
        {"two held edits, the later one in the way", true, {{3, "Гусев"}, {4, "Яковлев"}}},
        {"a held edit and a new inquiry", true, {{3, "Ёлкин"}, {0, "Абалкин"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        Dataset& q = *dm->zInquiry;
        q.setSort(declarant, true);
        // The all-fields search for "в" starts with all six rows shown.
        q.setFilter(filters::searchPredicate(q, filters::SearchOption::AllFields, QStringLiteral("в")));
        // When held, the posts wait and are placed together once the hold is lifted. When not
        // held, the after-post hook places each one at once.
        dm->holdJournalRefresh(c.held);
        qint64 lastId = 0;
        for (const auto& [regId, name] : c.edits) {
            // reg_id 0 stands for a new inquiry, appended with reg_id 50.
            if (regId == 0) {
                q.append();
                q.setValue(QStringLiteral("inquiry_type"), 1);
                q.setValue(QStringLiteral("reg_id"), 50);
            } else {
                ASSERT_TRUE(q.locateId(idOf(regId))) << "reg " << regId << " is shown";
            }
            q.setValue(declarant, QString::fromUtf8(name));
            q.post();
            // For an appended row the id exists only once it is posted.
            lastId = q.integer(QStringLiteral("id"));
        }
        dm->holdJournalRefresh(false);
        const std::string placed = snapshot();
        q.refresh();
        EXPECT_EQ(placed, snapshot());
        // The cursor check is skipped for held edits, where several rows were placed together.
        if (q.locateId(lastId) && !c.held) {
            EXPECT_TRUE(QString::fromStdString(placed).endsWith(QStringLiteral("current %1").arg(lastId)));
        }
    }
}

// A card cancelled after its executives were posted: the inquiry no longer has "no executive".
TEST_F(JournalPlacement, CancelledCardWithPostedExecutivesLeavesTheFilter)
{
    // fill writes no executives, so all six rows start under the condition.
    dm->SetCondition(QStringLiteral("menu|") + DataModule::NoExecutiveCondition());
    const int before = dm->zInquiry->recordCount();
    ASSERT_GT(before, 0);
    const qint64 id = idOf(5);
    ASSERT_TRUE(dm->zInquiry->locateId(id));
    // The executive is written directly, as a card would post it before being cancelled. Placing
    // reg_id 5 must then drop it from the journal.
    dm->db().exec(QStringLiteral("INSERT INTO executives2026 (inquiry_id, user_id) VALUES (?1, 1)"), {id});
    dm->placeInquiry(id);
    EXPECT_EQ(dm->zInquiry->recordCount(), before - 1);
    EXPECT_FALSE(dm->zInquiry->locateId(id));
    const std::string placed = snapshot();
    dm->zInquiry->refresh();
    EXPECT_EQ(placed, snapshot());
}

// Another workstation's commit is seen at the next look; this program's own are not, and a
// row being edited is never re-read under the clerk.
TEST_F(JournalPlacement, OtherWorkstationsChangesAreReadAtTheNextLook)
{
    // This test never calls reset. It runs on the base fixture's office, whose file the second
    // connection below opens.
    Dataset& q = *dm->zInquiry;
    const int declarant = q.field(QStringLiteral("declarant"));
    q.setSort(declarant, true);
    ASSERT_TRUE(q.locateId(idOf(4)));
    EXPECT_FALSE(dm->refreshIfChangedElsewhere());

    // This program's own post changes nothing for the check.
    q.setValue(QStringLiteral("notes"), QStringLiteral("своё"));
    q.post();
    EXPECT_FALSE(dm->refreshIfChangedElsewhere());

    Database other;
    other.open(folder.file(QStringLiteral("inquiry.sdb")));
    other.exec(QStringLiteral("UPDATE inquiries2026 SET declarant = 'Ёлкин' WHERE reg_id = 6"));
    other.exec(QStringLiteral("INSERT INTO inquiries2026 (reg_id, inquiry_type, declarant) VALUES (9, 1, 'Аксёнов')"));
    // The other connection's update and insert are both seen. There are now seven rows, the cursor
    // stays on reg_id 4, and Аксёнов sorts before Андреев into first place. A second check finds
    // nothing new.
    EXPECT_TRUE(dm->refreshIfChangedElsewhere());
    EXPECT_EQ(q.recordCount(), 7);
    EXPECT_EQ(q.integer(QStringLiteral("id")), idOf(4)); // still on the same inquiry
    EXPECT_EQ(q.valueAt(0, declarant).toString(), QStringLiteral("Аксёнов")); // sort kept
    EXPECT_FALSE(dm->refreshIfChangedElsewhere());

    // A pending edit waits; the change is read once the edit is posted and the check runs again.
    q.setValue(QStringLiteral("notes"), QStringLiteral("пишу"));
    other.exec(QStringLiteral("UPDATE inquiries2026 SET declarant = 'Бобров' WHERE reg_id = 9"));
    EXPECT_FALSE(dm->refreshIfChangedElsewhere());
    EXPECT_TRUE(q.isEditing());
    EXPECT_EQ(q.text(QStringLiteral("notes")), QStringLiteral("пишу"));
    q.post();
    EXPECT_TRUE(dm->refreshIfChangedElsewhere());
    EXPECT_TRUE(q.locate(declarant, QStringLiteral("Бобров")));
}
