#include "frame/folder_browse.h"

#include <algorithm>

#include "image/picture_file.h"

Tbrowse_key browse_key(unsigned virtual_key) {
  switch (virtual_key) {
    case 0x22:  // VK_NEXT (Page Down)
    case 0x27:  // VK_RIGHT
      return Tbrowse_key::next;
    case 0x21:  // VK_PRIOR (Page Up)
    case 0x25:  // VK_LEFT
      return Tbrowse_key::previous;
    case 0x24: return Tbrowse_key::first;  // VK_HOME
    case 0x23: return Tbrowse_key::last;   // VK_END
    default: return Tbrowse_key::none;
  }
}

namespace {

// Capitals of ASCII and Latin-1 as small letters: two names that differ only so are the
// same file's on Windows.
wchar_t lower(wchar_t c) {
  if (c >= L'A' && c <= L'Z') return wchar_t(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return wchar_t(c + 32);
  return c;
}

// Each letter as it ranks when names are listed: small, without its accent, so that
// "Émile" and "été" sort among the e's, before "f" (the accent only breaks ties, see
// natural_less). Latin-1 and the Latin letters French and its neighbours use; the same
// on every system.
wchar_t fold(wchar_t c) {
  if (c >= L'A' && c <= L'Z') return wchar_t(c + 32);
  if (c >= 0xC0 && c <= 0xFF) {
    // À..ÿ by their base letter; × and ÷ stay signs, Æ/æ and ß rank as a and s.
    static const char base[] =
        "aaaaaaaceeeeiiii"   // C0-CF
        "dnooooo\\ouuuuyts"  // D0-DF (D7 ×)
        "aaaaaaaceeeeiiii"   // E0-EF
        "dnooooo\\ouuuuyty";  // F0-FF (F7 ÷)
    const char b = base[c - 0xC0];
    return b == '\\' ? c : wchar_t(b);
  }
  switch (c) {
    case 0x152: case 0x153: return L'o';  // Œ œ
    case 0x160: case 0x161: return L's';  // Š š
    case 0x178: return L'y';              // Ÿ
    case 0x17D: case 0x17E: return L'z';  // Ž ž
    default: return c;
  }
}

bool digit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// <0, 0, >0 by the natural order alone (no tie-break).
int natural_compare(std::wstring_view a, std::wstring_view b) {
  size_t i = 0, j = 0;
  int zeros = 0;  // first difference in leading zeros, for equal numbers
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      size_t si = i, sj = j;
      while (si < a.size() && a[si] == L'0') ++si;
      while (sj < b.size() && b[sj] == L'0') ++sj;
      size_t ei = si, ej = sj;
      while (ei < a.size() && digit(a[ei])) ++ei;
      while (ej < b.size() && digit(b[ej])) ++ej;
      // Without leading zeros, a longer run is a larger number.
      if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
      for (size_t k = 0; k < ei - si; ++k)
        if (a[si + k] != b[sj + k]) return a[si + k] < b[sj + k] ? -1 : 1;
      if (!zeros && si - i != sj - j) zeros = si - i < sj - j ? -1 : 1;
      i = ei;
      j = ej;
      continue;
    }
    const wchar_t ca = fold(a[i]), cb = fold(b[j]);
    if (ca != cb) return ca < cb ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
  return zeros;
}

bool same_name(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k)
    if (lower(a[k]) != lower(b[k])) return false;
  return true;
}

}  // namespace

bool natural_less(std::wstring_view a, std::wstring_view b) {
  const int c = natural_compare(a, b);
  if (c) return c < 0;
  return a < b;
}

PictureKind picture_kind_of_name(std::wstring_view name) {
  const std::wstring_view bare = name_of(name);
  const size_t dot = bare.find_last_of(L'.');
  if (dot == std::wstring_view::npos) return PictureKind::none;
  const std::string extension = wide_to_utf8(lower_ascii(bare.substr(dot)));
  for (const picture_extension& e : open_extensions())
    if (extension == e.text) return e.kind;
  return PictureKind::none;
}

std::wstring with_all_pictures_filter(std::wstring_view list) {
  // The pairs' starts: the last one is where the new pair goes.
  size_t last = 0;
  for (size_t i = 0, field = 0; i < list.size() && list[i] != L'\0'; ++field) {
    if (field % 2 == 0) last = i;
    i = list.find(L'\0', i);
    if (i == std::wstring_view::npos) break;
    ++i;
  }
  std::wstring patterns;
  for (const picture_extension& e : open_extensions()) {
    if (e.kind == PictureKind::none) continue;
    if (!patterns.empty()) patterns += L';';
    patterns += L'*' + utf8_to_wide(e.text);
  }
  std::wstring out(list.substr(0, last));
  out += L"Toutes les images";
  out += L'\0';
  out += patterns;
  out += L'\0';
  out += list.substr(last);
  return out;
}

std::vector<std::wstring> browsable_pictures(std::vector<std::wstring> names) {
  names.erase(std::remove_if(names.begin(), names.end(),
                             [](const std::wstring& n) { return picture_kind_of_name(n) == PictureKind::none; }),
              names.end());
  std::sort(names.begin(), names.end(),
            [](const std::wstring& a, const std::wstring& b) { return natural_less(a, b); });
  return names;
}

std::vector<size_t> browse_candidates(const std::vector<std::wstring>& sorted, std::wstring_view current,
                                      Tbrowse_key key) {
  std::vector<size_t> out;
  const size_t n = sorted.size();
  if (n == 0 || key == Tbrowse_key::none) return out;
  size_t here = n;  // the current file's position, n when it is not listed
  for (size_t k = 0; k < n && here == n; ++k)
    if (same_name(sorted[k], current)) here = k;
  switch (key) {
    case Tbrowse_key::first:
      for (size_t k = 0; k < n && k != here; ++k) out.push_back(k);
      break;
    case Tbrowse_key::last:
      for (size_t k = n; k-- > 0 && k != here;) out.push_back(k);
      break;
    case Tbrowse_key::next:
    case Tbrowse_key::previous: {
      const bool forward = key == Tbrowse_key::next;
      size_t start;  // the first position to try
      if (here < n) {
        start = forward ? (here + 1) % n : (here + n - 1) % n;
      } else {
        // Not listed (renamed, removed, or never in this folder): from where it would sort.
        const size_t above = size_t(std::upper_bound(sorted.begin(), sorted.end(), std::wstring(current),
                                                     [](const std::wstring& a, const std::wstring& b) {
                                                       return natural_compare(a, b) < 0;
                                                     }) -
                                    sorted.begin());
        start = forward ? above % n : (above + n - 1) % n;
      }
      for (size_t k = 0, p = start; k < n; ++k, p = forward ? (p + 1) % n : (p + n - 1) % n)
        if (p != here) out.push_back(p);
      break;
    }
    case Tbrowse_key::none: break;
  }
  return out;
}

std::wstring_view folder_of(std::wstring_view path) {
  const size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring_view::npos ? std::wstring_view() : path.substr(0, cut);
}

std::wstring_view name_of(std::wstring_view path) {
  const size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring_view::npos ? path : path.substr(cut + 1);
}
