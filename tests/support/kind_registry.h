// tests/support/kind_registry.h
//
// Test entries kept per file kind. Each kind's test files (tests/kinds/<kind>_*.cc) add
// their entries under the row's suffix when the test program starts; a test that loops
// over the table of kinds finds a row's entry here, or fails naming the row that has none.
// Adding a kind adds its files and edits no list.
//
// The files that add entries must be sources of the test program itself (an object
// library, never a static one): a static library's unreferenced objects are left out by
// the linker, and their entries with them.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace qevra::testing {

template <typename Entry>
class KindRegistry {
 public:
  static KindRegistry& Instance() {
    static KindRegistry registry;
    return registry;
  }

  // Returns true, so that a file can add its entry as a namespace-scope initialiser:
  //   const bool kAdded = KindRegistry<Sample>::Instance().Add(u".txt", {...});
  bool Add(std::u16string_view suffix, Entry entry) {
    entries_.insert_or_assign(std::u16string(suffix), std::move(entry));
    return true;
  }

  // The entry of the row whose suffix is `suffix` (as the row spells it), or null.
  const Entry* Find(std::u16string_view suffix) const {
    auto it = entries_.find(std::u16string(suffix));
    return it == entries_.end() ? nullptr : &it->second;
  }

 private:
  std::map<std::u16string, Entry> entries_;
};

}  // namespace qevra::testing
