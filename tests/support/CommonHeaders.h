// The GoogleTest and Qt headers that nearly every test file includes, compiled once into
// a precompiled header that every test binary reuses: parsing them is most of the time a
// test file takes to compile.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
