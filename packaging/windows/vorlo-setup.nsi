; The Windows setup of Vorlo-Manager, built on Debian by make-setup (beside
; this file) from the files the ZIP holds:
;   makensis -DVERSION=5.32 -DFILES=<files.nsh> -DUNFILES=<unfiles.nsh>
;            -DICON=<vorlo-manager.ico> -DOUTFILE=<setup.exe> vorlo-setup.nsi
;
; Command line of the setup (for IT departments):
;   /S              silent, no pages
;   /ALLUSERS       for every user of the machine, into Program Files
;                   (needs administrator rights; silent without them: exit 740)
;   /CURRENTUSER    only for the user who runs it, into %LOCALAPPDATA%\Programs
;                   (without administrator rights; the default)
;   /NODESKTOP      no shortcut on the desktop
;   /ADDTOPATH      the install folder in PATH, so that `vorlo` runs in any console
;   /D=<folder>     the install folder (last, without quotes)
; The uninstaller takes /S and /REMOVEDATA (also removes the preferences and
; the device history, which it otherwise keeps).
;
; A 64-bit setup: a 32-bit one would see the 32-bit registry and Program
; Files, and the 64-bit-only Wine of the test machines runs none.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
; Per-user installs need no rights; a per-machine install restarts the
; setup elevated (Windows asks) once the user chose it.
RequestExecutionLevel user

!ifndef VERSION | FILES | UNFILES | ICON | OUTFILE
  !error "make-setup passes VERSION, FILES, UNFILES, ICON and OUTFILE"
!endif

!include MUI2.nsh
!include nsDialogs.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WinMessages.nsh

!define PRODUCT "Vorlo-Manager"
!define PUBLISHER "Halvenor"
!define FOLDER "Vorlo-Manager"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vorlo-Manager"
; The window's preferences (QSettings of organisation Halvenor, program Vorlo5).
!define PREFS_PARENT "Software\Halvenor"
!define PREFS_KEY "Software\Halvenor\Vorlo5"
!define MACHINE_ENV "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
!define D2XX_URL "https://ftdichip.com/drivers/d2xx-drivers/"
!define ERROR_ELEVATION_REQUIRED 740

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"
; A file that cannot be written ends the setup with an error, never with a
; mix of two versions (the silent default would be to skip it).
AllowSkipFiles off
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0.0"
VIFileVersion "${VERSION}.0.0"

Var AllUsers      ; 1: for every user (HKLM, Program Files), 0: for this user
Var IsAdmin       ; 1 when this process holds administrator rights
Var ModeGiven     ; 1 when the command line (or the elevated restart) chose the mode
Var DirGiven      ; 1 when /D= chose the folder
Var ModeAllRadio
Var ModeUserRadio

; ---------------------------------------------------------------- pages
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC

!define MUI_WELCOMEPAGE_TEXT "$(WelcomeText)"
!insertmacro MUI_PAGE_WELCOME
Page custom ModePageShow ModePageLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "$(FinishTitle)"
!define MUI_FINISHPAGE_TEXT "$(FinishText)"
!define MUI_FINISHPAGE_LINK "$(FinishLink)"
!define MUI_FINISHPAGE_LINK_LOCATION "${D2XX_URL}"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

; The system's language when it is one of these, English otherwise: the
; first language inserted is the fallback.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "German"

VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "${PUBLISHER}"

!addincludedir "${__FILEDIR__}"
!include "texts.nsh"

; ---------------------------------------------------------------- helpers

; Where an earlier version is installed: $0 its folder ("" when none), in
; the registry root of the current mode.
!macro PREVIOUS_LOCATION ROOT
  ReadRegStr $0 ${ROOT} "${UNINST_KEY}" "InstallLocation"
!macroend

; The folder of this mode: an earlier install's, else the usual one.
Function DefaultFolder
  ${If} $DirGiven == 1
    Return
  ${EndIf}
  ${If} $AllUsers == 1
    !insertmacro PREVIOUS_LOCATION HKLM
    ${If} $0 == ""
      StrCpy $0 "$PROGRAMFILES64\${FOLDER}"
    ${EndIf}
  ${Else}
    !insertmacro PREVIOUS_LOCATION HKCU
    ${If} $0 == ""
      StrCpy $0 "$LOCALAPPDATA\Programs\${FOLDER}"
    ${EndIf}
  ${EndIf}
  StrCpy $INSTDIR $0
