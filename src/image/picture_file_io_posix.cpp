// File operations natively: plain POSIX calls on UTF-8 paths.
#include "image/picture_file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>
#include <cstring>

namespace picture_io {

FileBytes::~FileBytes() { std::free(data); }

void allocate_bytes(size_t size, FileBytes& out) {
  void* memory = nullptr;
  constexpr size_t huge = size_t(2) << 20;
  if (size >= huge) {
    if (::posix_memalign(&memory, huge, size) != 0) memory = nullptr;
    if (memory) ::madvise(memory, size, MADV_HUGEPAGE);
  } else {
    memory = std::malloc(size ? size : 1);
  }
  if (!memory) throw std::bad_alloc();
  std::free(out.data);
  out.data = static_cast<uint8_t*>(memory);
  out.size = size;
  out.capacity = size;
}

void release_kept_bytes() {}
bool kept_bytes_ready(size_t) { return true; }
void prepare_kept_bytes(size_t) {}
void set_opens_many_pictures() {}
bool opens_many_pictures() { return false; }

namespace {

// Opens a file to read: a folder or a device is refused as a folder is (errno EISDIR), so
// that whichever way a picture is read, the user is told the same cause. -1 on failure.
// Opened without waiting: a FIFO would otherwise block until something wrote to it.
int open_regular_file(const std::string& utf8_path, uint64_t& size, std::string& reason) {
  int fd = ::open(utf8_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    reason = std::string("cannot open file: ") + std::strerror(errno);
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    reason = "not a regular file";
    return -1;
  }
  (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  size = uint64_t(st.st_size);
  return fd;
}

}  // namespace

bool read_whole_file(const std::string& utf8_path, size_t max_bytes, FileBytes& out, std::string& reason) {
  uint64_t file_size = 0;
  const int fd = open_regular_file(utf8_path, file_size, reason);
  if (fd < 0) return false;
  if (file_size > max_bytes) {
    ::close(fd);
    errno = EFBIG;
    reason = "file too large";
    return false;
  }
  const size_t size = size_t(file_size);
  try {
    allocate_bytes(size, out);
  } catch (const std::bad_alloc&) {
    ::close(fd);
    throw;
  }
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(fd, out.data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      errno = error;
      reason = "cannot read file";
      return false;
    }
    if (n == 0) break;  // the file shrank while we read it: keep what is there
    done += size_t(n);
  }
  ::close(fd);
  out.size = done;
  return true;
}

InputFile::~InputFile() {
  if (handle_ >= 0) ::close(int(handle_));
}

bool InputFile::open(const std::string& utf8_path, std::string& reason) {
  const int fd = open_regular_file(utf8_path, size_, reason);
  if (fd < 0) return false;
  handle_ = fd;
  return true;
}

bool InputFile::read_at(uint64_t offset, void* into, size_t n) {
  auto* p = static_cast<uint8_t*>(into);
  while (n > 0) {
    ssize_t got = ::pread(int(handle_), p, n, off_t(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) refused_ = true;
    if (got <= 0) return false;
    p += got, offset += uint64_t(got), n -= size_t(got);
  }
  return true;
}

namespace {

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

// A save in progress holds an exclusive flock on its file until it is closed: the lock
// goes with the process, so a killed save's file is free at once, and flock locks taken
// through different opens exclude each other even within one process.
FILE* create_new_file(const std::string& utf8_path, const std::string& like_path) {
  mode_t mode = 0666;  // narrowed by the umask, as for any new file
  struct stat st;
  bool keep_mode = !like_path.empty() && ::stat(like_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  int fd = ::open(utf8_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return nullptr;
  // Another process clearing the folder may have taken the new file for abandoned
  // between its creation and the lock: it is ours only if the name still leads to it.
  struct stat held, named;
  int locked;
  while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
  }
  if (locked != 0 || ::fstat(fd, &held) != 0 || ::stat(utf8_path.c_str(), &named) != 0 || !same_file(held, named)) {
    ::close(fd);
    errno = EEXIST;
    return nullptr;
  }
  if (keep_mode) (void)::fchmod(fd, st.st_mode & 07777);
  FILE* f = ::fdopen(fd, "wb");
  if (!f) ::close(fd);
  return f;
}

bool flush_to_disk(FILE* f) {
  return std::fflush(f) == 0 && !std::ferror(f) && ::fsync(::fileno(f)) == 0;
}

bool put_in_place(FILE* f, const std::string& from, const std::string& to) {
  // Renamed while still locked: once the lock goes, the temporary name leads nowhere.
  const bool ok = std::rename(from.c_str(), to.c_str()) == 0;
  const int error = errno;
  std::fclose(f);
  errno = error;
  return ok;
}

bool remove_file(const std::string& utf8_path) { return ::unlink(utf8_path.c_str()) == 0; }

bool is_special_file(const std::string& utf8_path) {
  struct stat st;
  return ::stat(utf8_path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

void remove_abandoned(const std::string& folder, bool (*matches)(const std::string& name)) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  while (const dirent* e = ::readdir(dir)) {
    if (!matches(e->d_name)) continue;
    const std::string path = folder + e->d_name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) continue;
    struct stat held, named;
    // Free of any lock: no save holds it. Removed only if the name still leads to the
    // file just tested.
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(path.c_str(), &named) == 0 && same_file(held, named))
      ::unlink(path.c_str());
    ::close(fd);
  }
  ::closedir(dir);
}

uint32_t process_id() { return uint32_t(::getpid()); }

static failure_cause errno_cause(int error, bool reading, failure_cause otherwise) {
  switch (error) {
    case ENOSPC:
    case EDQUOT: return failure_cause::disk_full;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return failure_cause::access_denied;
    case ENOENT: return reading ? failure_cause::file_missing : failure_cause::folder_missing;
    case ENOTDIR: return failure_cause::folder_missing;
    case ENAMETOOLONG: return failure_cause::name_too_long;
    case EFBIG: return reading ? failure_cause::too_large : failure_cause::disk_full;  // a file-size limit met
    case ENOMEM: return failure_cause::out_of_memory;
    default: return otherwise;
  }
}

failure_cause last_failure_cause(bool reading, failure_cause otherwise) { return errno_cause(errno, reading, otherwise); }
void clear_last_error() { errno = 0; }

failure_cause write_failure_cause(FILE* f) {
  const failure_cause told = errno_cause(errno, false, failure_cause::write_failed);
  if (told != failure_cause::write_failed) return told;
  struct stat st;
  const int fd = ::fileno(f);
  if (fd < 0 || ::fstat(fd, &st) != 0) return told;
  const char byte = 0;
  errno = 0;
  if (::pwrite(fd, &byte, 1, st.st_size) == 1) return told;
  return errno_cause(errno, false, failure_cause::write_failed);
}

}  // namespace picture_io
