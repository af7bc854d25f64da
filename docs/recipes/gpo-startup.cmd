@echo off
rem Group Policy computer startup script (Computer Configuration > Policies >
rem Windows Settings > Scripts > Startup): runs as SYSTEM at every start.
rem Installs qvl silently where it is missing, then brings the FTDI alias
rem tables to the state the file on the share declares. The share must be
rem readable by the computer accounts (Domain Computers).
set SHARE=\\fileserver\qvl$
set QVLCTL=%ProgramFiles%\qvl\qvlctl.exe
if not exist "%QVLCTL%" "%SHARE%\qvl-0.9.8-setup.exe" /S
"%QVLCTL%" apply "%SHARE%\alias-tables.json" > "%WINDIR%\Temp\qvl-apply.log" 2>&1
