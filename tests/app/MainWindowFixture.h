#pragma once
// A main window over a private settings file, with its controls found by their names.
#include "app/MainWindow.h"
#include "core/Settings.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settingsFile = dir.filePath("settings/VeskWX.Dat");
        // The transfer root lies in the private folder unless a test sets RecD itself.
        // The update check asks a port where nothing listens, whatever runs on this machine.
        writeSettings(
            "[Global]\nRecD=" + dir.filePath("docs/").toUtf8()
            + "\n[Global_QQ]\nShowHelp=1\n"
              "[Online]\nServer3=http://127.0.0.1:9/\nServer4=http://127.0.0.1:9/\nServer5=http://127.0.0.1:9/\n");
        platform::test::clearBoxes();
        platform::test::answerDialogs(true);
        platform::test::recordShell(true);
    }

    void TearDown() override
    {
        form.reset();
        core::closeSettings();
    }

    void writeSettings(const QByteArray& text) { ASSERT_TRUE(testsupport::writeFile(settingsFile, text)); }

    // Opens the settings file and creates (and optionally shows) the window.
    TForm1& open(bool show = true)
    {
        core::openSettings(settingsFile);
        form = std::make_unique<TForm1>();
        if (show)
            form->show();
        return *form;
    }

    QString readSetting(const char* section, const char* key)
    {
        return core::Settings(settingsFile).readString(section, key, "<absent>");
    }

    QString makeDataFolder(const QString& name, const QStringList& accounts)
    {
        const QString folder = dir.filePath(name);
        QDir().mkpath(folder);
        for (const QString& a : accounts)
            QDir().mkpath(folder + "/" + a);
        return folder;
    }

    template <class T> T* control(const char* name)
    {
        T* found = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QTemporaryDir dir;
    QString settingsFile;
    std::unique_ptr<TForm1> form;
};
