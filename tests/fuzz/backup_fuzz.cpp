// The backup check reads any archive an administrator points it at.
#include "FuzzCheck.h"

#include "app/Error.h"
#include "data/office/Backup.h"

#include <cstddef>
#include <cstdint>

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // The first byte picks the format the name claims, since the reader goes by content.
    const QString path = fuzz::scratchFile(size > 0 && data[0] == '7' ? QStringLiteral("office.7z")
                                                                      : QStringLiteral("office.zip"));
    fuzz::writeScratch(path, bytes);
    try {
        const backup::Verification v = backup::verifyArchive(path);
        if (v.ok())
            fuzz::check(v.entries.join(u'\n').contains(v.database), "a database checked that is not listed");
        if (!v.database.isEmpty())
            fuzz::check(!v.integrityCheck.isEmpty(), "a database found but not checked", v.database);
    } catch (const Error& e) {
        fuzz::check(!e.text().isEmpty(), "a failure without a message");
    } catch (...) {
        fuzz::fail("something other than a message was thrown");
    }
    return 0;
}
