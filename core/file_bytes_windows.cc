// core/file_bytes_windows.cc
//
// RegularFileReader on Windows: CreateFileW with sharing for readers and writers, then a
// check that the handle is a disk file and not a device or pipe.
#include <windows.h>

#include "core/file_bytes.h"
#include "core/file_names.h"

namespace qevra::core {
namespace {

HANDLE AsHandle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

RegularFileReader::~RegularFileReader() {
  if (handle_ != -1) {
    CloseHandle(AsHandle(handle_));
  }
}

FileReadStatus RegularFileReader::Open(const std::filesystem::path& path) {
  // A device name would open the device, and a final dot or space would be dropped and
  // open another file than the one named.
  const std::u16string name = path.filename().u16string();
  if (!name.empty() && !IsPlainWindowsFileName(name)) {
    return FileReadStatus::kUnreadable;
  }
  // Others may read and write it meanwhile, as on POSIX systems; a program that holds the
  // file open without sharing it (Excel its open workbooks) makes it unreadable here.
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
               ? FileReadStatus::kMissing
               : FileReadStatus::kUnreadable;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    CloseHandle(file);
    return FileReadStatus::kUnreadable;
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
  return FileReadStatus::kRead;
}

std::ptrdiff_t RegularFileReader::Read(char* buffer, std::size_t size) {
  DWORD got = 0;
  const DWORD want = size > (1u << 30) ? DWORD{1u << 30} : static_cast<DWORD>(size);
  if (!ReadFile(AsHandle(handle_), buffer, want, &got, nullptr)) {
    return -1;
  }
  return static_cast<std::ptrdiff_t>(got);
}

std::ptrdiff_t RegularFileReader::ReadAt(std::uint64_t offset, char* buffer, std::size_t size) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  const DWORD want = size > (1u << 30) ? DWORD{1u << 30} : static_cast<DWORD>(size);
  if (!ReadFile(AsHandle(handle_), buffer, want, &got, &at)) {
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  }
  return static_cast<std::ptrdiff_t>(got);
}

std::optional<std::uint64_t> RegularFileReader::Size() const {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(AsHandle(handle_), &size) || size.QuadPart < 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(size.QuadPart);
}

unsigned RegularFileReader::PermissionBits() const {
  return 0;
}

}  // namespace qevra::core
