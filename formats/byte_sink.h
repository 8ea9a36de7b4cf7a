// formats/byte_sink.h
//
// Where a writer puts the bytes of the file it writes, in order, as it makes them (the
// jobs point it at their temporary output file). It returns false when the bytes could
// not be written; the writer then stops.
#pragma once

#include <functional>
#include <string_view>

namespace qevra::formats {

using ByteSink = std::function<bool(std::string_view bytes)>;

}  // namespace qevra::formats
