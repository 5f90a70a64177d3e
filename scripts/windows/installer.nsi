; Vardelle's installer for 64-bit Windows, in Simplified Chinese. scripts/windows/package.sh makes
; it with
;   makensis -DVERSION=<x.y.z> -DFILES=<folder> -DOUT_FILE=<setup.exe> installer.nsi
; FILES holding vardelle.exe, vardelle-batch.exe and icon.ico.
;
; It installs the three files and uninstall.exe into $PROGRAMFILES64\Vardelle (or the folder
; picked), a Start menu shortcut, a desktop shortcut unless unticked, and the uninstall entry in
; the registry. The uninstaller takes away exactly these, files by name, and the folder only when
; nothing else is left in it: the user's settings (%USERPROFILE%\.vardelle_config.json) and the
; stamped PDF files stay.
;
; Silent: setup.exe /S [/D=folder]   (/D last, without quotes even with spaces)
;         uninstall.exe /S

!ifdef VERSION & FILES & OUT_FILE
!else
  !error "makensis needs -DVERSION=, -DFILES= and -DOUT_FILE="
!endif

Unicode true
; The programs are 64-bit, so is the installer: it writes into the 64-bit registry and program
; folder without redirection, and a 32-bit Windows refuses it at once.
Target amd64-unicode
SetCompressor /SOLID lzma
; The two programs share most of their bytes (the engine, MuPDF and its fonts): a dictionary
; larger than one program lets the second be stored as little more than its differences.
SetCompressorDictSize 64
ManifestDPIAware true
ManifestSupportedOS Win10
RequestExecutionLevel admin

!define PRODUCT "Vardelle"
!define PUBLISHER "Holtmere"
!define WEBSITE "https://www.holtmere.com"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vardelle"
!define SHORTCUT "Vardelle.lnk"

Name "${PRODUCT}"
OutFile "${OUT_FILE}"
BrandingText "${PRODUCT} ${VERSION}"
InstallDir "$PROGRAMFILES64\Vardelle"
; A second install goes where the first one went.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"

!include MUI2.nsh
!include WinVer.nsh

!define MUI_ICON "${FILES}/icon.ico"
!define MUI_UNICON "${FILES}/icon.ico"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
; Started through Explorer, the program runs with the user's own rights, not the installer's:
; an elevated window would take no files dropped from Explorer.
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "启动 Vardelle"
!define MUI_FINISHPAGE_RUN_FUNCTION StartProgram
!insertmacro MUI_PAGE_FINISH

!define MUI_UNCONFIRMPAGE_TEXT_TOP "将从以下文件夹卸载 Vardelle。您的设置和已盖章的 PDF 文件会保留。"
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "SimpChinese"

VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "FileDescription" "Vardelle 安装程序"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "LegalCopyright" "版权所有 © ${PUBLISHER}"

Function .onInit
  ; Qt 6 runs on Windows 10 and later.
  ${IfNot} ${AtLeastWin10}
    MessageBox MB_ICONSTOP "Vardelle 需要 Windows 10 或更高版本。" /SD IDOK
    Abort
  ${EndIf}
  ; Shortcuts for every user of the computer, as the program folder is.
  SetShellVarContext all
FunctionEnd

Function StartProgram
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\vardelle.exe"'
FunctionEnd

Section "Vardelle（必需）" SectionProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "${FILES}/vardelle.exe"
  File "${FILES}/vardelle-batch.exe"
  File "${FILES}/icon.ico"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${SHORTCUT}" "$INSTDIR\vardelle.exe" "" "$INSTDIR\vardelle.exe" 0 \
    SW_SHOWNORMAL "" "批量为 PDF 文件加盖印章"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "${WEBSITE}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vardelle.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; In KiB: the size of the files this section installs.
  SectionGetSize ${SectionProgram} $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "桌面快捷方式" SectionDesktop
  CreateShortcut "$DESKTOP\${SHORTCUT}" "$INSTDIR\vardelle.exe" "" "$INSTDIR\vardelle.exe" 0 \
    SW_SHOWNORMAL "" "批量为 PDF 文件加盖印章"
SectionEnd

Function un.onInit
  SetShellVarContext all
FunctionEnd

Section "Uninstall"
  ; A file still in use (a program left running) goes when Windows next starts, and so does the
  ; folder then, if empty.
  Delete /REBOOTOK "$INSTDIR\vardelle.exe"
  Delete /REBOOTOK "$INSTDIR\vardelle-batch.exe"
  Delete /REBOOTOK "$INSTDIR\icon.ico"
  Delete "$INSTDIR\uninstall.exe"
  RMDir /REBOOTOK "$INSTDIR"
  Delete "$SMPROGRAMS\${SHORTCUT}"
  Delete "$DESKTOP\${SHORTCUT}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
