// The few file-system operations the picture files need, one implementation per platform
// (picture_file_io_posix.cpp natively, picture_file_io_windows.cpp for Windows, where
// UTF-8 paths become UTF-16 for the wide-character functions).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "image/failure_cause.h"

namespace picture_io {

// A file's bytes, or a decoder's working memory, in memory of their own (not zeroed first).
// Natively big blocks sit in huge pages: for a 72 MB picture that is the difference between
// 40 and 580 ms. On Windows there are none, and under wine the first write to each page
// of new memory costs more than decoding into it, so a freed big block is kept and the
// next one asked for that it can hold takes it over with its pages already in (the next
// file, the next picture's inflated rows).
struct FileBytes {
  uint8_t* data = nullptr;
  size_t size = 0;
  size_t capacity = 0;  // what the block can hold (Windows: a kept block may be larger)
  FileBytes() = default;
  ~FileBytes();
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
};

// Memory for `size` bytes in `out` (its old bytes freed), not zeroed; throws
// std::bad_alloc when memory runs out.
void allocate_bytes(size_t size, FileBytes& out);

// Gives every kept block back (Windows), when memory runs short.
void release_kept_bytes();

// What freed memory of one kind (file blocks, pixel sections) may be kept for the next
// pictures (Windows only): half of the physical memory free now, so that a machine short
// of memory keeps less and nothing holds a fixed amount.
size_t kept_memory_limit();

// Whether allocate_bytes would find `size` bytes without making new memory: on Windows a
// kept block that holds them; natively always, new memory costing little there.
bool kept_bytes_ready(size_t size);

// Makes a block of `size` bytes and keeps it for the next allocate_bytes (Windows), when
// memory allows: half of what is free must stay free. Its pages come in as it is first
// filled. Does nothing natively, when it cannot be had, or before set_opens_many_pictures:
// a process that converts one file would only hold memory it never uses.
void prepare_kept_bytes(size_t size);

// Called by the program's open command: pictures follow one another in this process.
void set_opens_many_pictures();
bool opens_many_pictures();

// The whole content of a file; false (and `reason` set) when it cannot be read (the
// system's report then tells why) or is larger than `max_bytes`. A file that shrinks
// while it is read gives what is there. Throws std::bad_alloc when memory runs out.
bool read_whole_file(const std::string& utf8_path, size_t max_bytes, FileBytes& out, std::string& reason);

// A file open for reading, closed with the object.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  // False (and `reason` set) when it cannot be opened or is not a regular file.
  bool open(const std::string& utf8_path, std::string& reason);
  uint64_t size() const { return size_; }
  // Reads `n` bytes from `offset`; false when fewer are there, or when the system could
  // not read them (refused(), its report then tells why).
  bool read_at(uint64_t offset, void* into, size_t n);
  bool refused() const { return refused_; }

 private:
  intptr_t handle_ = -1;
  uint64_t size_ = 0;
  bool refused_ = false;
};

// Creates a file that did not exist, for binary writing; nullptr when it exists or cannot
// be made. When `like_path` names an existing file, the new one gets its permissions.
// Until it is closed the file is marked as a save in progress, which remove_abandoned
// never removes, whichever process looks.
FILE* create_new_file(const std::string& utf8_path, const std::string& like_path);

// Flushes the stream to the disk; false when anything failed. The file stays open.
bool flush_to_disk(FILE* f);

// Puts the still-open file `from` in the place of `to`, replacing it in one step, then
// closes it (in every case). False when it could not be put there: it is then still at
// `from`, closed.
bool put_in_place(FILE* f, const std::string& from, const std::string& to);

bool remove_file(const std::string& utf8_path);

// Whether the path names something that exists and is not a regular file (a folder, a
// FIFO, a device): nothing to read a picture from, nor to replace by one.
bool is_special_file(const std::string& utf8_path);

// The files of `folder` (empty: the current one; with its trailing separator otherwise)
// whose names `matches` accepts (lower-cased first on Windows, whose names ignore case)
// and that no save in progress holds: what saves killed while writing left. Removed;
// files another process is still writing stay, however the folder is shared.
void remove_abandoned(const std::string& folder, bool (*matches)(const std::string& name));

// This process's number, to keep its temporary names apart from every other's.
uint32_t process_id();

// Why the file operation that just failed failed, from the system's own report (errno;
// on Windows the Win32 error first). `reading` tells a missing file from a missing
// folder where the system does not; `otherwise` when the report says nothing useful.
// clear_last_error() before an operation keeps an old report from being taken for it.
failure_cause last_failure_cause(bool reading, failure_cause otherwise);
void clear_last_error();

// Why a write to `f` just failed: the calling thread's report when it names a cause, else
// the file's own answer to one byte more at its end (a write the system only cut short
// reports nothing, as wine's run-time does on a full disk). write_failed when neither
// tells. Only for a file about to be thrown away: that byte may stay in it.
failure_cause write_failure_cause(FILE* f);

}  // namespace picture_io
