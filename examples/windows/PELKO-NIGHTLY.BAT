@echo off
rem PELKO's nightly run: pelko-check first, and pelko only when the check
rem ends with 0 (a run would go through, and nothing it would do is harm).
rem After warnings of harm (the check's exit 2) there is no run: they are
rem in the log, and the night ends with 2; --despite-warnings runs pelko
rem after them all the same. Standard input comes from NUL, so
rem that nothing ever waits for a key; both output streams are appended to
rem PELKO-NIGHTLY.LOG in the base's folder, each night under a line with its
rem date and time and closed by a line with its exit code, which is also the
rem exit code of this file (and so the task's "Last Run Result").
rem
rem   PELKO-NIGHTLY.BAT [--despite-warnings] BASE_FOLDER [CONFIG]
rem       CONFIG: the configuration file in BASE_FOLDER, PELKO.CFG if not given
rem
rem Exit code: 0 when all went well; 2 for warnings (no run, or with
rem --despite-warnings a run that went through); pelko-check's when it says
rem a run would stop (no run then); pelko's when it ran and stopped.
setlocal
set "PELKO_DIR=%~dp0"
set "DESPITE="
if /i "%~1"=="--despite-warnings" set "DESPITE=1"
if defined DESPITE shift
set "BASE=%~1"
set "CONFIG=%~2"
if "%CONFIG%"=="" set "CONFIG=PELKO.CFG"
if "%BASE%"=="" (
  echo PELKO-NIGHTLY.BAT: give the folder of the message base, e.g. PELKO-NIGHTLY.BAT C:\TBBS 1>&2
  exit /b 1
)
cd /d "%BASE%"
if errorlevel 1 (
  echo PELKO-NIGHTLY.BAT: there is no folder %BASE% 1>&2
  exit /b 76
)
set "LOG=PELKO-NIGHTLY.LOG"
echo ==== %DATE% %TIME% >> "%LOG%"
rem The check's report goes nowhere; its warnings and reasons go to the log.
"%PELKO_DIR%pelko-check.exe" "%CONFIG%" < NUL > NUL 2>> "%LOG%"
set CHECK=%ERRORLEVEL%
set RESULT=%CHECK%
if "%CHECK%"=="2" if not defined DESPITE (
  echo pelko-nightly: pelko-check warns of harm ^(exit 2^): no run tonight; read the lines above>> "%LOG%"
  goto done
)
if "%CHECK%"=="2" echo pelko-nightly: pelko-check warns of harm ^(exit 2^): run all the same ^(--despite-warnings^)>> "%LOG%"
if not "%CHECK%"=="0" if not "%CHECK%"=="2" (
  echo pelko-nightly: pelko-check says a run would stop ^(exit %CHECK%^): no run tonight >> "%LOG%"
  goto done
)
"%PELKO_DIR%pelko.exe" "%CONFIG%" < NUL >> "%LOG%" 2>&1
set RUN=%ERRORLEVEL%
if not "%RUN%"=="0" set RESULT=%RUN%
:done
echo ==== exit %RESULT% >> "%LOG%"
exit /b %RESULT%
