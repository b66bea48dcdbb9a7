@echo off
rem PELKO's nightly run: pelko-check first, and pelko only when the check
rem ends with 0 (a run would go through, and nothing it would do is harm).
rem After warnings of harm (the check's exit 2) there is no run: they are
rem in the log, and the night ends with 2; --despite-warnings runs pelko
rem after them all the same. Standard input comes from NUL, so
rem that nothing ever waits for a key; both output streams are appended to
rem PELKO-NIGHTLY.LOG in the base's folder, each night under a line with its
rem date and time and closed by a line with its exit code, which is also the
rem exit code of this file (and so the task's "Last Run Result"). A base
rem folder that is not there is told in PELKO-NIGHTLY.LOG beside this file
rem (or, where that cannot be written, in %TEMP%).
rem
rem   PELKO-NIGHTLY.BAT [--despite-warnings] BASE_FOLDER [CONFIG]
rem       BASE_FOLDER: C:\TBBS, or \\SERVER\SHARE\TBBS
rem       CONFIG: the configuration file in BASE_FOLDER, PELKO.CFG if not given
rem
rem Exit code: 0 when all went well; 2 for warnings (no run, or with
rem --despite-warnings a run that went through); pelko-check's when it says
rem a run would stop (no run then); pelko's when it ran and stopped; 76 when
rem BASE_FOLDER is not there.
rem
rem (Written for cmd's own rules: no path is expanded inside a bracketed
rem block, where a ")" in a folder's name would end the block, and the base
rem folder is entered with pushd, which takes a \\SERVER\SHARE name too.)
setlocal EnableExtensions DisableDelayedExpansion
set "PELKO_DIR=%~dp0"
set "DESPITE="
if /i "%~1"=="--despite-warnings" set "DESPITE=1"
if defined DESPITE shift
set "BASE=%~1"
set "CONFIG=%~2"
if not defined CONFIG set "CONFIG=PELKO.CFG"
if not defined BASE goto no_base_named
rem (pushd sets the error level: 0 once in the folder, 1 when it is not there.)
set "HERE=%CD%"
pushd "%BASE%" 2>NUL
if errorlevel 1 goto no_base
rem A pushd that failed and said nothing of it (as on a folder too long for
rem cmd) leaves the batch where it was: it never goes on there.
if /i "%CD%"=="%HERE%" if /i not "%~f1"=="%HERE%" if /i not "%~f1"=="%HERE%\" goto no_base
set "LOG=PELKO-NIGHTLY.LOG"
>>"%LOG%" echo ==== %DATE% %TIME%
rem The check's report goes nowhere; its warnings and reasons go to the log.
"%PELKO_DIR%pelko-check.exe" "%CONFIG%" <NUL >NUL 2>>"%LOG%"
set "CHECK=%ERRORLEVEL%"
set "RESULT=%CHECK%"
if "%CHECK%"=="0" goto run
if not "%CHECK%"=="2" goto check_stops
if not defined DESPITE goto warned
>>"%LOG%" echo pelko-nightly: pelko-check warns of harm ^(exit 2^): run all the same ^(--despite-warnings^)
:run
"%PELKO_DIR%pelko.exe" "%CONFIG%" <NUL >>"%LOG%" 2>&1
set "RUN=%ERRORLEVEL%"
if not "%RUN%"=="0" set "RESULT=%RUN%"
goto done
:warned
>>"%LOG%" echo pelko-nightly: pelko-check warns of harm ^(exit 2^): no run tonight; read the lines above
goto done
:check_stops
>>"%LOG%" echo pelko-nightly: pelko-check says a run would stop ^(exit %CHECK%^): no run tonight
:done
>>"%LOG%" echo ==== exit %RESULT%
popd
exit /b %RESULT%

:no_base_named
>&2 echo PELKO-NIGHTLY.BAT: give the folder of the message base, e.g. PELKO-NIGHTLY.BAT C:\TBBS
exit /b 1

:no_base
rem Told beside this file, or in %TEMP% where that cannot be written.
set "NIGHT_LOG=%PELKO_DIR%PELKO-NIGHTLY.LOG"
call :tell_no_base 2>NUL
if exist "%NIGHT_LOG%" goto told_no_base
set "NIGHT_LOG=%TEMP%\PELKO-NIGHTLY.LOG"
call :tell_no_base 2>NUL
:told_no_base
>&2 echo PELKO-NIGHTLY.BAT: there is no folder "%BASE%": no run tonight ^(exit 76^); see %NIGHT_LOG%
exit /b 76

rem Three lines for a base folder that is not there, appended to NIGHT_LOG
rem (the folder's name in quotes, whatever characters it holds).
:tell_no_base
>>"%NIGHT_LOG%" echo ==== %DATE% %TIME%
>>"%NIGHT_LOG%" echo pelko-nightly: there is no folder "%BASE%": no run tonight
>>"%NIGHT_LOG%" echo ==== exit 76
exit /b 0
