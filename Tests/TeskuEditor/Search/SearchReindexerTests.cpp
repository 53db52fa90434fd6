// The re-indexer: ReindexNow's outcomes, the start-up run after the registry's scan, the frames,
// texts and summary of a ticked run, cancelling and a silent shut-down.
#include "SearchTestSupport.h"

#include <filesystem>
#include "AssetRegistry/IAssetRegistry.h"
#include "Engine/StaticMesh.h"
#include "Framework/Notifications/NotificationManager.h"
#include "Materials/MaterialInterface.h"
#include "Misc/PackageName.h"
#include "Search/TeskuLocalLibrary.h"
#include "Search/TeskuSearchIndex.h"
#include "Search/TeskuSearchReindexer.h"
#include "Settings/TeskuProjectSettings.h"
#include "TeskuAssetUserData.h"
#include "TeskuTestHelpers.h"
#include "Testing/AssetRegistryTesting.h"
#include "Testing/ClockTesting.h"
#include "Testing/EngineLoopTesting.h"
#include "Testing/LogCapture.h"
#include "Testing/PackageTesting.h"
#include "UObject/Package.h"
#include "Widgets/Notifications/SNotificationList.h"

namespace
{
	// Given to MakeStale once the current tags are written. The search text is among them, which
	// is why an alias cannot be found until the mesh is re-indexed.
	const TArray<const TCHAR*> GStaleTags = {TEXT("TeskuIndexVersion"), TEXT("TeskuName"), TEXT("TeskuKeywords"), TEXT("TeskuSearchText"), TEXT("TeskuSizeCm")};

	// All counts and errors in one string, so a single comparison covers them. Without errors it
	// still ends in "| ", so the expected texts need that last blank.
	std::string DescribeStats(const FTeskuSearchReindexer::FStats& Stats)
	{
		return Utf8(FString::Printf(TEXT("updated %d saved %d unsaved %d failed %d remaining %d | %s"), Stats.Updated, Stats.Saved, Stats.Unsaved, Stats.Failed,
			Stats.Remaining, *FString::Join(Stats.Errors, TEXT("; "))));
	}

	// The phrase is in the line that opens a run, in its summary and in its error lines, so a
	// count of 0 means the run logged none of them.
	int32 SearchDataLines(const FLogCapture& Log)
	{
		int32 Count = 0;
		for (const FCapturedLogLine& Line : Log.GetLines())
		{
			if (Line.Message.Contains(TEXT("Tesku search data"))) { ++Count; }
		}
		return Count;
	}

	/** Each tag write moves the clock past the frame budget, so a frame handles exactly one asset. */
	class FSlowWrites
	{
	public:
		FSlowWrites()
		{
			// The test clock is moved by hand, so the frame budget runs out without any real
			// waiting.
			Handle = IAssetRegistry::GetChecked().OnAssetUpdated().AddLambda([](const FAssetData&) { UE::Testing::AdvanceMonotonicClock(0.05); });
		}
		// Without this the lambda would stay bound and go on moving the clock in later tests.
		~FSlowWrites() { IAssetRegistry::GetChecked().OnAssetUpdated().Remove(Handle); }

	private:
		FDelegateHandle Handle;
	};
}

class FSearchReindexerTest : public FSearchTest
{
protected:
	void TearDown() override
	{
		// Both the settings object and the refused folder are global and outlive a test, so they
		// are put back even when the test stopped at a failed assertion.
		GetMutableDefault<UTeskuProjectSettings>()->bUpdateSearchDataOnStartup = true;
		UE::Testing::SetSavesRefusedUnder(TEXT("/Game/Tesku/Refused/"), false);
		FSearchTest::TearDown();
	}

	/** A saved stool whose alias only its search text knew, with tags of an older format. */
	static UStaticMesh* StaleStool(const TCHAR* PackageName, const TCHAR* AssetId)
	{
		UStaticMesh* Mesh = NewMesh(PackageName, FLooksShape::Box(FVector3f(45, 30, 40)));
		UTeskuAssetUserData* Record = AddRecord(Mesh);
		Record->AssetId = AssetId;
		Record->DisplayName = TEXT("Oak Stool");
		Record->SearchAliases = {TEXT("milking stool")};
		// The record is filled first, as the tags are made from it, and they are made stale last.
		// The alias stays in the record, so a re-index can bring it back. EXPECT is used because
		// the fatal ASSERT needs a function that returns void.
		EXPECT_TRUE(FTeskuSearchIndex::WriteTags(Mesh));
		MakeStale(Mesh, GStaleTags);
		return Mesh;
	}

