// The real program, started as a person starts it (Ondrelle.exe beside this test, in a
// process of its own), driven only by what a person's actions produce: menu commands,
// typed characters and Ctrl keys, the wheel, files dropped from the shell, the clipboard,
// and answers typed into its dialogs. The results are checked in the files it saves.
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "frame/U_tavelle_menu.h"
#include "frame/messages.h"
#include "image/picture_file.h"
#include "support/command_fixtures.h"
#include "support/harness.h"
#include "support/test_printer.h"

using namespace harness;

namespace {

std::wstring folder_of_this_test() {
  wchar_t path[MAX_PATH * 4] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  std::wstring p = path;
  return p.substr(0, p.find_last_of(L"\\/"));
}

std::wstring quoted(const std::wstring& s) { return L"\"" + s + L"\""; }

std::wstring class_of(HWND w) {
  wchar_t name[64] = {};
  GetClassNameW(w, name, 64);
  return name;
}

std::wstring text_of(HWND w) {
  std::wstring text(2048, L'\0');
  text.resize(GetWindowTextW(w, text.data(), int(text.size())));
  return text;
}

struct window_search {
  DWORD pid;
  const wchar_t* class_name;
  bool visible_only;
  HWND found;
};

BOOL CALLBACK find_top_level(HWND w, LPARAM param) {
  auto* s = reinterpret_cast<window_search*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid != s->pid || class_of(w) != s->class_name) return TRUE;
  if (s->visible_only && (!IsWindowVisible(w) || !IsWindowEnabled(w))) return TRUE;
  s->found = w;
  return FALSE;
}

