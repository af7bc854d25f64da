# Registers a scheduled task that runs "qvlctl apply" whenever Windows
# configures a device (Kernel-PnP event 400), so a converter plugged in for
# the first time gets the declared table at once. Run once, as
# administrator. The driver reads the table when the converter is plugged
# in: unplug and plug in a newly added converter once afterwards.
$qvlctl = Join-Path $env:ProgramFiles 'qvl\qvlctl.exe'
$desired = Join-Path $env:ProgramData 'qvl\alias-tables.json'
$class = Get-CimClass -ClassName MSFT_TaskEventTrigger -Namespace Root/Microsoft/Windows/TaskScheduler
$trigger = New-CimInstance -CimClass $class -ClientOnly
$trigger.Enabled = $true
$trigger.Delay = 'PT10S'
$trigger.Subscription = '<QueryList><Query Id="0" Path="Microsoft-Windows-Kernel-PnP/Configuration">' +
  '<Select Path="Microsoft-Windows-Kernel-PnP/Configuration">*[System[(EventID=400)]]</Select>' +
  '</Query></QueryList>'
$action = New-ScheduledTaskAction -Execute $qvlctl -Argument "apply `"$desired`""
$settings = New-ScheduledTaskSettingsSet -MultipleInstances IgnoreNew -ExecutionTimeLimit (New-TimeSpan -Minutes 5) `
  -AllowStartIfOnBatteries -DontStopIfGoingOnBatteries
Register-ScheduledTask -TaskName 'qvl apply on device arrival' -Trigger $trigger -Action $action `
  -Settings $settings -User 'NT AUTHORITY\SYSTEM' -RunLevel Highest -Force
