#include "QmlTestSetup.h"

#include <QApplication>
#include <QtQuickTest/quicktest.h>

// QUICK_TEST_MAIN_WITH_SETUP, but with a QApplication: Qt.labs.platform's tray icon falls back to
// Qt Widgets on platforms without a native tray (Linux without a status notifier), as in the tests.
int main(int argc, char** argv)
{
    QTEST_SET_MAIN_SOURCE_PATH
    QmlTestSetup setup;
    QApplication app(argc, argv);
    return quick_test_main_with_setup(argc, argv, "corvo_qml", QUICK_TEST_SOURCE_DIR, &setup);
}
