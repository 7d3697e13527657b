// File operations on Windows: UTF-8 paths become UTF-16 for the wide-character CRT and
// Win32 calls, so names with accents or in any script open and save.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <new>

#include "image/picture_file.h"
#include "image/picture_file_io.h"

namespace picture_io {

namespace {

// Blocks from this size on are the system's own pages (VirtualAlloc) and kept when freed;
// smaller ones come from the heap, which keeps them itself.
constexpr size_t big_block = size_t(1) << 20;

// At most three freed blocks (a PNG's file, its inflated rows, another file read meanwhile),
// each kept only while it and those already kept stay within kept_memory_limit().
class Kept_blocks {
 public:
  // The smallest kept block that holds `size` bytes, or null; `capacity` is set to its size.
  uint8_t* take(size_t size, size_t& capacity) {
    std::lock_guard<std::mutex> lock(mutex_);
    int best = -1;
    for (int i = 0; i < count; ++i)
      if (kept_[i].capacity >= size && (best < 0 || kept_[i].capacity < kept_[best].capacity)) best = i;
    if (best < 0) return nullptr;
    const Block found = kept_[best];
    kept_[best] = kept_[count - 1];
    kept_[count - 1] = Block{};
    capacity = found.capacity;
    return found.data;
  }

  // Keeps a freed block when it fits the limit, giving back the smallest kept ones to make
  // room for a larger one; what is not kept is given back.
  void keep(uint8_t* data, size_t capacity) {
    const size_t limit = kept_memory_limit();
    Block dropped[count + 1];
    {
      std::lock_guard<std::mutex> lock(mutex_);
      Block all[count + 1];
      for (int i = 0; i < count; ++i) all[i] = kept_[i];
      all[count] = Block{data, capacity};
      // Largest first: a large block is the costly one to make again.
      std::sort(all, all + count + 1, [](const Block& a, const Block& b) { return a.capacity > b.capacity; });
      size_t bytes = 0;
      int kept = 0, gone = 0;
      for (const Block& b : all) {
        if (!b.data) continue;
        if (kept < count && b.capacity <= limit && bytes <= limit - b.capacity) {
          kept_[kept++] = b;
          bytes += b.capacity;
        } else {
          dropped[gone++] = b;
        }
      }
      for (int i = kept; i < count; ++i) kept_[i] = Block{};
    }
    for (const Block& b : dropped)
      if (b.data) VirtualFree(b.data, 0, MEM_RELEASE);
  }

  bool holds(size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Block& b : kept_)
      if (b.data && b.capacity >= size) return true;
    return false;
  }

  void release() {
    Block all[count];
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (int i = 0; i < count; ++i) all[i] = kept_[i], kept_[i] = Block{};
    }
    for (const Block& b : all)
      if (b.data) VirtualFree(b.data, 0, MEM_RELEASE);
  }

 private:
  struct Block {
    uint8_t* data = nullptr;
    size_t capacity = 0;
  };
  static constexpr int count = 3;
  std::mutex mutex_;
  Block kept_[count];  // filled from the front
};

// Never destroyed: blocks freed during the program's exit may still come back to it.
Kept_blocks& kept_blocks() {
  static Kept_blocks* kept = new Kept_blocks;
  return *kept;
}

void free_block(uint8_t* data, size_t capacity) {
  if (!data) return;
  if (capacity >= big_block) kept_blocks().keep(data, capacity);
  else delete[] data;
}

}  // namespace

FileBytes::~FileBytes() { free_block(data, capacity); }

