@echo off
rem PELKO's nightly run: pelko-check first, and pelko only when the check
rem says that a run would go through. Standard input comes from NUL, so
rem that nothing ever waits for a key; both output streams are appended to
rem PELKO-NIGHTLY.LOG in the base's folder, each night under a line with its
rem date and time and closed by a line with its exit code, which is also the
rem exit code of this file (and so the task's "Last Run Result").
rem
rem   PELKO-NIGHTLY.BAT BASE_FOLDER [CONFIG]
rem       CONFIG: the configuration file in BASE_FOLDER, PELKO.CFG if not given
rem
rem Exit code: pelko's when it ran and stopped; pelko-check's when it says a
rem run would stop (no run then); 2 when the run went through but the check
rem warned; 0 when all went well.
setlocal
set "PELKO_DIR=%~dp0"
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
