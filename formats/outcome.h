// formats/outcome.h
//
// How a file job ended. One enum, no exceptions: a job never throws, and the window
// turns each value into its message in one switch.
#pragma once

#include <string_view>

namespace qevra::formats {

enum class Outcome {
  kDone,
  kUnreadableText,       // encryption: no encoding of the variant's list reads the file
  kWordReadError,        // encryption: the .docx or .xlsx cannot be opened as a document
  kEmptyText,            // encryption: a text file with no characters
  kTooManyCharacters,    // encryption: the running count went above kCharacterLimit
  kReadError,            // decryption: the an_ file cannot be opened, or read as a table
  kOtherFailure,         // anything else: a failed write or copy, digits that do not decode
  kWrongKey,             // decryption: digits that this installation's key did not write
                         // (another installation's file, or a damaged one)
  kStopped,              // the run was stopped while this file was in hand: nothing written
  kNoTextCells,          // encryption: a workbook without one text cell (its an_ file would
                         // look just like it)
  kPasswordOrOldFormat,  // a password-protected Open XML file, or an old binary one under its name
  kCellTooLong,          // encryption: a cell whose digits would not fit in one cell
  // decryption: an an_ table whose digits a spreadsheet saved as numbers
  // (6.56780886990015E+199): the text is gone
  kChangedBySpreadsheet,
  kNoText,     // encryption: a presentation without one paragraph of text
  kEquations,  // encryption: a presentation with equations, whose pictures show them
};

// A value, or the reason there is none. `value` is meaningful only when ok().
template <typename T>
struct Result {
  Outcome outcome = Outcome::kDone;
  T value{};

  bool ok() const { return outcome == Outcome::kDone; }
};

// "kTooManyCharacters" and so on: for test failure messages, never shown to the user.
std::string_view OutcomeName(Outcome outcome);

}  // namespace qevra::formats
