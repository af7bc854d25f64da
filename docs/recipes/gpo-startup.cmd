@echo off
rem Group Policy computer startup script (Computer Configuration > Policies >
rem Windows Settings > Scripts > Startup): runs as SYSTEM at every start.
rem Installs or upgrades qvl silently where the installed version is not the
rem one the share offers (qvl-version.txt holds its version, as
rem "qvlctl --version" prints it), then brings the FTDI alias tables to the
rem state the file on the share declares. The share must be readable by the
rem computer accounts (Domain Computers). Where Group Policy software
rem installation assigns qvl-x64.msi instead, leave the package lines out.
set SHARE=\\fileserver\qvl$
set QVLCTL=%ProgramFiles%\qvl\qvlctl.exe
set WANTED=
set HAVE=
set /p WANTED=<"%SHARE%\qvl-version.txt"
if exist "%QVLCTL%" for /f "usebackq delims=" %%v in (`"%QVLCTL%" --version`) do set HAVE=%%v
if not "%HAVE%"=="%WANTED%" msiexec /i "%SHARE%\qvl-x64.msi" /qn /norestart
"%QVLCTL%" apply "%SHARE%\alias-tables.json" > "%WINDIR%\Temp\qvl-apply.log" 2>&1
