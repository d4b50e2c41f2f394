#pragma once
// Running the property-list converter: a plain process run with an argument list (no
// shell), and the conversion of a friend property list into its XML form.
#include <QString>
#include <QStringList>

namespace store {

// Returned by Cbplist when the converter is not installed.
constexpr int kConverterMissing = -1820;

// The longest command line RunAndWait starts (program, arguments and the blanks between),
// the length the Windows process API accepts; longer lines are refused.
constexpr int kMaxCommandLine = 32767;

// Starts `program` with `arguments`, waits for it without a time limit and returns its exit
// code; -1 when it could not be started, crashed, or the command line is too long. Its
// output is discarded.
int RunAndWait(const QString& program, const QStringList& arguments);

// Where the converter is installed: <support base>/Apple/Apple Application Support/plutil.
QString converterPath();

// Converts the property list `opath` into an XML property list at `tpath`. Returns
// kConverterMissing when the converter is not installed (nothing is run), otherwise the
// result of RunAndWait. Paths travel as separate arguments, so blanks in them are safe.
int Cbplist(const QString& opath, const QString& tpath);

}  // namespace store
