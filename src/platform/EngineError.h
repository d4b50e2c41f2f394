#pragma once
// The text put in front of an error raised by the database engine or another library,
// shared by the message boxes and the command line.
#include <QString>

namespace platform {
QString engineErrorPrefix();
}
