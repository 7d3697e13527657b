; The installer, made by scripts/release with makensis:
;   makensis -DVERSION=1.0.0 -DFILES=<files.nsh> -DUNFILES=<unfiles.nsh> -DSIZE_KB=<n>
;            -DLICENSE_FILE=<LICENSE.txt> -DICON=<Ondrelle.ico> -DOUTFILE=<setup.exe> Ondrelle.nsi
; (packaging/package.py writes the two file lists from the portable zip's files).
; For the current user by default, without administrator rights, into the user's programs
; folder; for every user of the machine with /ALLUSERS (from an administrator's prompt).
; /S installs and uninstalls without a word. The program itself writes nothing to the
; registry: everything below is the installer's, and the uninstaller removes it all.
Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include "formats.nsh"

!define APP "Ondrelle"
!define EXE "Ondrelle.exe"
!define PUBLISHER "Les auteurs d'Ondrelle"
!define UNINSTALLER "Désinstaller Ondrelle.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Ondrelle"
!define CAPABILITIES_KEY "Software\Ondrelle\Capabilities"

Name "${APP}"
Caption "Installation d'${APP} ${VERSION}"
UninstallCaption "Désinstallation d'${APP}"
OutFile "${OUTFILE}"
InstallDir ""
BrandingText "${APP} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1036 "ProductName" "${APP}"
VIAddVersionKey /LANG=1036 "FileDescription" "Installation d'${APP}"
VIAddVersionKey /LANG=1036 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1036 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1036 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1036 "LegalCopyright" "Licence MIT, les auteurs d'Ondrelle"

Var AllUsers

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!insertmacro MUI_PAGE_LICENSE "${LICENSE_FILE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "French"

; Keys that may exist before the installation (the system's, another program's): each one
; the installation makes is noted under the program's own key, and the uninstaller removes
; it again, once empty, only when noted. Keys that existed stay, even empty.
!define MADE_KEY "Software\Ondrelle\Made"
!macro NOTE_IF_NEW KEY
  ClearErrors
  EnumRegKey $R9 SHCTX "${KEY}" 0
  ${If} ${Errors}
    WriteRegDWORD SHCTX "${MADE_KEY}" "${KEY}" 1
  ${EndIf}
!macroend
!macro DELETE_IF_MADE KEY
  ReadRegDWORD $R9 SHCTX "${MADE_KEY}" "${KEY}"
  ${If} $R9 == 1
    DeleteRegKey /ifempty SHCTX "${KEY}"
  ${EndIf}
!macroend

; One extension: its ProgID (opened by Ondrelle), Ondrelle among the programs that open it
; ("Ouvrir avec"), and in the application's capabilities. The extension's own default
; value, hence whatever program opens it today, is left alone.
!macro REGISTER_FORMAT EXT PROGID DESCRIPTION
  !insertmacro NOTE_IF_NEW "Software\Classes\.${EXT}"
  !insertmacro NOTE_IF_NEW "Software\Classes\.${EXT}\OpenWithProgids"
  WriteRegStr SHCTX "Software\Classes\${PROGID}" "" "${DESCRIPTION}"
  WriteRegStr SHCTX "Software\Classes\${PROGID}\DefaultIcon" "" "$INSTDIR\${EXE},0"
  WriteRegStr SHCTX "Software\Classes\${PROGID}\shell\open\command" "" '"$INSTDIR\${EXE}" "%1"'
  WriteRegNone SHCTX "Software\Classes\.${EXT}\OpenWithProgids" "${PROGID}"
  WriteRegStr SHCTX "Software\Classes\Applications\${EXE}\SupportedTypes" ".${EXT}" ""
  WriteRegStr SHCTX "${CAPABILITIES_KEY}\FileAssociations" ".${EXT}" "${PROGID}"
!macroend

!macro UNREGISTER_FORMAT EXT PROGID DESCRIPTION
  DeleteRegKey SHCTX "Software\Classes\${PROGID}"
  DeleteRegValue SHCTX "Software\Classes\.${EXT}\OpenWithProgids" "${PROGID}"
  !insertmacro DELETE_IF_MADE "Software\Classes\.${EXT}\OpenWithProgids"
  !insertmacro DELETE_IF_MADE "Software\Classes\.${EXT}"
!macroend

!macro CHOOSE_MODE
  ${If} $AllUsers == 1
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
!macroend

Function .onInit
  StrCpy $AllUsers 0
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/ALLUSERS" $R1
  ${IfNot} ${Errors}
    StrCpy $AllUsers 1
    UserInfo::GetAccountType
    Pop $R2
    ${If} $R2 != "Admin"
      MessageBox MB_OK|MB_ICONSTOP "L'installation pour tous les utilisateurs demande les droits d'administrateur." /SD IDOK
      SetErrorLevel 5
      Quit
    ${EndIf}
  ${EndIf}
  !insertmacro CHOOSE_MODE
  ${If} $INSTDIR == ""
    ${If} $AllUsers == 1
      StrCpy $INSTDIR "$PROGRAMFILES64\${APP}"
    ${Else}
      GetKnownFolderPath $INSTDIR {5CD7AEE2-2219-4A67-B85D-6C9CE15660CB} ; the user's programs
      ${If} $INSTDIR == ""
        StrCpy $INSTDIR "$LOCALAPPDATA\Programs"
      ${EndIf}
      StrCpy $INSTDIR "$INSTDIR\${APP}"
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "Ondrelle"
  SetOutPath "$INSTDIR"
  !include "${FILES}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  CreateShortcut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0

  !insertmacro NOTE_IF_NEW "Software\Classes"
  !insertmacro NOTE_IF_NEW "Software\Classes\Applications"
  !insertmacro NOTE_IF_NEW "Software\RegisteredApplications"
  !insertmacro NOTE_IF_NEW "Software\Microsoft\Windows\CurrentVersion\Uninstall"
  !insertmacro ONDRELLE_FORMATS REGISTER_FORMAT
  WriteRegStr SHCTX "Software\Classes\Applications\${EXE}" "FriendlyAppName" "${APP}"
  WriteRegStr SHCTX "Software\Classes\Applications\${EXE}\shell\open\command" "" '"$INSTDIR\${EXE}" "%1"'
  WriteRegStr SHCTX "${CAPABILITIES_KEY}" "ApplicationName" "${APP}"
  WriteRegStr SHCTX "${CAPABILITIES_KEY}" "ApplicationDescription" "Visionneuse et retouche d'images"
  WriteRegStr SHCTX "${CAPABILITIES_KEY}" "ApplicationIcon" "$INSTDIR\${EXE},0"
  WriteRegStr SHCTX "Software\RegisteredApplications" "${APP}" "${CAPABILITIES_KEY}"

  ${If} $AllUsers == 1
    StrCpy $R0 " /ALLUSERS"
  ${Else}
    StrCpy $R0 ""
  ${EndIf}
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${APP}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"$R0'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S$R0'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1

  ; Explorer reads the associations afresh (SHCNE_ASSOCCHANGED).
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

Function un.onInit
  ; Installed for every user: the uninstall entry's command says /ALLUSERS, and so does the
  ; machine's uninstall entry when it names this folder (the uninstaller started by hand).
  StrCpy $AllUsers 0
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/ALLUSERS" $R1
  ${IfNot} ${Errors}
    StrCpy $AllUsers 1
  ${EndIf}
  ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R0 != ""
    Push $INSTDIR
    Call un.WithoutEndSlash
    Pop $R1
    GetFullPathName /SHORT $R1 $R1
    GetFullPathName /SHORT $R0 $R0
    ${If} $R0 == $R1
      StrCpy $AllUsers 1
    ${EndIf}
  ${EndIf}
  !insertmacro CHOOSE_MODE
FunctionEnd

; The path on the stack, without a "\" at its end.
Function un.WithoutEndSlash
  Exch $R9
  StrCpy $R8 $R9 "" -1
  ${If} $R8 == "\"
    StrCpy $R9 $R9 -1
  ${EndIf}
  Exch $R9
FunctionEnd

Section "Uninstall"
  !insertmacro ONDRELLE_FORMATS UNREGISTER_FORMAT
  DeleteRegKey SHCTX "Software\Classes\Applications\${EXE}"
  DeleteRegValue SHCTX "Software\RegisteredApplications" "${APP}"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  !insertmacro DELETE_IF_MADE "Software\Classes\Applications"
  !insertmacro DELETE_IF_MADE "Software\Classes"
  !insertmacro DELETE_IF_MADE "Software\RegisteredApplications"
  !insertmacro DELETE_IF_MADE "Software\Microsoft\Windows\CurrentVersion\Uninstall"
  DeleteRegKey SHCTX "Software\Ondrelle"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

  Delete "$SMPROGRAMS\${APP}.lnk"
  !include "${UNFILES}"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  ; The user's programs folder, when this installation was all it held.
  ${If} $AllUsers == 0
    ${GetParent} "$INSTDIR" $R0
    RMDir "$R0"
  ${EndIf}
SectionEnd
