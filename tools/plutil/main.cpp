// plutil -convert xml1 IN [-s] -o OUT
// Converts a binary or XML property list to XML. Exit 0 on success; otherwise a message
// on stderr and exit 1 (conversion failed) or 2 (bad command line).
#include "PlistConvert.h"

#include <QString>
#include <QStringList>

#include <cstdio>

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Printed to stderr after each command-line error, and to stdout when help is asked for.
const char* const kUsageText = "usage: plutil -convert xml1 FILE [-s] -o OUTFILE\n"
                               "  -convert xml1  write the property list FILE in XML form\n"
                               "  -s             print nothing on success\n"
                               "  -o OUTFILE     write to OUTFILE\n";

void printError(const QString& message) { std::fprintf(stderr, "plutil: %s\n", message.toLocal8Bit().constData()); }

// Returns kUsage so that main can report a bad command line and exit in one statement, as in
// return usageError(...).
int usageError(const QString& message)
{
    printError(message);
    std::fputs(kUsageText, stderr);
    return kUsage;
}

}  // namespace

int main(int argc, char** argv)
{
    QString format, input, output;
    bool silent = false;
    // Options and the input file may come in any order. A repeated -convert or -o keeps the last
    // value given.
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("-convert") || arg == QLatin1String("-o")) {
            // A value option as the last word has nothing to take: for plutil -o, argc is 2 and i
            // + 1 is 2.
            if (i + 1 >= argc)
                return usageError(QStringLiteral("option %1 needs a value").arg(arg));
            (arg == QLatin1String("-o") ? output : format) = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == QLatin1String("-s")) {
            silent = true;
        } else if (arg == QLatin1String("-help") || arg == QLatin1String("-h")) {
            std::fputs(kUsageText, stdout);
            return 0;
        } else if (arg.startsWith(QLatin1Char('-'))) {
            return usageError(QStringLiteral("unknown option %1").arg(arg));
        } else if (!input.isEmpty()) {
            return usageError(QStringLiteral("only one input file may be given"));
        } else {
            input = arg;
        }
    }
    // These checks run in this order, so only the first problem is reported: with no arguments at
    // all, the missing command is named, not the missing files.
    if (format.isEmpty())
        return usageError(QStringLiteral("no command given (expected -convert xml1)"));
    if (format != QLatin1String("xml1"))
        return usageError(QStringLiteral("unsupported format %1 (only xml1)").arg(format));
    if (input.isEmpty())
        return usageError(QStringLiteral("no input file given"));
    if (output.isEmpty())
        return usageError(QStringLiteral("no output file given (-o OUTFILE)"));

    // An empty string means success. Any other text is the failure message to print.
    const QString error = plutil::convertToXml(input, output);
    if (!error.isEmpty()) {
        printError(error);
        return kFailed;
    }
    // The success line goes to stdout and is the only output that -s suppresses.
    if (!silent)
        std::printf("%s: converted to XML in %s\n", input.toLocal8Bit().constData(), output.toLocal8Bit().constData());
    return 0;
}
