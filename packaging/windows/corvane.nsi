; The Windows installer: a per-user install that needs no administrator, into
; %LOCALAPPDATA%\Programs\<app name>, with a Start-menu shortcut and an uninstaller listed among
; the installed apps. scripts/package-windows.sh runs it so:
;   makensis -INPUTCHARSET UTF8 -DVERSION=x.y.z -DBUILD_DIR=build-windows -DSOURCE_DIR=. \
;     -DOUT_FILE=dist/corvane-setup-x.y.z.exe packaging/windows/corvane.nsi
; The uninstaller keeps the user's data folder unless the box on its page is ticked, or /DELETEDATA
; is given beside /S.

Unicode true
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma

!macro RequireDefine NAME
  !ifndef ${NAME}
    !error "Pass /D${NAME}=... to makensis (scripts/package-windows.sh does)"
  !endif
!macroend
!insertmacro RequireDefine VERSION
!insertmacro RequireDefine BUILD_DIR
!insertmacro RequireDefine SOURCE_DIR
!insertmacro RequireDefine OUT_FILE

; The names come from product.json, as the program takes them: the app's name is also the name of
; its Run value and of its saved credentials; the data folder is data_dir_name, else the app's name.
!searchparse /noerrors /file "${SOURCE_DIR}/product.json" '"app_name": "' APP_NAME '"'
!searchparse /noerrors /file "${SOURCE_DIR}/product.json" '"data_dir_name": "' DATA_DIR_NAME '"'
!searchparse /noerrors /file "${SOURCE_DIR}/product.json" '"version": "' PRODUCT_VERSION '"'
!ifndef APP_NAME
  !define APP_NAME "Corvane"
!endif
!if "${APP_NAME}" == ""
  !undef APP_NAME
  !define APP_NAME "Corvane"
!endif
!ifndef DATA_DIR_NAME
  !define DATA_DIR_NAME "${APP_NAME}"
!endif
!if "${DATA_DIR_NAME}" == ""
  !undef DATA_DIR_NAME
  !define DATA_DIR_NAME "${APP_NAME}"
!endif
; The panel shows product.json's version: an installer named for another one would mislead.
!ifndef PRODUCT_VERSION
  !error "${SOURCE_DIR}/product.json names no version"
!endif
!if "${PRODUCT_VERSION}" != "${VERSION}"
  !error "product.json says version ${PRODUCT_VERSION}, the installer is to be ${VERSION}"
!endif

!define PUBLISHER "The ${APP_NAME} developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP_NAME}"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
; Where Windows notes that the user turned a Run entry off in Task Manager.
!define STARTUP_APPROVED_KEY "Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run"
!define SHORTCUT "$SMPROGRAMS\${APP_NAME}.lnk"
!define EXE "$INSTDIR\bin\corvane.exe"
!define DATA_DIR "$APPDATA\${DATA_DIR_NAME}"
!define CRED_TYPE_GENERIC 1

Name "${APP_NAME}"
OutFile "${OUT_FILE}"
InstallDir "$LOCALAPPDATA\Programs\${APP_NAME}"
; A second install goes where the first one went, so it replaces it.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${APP_NAME} ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${APP_NAME}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${APP_NAME} ${VERSION} setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "2026 ${PUBLISHER}"

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include nsDialogs.nsh
!include WinVer.nsh

Var DeleteData  ; 1 when the uninstaller deletes the user's data folder too
Var DeleteDataBox
Var RemovedText

!define MUI_ABORTWARNING
!define MUI_ABORTWARNING_TEXT "Stop putting ${APP_NAME} on this computer?"

!define MUI_WELCOMEPAGE_TITLE "Put ${APP_NAME} on this computer"
!define MUI_WELCOMEPAGE_TEXT "${APP_NAME} applies for you to LinkedIn jobs that take an Easy Apply application.$\r$\n$\r$\nIt is set up for you alone: you do not need an administrator's password, and other people who sign in to this computer do not get it.$\r$\n$\r$\nClick Install to start."
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "${APP_NAME} is ready"
!define MUI_FINISHPAGE_TEXT "You will find ${APP_NAME} in the Start menu. It opens in your web browser, where you add your résumé and choose the jobs you want."
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Open ${APP_NAME} now"
!define MUI_FINISHPAGE_RUN_FUNCTION OpenNow
!insertmacro MUI_PAGE_FINISH

UninstPage custom un.DataPage un.DataPageLeave
!insertmacro MUI_UNPAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "${APP_NAME} is removed"
!define MUI_FINISHPAGE_TEXT "$RemovedText"
!insertmacro MUI_UNPAGE_FINISH

!insertmacro MUI_LANGUAGE "English"

; A running copy holds its program file open, and Windows then refuses to replace or delete it.
; The user is asked to close it; a silent run gives up with an error.
!macro WaitUntilClosed PREFIX
  Function ${PREFIX}WaitUntilClosed
    again:
    ${If} ${FileExists} "${EXE}"
      ClearErrors
      FileOpen $0 "${EXE}" a
      ${If} ${Errors}
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
          "${APP_NAME} is still open.$\r$\n$\r$\nClose its window on the taskbar, then click Retry." \
          /SD IDCANCEL IDRETRY again
        SetErrorLevel 2
        Quit
      ${EndIf}
      FileClose $0
    ${EndIf}
  FunctionEnd
!macroend
!insertmacro WaitUntilClosed ""
!insertmacro WaitUntilClosed "un."