void allocate_bytes(size_t size, FileBytes& out) {
  size_t capacity = size ? size : 1;
  uint8_t* memory = nullptr;
  if (capacity < big_block) {
    memory = new uint8_t[capacity];  // not zeroed
  } else {
    memory = kept_blocks().take(capacity, capacity);
    if (!memory) {
      capacity = (capacity + 0xFFFF) & ~size_t(0xFFFF);  // what VirtualAlloc takes anyway
      memory = static_cast<uint8_t*>(VirtualAlloc(nullptr, capacity, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
      if (!memory) {
        kept_blocks().release();
        memory = static_cast<uint8_t*>(VirtualAlloc(nullptr, capacity, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
      }
      if (!memory) throw std::bad_alloc();
    }
  }
  free_block(out.data, out.capacity);
  out.data = memory;
  out.size = size;
  out.capacity = capacity;
}

void release_kept_bytes() { kept_blocks().release(); }

size_t kept_memory_limit() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return size_t(256) << 20;
  return size_t(std::min<DWORDLONG>(status.ullAvailPhys / 2, DWORDLONG(SIZE_MAX)));
}

bool kept_bytes_ready(size_t size) { return kept_blocks().holds(size); }

namespace {
std::atomic<bool> many_pictures{false};
}  // namespace

void set_opens_many_pictures() { many_pictures = true; }
bool opens_many_pictures() { return many_pictures; }

void prepare_kept_bytes(size_t size) {
  if (!many_pictures || size < big_block || kept_blocks().holds(size) || size > kept_memory_limit()) return;
  try {
    FileBytes block;
    allocate_bytes(size, block);
  } catch (const std::bad_alloc&) {
  }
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
  try {
    allocate_bytes(size_t(size.QuadPart), out);
  } catch (const std::bad_alloc&) {
    CloseHandle(h);
    throw;
  }
  size_t done = 0;
  while (done < size_t(size.QuadPart)) {
    DWORD want = DWORD(std::min<size_t>(size_t(size.QuadPart) - done, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(h, out.data + done, want, &got, nullptr)) {
      const DWORD error = GetLastError();
      CloseHandle(h);
      SetLastError(error);
      reason = "cannot read file";
      return false;
    }
    if (got == 0) break;  // the file shrank while we read it: keep what is there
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
    if (!ReadFile(reinterpret_cast<HANDLE>(handle_), p, DWORD(std::min<size_t>(n, 1u << 30)), &got, &at)) {
      // Reading past the end is the file's end, not a refusal.
      refused_ = GetLastError() != ERROR_HANDLE_EOF;
      return false;
    }
    if (got == 0) return false;
    p += got, offset += got, n -= got;
  }
  return true;
}

// A save in progress keeps its file open, sharing it for reading and for its own rename
// only: the exclusive open that remove_abandoned tries then fails for as long as the save
// runs, in any process, and the file is never without an open handle until it is in place.
FILE* create_new_file(const std::string& utf8_path, const std::string& like_path) {
  const std::wstring path = utf8_to_wide(utf8_path);
  // CREATE_NEW: never open a file that someone else already made under this name.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    DeleteFileW(path.c_str());
    return nullptr;
  }
  FILE* f = _fdopen(fd, "wb");
  if (!f) {
    _close(fd);
    DeleteFileW(path.c_str());
  }
  // No permission bits to carry over here: a read-only target refuses the replacement.
  (void)like_path;
  return f;
}

bool flush_to_disk(FILE* f) { return std::fflush(f) == 0 && !std::ferror(f) && _commit(_fileno(f)) == 0; }

bool put_in_place(FILE* f, const std::string& from, const std::string& to) {
  const std::wstring target = utf8_to_wide(to);
  bool ok = false;
  // A read-only file is not ours to replace (Windows refuses it too; wine would not).
  DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    SetLastError(ERROR_ACCESS_DENIED);
  } else {
    ok = MoveFileExW(utf8_to_wide(from).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }
  const DWORD error = GetLastError();
  std::fclose(f);
  SetLastError(error);
  return ok;
}

bool remove_file(const std::string& utf8_path) { return DeleteFileW(utf8_to_wide(utf8_path).c_str()) != 0; }

bool is_special_file(const std::string& utf8_path) {
  const DWORD attributes = GetFileAttributesW(utf8_to_wide(utf8_path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

void remove_abandoned(const std::string& folder, bool (*matches)(const std::string& name)) {
  const std::wstring dir = utf8_to_wide(folder);
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW((dir + L"*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (!matches(wide_to_utf8(lower_ascii(std::wstring_view(found.cFileName))))) continue;
    // Opened alone or not at all: a save in progress holds it open. Deleted when closed.
    HANDLE file = CreateFileW((dir + found.cFileName).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  } while (FindNextFileW(h, &found));
  FindClose(h);
}

uint32_t process_id() { return uint32_t(GetCurrentProcessId()); }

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

failure_cause write_failure_cause(FILE* f) {
  const failure_cause told = last_failure_cause(false, failure_cause::write_failed);
  if (told != failure_cause::write_failed) return told;
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
  LARGE_INTEGER end;
  if (h == INVALID_HANDLE_VALUE || !GetFileSizeEx(h, &end)) return told;
  OVERLAPPED at{};
  at.Offset = DWORD(end.QuadPart);
  at.OffsetHigh = DWORD(end.QuadPart >> 32);
  const char byte = 0;
  DWORD written = 0;
  SetLastError(0);
  errno = 0;
  if (WriteFile(h, &byte, 1, &written, &at) && written == 1) return told;
  return last_failure_cause(false, failure_cause::write_failed);
}

}  // namespace picture_io
