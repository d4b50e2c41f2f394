#pragma once
// A test with libAud.so loaded and a scratch folder for its voice.amr and voice.wav.
#include "AudLibrary.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace audtest {

class AudFileTest : public ::testing::Test {
protected:
    AudLibrary aud;
    QTemporaryDir dir;
    QString src = dir.filePath("voice.amr");
    QString dst = dir.filePath("voice.wav");

    void SetUp() override { ASSERT_TRUE(aud.loaded()) << aud.error().toStdString(); }

    // The files in the scratch folder, temporary ones included, by name.
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
};

}  // namespace audtest