// One run of the program.
class program {
 public:
  // Started in `working_folder` (by default the program's own).
  // A start that tells something at once (a name it does not read) does so before its
  // windows are all made: `wait` false leaves waiting for them to wait_for_windows().
  explicit program(const std::wstring& arguments = L"", const std::wstring& working_folder = L"", bool wait = true) {
    const std::wstring exe = folder_of_this_test() + L"\\Ondrelle.exe";
    std::wstring command_line = quoted(exe) + (arguments.empty() ? L"" : L" " + arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    const std::wstring folder = working_folder.empty() ? folder_of_this_test() : working_folder;
    started_ = CreateProcessW(exe.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              folder.c_str(), &startup, &process_);
    if (!started_) fprintf(stderr, "Ondrelle.exe did not start: error %lu\n", GetLastError());
    if (started_ && wait) wait_for_windows();
  }
  void wait_for_windows() {
    // The frame exists once its status bar, the last child made, does.
    for (int waited = 0; waited < 20000 && !frame_; waited += 50) {
      HWND frame = find(L"Ondrelle", false);
      if (frame && FindWindowExW(frame, nullptr, L"Tavelle_state", nullptr)) frame_ = frame;
      else Sleep(50);
    }
    // A person acts only after the splash form's one-shot tick (50 ms) has passed. Once
    // the form exists the test delivers that tick itself, instead of sleeping for it and
    // hoping the machine kept up: the tick kills the timer, so no later one can hide what
    // the test shows.
    for (int waited = 0; waited < 20000 && frame_ && !form_; waited += 20) {
      form_ = find(L"TForm_ouvrir_l_imprimante", false);
      if (!form_) Sleep(20);
    }
    if (form_) PostMessageW(form_, WM_TIMER, 1, 0);  // the form's Timer1
    settle();
  }
  ~program() {
    if (started_ && WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(process_.hProcess, 1);
      WaitForSingleObject(process_.hProcess, 5000);
    }
    if (started_) {
      CloseHandle(process_.hThread);
      CloseHandle(process_.hProcess);
    }
  }
  program(const program&) = delete;
  program& operator=(const program&) = delete;

  HWND frame() const { return frame_; }
  std::wstring title() const { return text_of(frame_); }
  // The title once it reads `expected`, else what it reads when the time is up. The
  // round trips of settle() can all be answered inside one step that is not over yet
  // (the shell's library loaded by the first drop waits on other threads, and answers
  // sent messages meanwhile), so what a step shows is waited for, not assumed.
  std::wstring title_becomes(const std::wstring& expected, int timeout_ms = 10000) const {
    for (int waited = 0; waited < timeout_ms && title() != expected; waited += 20) Sleep(20);
    return title();
  }
  // Whether a visible window of the class is there once it has had the time to come or go.
  bool shows(const wchar_t* class_name, bool expected, int timeout_ms = 10000) const {
    for (int waited = 0; waited < timeout_ms && bool(find(class_name, true)) != expected; waited += 20) Sleep(20);
    return find(class_name, true) != nullptr;
  }

  HWND find(const wchar_t* class_name, bool visible_only) const {
    window_search s{process_.dwProcessId, class_name, visible_only, nullptr};
    EnumWindows(find_top_level, reinterpret_cast<LPARAM>(&s));
    return s.found;
  }

  // Each round trip lets the program take at least one more message from its queue
  // (sent messages come first, then the posted and the input ones, one per turn), so a
  // few of them see every posted command and typed key handled.
  void settle(int turns = 12) const {
    for (int i = 0; i < turns; ++i) {
      DWORD_PTR result;
      if (!SendMessageTimeoutW(frame_, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &result)) return;
    }
  }

  void choose(UINT id) const {  // a menu item
    PostMessageW(frame_, WM_COMMAND, id, 0);
    settle();
  }
  void type(const std::wstring& characters) const {
    for (wchar_t c : characters) PostMessageW(frame_, WM_CHAR, c, 1);
    settle();
  }
  // Ctrl and a letter on the keyboard: the key state the program reads is that of its
  // own input, which the key events give it in order.
  void ctrl_key(char letter) const {
    // Keys go to the foreground window: one just closed may still hold that place.
    for (int waited = 0; waited < 5000 && GetForegroundWindow() != frame_; waited += 20) {
      SetForegroundWindow(frame_);
      if (GetForegroundWindow() != frame_) Sleep(20);
    }
    keybd_event(VK_CONTROL, 0x1d, 0, 0);
    keybd_event(BYTE(letter), 0, 0, 0);
    keybd_event(BYTE(letter), 0, KEYEVENTF_KEYUP, 0);
    keybd_event(VK_CONTROL, 0x1d, KEYEVENTF_KEYUP, 0);
    settle();
  }
  void wheel(short delta) const {
    RECT r;
    GetWindowRect(frame_, &r);
    PostMessageW(frame_, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(delta)), MAKELPARAM(r.left + 200, r.top + 200));
    settle();
  }
  // Files dropped from the shell: the drop block is made in the program's own memory,
  // where the shell puts it, and handed over with WM_DROPFILES.
  void drop(const std::vector<std::wstring>& files) const {
    const std::string bytes = drop_bytes(files);
    void* block = VirtualAllocEx(process_.hProcess, nullptr, bytes.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    SIZE_T written = 0;
    WriteProcessMemory(process_.hProcess, block, bytes.data(), bytes.size(), &written);
    PostMessageW(frame_, WM_DROPFILES, reinterpret_cast<WPARAM>(block), 0);
    settle();
  }

  // Waits for a dialog of this program, types the path into its file name field and
  // presses OK (or presses the given button).
  bool answer_dialog(const std::wstring& path, int button = IDOK, int timeout_ms = 20000) const {
    HWND dialog = nullptr;
    for (int waited = 0; waited < timeout_ms && !dialog; waited += 50) {
      dialog = find(L"#32770", true);
      if (!dialog) Sleep(50);
    }
    if (!dialog) return false;
    if (!path.empty()) {
      HWND name = GetDlgItem(dialog, 0x47c);
      if (!name) name = GetDlgItem(dialog, 0x480);
      if (!name) return false;
      SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    }
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
    // The dialog is gone when the program handles our messages again from its own loop.
    for (int waited = 0; waited < timeout_ms && IsWindow(dialog); waited += 50) Sleep(50);
    settle();
    return !IsWindow(dialog);
  }

  // The texts of the program's message box (its message among them), once it shows; the
  // box is then answered with OK. Empty when none came.
  std::vector<std::wstring> message_box_texts(int timeout_ms = 20000) const {
    HWND box = nullptr;
    for (int waited = 0; waited < timeout_ms && !box; waited += 50) {
      box = find(L"#32770", true);
      if (!box) Sleep(50);
    }
    if (!box) return {};
    std::vector<std::wstring> texts{text_of(box)};
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
      texts.push_back(text_of(child));
    answer_dialog(L"", IDOK, timeout_ms);
    return texts;
  }

  bool exits_within(int timeout_ms) const { return WaitForSingleObject(process_.hProcess, timeout_ms) == WAIT_OBJECT_0; }
  bool running() const { return WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }

 private:
  bool started_ = false;
  PROCESS_INFORMATION process_{};
  HWND frame_ = nullptr;
  HWND form_ = nullptr;  // the splash and about form
};

std::wstring expected_title(const std::wstring& path) { return L"Ondrelle " + lower_ascii(path); }

picture read_picture(const std::wstring& path) {
  TBitmap b;
  load_picture(wide_to_utf8(path), b);
  return picture_of(b);
}

bool file_exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string file_bytes(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// ---- an 8-bit BMP written and read here, independently of the program's coder

struct bmp8 {
  int width = 0, height = 0, bits = 0;
  std::vector<uint32_t> palette;  // as stored: blue, green, red, 0
  std::vector<uint8_t> indices;   // rows from the top
};

template <typename T>
void put(std::string& out, T value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

std::string write_bmp8(const bmp8& b) {
  const int row = (b.width + 3) & ~3;
  const uint32_t offset = 14 + 40 + 4 * uint32_t(b.palette.size());
  std::string out = "BM";
  put<uint32_t>(out, offset + uint32_t(row * b.height));
  put<uint32_t>(out, 0);
  put<uint32_t>(out, offset);
  put<uint32_t>(out, 40);
  put<int32_t>(out, b.width);
  put<int32_t>(out, b.height);
  put<uint16_t>(out, 1);
  put<uint16_t>(out, 8);
  put<uint32_t>(out, BI_RGB);
  put<uint32_t>(out, uint32_t(row * b.height));
  put<int32_t>(out, 2835);
  put<int32_t>(out, 2835);
  put<uint32_t>(out, uint32_t(b.palette.size()));
  put<uint32_t>(out, 0);
  for (uint32_t c : b.palette) put<uint32_t>(out, c);
  for (int y = b.height - 1; y >= 0; --y) {
    out.append(reinterpret_cast<const char*>(&b.indices[size_t(y) * b.width]), size_t(b.width));
    out.append(size_t(row - b.width), '\0');
  }
  return out;
}

bmp8 read_bmp8(const std::string& file) {
  bmp8 b;
  if (file.size() < 54 || file.compare(0, 2, "BM") != 0) return b;
  auto u32 = [&](size_t at) { uint32_t v; std::memcpy(&v, file.data() + at, 4); return v; };
  auto u16 = [&](size_t at) { uint16_t v; std::memcpy(&v, file.data() + at, 2); return v; };
  const uint32_t offset = u32(10), header = u32(14);
  b.width = int32_t(u32(18));
  const int32_t h = int32_t(u32(22));
  b.height = h < 0 ? -h : h;
  b.bits = u16(28);
  if (b.bits != 8) return b;
  uint32_t colours = u32(46);
  if (colours == 0) colours = 256;
  for (uint32_t i = 0; i < colours; ++i) b.palette.push_back(u32(14 + header + 4 * i));
  const int row = (b.width + 3) & ~3;
  b.indices.resize(size_t(b.width) * b.height);
  for (int y = 0; y < b.height; ++y) {
    const int stored = h < 0 ? y : b.height - 1 - y;
    std::memcpy(&b.indices[size_t(y) * b.width], file.data() + offset + size_t(stored) * row, size_t(b.width));
  }
  return b;
}

// Waits until a file exists and its size has stopped changing.
bool wait_for_whole_file(const std::wstring& path, int timeout_ms) {
  long long last = -1;
  for (int waited = 0; waited < timeout_ms; waited += 200) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
      const long long size = (long long)data.nFileSizeHigh << 32 | data.nFileSizeLow;
      if (size > 0 && size == last) return true;
      last = size;
    }
    Sleep(200);
  }
  return false;
}

class scenario : public ::testing::Test {
 protected:
  temp_folder folder;
};

TEST_F(scenario, JpegFromTheCommandLineTurnedBlurredUndoneAndSavedAsPng) {
  const std::wstring photo = folder.write_picture(L"Photo.jpg", 48, 32);
  const std::wstring saved = folder.windows_path(L"Turned.PNG");
  program ondrelle(quoted(photo));
  ASSERT_TRUE(ondrelle.frame());
  EXPECT_EQ(ondrelle.title(), expected_title(photo));

  ondrelle.choose(cmd_rotation_gauche);
  ondrelle.wheel(120);  // looking closer changes nothing in the picture
  ondrelle.type(L"+-");
  ondrelle.choose(cmd_flou_gaussien);
  ondrelle.choose(cmd_annuler);
  ondrelle.choose(cmd_enregistrer_sous);
  ASSERT_TRUE(ondrelle.answer_dialog(saved));
  EXPECT_EQ(ondrelle.title(), expected_title(saved));

  ASSERT_TRUE(file_exists(saved));
  EXPECT_EQ(read_picture(saved), turned_left(read_picture(photo)));

  ondrelle.ctrl_key('Q');
  EXPECT_TRUE(ondrelle.exits_within(10000));
}

TEST_F(scenario, EightBitBmpDroppedThenSavedAtOnceKeepsItsFormat) {
  bmp8 original;
  original.width = 37;  // rows padded
  original.height = 21;
  for (uint32_t i = 0; i < 256; ++i) original.palette.push_back((i * 3 & 0xFF) | (255 - i) << 8 | i << 16);
  for (int y = 0; y < original.height; ++y)
    for (int x = 0; x < original.width; ++x) original.indices.push_back(uint8_t(x * 7 + y * 3));
  const std::wstring path = folder.write_bytes(L"eight.bmp", write_bmp8(original));

  program ondrelle;
  ASSERT_TRUE(ondrelle.frame());
  ondrelle.drop({path});
  EXPECT_EQ(ondrelle.title_becomes(expected_title(path)), expected_title(path));
  // The program holds the picture, not the file: what Ctrl+E writes is its own.
  ASSERT_TRUE(DeleteFileW(path.c_str()));
  ondrelle.ctrl_key('E');
  ASSERT_TRUE(wait_for_whole_file(path, 10000));
  const bmp8 written = read_bmp8(file_bytes(path));
  EXPECT_EQ(written.bits, 8);
  EXPECT_EQ(written.width, original.width);
  EXPECT_EQ(written.height, original.height);
  EXPECT_EQ(written.palette, original.palette);
  EXPECT_EQ(written.indices, original.indices);

  // Two files dropped at once open nothing.
  const std::wstring other = folder.write_picture(L"other.bmp", 5, 4);
  ondrelle.drop({other, other});
  EXPECT_EQ(ondrelle.title(), expected_title(path));

  ondrelle.choose(cmd_quitter);
  EXPECT_TRUE(ondrelle.exits_within(10000));
}

TEST_F(scenario, PastedFileListOpensItsPicturesInOrder) {
  const std::wstring a = folder.write_picture(L"a.png", 10, 8);
  const std::wstring b = folder.write_bytes(L"b.txt", "not a picture");
  const std::wstring c = folder.write_picture(L"c.JPG", 14, 9);
  const std::wstring saved = folder.windows_path(L"pasted.png");

  // What copying files in the shell leaves on the clipboard: a data object with a file list.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  SetClipboardData(CF_HDROP, make_drop({a, b, c}));
  HGLOBAL object = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 16);
  SetClipboardData(RegisterClipboardFormatW(L"DataObject"), object);
  CloseClipboard();

