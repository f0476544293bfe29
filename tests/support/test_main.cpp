#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>

#include <cstdlib>
#include <ctime>

#ifdef VELMORA_TESTS_WITH_WIDGETS
#include "ui/Russian.h"
#endif

// Window tests need a QApplication; the others get along with it as well.
int main(int argc, char** argv)
{
    // Nothing may depend on the caller's locale or time zone: set here rather than by CTest, so a
    // test program started by hand runs as the suite does, and so do the tools it starts. Tests
    // that need no locale at all clear it for their child processes.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LC_COLLATE", "LC_MESSAGES", "LC_NUMERIC", "LC_TIME", "LC_MONETARY"})
        qunsetenv(name);
    qputenv("LANG", "C.UTF-8");
    qputenv("TZ", "UTC");
    tzset();
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    // Password hashing at its lowest cost: the suite signs in hundreds of times, child programs too.
    if (qgetenv("VELMORA_PASSWORD_COST").isEmpty())
        qputenv("VELMORA_PASSWORD_COST", "minimal");
#ifdef VELMORA_TESTS_WITH_WIDGETS
    QApplication app(argc, argv);
    // Windows are tested as the program shows them: in Russian, whatever the machine says.
    velmora::installRussian(app);
#else
    QCoreApplication app(argc, argv);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
