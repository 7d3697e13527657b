// File operations on Windows: UTF-8 paths become UTF-16 for the wide-character CRT and
// Win32 calls, so names with accents or in any script open and save.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>

#include "image/picture_file.h"
#include "image/picture_file_io.h"

namespace picture_io {

FileBytes::~FileBytes() { delete[] data; }

void allocate_bytes(size_t size, FileBytes& out) {
  uint8_t* memory = new uint8_t[size ? size : 1];  // not zeroed
  delete[] out.data;
  out.data = memory;
  out.size = size;
}

namespace {

// Opens a file to read: anything but a file on a disk (a pipe, a device) is refused as a
// folder is (access denied), so that whichever way a picture is read, the user is told
// the same cause. INVALID_HANDLE_VALUE on failure.
HANDLE open_regular_file(const std::string& utf8_path, LARGE_INTEGER& size, std::string& reason) {
  HANDLE h = CreateFileW(utf8_to_wide(utf8_path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    reason = "cannot open file";
    return h;
  }
  if (!GetFileSizeEx(h, &size) || GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    SetLastError(ERROR_ACCESS_DENIED);
    reason = "not a regular file";
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

}  // namespace

bool read_whole_file(const std::string& utf8_path, size_t max_bytes, FileBytes& out, std::string& reason) {
  LARGE_INTEGER size;
  HANDLE h = open_regular_file(utf8_path, size, reason);
  if (h == INVALID_HANDLE_VALUE) return false;
  if (uint64_t(size.QuadPart) > max_bytes) {
    CloseHandle(h);
    SetLastError(ERROR_FILE_TOO_LARGE);
    reason = "file too large";
    return false;
  }
  uint8_t* memory = new (std::nothrow) uint8_t[size_t(size.QuadPart) + 1];  // not zeroed
  if (!memory) {
    CloseHandle(h);
    throw std::bad_alloc();
  }
  delete[] out.data;
  out.data = memory;
  size_t done = 0;
  while (done < size_t(size.QuadPart)) {
    DWORD want = DWORD(std::min<size_t>(size_t(size.QuadPart) - done, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(h, out.data + done, want, &got, nullptr) || got == 0) break;
    done += got;
  }
  CloseHandle(h);
  out.size = done;
  return true;
}

InputFile::~InputFile() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

bool InputFile::open(const std::string& utf8_path, std::string& reason) {
  LARGE_INTEGER size;
  HANDLE h = open_regular_file(utf8_path, size, reason);
  if (h == INVALID_HANDLE_VALUE) return false;
  handle_ = reinterpret_cast<intptr_t>(h);
  size_ = uint64_t(size.QuadPart);
  return true;
}

bool InputFile::read_at(uint64_t offset, void* into, size_t n) {
  auto* p = static_cast<uint8_t*>(into);
  while (n > 0) {
    OVERLAPPED at = {};
    at.Offset = DWORD(offset);
    at.OffsetHigh = DWORD(offset >> 32);
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(handle_), p, DWORD(std::min<size_t>(n, 1u << 30)), &got, &at) || got == 0)
      return false;
    p += got, offset += got, n -= got;
  }
  return true;
}

FILE* create_new_file(const std::string& utf8_path, const std::string& like_path) {
  std::wstring path = utf8_to_wide(utf8_path);
  // _O_EXCL: never open a file that someone else already made under this name.
  int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  FILE* f = _fdopen(fd, "wb");
  if (!f) _close(fd);
  // No permission bits to carry over here: a read-only target refuses the replacement.
  (void)like_path;
  return f;
}

bool flush_and_close(FILE* f) {
  bool ok = std::fflush(f) == 0 && !std::ferror(f);
  if (ok && _commit(_fileno(f)) != 0) ok = false;
  if (std::fclose(f) != 0) ok = false;
  return ok;
}

bool replace_file(const std::string& from, const std::string& to) {
  const std::wstring target = utf8_to_wide(to);
  // A read-only file is not ours to replace (Windows refuses it too; wine would not).
  DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return MoveFileExW(utf8_to_wide(from).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool remove_file(const std::string& utf8_path) { return DeleteFileW(utf8_to_wide(utf8_path).c_str()) != 0; }

void remove_matching(const std::string& folder, const std::string& prefix, const std::string& suffix) {
  // The pattern finds the candidates (short 8.3 names may match it too); the test below
  // decides on the real name.
  const std::wstring dir = utf8_to_wide(folder), start = lower_ascii(utf8_to_wide(prefix)),
                     end = lower_ascii(utf8_to_wide(suffix));
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW((dir + L"*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = lower_ascii(std::wstring_view(found.cFileName));
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name.size() >= start.size() + end.size() &&
        name.compare(0, start.size(), start) == 0 && name.compare(name.size() - end.size(), end.size(), end) == 0)
      DeleteFileW((dir + found.cFileName).c_str());
  } while (FindNextFileW(h, &found));
  FindClose(h);
}

failure_cause last_failure_cause(bool reading, failure_cause otherwise) {
  switch (GetLastError()) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return failure_cause::disk_full;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return failure_cause::access_denied;
    case ERROR_FILE_NOT_FOUND: return reading ? failure_cause::file_missing : failure_cause::folder_missing;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH: return failure_cause::folder_missing;
    case ERROR_FILENAME_EXCED_RANGE: return failure_cause::name_too_long;
    case ERROR_FILE_TOO_LARGE: return failure_cause::too_large;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return failure_cause::out_of_memory;
    default: break;
  }
  // The run-time's own report, for what it did without a Win32 error (a short write).
  switch (errno) {
    case ENOSPC: return failure_cause::disk_full;
    case EACCES: return failure_cause::access_denied;
    case ENOENT: return reading ? failure_cause::file_missing : failure_cause::folder_missing;
    case ENOMEM: return failure_cause::out_of_memory;
    default: return otherwise;
  }
}

void clear_last_error() {
  SetLastError(0);
  errno = 0;
}

}  // namespace picture_io
