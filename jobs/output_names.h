// jobs/output_names.h
//
// The names of every output: an_ (encrypted), ge_ (source copy) and fu_ (decrypted)
// files beside their inputs, the text-entry tool's pair in the working folder, and the
// base-name rule that recovers, from an an_ file's stem, the name its decrypted file gets.
//
// Pure: no I/O, no clock, no Qt. Safe to call from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qevra::jobs {

struct PathParts {
  std::filesystem::path folder;  // the path without its last component
  std::u16string stem;           // the last component without its suffix
  std::u16string suffix;         // ".txt"; empty when there is none
};

// Splits `path`. A dot that is the first or the last character of the last component
// does not begin a suffix: ".profile" and "name." have none. On Linux a name that is not
// valid UTF-8 keeps each stray byte as the lone surrogate U+DC00 plus the byte, and the
// output names built from the parts have those bytes again.
PathParts SplitPath(const std::filesystem::path& path);

// folder / "an_" + stem + "_" + run stamp + suffix, and the same with "ge_".
std::filesystem::path EncryptedName(const PathParts& input, std::string_view run_stamp);
std::filesystem::path SourceCopyName(const PathParts& input, std::string_view run_stamp);

// folder / "fu_" + base name + run stamp + suffix: the base name already ends with "_".
std::filesystem::path DecryptedName(const PathParts& input, std::u16string_view base_name,
                                    std::string_view run_stamp);

// The text-entry tool's two files in `working_folder`, with suffix ".txt".
std::filesystem::path TextEntryEncryptedName(const std::filesystem::path& working_folder,
                                             std::u16string_view name, std::string_view run_stamp);
std::filesystem::path TextEntrySourceCopyName(const std::filesystem::path& working_folder,
                                              std::u16string_view name, std::string_view run_stamp);

// The base name of an an_ file's stem: of the matches of "an_", one or more characters
// other than a line feed, "_", four decimal digits, "-", two decimal digits, the one that
// starts earliest and, of those, the shortest; without its "an_" and its last seven
// characters. Any Unicode decimal digit (general category Nd) counts as a digit. Returns
// nullopt when the stem has no match: the file is not an an_ file.
std::optional<std::u16string> BaseName(std::u16string_view stem);

// Whether `name`, typed by the user, can be part of a file name without changing the
// folder it goes to: no "/", backslash or NUL, and not "." or "..". On Windows also none of
// the characters Windows refuses in names (a colon would name a stream inside another
// file: core::CanBePartOfFileNameOnThisSystem). The name stands between a prefix and the
// run stamp, so a device name or a final dot or space does no harm there.
bool IsUsableTypedName(std::u16string_view name);

}  // namespace qevra::jobs
