#include "app/Resources.h"

#include <QFile>

static void initSchemaResource()
{
    // The resources sit in a static library: make sure the linker keeps them.
    Q_INIT_RESOURCE(schema);
}

namespace velmora {

void initCoreResources()
{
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

} // namespace velmora
