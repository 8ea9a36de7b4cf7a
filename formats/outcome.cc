// formats/outcome.cc
//
// The names of the outcomes, for test failure messages.
#include "formats/outcome.h"

namespace qevra::formats {

// Each enumerator has its own case returning its own spelling. An enumerator added to Outcome
// without a case here is reported as "?".
std::string_view OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::kDone:
      return "kDone";
    case Outcome::kUnreadableText:
      return "kUnreadableText";
    case Outcome::kWordReadError:
      return "kWordReadError";
    case Outcome::kEmptyText:
      return "kEmptyText";
    case Outcome::kTooManyCharacters:
      return "kTooManyCharacters";
    case Outcome::kReadError:
      return "kReadError";
    case Outcome::kOtherFailure:
      return "kOtherFailure";
    case Outcome::kWrongKey:
      return "kWrongKey";
    case Outcome::kStopped:
      return "kStopped";
    case Outcome::kNoTextCells:
      return "kNoTextCells";
    case Outcome::kPasswordOrOldFormat:
      return "kPasswordOrOldFormat";
    case Outcome::kCellTooLong:
      return "kCellTooLong";
    case Outcome::kChangedBySpreadsheet:
      return "kChangedBySpreadsheet";
    case Outcome::kNoText:
      return "kNoText";
    case Outcome::kEquations:
      return "kEquations";
  }
  // Reached only by a value outside the listed enumerators, which an enum class can still hold,
  // for example one cast from an integer.
  return "?";
}

}  // namespace qevra::formats
