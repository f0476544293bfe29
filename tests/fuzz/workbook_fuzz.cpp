// A report template (.xlsx) as the workbook writer reads it; an office may put any file there.
#include "FuzzCheck.h"

#include "app/Error.h"
#include "reports/Workbook.h"

#include <cstddef>
#include <cstdint>

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    std::unique_ptr<Workbook> wb;
    try {
        wb = Workbook::fromBytes(bytes, QStringLiteral("report_y.xlsx"));
    } catch (const Error& e) {
        fuzz::check(!e.text().isEmpty(), "a failure without a message");
        return 0;
    } catch (...) {
        fuzz::fail("something other than a message was thrown");
    }
    // A template it took is filled and written, and what it wrote it reads again.
    try {
        wb->setText(2, 1, QStringLiteral("Иванов & <Сын>"));
        wb->setInteger(3, 2, 12345);
        wb->setDate(4, 3, QDate(2026, 12, 31));
        wb->autoFitColumn(1);
        const QString sheet = wb->sheetName();
        const QByteArray written = wb->toBytes();
        const auto again = Workbook::fromBytes(written, QStringLiteral("written.xlsx"));
        fuzz::check(again->sheetName() == sheet, "the sheet name changed on writing", sheet);
    } catch (const Error& e) {
        // a template whose parts do not hold a sheet may be refused, but never half way
        fuzz::check(!e.text().isEmpty(), "a failure without a message");
    } catch (...) {
        fuzz::fail("something other than a message was thrown while writing");
    }
    return 0;
}