Function .onInit
  SetShellVarContext current
  ${IfNot} ${AtLeastWin10}
    MessageBox MB_OK|MB_ICONSTOP "${APP_NAME} needs Windows 10 or newer." /SD IDOK
    SetErrorLevel 1
    Quit
  ${EndIf}
FunctionEnd

; Minimised, as the shortcut starts it: its console window only shows its messages, and the
; panel itself is in the browser.
Function OpenNow
  ExecShell "" "${EXE}" "" SW_SHOWMINIMIZED
FunctionEnd

Section "Install"
  SetShellVarContext current
  Call WaitUntilClosed

  SetOutPath "$INSTDIR\bin"
  File "${BUILD_DIR}/corvane.exe"

  ; An older version's resources go first: a file it had and this one dropped would stay.
  RMDir /r "$INSTDIR\share\corvane"
  SetOutPath "$INSTDIR\share\corvane"
  File "${SOURCE_DIR}/product.json"
  File "${SOURCE_DIR}/letsencrypt-gen-y.pem"
  SetOutPath "$INSTDIR\share\corvane\templates"
  ; A developer's notes on the templates are not for the installed copy.
  File /r /x README.md "${SOURCE_DIR}/templates/*"
  SetOutPath "$INSTDIR\share\corvane\static"
  File /r "${SOURCE_DIR}/static/*"
  ; Windows has no system copy of the chart library the history page draws with (Debian's
  ; libjs-chart.js, MIT): the installed copy carries its own.
  File "${CHART_JS}"

  WriteUninstaller "$INSTDIR\Uninstall.exe"

  ; A shortcut's working folder is the output folder when it is made.
  SetOutPath "$INSTDIR\bin"
  CreateShortcut "${SHORTCUT}" "${EXE}" "" "${EXE}" 0 SW_SHOWMINIMIZED "" \
    "Opens ${APP_NAME} in your web browser"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APP_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "${EXE},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function un.onInit
  SetShellVarContext current
  StrCpy $DeleteData 0
  ${un.GetParameters} $0
  ClearErrors
  ${un.GetOptions} $0 "/DELETEDATA" $1
  ${IfNot} ${Errors}
  ${AndIf} $1 == ""
    StrCpy $DeleteData 1
  ${EndIf}
FunctionEnd

Function un.DataPage
  !insertmacro MUI_HEADER_TEXT "Remove ${APP_NAME}" "${APP_NAME} will be removed from this computer."
  nsDialogs::Create 1018
  Pop $0
  ${If} $0 == error
    Abort
  ${EndIf}
  ${NSD_CreateLabel} 0 0 100% 40u "Your settings, the list of jobs ${APP_NAME} applied to, your résumé and your saved LinkedIn password are kept, so they are still there if you put ${APP_NAME} back later.$\r$\n$\r$\nTo delete them as well, tick the box. This cannot be undone."
  Pop $0
  ${NSD_CreateCheckbox} 0 48u 100% 12u "Also delete my settings, history and résumé"
  Pop $DeleteDataBox
  ${If} $DeleteData == 1
    ${NSD_Check} $DeleteDataBox
  ${EndIf}
  ; The page before the removal starts: its button says what it does.
  GetDlgItem $0 $HWNDPARENT 1
  SendMessage $0 ${WM_SETTEXT} 0 "STR:$(^UninstallBtn)"
  nsDialogs::Show
FunctionEnd

Function un.DataPageLeave
  ${NSD_GetState} $DeleteDataBox $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $DeleteData 1
  ${Else}
    StrCpy $DeleteData 0
  ${EndIf}
FunctionEnd

Section "Uninstall"
  SetShellVarContext current
  Call un.WaitUntilClosed

  ; Named files and folders only: a folder chosen with /D= may hold other things as well.
  Delete "${EXE}"
  RMDir "$INSTDIR\bin"
  RMDir /r "$INSTDIR\share\corvane"
  RMDir "$INSTDIR\share"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  Delete "${SHORTCUT}"

  ; The program adds this value itself when the user asks it to open at sign-in; left behind, it
  ; would try to start a program that is gone.
  DeleteRegValue HKCU "${RUN_KEY}" "${APP_NAME}"
  DeleteRegValue HKCU "${STARTUP_APPROVED_KEY}" "${APP_NAME}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"

  StrCpy $RemovedText "${APP_NAME} is removed from this computer."
  ${If} $DeleteData == 1
    RMDir /r "${DATA_DIR}"
    ; The LinkedIn password and the AI key are kept by the Windows Credential Manager, not in the
    ; folder, under the names the program gives them: "<app name>/<account>".
    System::Call 'advapi32::CredDeleteW(w "${APP_NAME}/linkedin", i ${CRED_TYPE_GENERIC}, i 0) i'
    System::Call 'advapi32::CredDeleteW(w "${APP_NAME}/ai-api-key", i ${CRED_TYPE_GENERIC}, i 0) i'
    ; "*.*" matches a folder's own "." entry, so this finds an emptied folder that stayed as well.
    ${If} ${FileExists} "${DATA_DIR}\*.*"
      StrCpy $RemovedText "Some of your files could not be deleted, because another program still had them open. You can delete the folder ${DATA_DIR} yourself."
      SetErrorLevel 1
    ${Else}
      StrCpy $RemovedText "${APP_NAME} is removed from this computer, and your settings, history and résumé are deleted."
    ${EndIf}
  ${ElseIf} ${FileExists} "${DATA_DIR}\*.*"
    StrCpy $RemovedText "Your settings, history and résumé are kept in ${DATA_DIR}, ready for when you put ${APP_NAME} back."
  ${EndIf}
SectionEnd
