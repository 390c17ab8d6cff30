#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // Tests draw offscreen and never need a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("VimboZorliTests"));
    QCoreApplication::setApplicationName(QStringLiteral("vimbozorli-tests"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
