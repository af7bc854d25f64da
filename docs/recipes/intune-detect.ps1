# Intune remediation, detection script: exit 0 when the FTDI alias tables
# are as declared, 1 when a converter's table differs (Intune then runs
# intune-remediate.ps1). Run as SYSTEM, in 64-bit PowerShell.
# qvlctl apply --check exits 0 in the declared state, 1 on drift, 2 for a
# desired-state file it refuses, 3 when a table cannot be read.
$qvlctl = Join-Path $env:ProgramFiles 'qvl\qvlctl.exe'
if (-not (Test-Path $qvlctl)) { Write-Output 'qvlctl.exe is not installed'; exit 1 }
# The desired state travels inside the script: an Entra-joined PC has no
# share to read it from.
$desired = Join-Path $env:ProgramData 'qvl\alias-tables.json'
New-Item -ItemType Directory -Force -Path (Split-Path $desired) | Out-Null
@'
{"converters": [
  {"serial": "*", "aliases": {"9600": 31250, "57600": 45000}}
]}
'@ | Set-Content -Encoding utf8 -Path $desired
$report = & $qvlctl apply $desired --check
$code = $LASTEXITCODE
Write-Output ($report -join ' ')
exit $code
