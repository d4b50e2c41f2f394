// Shared main for the test binaries: an offscreen Qt application, the platform seams in
// test mode, and a private temporary folder per run.
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Shell.h"
#include "platform/Workers.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("chatvane-tests"));
    platform::test::recordBoxes(true);
    platform::test::answerDialogs(true);
    platform::test::recordShell(true);
    QTemporaryDir tmp;
    platform::test::setTempDir(tmp.path() + QStringLiteral("/private-tmp"));
    const int result = RUN_ALL_TESTS();
    platform::stopWorkers();
    return result;
}
