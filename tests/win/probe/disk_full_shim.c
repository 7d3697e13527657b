/* A failing disk, for the wine tests of the picture files: loaded with LD_PRELOAD into
   wine, whose file reads and writes go through these calls. A file whose name holds
   ONDRELLE_FULL_NAME takes at most ONDRELLE_FULL_BYTES bytes: a write reaching past them
   is cut short there, and one that can add nothing fails with ENOSPC, as on a full disk.
   A file whose name holds ONDRELLE_UNREADABLE_NAME cannot be read (EIO, as a bad
   sector). Everything else passes untouched. Built for the machine running wine, not for
   Windows. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

/* Whether the file behind `fd` has a name holding the value of the variable `which`. */
static int named(int fd, const char* which) {
  const char* name = getenv(which);
  if (!name || !*name) return 0;
  char link[64], target[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0) return 0;
  target[n] = 0;
  return strstr(target, name) != NULL;
}

/* How many bytes may still be written at `offset` of the file behind `fd`: -1 when the
   file is not one of the full disk's. */
static long long room(int fd, off_t offset) {
  if (!named(fd, "ONDRELLE_FULL_NAME")) return -1;
  const char* bytes = getenv("ONDRELLE_FULL_BYTES");
  const long long limit = bytes ? atoll(bytes) : 0;
  return offset >= limit ? 0 : limit - offset;
}

static size_t cut(int fd, off_t offset, size_t count, int* full) {
  const long long left = room(fd, offset);
  *full = 0;
  if (left < 0 || (long long)count <= left) return count;
  if (left == 0) *full = 1;
  return (size_t)left;
}

ssize_t write(int fd, const void* data, size_t count) {
  static ssize_t (*real)(int, const void*, size_t);
  if (!real) real = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  int full;
  const off_t at = lseek(fd, 0, SEEK_CUR);
  const size_t n = at < 0 ? count : cut(fd, at, count, &full);
  if (at >= 0 && full) {
    errno = ENOSPC;
    return -1;
  }
  return real(fd, data, n);
}

ssize_t pwrite(int fd, const void* data, size_t count, off_t offset) {
  static ssize_t (*real)(int, const void*, size_t, off_t);
  if (!real) real = (ssize_t(*)(int, const void*, size_t, off_t))dlsym(RTLD_NEXT, "pwrite");
  int full;
  const size_t n = cut(fd, offset, count, &full);
  if (full) {
    errno = ENOSPC;
    return -1;
  }
  return real(fd, data, n, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t count, off_t offset) { return pwrite(fd, data, count, offset); }

ssize_t read(int fd, void* data, size_t count) {
  static ssize_t (*real)(int, void*, size_t);
  if (!real) real = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
  if (named(fd, "ONDRELLE_UNREADABLE_NAME")) {
    errno = EIO;
    return -1;
  }
  return real(fd, data, count);
}

ssize_t pread(int fd, void* data, size_t count, off_t offset) {
  static ssize_t (*real)(int, void*, size_t, off_t);
  if (!real) real = (ssize_t(*)(int, void*, size_t, off_t))dlsym(RTLD_NEXT, "pread");
  if (named(fd, "ONDRELLE_UNREADABLE_NAME")) {
    errno = EIO;
    return -1;
  }
  return real(fd, data, count, offset);
}

ssize_t pread64(int fd, void* data, size_t count, off_t offset) { return pread(fd, data, count, offset); }
