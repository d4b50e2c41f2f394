#pragma once
// Counts the faults the tests inject and the ones the program came through. Every record
// prints one line; the totals per kind are printed when the test program ends.
#include <string>

namespace faults {

// One injected fault of `kind` ("service", "device", ...), `what` says which; `survived`
// is true when the program ended it with a clear message, no crash, no hang, nothing lost.
void record(const std::string& kind, const std::string& what, bool survived);

}  // namespace faults
