/*
 * Checks the logging macros, the per-category verbosity, the devices behind GLog and the project
 * log file by writing real lines and reading back what arrived. Some tests open an FLogCapture
 * before they log and query it afterwards; others read a device of their own or the file on disk.
 * The categories and GLog are shared by the whole process, so a test that changes one puts it back
 * before it ends, through FScopedVerbosity, ResetToDefault or RemoveOutputDevice. The file tests
 * flush GLog while their project directory is still set and only then look at the files.
 */
#include "CoreMinimal.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Misc/Paths.h"
#include "Testing/LogCapture.h"
#include "Testing/PathsTesting.h"
#include "TempFolder.h"
#include "TeskuTestHelpers.h"

DECLARE_LOG_CATEGORY_EXTERN(LogTeskuTest, Log, All);
DEFINE_LOG_CATEGORY(LogTeskuTest);
// Hidden below Warning by default, but with no compile-time limit in the way, unlike
// LogTeskuCapped, whose second limit stops at Log.
DEFINE_LOG_CATEGORY_STATIC(LogTeskuQuiet, Warning, All);
DEFINE_LOG_CATEGORY_STATIC(LogTeskuCapped, Log, Log);

namespace
{
	/** Restores a category's verbosity when a test changed it. */
	struct FScopedVerbosity
	{
		// Held by reference, so the category must outlive the scope.
		FLogCategoryBase& Category;
		ELogVerbosity::Type Saved;
		// Saved is read in the initialiser list, before the body changes the category; the
		// destructor relies on that order.
		FScopedVerbosity(FLogCategoryBase& InCategory, ELogVerbosity::Type Verbosity) : Category(InCategory), Saved(InCategory.GetVerbosity()) { Category.SetVerbosity(Verbosity); }
		~FScopedVerbosity() { Category.SetVerbosity(Saved); }
	};

	int32 GFormatted = 0;
	// The side effect shows whether a log macro evaluated its arguments: each evaluation adds one
	// to GFormatted.
	int32 CountFormat() { return ++GFormatted; }

	class FRecordingDevice final : public FOutputDevice
	{
	public:
		using FOutputDevice::Serialize;
		// Keeps a copy of the text and drops verbosity and category. The using declaration above
		// keeps the base class's other Serialize overloads visible, which this override would
		// otherwise hide.
		void Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category) override { Lines.Add(FString(V)); }
		TArray<FString> Lines;
	};
}

TEST(Logging, CaptureRecordsCategoryVerbosityAndMessage)
{
	FLogCapture Capture;
	UE_LOG(LogTeskuTest, Warning, TEXT("Job %s (%s) ended %s"), TEXT("j1"), TEXT("import"), TEXT("failed"));
	UE_LOG(LogTeskuTest, Log, TEXT("%d commands"), 12);
	const TArray<FCapturedLogLine> Lines = Capture.GetLines();
	// An assertion rather than an expectation, because the lines below index into the array.
	ASSERT_EQ(Lines.Num(), 2);
	EXPECT_EQ(Lines[0].Category, FName(TEXT("LogTeskuTest")));
	EXPECT_EQ(Lines[0].Verbosity, ELogVerbosity::Warning);
	EXPECT_EQ(Utf8(Lines[0].Message), "Job j1 (import) ended failed");
	EXPECT_EQ(Utf8(Lines[1].Message), "12 commands");
	// Counts one exact verbosity: the Warning line of the same category is not included, or the
	// result would be 2.
	EXPECT_EQ(Capture.Count(ELogVerbosity::Log, FName(TEXT("LogTeskuTest"))), 1);
	EXPECT_TRUE(Capture.Contains(TEXT("ended failed")));
}

