# Intune remediation, remediation script: brings the FTDI alias tables to
# the state intune-detect.ps1 wrote to the desired-state file. Run as
# SYSTEM, in 64-bit PowerShell. Exit 0 only in the declared state
# afterwards: a missing qvlctl.exe or desired-state file is a failure,
# never "remediated".
$qvlctl = Join-Path $env:ProgramFiles 'qvl\qvlctl.exe'
$desired = Join-Path $env:ProgramData 'qvl\alias-tables.json'
if (-not (Test-Path $qvlctl)) { Write-Output 'qvlctl.exe is not installed'; exit 1 }
if (-not (Test-Path $desired)) { Write-Output "no desired-state file at $desired"; exit 1 }
$report = & $qvlctl apply $desired 2>&1
$code = $LASTEXITCODE
Write-Output ($report -join ' ')
if ($null -eq $code) { exit 1 }
exit $code
