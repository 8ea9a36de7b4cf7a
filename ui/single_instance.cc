// ui/single_instance.cc
//
// What the one-instance code of every platform shares: the message that hands paths over
// and the running Qevra's holdings.
#include "ui/single_instance.h"

#include <utility>

#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QStringDecoder>

#include "ui/qt_text.h"

namespace qevra::ui {

namespace fs = std::filesystem;

// Defaulted here, where QLockFile and QObject are complete, so the unique_ptr members can be
// destroyed and moved.
RunningInstance::RunningInstance() = default;
RunningInstance::RunningInstance(RunningInstance&&) noexcept = default;
RunningInstance& RunningInstance::operator=(RunningInstance&&) noexcept = default;
RunningInstance::~RunningInstance() = default;

// The +1 counts each path's NUL. The loop stops at the first path that does not fit and drops
// every later one, even shorter ones.
std::string EncodePathMessage(const std::vector<fs::path>& paths) {
  std::string body;
  for (const fs::path& path : paths) {
    const QByteArray utf8 = ToQString(path).toUtf8();
    if (body.size() + static_cast<std::size_t>(utf8.size()) + 1 > kMaxMessageBytes) {
      break;
    }
    body.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    body.push_back('\0');
  }
  // The body's size goes in big-endian: 300 bytes (0x12C) gives 00 00 01 2C, since i = 0 writes
  // the lowest byte into the last slot.
  std::string message(kLengthPrefixBytes, '\0');
  for (std::size_t i = 0; i < kLengthPrefixBytes; ++i) {
    message[kLengthPrefixBytes - 1 - i] = static_cast<char>((body.size() >> (8 * i)) & 0xffU);
  }
  return message + body;
}

// One bad entry rejects the whole message, but an empty body gives an empty list, not nullopt.
std::optional<std::vector<fs::path>> DecodePathMessage(std::string_view body) {
  std::vector<fs::path> paths;
  while (!body.empty()) {
    const std::size_t end = body.find('\0');
    if (end == std::string_view::npos || end == 0) {
      return std::nullopt;  // an unended or empty entry
    }
    // A fresh stateless decoder per entry keeps one entry's error or partial sequence from
    // carrying into the next.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8(QByteArrayView(body.data(), static_cast<qsizetype>(end)));
    fs::path path = ToPath(text);
    if (utf8.hasError() || !path.is_absolute()) {
      return std::nullopt;
    }
    paths.push_back(std::move(path));
    body.remove_prefix(end + 1);
  }
  return paths;
}

}  // namespace qevra::ui
