#include <QApplication>
#include <QLocale>
#include <gtest/gtest.h>

#include <clocale>

// Tests run without a display unless their CTest entry says otherwise, and in
// one fixed locale so that number and date texts are predictable.
int main(int argc, char **argv)
{
    qputenv("LC_ALL", "en_US.UTF-8");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setlocale(LC_ALL, "en_US.UTF-8");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