  program ondrelle;
  ASSERT_TRUE(ondrelle.frame());
  ondrelle.ctrl_key('V');
  // The name that is not a picture's is told once the others are open.
  const std::vector<std::wstring> texts = ondrelle.message_box_texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(),
                      failure_text(failed_command::open, failure_cause::format_not_read, lower_ascii(b))),
            texts.end());
  EXPECT_EQ(ondrelle.title_becomes(expected_title(c)), expected_title(c));
  ondrelle.ctrl_key('S');
  ASSERT_TRUE(ondrelle.answer_dialog(saved));
  EXPECT_EQ(read_picture(saved), read_picture(c));

  ondrelle.ctrl_key('Q');
  EXPECT_TRUE(ondrelle.exits_within(10000));
}

TEST_F(scenario, DroppedPicturePrintedOnTheTestPrinter) {
  ASSERT_TRUE(test_printer::install());
  const std::string job_unix = "/tmp/ondrelle_scenario_job_" + std::to_string(GetCurrentProcessId()) + ".ps";
  const std::wstring job = windows_path(job_unix);
  DeleteFileW(job.c_str());
  ASSERT_TRUE(test_printer::send_jobs_to(utf8_to_wide(job_unix)));
  const std::wstring photo = folder.write_picture(L"to print.png", 60, 40);

  program ondrelle;
  ASSERT_TRUE(ondrelle.frame());
  ondrelle.drop({photo});
  EXPECT_EQ(ondrelle.title_becomes(expected_title(photo)), expected_title(photo));
  ondrelle.ctrl_key('I');
  ASSERT_TRUE(ondrelle.answer_dialog(L"", IDOK));  // the default printer: the test printer
  ASSERT_TRUE(wait_for_whole_file(job, 30000)) << "no print job written";
  const std::string postscript = file_bytes(job);
  EXPECT_NE(postscript.find("%%Title: Ondrelle..."), std::string::npos);
  EXPECT_NE(postscript.find("%%Page: 1 1"), std::string::npos);
  EXPECT_EQ(postscript.find("%%Page: 2"), std::string::npos);  // one page

  ondrelle.ctrl_key('Q');
  EXPECT_TRUE(ondrelle.exits_within(10000));
  DeleteFileW(job.c_str());
}

