; The Windows installer of Qevra, built by scripts/windows/build.sh with Debian's nsis:
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.0.0 -DSTAGE=<unpacked zip folder> -DOUTFILE=<setup.exe> qevra.nsi
;
; Installs the files of the zip to Program Files\Qevra, with a Start-menu shortcut and a
; 「送る」 (SendTo) shortcut that hands the chosen files to Qevra. The marker file
; qevra.installed makes the installed program work in the user's own folder
; %APPDATA%\Qevra (its key file lives there), which neither this installer, an update nor
; the uninstaller ever touches.
Target amd64-unicode  ; a 64-bit installer, as the program is
!include "MUI2.nsh"

!ifndef VERSION | STAGE | OUTFILE
  !error "define VERSION, STAGE and OUTFILE"
!endif

Name "Qevra ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Qevra"
InstallDirRegKey HKLM "Software\Qevra" "InstallDir"
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Qevra"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Japanese"

Section "Qevra"
  SetRegView 64
  SetOutPath "$INSTDIR"
  ; An update replaces the program's own files only.
  File /r "${STAGE}\*.*"
  FileOpen $0 "$INSTDIR\qevra.installed" w
  FileWrite $0 "Qevra works in %APPDATA%\Qevra when started from here.$\r$\n"
  FileClose $0
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The working folder of the shortcuts does not matter: the program enters %APPDATA%\Qevra.
  SetShellVarContext all
  CreateShortcut "$SMPROGRAMS\Qevra.lnk" "$INSTDIR\qevra.exe" "" "$INSTDIR\qevra.exe" 0
  SetShellVarContext current
  CreateShortcut "$SENDTO\Qevra.lnk" "$INSTDIR\qevra.exe" "" "$INSTDIR\qevra.exe" 0

  WriteRegStr HKLM "Software\Qevra" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Qevra"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\qevra.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetRegView 64
  ; The program's own files only: the user's %APPDATA%\Qevra and its key file stay.
  RMDir /r "$INSTDIR\platforms"
  RMDir /r "$INSTDIR\styles"
  RMDir /r "$INSTDIR\imageformats"
  RMDir /r "$INSTDIR\translations"
  RMDir /r "$INSTDIR\conf"
  Delete "$INSTDIR\*.dll"
  Delete "$INSTDIR\qevra.exe"
  Delete "$INSTDIR\qevra-cli.exe"
  Delete "$INSTDIR\qt.conf"
  Delete "$INSTDIR\qevra.installed"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  SetShellVarContext all
  Delete "$SMPROGRAMS\Qevra.lnk"
  SetShellVarContext current
  Delete "$SENDTO\Qevra.lnk"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\Qevra"
SectionEnd