FunctionEnd

Function UseMode
  ${If} $AllUsers == 1
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
  Call DefaultFolder
FunctionEnd

; A folder in PATH, as PATH lists it: $0 the PATH, out $0 without the
; entries naming $INSTDIR (with or without a final backslash; Windows
; compares them without case, so does StrCmp) and $R2 = 1 when there was one.
; Every other entry, empty ones included, stays as it was.
!macro PATH_WITHOUT PREFIX
Function ${PREFIX}PathWithout
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  StrCpy $1 ""   ; the result
  StrCpy $6 0    ; entries in the result
  StrCpy $R2 0
  StrCpy $4 ""   ; the entry being read
  StrCpy $2 0
  StrLen $5 $0
  ${Do}
    ; One character past the end reads as "" and ends the last entry.
    StrCpy $3 $0 1 $2
    IntOp $2 $2 + 1
    ${If} $3 != ";"
    ${AndIf} $2 <= $5
      StrCpy $4 "$4$3"
    ${Else}
      ${If} $4 == $INSTDIR
      ${OrIf} $4 == "$INSTDIR\"
        StrCpy $R2 1
      ${ElseIf} $6 == 0
        StrCpy $1 $4
        IntOp $6 $6 + 1
      ${Else}
        StrCpy $1 "$1;$4"
        IntOp $6 $6 + 1
      ${EndIf}
      StrCpy $4 ""
    ${EndIf}
  ${LoopUntil} $2 > $5
  StrCpy $0 $1
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
FunctionEnd
!macroend
!insertmacro PATH_WITHOUT ""
!insertmacro PATH_WITHOUT "un."

; PATH of the mode's root into $0; $1 = "ok", or "toolong" when the value
; exists but is longer than this setup's strings (1024 characters): then it
; must not be rewritten, a shortened PATH would break other programs.
!macro READ_PATH ROOT KEY
  StrCpy $1 ok
  ClearErrors
  ReadRegStr $0 ${ROOT} "${KEY}" "Path"
  ${If} ${Errors}
    StrCpy $0 ""
    StrCpy $2 0
    ${Do}
      ClearErrors
      EnumRegValue $3 ${ROOT} "${KEY}" $2
      ${If} ${Errors}
      ${OrIf} $3 == ""
        ${Break}
      ${EndIf}
      ${If} $3 == "Path"
        StrCpy $1 toolong
        ${Break}
      ${EndIf}
      IntOp $2 $2 + 1
    ${Loop}
  ${EndIf}
!macroend

; ---------------------------------------------------------------- install


Function ModePageShow
  ${If} $ModeGiven == 1
    Abort
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "$(ModeTitle)" "$(ModeSubtitle)"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateRadioButton} 0 8u 100% 12u "$(ModeUser)"
  Pop $ModeUserRadio
  ${NSD_CreateLabel} 12u 22u -12u 20u "$(ModeUserNote)"
  Pop $0
  ${NSD_CreateRadioButton} 0 50u 100% 12u "$(ModeAll)"
  Pop $ModeAllRadio
  ${NSD_CreateLabel} 12u 64u -12u 20u "$(ModeAllNote)"
  Pop $0
  ${If} $AllUsers == 1
    ${NSD_Check} $ModeAllRadio
  ${Else}
    ${NSD_Check} $ModeUserRadio
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function ModePageLeave
  ${NSD_GetState} $ModeAllRadio $0
  ${If} $0 == ${BST_CHECKED}
    ${If} $IsAdmin != 1
      ; The same setup again with administrator rights, from the folder page on.
      HideWindow
      ClearErrors
      ExecShellWait "runas" "$EXEPATH" "/ALLUSERS"
      ${If} ${Errors}
        ShowWindow $HWNDPARENT ${SW_SHOW}
        BringToFront
        MessageBox MB_OK|MB_ICONEXCLAMATION "$(NoElevation)"
        Abort
      ${EndIf}
      Quit
    ${EndIf}
    StrCpy $AllUsers 1
  ${Else}
    StrCpy $AllUsers 0
  ${EndIf}
  Call UseMode