	// The newest notification, or null when there is none. A test has to fetch it before another
	// one is shown; the shared pointer then keeps the item readable after the run has ended.
	static TSharedPtr<SNotificationItem> LastNotification()
	{
		const TArray<TSharedRef<SNotificationItem>>& All = FSlateNotificationManager::Get().GetAllNotificationsForTesting();
		return All.Num() > 0 ? TSharedPtr<SNotificationItem>(All.Last()) : nullptr;
	}

	static std::string TextOf(const TSharedPtr<SNotificationItem>& Item)
	{
		// A missing notification gives a text that fails the comparison instead of a crash.
		return Item.IsValid() ? Utf8(FNotificationItemTesting::GetText(Item.ToSharedRef()).ToString()) : std::string("(none)");
	}
};

// Every case makes its asset in a folder of its own, so assets left by earlier cases do not get in
// the way. Make runs right before the re-index, so what it arranges last is the state the run
// meets.
TEST_F(FSearchReindexerTest, ReindexNowOutcomes)
{
	struct FCase
	{
		const char* What;
		TFunction<UObject*()> Make;
		const char* Expected;
		/** 1: left dirty, 0: saved clean, -1: not looked at. */
		int32 DirtyAfter;
	};
	const FCase Cases[] = {
		{"a clean package is saved", [] { return StaleStool(TEXT("/Game/Tesku/A/SM_A"), TEXT("a")); }, "updated 1 saved 1 unsaved 0 failed 0 remaining 0 | ", 0},
		{"unsaved changes are never written",
			[] {
				// Already dirty before the run: the tags are updated in memory, but a save would
				// also write the other pending changes, so the package is counted as unsaved and
				// stays dirty.
				UStaticMesh* Mesh = StaleStool(TEXT("/Game/Tesku/B/SM_B"), TEXT("b"));
				(void)Mesh->MarkPackageDirty();
				return Mesh;
			},
			"updated 1 saved 0 unsaved 1 failed 0 remaining 0 | ", 1},
		{"a read-only file",
			[] {
				UStaticMesh* Mesh = StaleStool(TEXT("/Game/Tesku/C/SM_C"), TEXT("c"));
				const FString File = FPackageName::LongPackageNameToFilename(TEXT("/Game/Tesku/C/SM_C"), FPackageName::GetAssetPackageExtension());
				// Takes the owner's write permission from the file on disk. The run counts this as
				// unsaved and reports no error, unlike a save that was tried and failed.
				std::filesystem::permissions(TCHAR_TO_UTF8(*File), std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
				return Mesh;
			},
			"updated 1 saved 0 unsaved 1 failed 0 remaining 0 | ", 1},
		{"no file name",
			[] {
				UStaticMesh* Mesh = NewMesh(TEXT("/Temp/Tesku/SM_T"), FLooksShape::Stool());
				AddRecord(Mesh)->AssetId = TEXT("t");
				// Clean before the run, so "unsaved" can only come from the missing file name and
				// not from earlier changes.
				Mesh->GetPackage()->SetDirtyFlag(false);
				return Mesh;
			},
			"updated 1 saved 0 unsaved 1 failed 0 remaining 0 | ", 1},
		{"a failed save",
			[] {
				UStaticMesh* Mesh = StaleStool(TEXT("/Game/Tesku/Refused/SM_R"), TEXT("r"));
				// Refused once the stool is made, so its set-up is not affected. The refusal
				// covers this folder alone, and TearDown lifts it.
				UE::Testing::SetSavesRefusedUnder(TEXT("/Game/Tesku/Refused/"), true);
				return Mesh;
			},
			"updated 1 saved 0 unsaved 1 failed 0 remaining 0 | /Game/Tesku/Refused/SM_R: could not be saved", 1},
		{"no record", [] { return NewMesh(TEXT("/Game/Tesku/P/SM_P"), FLooksShape::Stool()); },
			"updated 0 saved 0 unsaved 0 failed 1 remaining 0 | /Game/Tesku/P/SM_P.SM_P: no Tesku record to index", -1},
		{"not a mesh", [] { return NewMaterial(TEXT("/Game/Tesku/M/M_M")); },
			"updated 0 saved 0 unsaved 0 failed 1 remaining 0 | /Game/Tesku/M/M_M.M_M: no Tesku record to index", -1},
	};
	for (const FCase& Case : Cases)
	{
		UObject* Asset = Case.Make();
		// The true asks for saving. The call does its work before it returns, so the counts are
		// final here and no run is left behind.
		const FTeskuSearchReindexer::FStats Stats = FTeskuSearchReindexer::Get().ReindexNow({FAssetData(Asset)}, true);
		EXPECT_EQ(DescribeStats(Stats), Case.Expected) << Case.What;
		// The two failing cases carry -1: nothing was written to them, so their dirty flag says
		// nothing about the re-indexer.
		if (Case.DirtyAfter >= 0) { EXPECT_EQ(Asset->GetPackage()->IsDirty(), Case.DirtyAfter == 1) << Case.What; }
	}
	EXPECT_FALSE(FTeskuSearchReindexer::Get().IsRunning());

	// Without the editor's asset subsystem the tags cannot be written: a failure, never an update.
	UStaticMesh* Late = StaleStool(TEXT("/Game/Tesku/L/SM_L"), TEXT("l"));
	// The stool is made before the reboot, because writing its first tags needs the subsystem that
	// is then gone.
	Reboot(EEditorBootMode::NoEditor);
	EXPECT_EQ(DescribeStats(FTeskuSearchReindexer::Get().ReindexNow({FAssetData(Late)}, true)),
		"updated 0 saved 0 unsaved 0 failed 1 remaining 0 | /Game/Tesku/L/SM_L.SM_L: could not write its search data");
}

// Follows one mesh from stale to indexed through the library's queries. The name is found from the
// start, as "SM_Oak_Stool" yields "oak stool"; the alias has to wait for the re-index.
TEST_F(FSearchReindexerTest, AStaleMeshIsFoundByItsAliasOnceReindexedWithoutSaving)
{
	UStaticMesh* Mesh = StaleStool(TEXT("/Game/Tesku/Stool/SM_Oak_Stool"), TEXT("stool-1"));
	FTeskuLocalLibrary& Library = FTeskuLocalLibrary::Get();
	FTeskuLocalQuery Alias;
	Alias.Text = TEXT("milking stool");
	EXPECT_EQ(Library.Query(Alias).Total, 0) << "the alias was only in the lost search text";
	FTeskuLocalQuery Name;
	Name.Text = TEXT("oak stool");
	EXPECT_EQ(Library.Query(Name).Total, 1) << "found by the name made from the asset's";
	const TArray<FAssetData> Stale = Library.NeedingReindex();
	ASSERT_EQ(Stale.Num(), 1);

	// Without saving, the mesh counts neither as saved nor as unsaved: "unsaved" is for packages
	// that were meant to be saved and were not. The dirty flag checked next shows that the change
	// is still pending.
	EXPECT_EQ(DescribeStats(FTeskuSearchReindexer::Get().ReindexNow(Stale, false)), "updated 1 saved 0 unsaved 0 failed 0 remaining 0 | ");
	EXPECT_TRUE(Mesh->GetPackage()->IsDirty());
	// The same query as before now succeeds although nothing was saved, so the library sees the
	// tags in memory.
	const FTeskuLocalResult Found = Library.Query(Alias);
	ASSERT_EQ(Found.Total, 1);
	EXPECT_TRUE(Found.Assets[0].bIndexed);
	EXPECT_TRUE(Library.NeedingReindex().IsEmpty());
}

TEST_F(FSearchReindexerTest, StartUpWaitsForTheScanAndRunsOnce)
{
	StaleStool(TEXT("/Game/Tesku/A/SM_A"), TEXT("a"));
	StaleStool(TEXT("/Game/Tesku/B/SM_B"), TEXT("b"));
	FTeskuSearchReindexer& Reindexer = FTeskuSearchReindexer::Get();
	// Loading has to begin before ScheduleAtStartup, so that the re-indexer finds a scan under way
	// and waits for its end.
	UE::Testing::BeginAssetRegistryLoading();
	Reindexer.ScheduleAtStartup();
	EXPECT_TRUE(Reindexer.IsScheduled());
	EXPECT_FALSE(Reindexer.IsRunning()) << "nothing before the scan ends";
	UE::Testing::PumpOnce();
	EXPECT_FALSE(Reindexer.IsRunning());

	// Captured before loading finishes, because the run starts inside that call and its opening
	// line would be missed otherwise.
	FLogCapture Log;
	UE::Testing::FinishAssetRegistryLoading();
	EXPECT_TRUE(Reindexer.IsRunning());
	// The limit makes a run that never ends fail here instead of hanging the test.
	ASSERT_TRUE(UE::Testing::PumpUntil([&Reindexer] { return !Reindexer.IsRunning(); }, 30.0));
	EXPECT_EQ(DescribeStats(Reindexer.LastStats()), "updated 2 saved 2 unsaved 0 failed 0 remaining 0 | ");
	EXPECT_FALSE(Reindexer.IsScheduled()) << "the files-loaded binding is gone";
	EXPECT_TRUE(Log.Contains(TEXT("Updating Tesku search data on 2 asset(s).")));
	EXPECT_TRUE(Log.Contains(TEXT("Tesku search data: 2 updated, 2 saved, 0 left unsaved, 0 failed, 0 remaining.")));

	Log.Clear();
	// A second scan would start another run if the binding were still there. The log was cleared,
	// so even a single line about search data would show.
	UE::Testing::BeginAssetRegistryLoading();
	UE::Testing::FinishAssetRegistryLoading();
	EXPECT_FALSE(Reindexer.IsRunning()) << "one run per start-up";
	EXPECT_EQ(SearchDataLines(Log), 0);
}

TEST_F(FSearchReindexerTest, StartUpIsSilentWhenOffUpToDateOrInACommandlet)
{
	struct FCase
	{
		const char* What;
		TFunction<void()> Arrange;
	};
	const FCase Cases[] = {
		{"the setting off",
			[] {
				StaleStool(TEXT("/Game/Tesku/A/SM_A"), TEXT("a"));
				GetMutableDefault<UTeskuProjectSettings>()->bUpdateSearchDataOnStartup = false;
			}},
		{"nothing stale", [] { SavedMesh(TEXT("/Game/Tesku/B/SM_B"), TEXT("b"), TEXT("Bench")); }},
		{"a commandlet",
			[] {
				StaleStool(TEXT("/Game/Tesku/C/SM_C"), TEXT("c"));
				// The stale mesh is there before the switch, so the silence comes from the boot
				// mode and not from a lack of work.
				Reboot(EEditorBootMode::Commandlet);
			}},
	};
	for (const FCase& Case : Cases)
	{
		// Each case starts afresh in editor mode, as the one before may have left assets or
		// another boot mode behind. The tags are registered again before Arrange makes its meshes.
		StartAgain();
		Reboot(EEditorBootMode::Editor);
		FTeskuSearchIndex::RegisterTags();
		Case.Arrange();
		// Compared with the count afterwards rather than with 0, as earlier notifications may
		// still be listed.
		const int32 NotificationsBefore = FSlateNotificationManager::Get().GetAllNotificationsForTesting().Num();
		FLogCapture Log;
		FTeskuSearchReindexer::Get().ScheduleAtStartup();
		// One frame, so that a start put off to the next tick would show as well.
		UE::Testing::PumpOnce();
		EXPECT_FALSE(FTeskuSearchReindexer::Get().IsScheduled()) << Case.What;
		EXPECT_EQ(SearchDataLines(Log), 0) << Case.What;
		EXPECT_EQ(FSlateNotificationManager::Get().GetAllNotificationsForTesting().Num(), NotificationsBefore) << Case.What;
		// Put back inside the loop; otherwise the cases after the first would be silent because of
		// the setting and not for their own reason.
		GetMutableDefault<UTeskuProjectSettings>()->bUpdateSearchDataOnStartup = true;
	}
}

TEST_F(FSearchReindexerTest, ATickedRunShowsItsProgressOneFrameAtATime)
{
	Reboot(EEditorBootMode::Editor);
	TArray<FAssetData> List;
	for (const TCHAR* Name : {TEXT("A"), TEXT("B"), TEXT("C")})
	{
		List.Add(FAssetData(StaleStool(*FString::Printf(TEXT("/Game/Tesku/%s/SM_%s"), Name, Name), Name)));
	}
	FTeskuSearchReindexer& Reindexer = FTeskuSearchReindexer::Get();
	// Made after the stools, so their own tag writes do not move the clock, and alive until the
	// end of the test, so each frame of the run handles one asset.
	const FSlowWrites Slow;
	FLogCapture Log;
	Reindexer.Start(List, true);
	ASSERT_TRUE(Reindexer.IsRunning());
	const TSharedPtr<SNotificationItem> Item = LastNotification();
	ASSERT_TRUE(Item.IsValid());
	const FNotificationInfo& Info = FNotificationItemTesting::GetInfo(Item.ToSharedRef());
	EXPECT_TRUE(Info.bUseThrobber);
	// The item does not expire by itself; it stays up until the run completes it.
	EXPECT_FALSE(Info.bFireAndForget);
	EXPECT_FLOAT_EQ(Info.ExpireDuration, 4.0f);
	ASSERT_EQ(Info.ButtonDetails.Num(), 1);
	EXPECT_EQ(Utf8(Info.ButtonDetails[0].Text.ToString()), "Cancel");
	EXPECT_EQ(Utf8(Info.ButtonDetails[0].ToolTip.ToString()), "Stop for now; the rest are updated next time the editor starts");
	// The button shows while the run is pending and hides in the other states, when there is
	// nothing left to cancel.
	for (const SNotificationItem::ECompletionState State : {SNotificationItem::CS_None, SNotificationItem::CS_Success, SNotificationItem::CS_Fail})
	{
		EXPECT_EQ(Info.ButtonDetails[0].GetVisibility(State), EVisibility::Collapsed);
	}
	EXPECT_EQ(Info.ButtonDetails[0].GetVisibility(SNotificationItem::CS_Pending), EVisibility::Visible);
	EXPECT_EQ(Item->GetCompletionState(), SNotificationItem::CS_Pending);
	// Start handles no asset itself: the count stays at 0 until the first frame.
	EXPECT_EQ(TextOf(Item), "Updating Tesku search data (0 of 3 assets)");

	// A second Start during a run is ignored. Had its false been taken over, the summary below
	// would not say that 3 were saved.
	Reindexer.Start(List, false);
	UE::Testing::PumpOnce();
	EXPECT_EQ(Reindexer.LastStats().Remaining, 2) << "at least one asset per frame, and the budget ends the frame";
	EXPECT_EQ(TextOf(Item), "Updating Tesku search data (1 of 3 assets)");
	UE::Testing::PumpOnce();
	EXPECT_EQ(TextOf(Item), "Updating Tesku search data (2 of 3 assets)");
	// The third frame handles the last asset and also ends the run; no further frame is needed.
	UE::Testing::PumpOnce();
	EXPECT_FALSE(Reindexer.IsRunning());
	EXPECT_EQ(DescribeStats(Reindexer.LastStats()), "updated 3 saved 3 unsaved 0 failed 0 remaining 0 | ") << "the run kept its own save choice";
	EXPECT_EQ(TextOf(Item), "Tesku search data updated on 3 assets");
	EXPECT_EQ(Item->GetCompletionState(), SNotificationItem::CS_Success);
	EXPECT_TRUE(Log.Contains(TEXT("Updating Tesku search data on 3 asset(s).")));
	EXPECT_TRUE(Log.Contains(TEXT("Tesku search data: 3 updated, 3 saved, 0 left unsaved, 0 failed, 0 remaining.")));

	// Empty lists change nothing, not even the last counts.
	Reindexer.Start({}, true);
	EXPECT_FALSE(Reindexer.IsRunning());
	EXPECT_EQ(Reindexer.LastStats().Updated, 3);
}

TEST_F(FSearchReindexerTest, TheEndTextsSayWhatNeedsSavingFailedOrWasLeft)
{
	Reboot(EEditorBootMode::Editor);
	FTeskuSearchReindexer& Reindexer = FTeskuSearchReindexer::Get();
	const FSlowWrites Slow;

	// Unsaved and failed: shown as failed, each error line logged as a warning.
	UStaticMesh* Dirty = StaleStool(TEXT("/Game/Tesku/D/SM_D"), TEXT("d"));
	(void)Dirty->MarkPackageDirty();
	UStaticMesh* Plain = NewMesh(TEXT("/Game/Tesku/P/SM_P"), FLooksShape::Stool());
	{
		FLogCapture Log;
		// The mesh without a record comes first, so the run has to go on past a failure to reach
		// the dirty one.
		Reindexer.Start({FAssetData(Plain), FAssetData(Dirty)}, true);
		ASSERT_TRUE(UE::Testing::PumpUntil([&Reindexer] { return !Reindexer.IsRunning(); }, 30.0));
		EXPECT_EQ(TextOf(LastNotification()), "Tesku search data updated on 1 assets (1 need saving)");
		EXPECT_EQ(LastNotification()->GetCompletionState(), SNotificationItem::CS_Fail);
		EXPECT_TRUE(Log.Contains(TEXT("Tesku search data: 1 updated, 0 saved, 1 left unsaved, 1 failed, 0 remaining.")));
		// Exactly one warning: the error line. The summary is logged at another level, even when
		// something failed.
		EXPECT_EQ(Log.Count(ELogVerbosity::Warning, FName(TEXT("LogTesku"))), 1);
		EXPECT_TRUE(Log.Contains(TEXT("Tesku search data: /Game/Tesku/P/SM_P.SM_P: no Tesku record to index")));
	}

	// Cancelled through its button after one frame: the rest is left for the next start.
	TArray<FAssetData> List;
	for (const TCHAR* Name : {TEXT("A"), TEXT("B"), TEXT("C")})
	{
		List.Add(FAssetData(StaleStool(*FString::Printf(TEXT("/Game/Tesku/%s/SM_%s"), Name, Name), Name)));
	}
	FLogCapture Log;
	Reindexer.Start(List, true);
	const TSharedPtr<SNotificationItem> Item = LastNotification();
	UE::Testing::PumpOnce();
	// Does what a click would do. ExecuteIfBound is silent when nothing is bound, but then the run
	// would go on and the next check would fail.
	FNotificationItemTesting::GetInfo(Item.ToSharedRef()).ButtonDetails[0].Callback.ExecuteIfBound();
	EXPECT_FALSE(Reindexer.IsRunning());
	// One asset was handled in the single frame and 3 - 1 = 2 are left. Cancelling counts as
	// success, not as failure.
	EXPECT_EQ(TextOf(Item), "Tesku search data: 1 updated; 2 left for next time");
	EXPECT_EQ(Item->GetCompletionState(), SNotificationItem::CS_Success);
	EXPECT_TRUE(Log.Contains(TEXT("Tesku search data: 1 updated, 1 saved, 0 left unsaved, 0 failed, 2 remaining (cancelled).")));
	// Cancelling with no run under way has to leave the last counts alone.
	Reindexer.Cancel();
	EXPECT_EQ(Reindexer.LastStats().Remaining, 2);
	// The meshes of the first part do not add to this: one has no record and the other has its new
	// tags in memory.
	EXPECT_EQ(FTeskuLocalLibrary::Get().NeedingReindex().Num(), 2) << "still stale, found again at the next start";
}

TEST_F(FSearchReindexerTest, ShutdownDetachesSilently)
{
	Reboot(EEditorBootMode::Editor);
	FTeskuSearchReindexer& Reindexer = FTeskuSearchReindexer::Get();
	const FSlowWrites Slow;
	TArray<FAssetData> List;
	for (const TCHAR* Name : {TEXT("A"), TEXT("B"), TEXT("C")})
	{
		List.Add(FAssetData(StaleStool(*FString::Printf(TEXT("/Game/Tesku/%s/SM_%s"), Name, Name), Name)));
	}
	Reindexer.Start(List, true);
	const TSharedPtr<SNotificationItem> Item = LastNotification();
	// Two frames, so two of the three assets are done and the run is still going when it is shut
	// down.
	UE::Testing::PumpOnce();
	UE::Testing::PumpOnce();

	// Captured after the start, whose own line would otherwise be counted.
	FLogCapture Log;
	Reindexer.Shutdown();
	// A frame after the shut-down would handle the third asset if the run were still being ticked;
	// the count of 2 below shows that it is not.
	UE::Testing::PumpOnce();
	EXPECT_FALSE(Reindexer.IsRunning());
	EXPECT_EQ(SearchDataLines(Log), 0);
	EXPECT_EQ(Reindexer.LastStats().Updated, 2);
	// The notification is left as it was, neither faded out nor given an end text, which sets a
	// shut-down apart from a cancel.
	EXPECT_FALSE(FNotificationItemTesting::IsFadingOut(Item.ToSharedRef()));
	EXPECT_EQ(TextOf(Item), "Updating Tesku search data (2 of 3 assets)");

	// The second way to be interrupted: shut down while still waiting for the scan, before a run
	// exists.
	UE::Testing::BeginAssetRegistryLoading();
	Reindexer.ScheduleAtStartup();
	Reindexer.Shutdown();
	EXPECT_FALSE(Reindexer.IsScheduled());
	UE::Testing::FinishAssetRegistryLoading();
	EXPECT_FALSE(Reindexer.IsRunning()) << "the files-loaded binding went with the shut-down";
}