// The name a double-click passes on: every extension the program opens, a name it does
// not read told as a failure, and a relative name taken from the folder the program was
// started in, so the keys go through that folder.
TEST_F(scenario, FirstArgumentOpensEveryNameTheProgramReads) {
  std::vector<PictureKind> writable;
  for (const picture_extension& e : save_extensions()) writable.push_back(e.kind);
  int opened = 0;
  for (const picture_extension& e : open_extensions()) {
    // A format the program only reads has no file to start with here; the rule itself is
    // checked for every extension natively.
    if (std::find(writable.begin(), writable.end(), e.kind) == writable.end()) continue;
    SCOPED_TRACE(e.text);
    const std::wstring path = folder.windows_path(L"Photo " + utf8_to_wide(e.text).substr(1) + utf8_to_wide(e.text));
    TBitmap b;
    fill_test_pattern(b, 12, 10);
    save_picture(wide_to_utf8(path), b, e.kind);
    program ondrelle(quoted(path));
    ASSERT_TRUE(ondrelle.frame());
    EXPECT_EQ(ondrelle.title(), expected_title(path));
    ondrelle.ctrl_key('Q');
    EXPECT_TRUE(ondrelle.exits_within(10000));
    ++opened;
  }
  EXPECT_GE(opened, 6);

  const std::wstring notes = folder.write_bytes(L"Notes.txt", "rien");
  program refused(quoted(notes), L"", false);
  const std::vector<std::wstring> texts = refused.message_box_texts();
  refused.wait_for_windows();
  ASSERT_TRUE(refused.frame());
  EXPECT_NE(std::find(texts.begin(), texts.end(), failure_text(failed_command::open, failure_cause::format_not_read,
                                                               lower_ascii(notes))),
            texts.end());
  EXPECT_EQ(refused.title(), L"Ondrelle");
  refused.ctrl_key('Q');
  EXPECT_TRUE(refused.exits_within(10000));
}