TEST(Logging, HiddenLinesAreNotFormattedOrWritten)
{
	FLogCapture Capture;
	// The counter is a global, so it is reset here in case the test runs more than once in a
	// process.
	GFormatted = 0;
	UE_LOG(LogTeskuTest, Verbose, TEXT("%d"), CountFormat());
	EXPECT_EQ(GFormatted, 0) << "arguments of a suppressed line are not evaluated";
	EXPECT_FALSE(UE_LOG_ACTIVE(LogTeskuTest, Verbose));
	EXPECT_TRUE(UE_LOG_ACTIVE(LogTeskuTest, Log));
	EXPECT_TRUE(LogTeskuTest.IsSuppressed(ELogVerbosity::Verbose));
	EXPECT_EQ(UE_GET_LOG_VERBOSITY(LogTeskuTest), ELogVerbosity::Log);
	{
		// Only this block sees Verbose lines; leaving it restores the old level before the
		// remaining checks.
		FScopedVerbosity Raised(LogTeskuTest, ELogVerbosity::VeryVerbose);
		UE_LOG(LogTeskuTest, Verbose, TEXT("now shown %d"), CountFormat());
		EXPECT_EQ(GFormatted, 1);
	}
	UE_LOG(LogTeskuQuiet, Log, TEXT("hidden by default"));
	UE_LOG(LogTeskuQuiet, Warning, TEXT("warning shown"));
	UE_CLOG(false, LogTeskuTest, Error, TEXT("not written"));
	UE_CLOG(true, LogTeskuTest, Error, TEXT("written"));
	// The three are "now shown 1", "warning shown" and "written". The two lines below their
	// category's level and the one with a false condition add nothing.
	EXPECT_EQ(Capture.Num(), 3);
	EXPECT_FALSE(Capture.Contains(TEXT("hidden")));

	// The compile-time limit caps what SetVerbosity can raise.
	LogTeskuCapped.SetVerbosity(ELogVerbosity::VeryVerbose);
	EXPECT_EQ(LogTeskuCapped.GetVerbosity(), ELogVerbosity::Log);
	// NoLogging silences even Error, which the default level would let through.
	LogTeskuCapped.SetVerbosity(ELogVerbosity::NoLogging);
	UE_LOG(LogTeskuCapped, Error, TEXT("off"));
	EXPECT_FALSE(Capture.Contains(TEXT("off")));
	// This category has no FScopedVerbosity here, so the test itself must undo the change.
	LogTeskuCapped.ResetToDefault();
	EXPECT_EQ(LogTeskuCapped.GetVerbosity(), ELogVerbosity::Log);
}

TEST(Logging, LogCommandsSetVerbosityByName)
{
	FScopedVerbosity Restore(LogTeskuTest, ELogVerbosity::Log);
	// Three commands in one string: the first takes effect, the one for an unknown category is
	// passed over, and the one with an unknown level leaves LogTeskuTest at Verbose instead of
	// resetting it.
	UE::Logging::ApplyLogCommands(TEXT("LogTeskuTest Verbose, LogNobody Off, LogTeskuTest bogus"));
	EXPECT_EQ(LogTeskuTest.GetVerbosity(), ELogVerbosity::Verbose);
	// Category names are found without regard to case. The lookup of LogNobody then shows that
	// naming a category in a command does not create it.
	EXPECT_EQ(UE::Logging::FindLogCategory(FName(TEXT("logteskutest"))), &LogTeskuTest);
	EXPECT_EQ(UE::Logging::FindLogCategory(FName(TEXT("LogNobody"))), nullptr);
	EXPECT_EQ(ParseLogVerbosityFromString(TEXT("warning")), ELogVerbosity::Warning);
	EXPECT_EQ(Utf8(ToString(ELogVerbosity::VeryVerbose)), "VeryVerbose");
}

TEST(Logging, LineFormatOfTheEngine)
{
	const FName Category(TEXT("LogTesku"));
	const FString Warning = FOutputDeviceHelper::FormatLogLine(ELogVerbosity::Warning, Category, TEXT("message"));
	const FString Log = FOutputDeviceHelper::FormatLogLine(ELogVerbosity::Log, Category, TEXT("message"));
	const FString Display = FOutputDeviceHelper::FormatLogLine(ELogVerbosity::Display, Category, TEXT("message"));
	// [2026.12.15-03.31.18:123][  0]LogTesku: Warning: message
	ASSERT_GE(Warning.Len(), 30);
	EXPECT_EQ(Warning[0], u'[');
	EXPECT_EQ(Warning[5], u'.');
	EXPECT_EQ(Warning[11], u'-');
	EXPECT_EQ(Warning[20], u':');
	EXPECT_EQ(Warning[24], u']');
	EXPECT_EQ(Warning[25], u'[');
	EXPECT_EQ(Warning[29], u']');
	EXPECT_EQ(Utf8(Warning.RightChop(30)), "LogTesku: Warning: message");
	// Log is the plain level and gets no label, while Warning and Display are named after the
	// category.
	EXPECT_EQ(Utf8(Log.RightChop(30)), "LogTesku: message");
	EXPECT_EQ(Utf8(Display.RightChop(30)), "LogTesku: Display: message");
	FDateTime Stamp;
	EXPECT_TRUE(FDateTime::Parse(Warning.Mid(1, 23), Stamp)) << Utf8(Warning);
	// Without a category the verbosity label goes too, even for an Error.
	EXPECT_EQ(Utf8(FOutputDeviceHelper::FormatLogLine(ELogVerbosity::Error, FName(), TEXT("bare")).RightChop(30)), "bare");
}