FunctionEnd

; An earlier version goes first, by its own uninstaller in its silent run,
; which keeps the user's preferences and device history. So no file of it
; that this version no longer has stays behind.
Function RemovePrevious
  ${If} $AllUsers == 1
    !insertmacro PREVIOUS_LOCATION HKLM
  ${Else}
    !insertmacro PREVIOUS_LOCATION HKCU
  ${EndIf}
  ${If} $0 == ""
  ${OrIfNot} ${FileExists} "$0\uninstall.exe"
    Return
  ${EndIf}
  DetailPrint "$(RemovingPrevious) $0"
  ${If} $AllUsers == 1
    StrCpy $2 /ALLUSERS
  ${Else}
    StrCpy $2 /CURRENTUSER
  ${EndIf}
  ; _?= runs it in place and makes it wait; it leaves itself behind.
  ExecWait '"$0\uninstall.exe" /S $2 _?=$0' $1
  ${If} $1 != 0
    DetailPrint "$(PreviousFailed) $1"
  ${EndIf}
  Delete "$0\uninstall.exe"
  RMDir "$0"
FunctionEnd

; A program of the earlier version still running cannot be replaced: the
; user closes it, or the setup ends without having changed anything (a
; silent run with exit status 2).
; $3 = the program when $0\PROGRAM cannot be opened for writing (it runs).
!macro IN_USE PROGRAM
  ${If} ${FileExists} "$0\${PROGRAM}"
    ClearErrors
    FileOpen $2 "$0\${PROGRAM}" a
    ${If} ${Errors}
      StrCpy $3 "${PROGRAM}"
    ${Else}
      FileClose $2
    ${EndIf}
  ${EndIf}
!macroend
Function CheckNotRunning
  ${If} $AllUsers == 1
    !insertmacro PREVIOUS_LOCATION HKLM
  ${Else}
    !insertmacro PREVIOUS_LOCATION HKCU
  ${EndIf}
  ${If} $0 == ""
    StrCpy $0 $INSTDIR
  ${EndIf}
  ${Do}
    StrCpy $3 ""
    !insertmacro IN_USE "vorlo-manager.exe"
    !insertmacro IN_USE "vorlo.exe"
    ${If} $3 == ""
      Return
    ${EndIf}
    DetailPrint "$(InUse) $0\$3"
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(InUse) $0\$3" /SD IDCANCEL IDRETRY +2
    Abort
  ${Loop}
FunctionEnd

Section "!$(SecProgramName)" SecProgram
  SectionIn RO
  Call CheckNotRunning
  Call RemovePrevious
  SetOutPath "$INSTDIR"
  !include "${FILES}"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The window in the Start menu, once as Windows' language has it (German
  ; unless told otherwise) and once in English.
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\vorlo-manager.exe" "" \
    "$INSTDIR\vorlo-manager.exe" 0 SW_SHOWNORMAL "" "$(ShortcutComment)"
  CreateShortcut "$SMPROGRAMS\${PRODUCT} (English).lnk" "$INSTDIR\vorlo-manager.exe" "--lang en" \
    "$INSTDIR\vorlo-manager.exe" 0 SW_SHOWNORMAL "" "$(ShortcutComment)"

  ; "Apps & features".
  WriteRegStr SHCTX "${UNINST_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINST_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\vorlo-manager.exe,0"
  WriteRegStr SHCTX "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  ${If} $AllUsers == 1
    StrCpy $0 "/ALLUSERS"
  ${Else}
    StrCpy $0 "/CURRENTUSER"
  ${EndIf}
  WriteRegStr SHCTX "${UNINST_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" $0'
  WriteRegStr SHCTX "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" $0 /S'
  WriteRegDWORD SHCTX "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINST_KEY}" "NoRepair" 1
  WriteRegDWORD SHCTX "${UNINST_KEY}" "DesktopShortcut" 0
  WriteRegDWORD SHCTX "${UNINST_KEY}" "PathEntry" 0
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "${UNINST_KEY}" "EstimatedSize" $0
SectionEnd

