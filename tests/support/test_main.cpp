#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>

#ifdef VELMORA_TESTS_WITH_WIDGETS
#include "ui/Russian.h"
#endif

// Window tests need a QApplication; the others get along with it as well.
int main(int argc, char** argv)
{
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
