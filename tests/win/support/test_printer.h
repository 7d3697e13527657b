// The test printer: a wine PostScript printer on LPT1:, whose jobs wine writes to a Unix
// file of the test's choosing. The same printer (name, driver, PPD) as the printing tests
// install, so whichever test runs first installs it and the others find it.
// Header only.
#pragma once
#include <windows.h>
#include <winspool.h>

#include <cstring>
#include <string>

namespace test_printer {

inline const wchar_t* const printer_name = L"Ondrelle test printer";
inline const wchar_t* const driver_name = L"Wine PostScript Driver";

// An A4 PostScript printer at 300 dpi with margins of 18 points left and right, 36 top
// and bottom.
inline const char* const ppd =
    "*PPD-Adobe: \"4.3\"\n"
    "*FormatVersion: \"4.3\"\n"
    "*FileVersion: \"1.0\"\n"
    "*LanguageVersion: English\n"
    "*LanguageEncoding: ISOLatin1\n"
    "*PCFileName: \"ONDRELLE.PPD\"\n"
    "*Manufacturer: \"Ondrelle\"\n"
    "*Product: \"(Ondrelle test printer)\"\n"
    "*PSVersion: \"(3010.000) 0\"\n"
    "*ModelName: \"Ondrelle test printer\"\n"
    "*ShortNickName: \"Ondrelle test printer\"\n"
    "*NickName: \"Ondrelle test printer\"\n"
    "*LanguageLevel: \"3\"\n"
    "*ColorDevice: True\n"
    "*DefaultColorSpace: RGB\n"
    "*FileSystem: False\n"
    "*Throughput: \"1\"\n"
    "*LandscapeOrientation: Plus90\n"
    "*TTRasterizer: Type42\n"
    "*DefaultResolution: 300dpi\n"
    "*OpenUI *PageSize: PickOne\n"
    "*OrderDependency: 10 AnySetup *PageSize\n"
    "*DefaultPageSize: A4\n"
    "*PageSize A4/A4: \"<</PageSize[595 842]/ImagingBBox null>>setpagedevice\"\n"
    "*CloseUI: *PageSize\n"
    "*OpenUI *PageRegion: PickOne\n"
    "*OrderDependency: 10 AnySetup *PageRegion\n"
    "*DefaultPageRegion: A4\n"
    "*PageRegion A4/A4: \"<</PageSize[595 842]/ImagingBBox null>>setpagedevice\"\n"
    "*CloseUI: *PageRegion\n"
    "*DefaultImageableArea: A4\n"
    "*ImageableArea A4/A4: \"18 36 577 806\"\n"
    "*DefaultPaperDimension: A4\n"
    "*PaperDimension A4/A4: \"595 842\"\n"
    "*DefaultFont: Courier\n"
    "*Font Courier: Standard \"(002.004S)\" Standard ROM\n";

// Adds the printer if the wine prefix lacks it and makes it the default; false on failure.
inline bool install() {
  wchar_t directory[MAX_PATH];
  DWORD needed = 0;
  if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(directory), sizeof directory, &needed))
    return false;
  const std::wstring ppd_path = std::wstring(directory) + L"\\ondrelle-test.ppd";
  HANDLE file = CreateFileW(ppd_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  WriteFile(file, ppd, DWORD(strlen(ppd)), &written, nullptr);
  CloseHandle(file);
  DRIVER_INFO_3W driver{};
  driver.cVersion = 3;
  driver.pName = const_cast<wchar_t*>(driver_name);
  driver.pDriverPath = const_cast<wchar_t*>(L"wineps.drv");
  driver.pDataFile = const_cast<wchar_t*>(L"ondrelle-test.ppd");
  driver.pConfigFile = const_cast<wchar_t*>(L"wineps.drv");
  if (!AddPrinterDriverExW(nullptr, 3, reinterpret_cast<BYTE*>(&driver), APD_COPY_NEW_FILES)) return false;
  PRINTER_INFO_2W printer{};
  printer.pPrinterName = const_cast<wchar_t*>(printer_name);
  printer.pPortName = const_cast<wchar_t*>(L"LPT1:");
  printer.pDriverName = const_cast<wchar_t*>(driver_name);
  printer.pPrintProcessor = const_cast<wchar_t*>(L"WinPrint");
  printer.pDatatype = const_cast<wchar_t*>(L"RAW");
  HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&printer));
  if (added)
    ClosePrinter(added);
  else if (GetLastError() != ERROR_PRINTER_ALREADY_EXISTS)
    return false;
  return SetDefaultPrinterW(printer_name);
}

// Wine writes what is printed on LPT1: to the Unix file this value names (every process
// of the prefix reads it when it prints).
inline bool send_jobs_to(const std::wstring& unix_path) {
  HKEY key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\Printing\\Spooler", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return false;
  const LONG set = RegSetValueExW(key, L"LPT1:", 0, REG_SZ, reinterpret_cast<const BYTE*>(unix_path.c_str()),
                                  DWORD((unix_path.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return set == ERROR_SUCCESS;
}

}  // namespace test_printer
