; The Belumira setup program: per user, no administrator rights.
;   makensis -DVERSION=x.y.z -DSTAGE=<folder of the files> -DOUTFILE=<setup.exe> belumira.nsi
; (installer/package.sh does this). Silent: setup.exe /S; the uninstaller
; takes /S too, and /REMOVEDATA to tick "Your templates, log and journal".
Unicode true
!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!ifndef VERSION | STAGE | OUTFILE
  !error "define VERSION, STAGE and OUTFILE"
!endif

!define PRODUCT "Belumira VDJPlugin"
!define COMPANY "Belumira International"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Belumira"
; Where the host looks for video effects, and the plug-in's own folder of
; templates and log: both under the shell's Documents folder, as the
; plug-in finds it.
!define PLUGIN_DIR "$DOCUMENTS\VirtualDJ\Plugins\VideoEffect"
!define DATA_DIR "${PLUGIN_DIR}\Belumira"
!define MENU_DIR "$SMPROGRAMS\Belumira"
!define WEB_LOCAL "${MENU_DIR}\Belumira web sender (this machine only).lnk"
!define WEB_LAN "${MENU_DIR}\Belumira web sender (let phones on the LAN in).lnk"
!define README_LINK "${MENU_DIR}\Belumira README.lnk"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
; The per-user programs folder (FOLDERID_UserProgramFiles).
InstallDir "$LOCALAPPDATA\Programs\Belumira"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
SetCompressor /SOLID lzma
ShowInstDetails show
ShowUninstDetails show
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${COMPANY}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"

!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_COMPONENTSPAGE_TEXT_TOP "Your templates, the plug-in's log and the web sender's journal stay unless you tick them."
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; A file the host (or a running sender) has open cannot be replaced or
; removed: ask before anything changes, never leave half an install.
; Silent runs answer Cancel and end with exit code 2, nothing touched.
!macro CheckNotInUse un
Function ${un}CheckFileFree
  Exch $0
  ${If} ${FileExists} "$0"
    retry:
    ClearErrors
    FileOpen $1 "$0" a
    ${If} ${Errors}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
        "$0 is in use.$\r$\n$\r$\nClose VirtualDJ (and the Belumira senders), then press Retry." \
        /SD IDCANCEL IDRETRY retry
      DetailPrint "In use, nothing changed: $0"
      Pop $0
      Abort
    ${EndIf}
    FileClose $1
  ${EndIf}
  Pop $0
FunctionEnd

Function ${un}CheckNotInUse
  Push "${PLUGIN_DIR}\BelumiraPlugin.dll"
  Call ${un}CheckFileFree
  Push "$INSTDIR\belumira_web.exe"
  Call ${un}CheckFileFree
  Push "$INSTDIR\belumira_sender.exe"
  Call ${un}CheckFileFree
FunctionEnd
!macroend
!insertmacro CheckNotInUse ""
!insertmacro CheckNotInUse "un."

Function .onInit
  SetShellVarContext current
FunctionEnd

Section "Belumira" SecMain
  SectionIn RO
  Call CheckNotInUse
  SetOutPath "${PLUGIN_DIR}"
  File "${STAGE}\BelumiraPlugin.dll"
  SetOutPath "$INSTDIR"
  File "${STAGE}\belumira_sender.exe"
  File "${STAGE}\belumira_web.exe"
  File "${STAGE}\README.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The web sender writes its journal into the folder it starts in: the
  ; plug-in's, beside the templates and the log.
  CreateDirectory "${DATA_DIR}"
  CreateDirectory "${MENU_DIR}"
  SetOutPath "${DATA_DIR}"
  CreateShortcut "${WEB_LOCAL}" "$INSTDIR\belumira_web.exe" ""
  CreateShortcut "${WEB_LAN}" "$INSTDIR\belumira_web.exe" "--bind 0.0.0.0"
  CreateShortcut "${README_LINK}" "$INSTDIR\README.txt"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\uninstall.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "un.Belumira" SecUnMain
  SectionIn RO
  Call un.CheckNotInUse
  Delete "${PLUGIN_DIR}\BelumiraPlugin.dll"
  Delete "${WEB_LOCAL}"
  Delete "${WEB_LAN}"
  Delete "${README_LINK}"
  RMDir "${MENU_DIR}"
  Delete "$INSTDIR\belumira_sender.exe"
  Delete "$INSTDIR\belumira_web.exe"
  Delete "$INSTDIR\README.txt"
  ; This runs from a copy in the temporary folder, started by uninstall.exe,
  ; which may not have ended yet on a busy machine: try again for up to 10 s.
  StrCpy $R9 0
  un_delete_uninstaller:
  Delete "$INSTDIR\uninstall.exe"
  IfFileExists "$INSTDIR\uninstall.exe" 0 un_uninstaller_gone
  IntOp $R9 $R9 + 1
  IntCmp $R9 100 un_uninstaller_gone
  Sleep 100
  Goto un_delete_uninstaller
  un_uninstaller_gone:
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

; Only the files the plug-in and the web sender write; anything else the
; user put there stays.
Section /o "un.Your templates, log and journal" SecData
  Delete "${DATA_DIR}\*.qtp"
  Delete "${DATA_DIR}\BelumiraVdjPlugin.log"
  Delete "${DATA_DIR}\belumira_web.journal"
  Delete "${DATA_DIR}\belumira_web.journal.token"
  Delete "${DATA_DIR}\belumira_web.journal.damaged*"
  ; Templates a delete or a save over a name kept aside.
  Delete "${DATA_DIR}\Deleted\*.qtp"
  RMDir "${DATA_DIR}\Deleted"
SectionEnd

; Folders go only when empty: the host's own, and the plug-in's while it
; still holds the user's files, stay.
Section "-un.Folders"
  RMDir "${DATA_DIR}"
  RMDir "${PLUGIN_DIR}"
  RMDir "$DOCUMENTS\VirtualDJ\Plugins"
  RMDir "$DOCUMENTS\VirtualDJ"
SectionEnd

Function un.onInit
  SetShellVarContext current
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVEDATA" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecData}
  ${EndIf}
FunctionEnd