TEST(Logging, DevicesAddRemoveAndRedirect)
{
	FRecordingDevice Device;
	GLog->AddOutputDevice(&Device);
	// Added twice on purpose: the device must still get each line once.
	GLog->AddOutputDevice(&Device);
	EXPECT_TRUE(GLog->IsRedirectingTo(&Device));
	UE_LOG(LogTeskuTest, Display, TEXT("once"));
	GLog->Log(FName(TEXT("LogTeskuTest")), ELogVerbosity::Log, TEXT("direct"));
	// GLog was given the address of a local, so the device has to be removed before the test
	// returns.
	GLog->RemoveOutputDevice(&Device);
	UE_LOG(LogTeskuTest, Display, TEXT("after removal"));
	EXPECT_EQ(Device.Lines, (TArray<FString>{TEXT("once"), TEXT("direct")}));
	EXPECT_FALSE(GLog->IsRedirectingTo(&Device));
}

TEST(Logging, LinesFromManyThreadsAreAllCaptured)
{
	FLogCapture Capture;
	std::vector<std::thread> Threads;
	for (int32 Thread = 0; Thread < 8; ++Thread)
	{
		// Thread is captured by value, since the loop changes it while the workers are running.
		Threads.emplace_back([Thread]() {
			for (int32 Index = 0; Index < 200; ++Index) { UE_LOG(LogTeskuQuiet, Error, TEXT("t%d i%d"), Thread, Index); }
		});
	}
	// Joining comes before the count, so that no line is still on its way; destroying a
	// std::thread that was not joined would also end the process.
	for (std::thread& Thread : Threads) { Thread.join(); }
	// 8 threads times 200 lines; a lost or doubled line changes the total.
	EXPECT_EQ(Capture.Count(ELogVerbosity::Error, FName(TEXT("LogTeskuQuiet"))), 1600);
}

TEST(Logging, ProjectLogFileIsWrittenOnceAProjectIsSet)
{
	FTempFolder Folder;
	const FString ProjectDir = Folder / TEXT("LogGame");
	ASSERT_TRUE(IFileManager::Get().MakeDirectory(*ProjectDir, true));
	FString LogPath;
	{
		UE::Testing::FScopedProjectDir Project(ProjectDir);
		UE_LOG(LogTeskuTest, Warning, TEXT("into the project log"));
		// Worked out inside the scope because the log directory follows the current project; the
		// file is read after the scope has ended.
		LogPath = FPaths::ProjectLogDir() / TEXT("LogGame.log");
		GLog->Flush();
	}
	UE_LOG(LogTeskuTest, Warning, TEXT("after the project"));
	FString Text;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Text, *LogPath));
	// The match begins at the bracket that closes the prefix, which leaves out the changing time
	// and frame number, and ends at the line break.
	EXPECT_TRUE(Text.Contains(TEXT("]LogTeskuTest: Warning: into the project log\n"), ESearchCase::CaseSensitive)) << Utf8(Text);
	EXPECT_FALSE(Text.Contains(TEXT("after the project")));
}

TEST(Logging, OnlyTheNewestLogBackupsOfEarlierRunsAreKept)
{
	FTempFolder Folder;
	const FString ProjectDir = Folder / TEXT("LogKeep");
	const FString Logs = ProjectDir / TEXT("Saved/Logs");
	ASSERT_TRUE(IFileManager::Get().MakeDirectory(*Logs, true));
	// Twelve backups from earlier runs, and the last run's log.
	for (int32 Index = 0; Index < 12; ++Index)
	{
		// Index + 1 with two digits gives days 01 to 12, so sorting the names by text also sorts
		// them by date.
		ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("old"), *(Logs / FString::Printf(TEXT("LogKeep-backup-2020.01.%02d-10.00.00.log"), Index + 1))));
	}
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("last run"), *(Logs / TEXT("LogKeep.log"))));
	{
		UE::Testing::FScopedProjectDir Project(ProjectDir);
		UE_LOG(LogTeskuTest, Warning, TEXT("this run"));
		GLog->Flush();
	}
	TArray<FString> Backups;
	IFileManager::Get().FindFiles(Backups, *(Logs / TEXT("LogKeep-backup-*.log")), true, false);
	Backups.Sort();
	// The last run's log becomes a backup as well, which makes 13; keeping 10 drops days 01, 02
	// and 03.
	ASSERT_EQ(Backups.Num(), 10);
	// The three oldest went; the last run's log is among those kept.
	EXPECT_EQ(Utf8(Backups[0]), "LogKeep-backup-2020.01.04-10.00.00.log");
	EXPECT_TRUE(Backups.Last().StartsWith(TEXT("LogKeep-backup-20"))) << Utf8(Backups.Last());
	EXPECT_FALSE(Backups.Last().StartsWith(TEXT("LogKeep-backup-2020")));
}

TEST(LoggingDeathTest, FatalLogsThenStops)
{
	// EXPECT_DEATH runs the statement in a child process and matches its error output, so the
	// message must be written there before the process stops.
	EXPECT_DEATH({ UE_LOG(LogTeskuTest, Fatal, TEXT("cannot go on: %d"), 7); }, "cannot go on: 7");
}
