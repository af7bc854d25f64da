# Intune remediation, remediation script: brings the FTDI alias tables to
# the state intune-detect.ps1 wrote to the desired-state file. Run as
# SYSTEM, in 64-bit PowerShell. Exit 0 in the declared state afterwards.
$qvlctl = Join-Path $env:ProgramFiles 'qvl\qvlctl.exe'
$desired = Join-Path $env:ProgramData 'qvl\alias-tables.json'
$report = & $qvlctl apply $desired
$code = $LASTEXITCODE
Write-Output ($report -join ' ')
exit $code