Section "$(SecDesktopName)" SecDesktop
  CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\vorlo-manager.exe" "" \
    "$INSTDIR\vorlo-manager.exe" 0 SW_SHOWNORMAL "" "$(ShortcutComment)"
  WriteRegDWORD SHCTX "${UNINST_KEY}" "DesktopShortcut" 1
SectionEnd

; For every user the machine's PATH, else the user's own.
Section /o "$(SecPathName)" SecPath
  ${If} $AllUsers == 1
    !insertmacro READ_PATH HKLM "${MACHINE_ENV}"
  ${Else}
    !insertmacro READ_PATH HKCU "Environment"
  ${EndIf}
  StrLen $2 $0
  StrLen $3 $INSTDIR
  IntOp $2 $2 + $3
  ${If} $1 != ok
  ${OrIf} $2 >= ${NSIS_MAX_STRLEN}
    DetailPrint "$(PathTooLong)"
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(PathTooLong)" /SD IDOK
    Return
  ${EndIf}
  Call PathWithout
  ${If} $R2 == 1
    ; Already there (put there by hand): nothing to add, nothing to take away later.
    Return
  ${EndIf}
  ${If} $0 == ""
    StrCpy $0 "$INSTDIR"
  ${Else}
    StrCpy $3 $0 1 -1
    ${If} $3 == ";"
      StrCpy $0 "$0$INSTDIR"
    ${Else}
      StrCpy $0 "$0;$INSTDIR"
    ${EndIf}
  ${EndIf}
  ${If} $AllUsers == 1
    WriteRegExpandStr HKLM "${MACHINE_ENV}" "Path" $0
  ${Else}
    WriteRegExpandStr HKCU "Environment" "Path" $0
  ${EndIf}
  WriteRegDWORD SHCTX "${UNINST_KEY}" "PathEntry" 1
  ; Consoles opened from now on see it.
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=3000
SectionEnd

; Section flags are known from here on.
Function .onInit
  ${GetParameters} $R0
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 == "Admin"
    StrCpy $IsAdmin 1
  ${Else}
    StrCpy $IsAdmin 0
  ${EndIf}

  ; An earlier install decides the mode and the choices it was made with.
  StrCpy $AllUsers 0
  ReadRegStr $0 HKLM "${UNINST_KEY}" "InstallLocation"
  ReadRegStr $1 HKCU "${UNINST_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} $1 == ""
    StrCpy $AllUsers 1
  ${EndIf}
  ${If} $AllUsers == 1
    ReadRegDWORD $2 HKLM "${UNINST_KEY}" "DesktopShortcut"
    ReadRegDWORD $3 HKLM "${UNINST_KEY}" "PathEntry"
  ${Else}
    ReadRegDWORD $2 HKCU "${UNINST_KEY}" "DesktopShortcut"
    ReadRegDWORD $3 HKCU "${UNINST_KEY}" "PathEntry"
  ${EndIf}
  ${If} $0$1 != ""
    ${If} $2 != 1
      SectionSetFlags ${SecDesktop} 0
    ${EndIf}
    ${If} $3 == 1
      SectionSetFlags ${SecPath} ${SF_SELECTED}
    ${EndIf}
  ${EndIf}

  StrCpy $ModeGiven 0
  ClearErrors
  ${GetOptions} $R0 "/ALLUSERS" $0
  ${IfNot} ${Errors}
    StrCpy $AllUsers 1
    StrCpy $ModeGiven 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/CURRENTUSER" $0
  ${IfNot} ${Errors}
    StrCpy $AllUsers 0
    StrCpy $ModeGiven 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/NODESKTOP" $0
  ${IfNot} ${Errors}
    SectionSetFlags ${SecDesktop} 0
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/ADDTOPATH" $0
  ${IfNot} ${Errors}
    SectionSetFlags ${SecPath} ${SF_SELECTED}
  ${EndIf}

  ; /D= fills $INSTDIR before .onInit.
  ${If} $INSTDIR != ""
    StrCpy $DirGiven 1
  ${Else}
    StrCpy $DirGiven 0
  ${EndIf}

  ${If} $AllUsers == 1
  ${AndIf} $IsAdmin != 1
    ${If} ${Silent}
      ; A silent run cannot ask: say why nothing was installed.
      SetErrorLevel ${ERROR_ELEVATION_REQUIRED}
      Quit
    ${EndIf}
    ; Not yet elevated: the mode page offers the restart.
    StrCpy $ModeGiven 0
  ${EndIf}
  Call UseMode