TEST_F(scenario, RelativeFirstArgumentOpensFromTheWorkingFolderAndBrowsesIt) {
  const std::wstring first = folder.write_picture(L"a1.png", 20, 10);
  const std::wstring second = folder.write_picture(L"a2.png", 30, 10);
  program ondrelle(L"a1.png", folder.path());
  ASSERT_TRUE(ondrelle.frame());
  EXPECT_EQ(ondrelle.title(), expected_title(first));
  PostMessageW(ondrelle.frame(), WM_KEYDOWN, VK_NEXT, 1);
  ondrelle.settle();
  EXPECT_EQ(ondrelle.title_becomes(expected_title(second)), expected_title(second));
  ondrelle.ctrl_key('Q');
  EXPECT_TRUE(ondrelle.exits_within(10000));
}

TEST_F(scenario, AboutWindowComesWithTheQuestionMarkAndCtrlA) {
  program ondrelle;
  ASSERT_TRUE(ondrelle.frame());
  EXPECT_FALSE(ondrelle.find(L"TForm_ouvrir_l_imprimante", true));
  ondrelle.choose(cmd_a_propos);
  ASSERT_TRUE(ondrelle.shows(L"TForm_ouvrir_l_imprimante", true));
  HWND about = ondrelle.find(L"TForm_ouvrir_l_imprimante", true);
  // A click on its picture hides it.
  PostMessageW(about, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 30));
  PostMessageW(about, WM_LBUTTONUP, 0, MAKELPARAM(30, 30));
  ondrelle.settle();
  ASSERT_FALSE(ondrelle.shows(L"TForm_ouvrir_l_imprimante", false));
  ondrelle.ctrl_key('A');
  EXPECT_TRUE(ondrelle.shows(L"TForm_ouvrir_l_imprimante", true));
  // "Quitter" ends the program; the about window does not keep it alive.
  ondrelle.choose(cmd_quitter);
  EXPECT_TRUE(ondrelle.exits_within(10000));
}

}  // namespace
