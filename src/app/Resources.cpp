/*
 * Registers the resources built into the program and copies the shipped report templates into a
 * base folder where they are missing.
 */
#include "app/Resources.h"

#include "app/Codepage.h"
#include "app/Error.h"

#include <QFile>

static void initSchemaResource()
{
    // The resources sit in a static library: make sure the linker keeps them.
    Q_INIT_RESOURCE(schema);
}

namespace velmora {

void initCoreResources()
{
    // A function-local static runs the registration once per process, however often this is
    // called.
    static const bool done = (initSchemaResource(), true);
    (void)done;
}

QByteArray shippedFile(const QString& resourcePath)
{
    initCoreResources();
    QFile f(resourcePath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool installReportTemplates(const QString& baseFolder)
{
    bool ok = true;
    for (const char* name : kShippedReportTemplates) {
        const QString path = baseFolder + QLatin1Char('/') + QLatin1String(name);
        if (QFile::exists(path))
            continue;
        // A failed write is only recorded and the loop goes on, so one unwritable template does
        // not stop the rest.
        try {
            cp1251::writeFileAtomically(path, shippedFile(QStringLiteral(":/templates/") + QLatin1String(name)));
        } catch (const Error&) {
            ok = false;
        }
    }
    return ok;
}

} // namespace velmora
