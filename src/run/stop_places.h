// The places in the code from which a failing operation is called. Each has
// its own fixed location, shown in the report after " at address ".
#pragma once

#include "run/error_stop.h"

namespace pelko::place {

// Start-up.
inline constexpr StopPlace kUsage{Module::kPelko, 0x1C4E, 0x0035};
// A new place also has to be added to kAll by hand: the check for shared locations reads that
// array and would pass over a constant left out of it.
inline constexpr StopPlace kOpenConfiguration{Module::kPelko, 0x1C4E, 0x0112};
inline constexpr StopPlace kReadConfiguration{Module::kPelko, 0x1C4E, 0x0158};
inline constexpr StopPlace kBoardNumber{Module::kPelko, 0x1C4E, 0x01A3};
inline constexpr StopPlace kBoardRange{Module::kPelko, 0x1C4E, 0x0239};
inline constexpr StopPlace kConfigurationLineEnds{Module::kPelko, 0x1C4E, 0x0252};
inline constexpr StopPlace kOpenLog{Module::kPelko, 0x1C4E, 0x02C6};
// Stands for more than the open: start_up.cpp also stops here when MSGHDR.BBS cannot be
// identified, is not a plain file or cannot be held.
inline constexpr StopPlace kOpenHeaderFile{Module::kPelko, 0x1C4E, 0x0331};
// Used for MSG.BBS as kOpenHeaderFile is for MSGHDR.BBS, and also when the log and MSG.BBS turn
// out to be one file.
inline constexpr StopPlace kOpenTextFile{Module::kPelko, 0x1C4E, 0x0387};
inline constexpr StopPlace kOpenStripList{Module::kPelko, 0x1C4E, 0x03E4};
// A read that fails among the lines past the seventh keyword does not stop here, since
// load_strip_list only counts those.
inline constexpr StopPlace kReadStripList{Module::kPelko, 0x1C4E, 0x041F};
// Covers a list in UTF-16 as well as one with LF line ends: stop_on_unreadable_keywords stops here
// for both, once the file is loaded.
inline constexpr StopPlace kStripListLineEnds{Module::kPelko, 0x1C4E, 0x0456};
inline constexpr StopPlace kWriteKeywords{Module::kPelko, 0x1C4E, 0x0464};

// The pass.
inline constexpr StopPlace kReadHeaderRecord{Module::kPelko, 0x1C4E, 0x04B2};
inline constexpr StopPlace kDecodeHeader{Module::kPelko, 0x1C4E, 0x0518};
// The list is not in number order: 0x04A0 follows 0x0518 here. Only the pair of numbers has to be
// free, so a new constant can stand beside the ones it belongs with.
inline constexpr StopPlace kStopSignal{Module::kPelko, 0x1C4E, 0x04A0};
// The module kPelko has places under two first numbers, 0x1C4E and 0x1D03, so the module alone
// does not tell where a run stopped.
inline constexpr StopPlace kBadTextOffset{Module::kPelko, 0x1D03, 0x0014};
inline constexpr StopPlace kMeasureText{Module::kPelko, 0x1D03, 0x0046};
inline constexpr StopPlace kReadTextToSqueeze{Module::kPelko, 0x1D03, 0x00A9};
inline constexpr StopPlace kLineTableFull{Module::kPelko, 0x1D03, 0x01C2};
inline constexpr StopPlace kWriteText{Module::kPelko, 0x1D03, 0x0257};
inline constexpr StopPlace kWriteLogEntry{Module::kPelko, 0x1D03, 0x02F0};
inline constexpr StopPlace kWriteJournal{Module::kPelko, 0x1D03, 0x0233};
inline constexpr StopPlace kOpenJournal{Module::kPelko, 0x1C4E, 0x03B2};
// 0x039B lies after kOpenTextFile's 0x0387, in step with open_base, which takes the lock file once
// both base files are held.
inline constexpr StopPlace kTakeLockFile{Module::kPelko, 0x1C4E, 0x039B};
inline constexpr StopPlace kDropLockFile{Module::kPelko, 0x1C4E, 0x06F4};
inline constexpr StopPlace kRecoverJournal{Module::kPelko, 0x1C4E, 0x03C5};
inline constexpr StopPlace kClearJournal{Module::kPelko, 0x1C4E, 0x06E8};
inline constexpr StopPlace kCloseJournal{Module::kPelko, 0x1C4E, 0x03D7};
inline constexpr StopPlace kOpenArchive{Module::kPelko, 0x1C4E, 0x03E0};
inline constexpr StopPlace kWriteArchive{Module::kPelko, 0x1D03, 0x0240};
inline constexpr StopPlace kCutArchive{Module::kPelko, 0x1C4E, 0x06FC};
inline constexpr StopPlace kCloseArchive{Module::kPelko, 0x1C4E, 0x0702};

// The log.
inline constexpr StopPlace kReadLogTail{Module::kPelko, 0x1C4E, 0x02E1};
inline constexpr StopPlace kWriteBanner{Module::kPelko, 0x1C4E, 0x02FA};
inline constexpr StopPlace kWriteSummary{Module::kPelko, 0x1C4E, 0x0614};

// The normal end.
inline constexpr StopPlace kSyncLog{Module::kPelko, 0x1C4E, 0x0688};
inline constexpr StopPlace kCloseLog{Module::kPelko, 0x1C4E, 0x069D};
inline constexpr StopPlace kSyncText{Module::kPelko, 0x1C4E, 0x06B0};
inline constexpr StopPlace kCloseText{Module::kPelko, 0x1C4E, 0x06C7};
inline constexpr StopPlace kCloseHeaderFile{Module::kPelko, 0x1C4E, 0x06D9};
inline constexpr StopPlace kCloseConfiguration{Module::kPelko, 0x1C4E, 0x0177};
// load_strip_list stops here when closing PELKO.DAT fails, so this is reached while loading;
// 0x0441 falls between kReadStripList's 0x041F and kStripListLineEnds' 0x0456.
inline constexpr StopPlace kCloseStripList{Module::kPelko, 0x1C4E, 0x0441};

// The field writers: a position off the screen, a picture without a field.
inline constexpr StopPlace kDisp1Position{Module::kDisp1, 0x2A17, 0x0021};
inline constexpr StopPlace kDisp2Position{Module::kDisp2, 0x2A3B, 0x0024};
inline constexpr StopPlace kDisp2Picture{Module::kDisp2, 0x2A3B, 0x0067};
// Shares 0x0024 with kDisp2Position; the first numbers, 0x2A62 and 0x2A3B, keep the two locations
// apart.
inline constexpr StopPlace kDisp5Position{Module::kDisp5, 0x2A62, 0x0024};
inline constexpr StopPlace kDisp5Picture{Module::kDisp5, 0x2A62, 0x0067};
inline constexpr StopPlace kMessagePosition{Module::kMessage, 0x2A8E, 0x001B};

// Every place above, for the test that no two share a location.
inline constexpr StopPlace kAll[] = {
    kUsage,
    kOpenConfiguration,
    kReadConfiguration,
    kBoardNumber,
    kBoardRange,
    kOpenLog,
    kOpenHeaderFile,
    kOpenTextFile,
    kOpenStripList,
    kReadStripList,
    kStripListLineEnds,
    kReadHeaderRecord,
    kDecodeHeader,
    kStopSignal,
    kBadTextOffset,
    kMeasureText,
    kReadTextToSqueeze,
    kLineTableFull,
    kWriteText,
    kWriteLogEntry,
    kWriteJournal,
    kOpenJournal,
    kRecoverJournal,
    kClearJournal,
    kCloseJournal,
    kReadLogTail,
    kWriteBanner,
    kWriteSummary,
    kSyncLog,
    kCloseLog,
    kSyncText,
    kCloseText,
    kCloseHeaderFile,
    kCloseConfiguration,
    kCloseStripList,
    kDisp1Position,
    kDisp2Position,
    kDisp2Picture,
    kDisp5Position,
    kDisp5Picture,
    kMessagePosition,
    kTakeLockFile,
    kDropLockFile,
    kOpenArchive,
    kWriteArchive,
    kCutArchive,
    kCloseArchive,
    kConfigurationLineEnds,
    kWriteKeywords,
};

}  // namespace pelko::place
