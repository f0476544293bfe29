// What a user types into "Поиск по всем годам": whatever it is, it becomes an expression the
// full-text engine accepts (never a syntax error), made of quoted terms only, and empty only
// when the text has no letter or digit.
#include "FuzzCheck.h"

#include "app/Error.h"
#include "data/engine/Database.h"
#include "data/engine/SqliteEngine.h"
#include "data/search/InquirySearch.h"

#include <cstddef>
#include <cstdint>

using namespace velmora;

namespace {

Database& index()
{
    static Database* db = [] {
        auto* d = new Database;
        d->open(QStringLiteral(":memory:"));
        d->execScript(QString::fromUtf8(SqliteEngine::kTextIndexScript));
        d->exec(QStringLiteral("INSERT INTO inquiry_search (rowid, number, applicant, subject) "
                               "VALUES ((2026 << 32) + 1, 'Т12 12', 'Петрова Алена', 'Справка о стаже \"работы\"')"));
        return d;
    }();
    return *db;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString expression = search::matchExpression(text);

    bool hasWord = false;
    for (const QChar c : search::fold(text))
        hasWord = hasWord || c.isLetterOrNumber() || c.isMark();
    fuzz::check(expression.isEmpty() == !hasWord, "an empty expression for text with words, or the reverse", text);

    // Outside the quotes only blanks and the prefix star.
    bool quoted = false;
    for (const QChar c : expression) {
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted)
            fuzz::check(c == u' ' || c == u'*', "syntax outside a quoted term", text + QStringLiteral("\n=> ") + expression);
    }
    fuzz::check(!quoted, "an unclosed quote", text + QStringLiteral("\n=> ") + expression);

    if (!expression.isEmpty()) {
        try {
            Statement st(index(), QStringLiteral("SELECT rowid FROM inquiry_search WHERE inquiry_search MATCH ?"), {expression});
            while (st.step()) {
            }
        } catch (const Error& e) {
            fuzz::fail("the engine refused the expression", text + QStringLiteral("\n=> ") + expression + QStringLiteral("\n") + e.text());
        }
    }
    return 0;
}