FunctionEnd

; ---------------------------------------------------------------- uninstall


Section "!un.$(SecProgramName)" UnSecProgram
  SectionIn RO
  ; Exactly the files this version installed, and their folders once empty:
  ; a folder the user chose may hold other things.
  !include "${UNFILES}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${PRODUCT} (English).lnk"
  Delete "$DESKTOP\${PRODUCT}.lnk"

  ReadRegDWORD $R3 SHCTX "${UNINST_KEY}" "PathEntry"
  ${If} $R3 == 1
    ${If} $AllUsers == 1
      !insertmacro READ_PATH HKLM "${MACHINE_ENV}"
    ${Else}
      !insertmacro READ_PATH HKCU "Environment"
    ${EndIf}
    ${If} $1 == ok
      Call un.PathWithout
      ${If} $R2 == 1
        ${If} $AllUsers == 1
          WriteRegExpandStr HKLM "${MACHINE_ENV}" "Path" $0
        ${ElseIf} $0 == ""
          DeleteRegValue HKCU "Environment" "Path"
        ${Else}
          WriteRegExpandStr HKCU "Environment" "Path" $0
        ${EndIf}
        SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=3000
      ${EndIf}
    ${Else}
      DetailPrint "$(PathTooLong)"
    ${EndIf}
  ${EndIf}
  DeleteRegKey SHCTX "${UNINST_KEY}"
SectionEnd

; Off unless the user ticks it (or passes /REMOVEDATA): the preferences and
; the history are the user's, not the program's, and an upgrade runs this
; uninstaller too.
Section /o "un.$(SecDataName)" UnSecData
  ; Both belong to the user who runs the uninstaller, also after a
  ; per-machine install.
  DeleteRegKey HKCU "${PREFS_KEY}"
  DeleteRegKey /ifempty HKCU "${PREFS_PARENT}"
  SetShellVarContext current
  RMDir /r "$LOCALAPPDATA\vorlo"
  ${If} $AllUsers == 1
    SetShellVarContext all
  ${EndIf}
SectionEnd

Function un.onInit
  ${un.GetParameters} $R0
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 == "Admin"
    StrCpy $IsAdmin 1
  ${Else}
    StrCpy $IsAdmin 0
  ${EndIf}
  ; The mode as "Apps & features" passes it, else as the registry says.
  ClearErrors
  ${un.GetOptions} $R0 "/ALLUSERS" $0
  ${If} ${Errors}
    ClearErrors
    ${un.GetOptions} $R0 "/CURRENTUSER" $0
    ${If} ${Errors}
      ReadRegStr $0 HKLM "${UNINST_KEY}" "InstallLocation"
      ${If} $0 == $INSTDIR
        StrCpy $AllUsers 1
      ${Else}
        StrCpy $AllUsers 0
      ${EndIf}
    ${Else}
      StrCpy $AllUsers 0
    ${EndIf}
  ${Else}
    StrCpy $AllUsers 1
  ${EndIf}
  ClearErrors
  ${un.GetOptions} $R0 "/REMOVEDATA" $0
  ${IfNot} ${Errors}
    SectionSetFlags ${UnSecData} ${SF_SELECTED}
  ${EndIf}

  ${If} $AllUsers == 1
  ${AndIf} $IsAdmin != 1
    ${If} ${Silent}
      SetErrorLevel ${ERROR_ELEVATION_REQUIRED}
      Quit
    ${EndIf}
    ClearErrors
    ExecShellWait "runas" "$EXEPATH" "$R0 _?=$INSTDIR"
    ${If} ${Errors}
      MessageBox MB_OK|MB_ICONEXCLAMATION "$(NoElevation)"
      SetErrorLevel ${ERROR_ELEVATION_REQUIRED}
    ${EndIf}
    Quit
  ${EndIf}
  ${If} $AllUsers == 1
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
FunctionEnd
