// The job toasts: which ended jobs are announced, how they are grouped, their buttons and what
// each button does, with notifications taken by the capture hook and the flush delay passed on
// the clock seam.
#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "AssetRegistry/IAssetRegistry.h"
#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuSchema.h"
#include "Dom/JsonObject.h"
#include "Editor.h"
#include "Editor/EditorBoot.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "Framework/Application/SlateApplication.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "History/TeskuHistory.h"
#include "Integration/TeskuJobToasts.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/FileHelper.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Selection.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "TeskuJobDrain.h"
#include "TeskuTestHelpers.h"
#include "Support/TeskuTestPictures.h"
#include "TempFolder.h"
#include "Testing/AssetRegistryTesting.h"
#include "Testing/ClockTesting.h"
#include "Testing/ContentBrowserTesting.h"
#include "Testing/EngineLoopTesting.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PathsTesting.h"
#include "UI/Kit/TeskuUiNotify.h"
#include "UObject/Package.h"
#include "Widgets/SWindow.h"

namespace
{
	// One notification as the hook received it. The buttons keep their real callbacks, so a test
	// can click them long after the toast was captured.
	struct FShownToast
	{
		std::string Text;
		ETeskuNotifyKind Kind;
		TArray<FTeskuNotifyButton> Buttons;

		std::vector<std::string> Labels() const
		{
			std::vector<std::string> Out;
			for (const FTeskuNotifyButton& Button : Buttons) { Out.push_back(Utf8(Button.Label.ToString())); }
			return Out;
		}

		// Runs the first button that has this label and a bound callback. If there is none the
		// test fails with the toast's text, so a button that was left out cannot pass unnoticed.
		void Click(const char* Label) const
		{
			for (const FTeskuNotifyButton& Button : Buttons)
			{
				if (Utf8(Button.Label.ToString()) == Label && Button.OnClick) { Button.OnClick(); return; }
			}
			ADD_FAILURE() << "no button " << Label << " on " << Text;
		}
	};

	// What one job of EndJobs is and how it ends. An empty Result makes a succeeded job return an
	// empty object; Error is read for a failed job.
	struct FJobSpec
	{
		const char* Kind;
		ETeskuJobStatus Status;
		std::string Result;
		const char* Error = "";
	};

	// Runs real jobs through the job manager and watches what the toasts say. NotifyHook puts each
	// notification into Shown, open_tesku_tab is replaced by a recorder, and the history lives in
	// a temporary folder. Slate is not started here; the one test that opens a window does that
	// itself.
	class FTeskuJobToastsTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			UE::Testing::SetProjectDir(Project.Path());
			UE::Testing::ResetAssetRegistry();
			UE::Editor::Boot(EEditorBootMode::HeadlessEditor);
			UE::Testing::ResetContentBrowserSyncs();
			FTeskuHistory::Get().UseFolder(History.Path());
			FTeskuCommandRegistry::Get().Reset();
			FTeskuCommandBuilder(TEXT("open_tesku_tab"))
				.Params(FTeskuSchema::AnyObject(TEXT("any")))
				.Handler([this](const TSharedPtr<FJsonObject>& Params) -> FTeskuCommandResult
					{
						FString Text;
						FJsonSerializer::Serialize(Params.ToSharedRef(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
						TabCalls.push_back(Utf8(Text));
						return MakeValue(MakeShared<FJsonObject>());
					})
				.Register();
			// Captures this fixture, so TearDown has to clear the hook before the fixture is
			// destroyed.
			TeskuUi::NotifyHook = [this](const FText& Text, ETeskuNotifyKind Kind, const TArray<FTeskuNotifyButton>& Buttons)
			{ Shown.push_back({Utf8(Text.ToString()), Kind, Buttons}); };
		}

		// The toasts stop first, so jobs that end during the drain are not announced. The jobs are
		// drained before the hook, the command registry and the editor they may still reach go
		// away.
		void TearDown() override
		{
			StopJobToasts();
			DrainTeskuJobs();
			TeskuUi::NotifyHook = nullptr;
			// Moves the history off the temporary folder, which is deleted with the fixture.
			FTeskuHistory::Get().UseFolder(FString());
			FTeskuCommandRegistry::Get().Reset();
			UE::Editor::Shutdown();
			UE::Testing::UnloadPackages();
			UE::Testing::ResetInMemoryPackages();
			UE::Testing::ResetProjectDir();
		}

		/** Starts the jobs, lets each end as told, and finalizes them all in one pass of the loop, as
		 *  jobs that end close together are. */
		TArray<TSharedRef<FTeskuJob>> EndJobs(const std::vector<FJobSpec>& Specs)
		{
			// The core ticker counts a delay from its last pass: one pass now, so the flush delay
			// starts here and not at the end of a slow set-up.
			UE::Testing::PumpOnce();
			// Taken after the pass above, so the measured time starts where the ticker starts
			// counting.
			const double Began = FPlatformTime::Seconds();
			TArray<TSharedRef<FTeskuJob>> Jobs;
			for (const FJobSpec& Spec : Specs)
			{
				TSharedPtr<FJsonObject> Result;
				if (!Spec.Result.empty())
				{
					FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(FString(UTF8_TO_TCHAR(Spec.Result.c_str()))), Result);
				}
				const ETeskuJobStatus Status = Spec.Status;
				const FString Error(UTF8_TO_TCHAR(Spec.Error));
				// The job's function captures copies, because it runs on another thread and may
				// still be running when the loop has moved on to the next spec.
				auto Started = FTeskuJobManager::Get().Start(FString(UTF8_TO_TCHAR(Spec.Kind)), nullptr, NAME_None, FString(), FString(),
					[Status, Result, Error](FTeskuJobContext& Context) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
					{
						// Keeps the job running until Cancel reaches it. The cancel has to cut the
						// sleep short, since the wait below gives up after 30 seconds.
						if (Status == ETeskuJobStatus::Cancelled) { Context.Sleep(600.0); }
						if (Status == ETeskuJobStatus::Failed) { return MakeError(FTeskuError::Service(Error, TEXT("failed"))); }
						return MakeValue(Result.IsValid() ? Result : MakeShared<FJsonObject>());
					});
				EXPECT_TRUE(Started.HasValue());
				// A refused start is left out, so the returned jobs match the specs by index only
				// when all of them started.
				if (!Started.HasValue()) { continue; }
				Jobs.Add(Started.GetValue());
				if (Status == ETeskuJobStatus::Cancelled) { FTeskuJobManager::Get().Cancel(Started.GetValue()->Id); }
			}
			// Their ends wait on this thread: none is finalized before all have ended.
			const double Deadline = FPlatformTime::Seconds() + 30.0;
			// Sleeps without running the loop, which is what holds the ends back. The deadline
			// turns a stuck job into a failed check below instead of a hang.
			while (Jobs.ContainsByPredicate([](const TSharedRef<FTeskuJob>& Job) { return !Job->IsTerminal(); }) && FPlatformTime::Seconds() < Deadline)
			{
				FPlatformProcess::Sleep(0.001f);
			}
			// Here the loop runs and the jobs are finalized. A loaded machine can also reach the
			// flush delay in this step, which is why the time is measured.
			EXPECT_TRUE(UE::Testing::PumpUntil([] { return AllTeskuJobsFinalized(); }, 30.0));
			EndJobsSeconds = FPlatformTime::Seconds() - Began;
			return Jobs;
		}

		/** Whether the last EndJobs took less than the flush delay: only then can the flush not have run
		 *  in its pumping yet (a loaded machine can take longer). */
		bool EndedBeforeTheDelay() const { return EndJobsSeconds < JobToastsDelaySeconds; }
		// Set by each EndJobs, so it describes the last group alone.
		double EndJobsSeconds = 0.0;

		/** Past the flush delay on the clock seam, then one pass of the loop. */
		static void PassTheDelay()
		{
			// The extra 0.1 seconds puts the clock clearly past the delay and not exactly on it.
			UE::Testing::AdvanceMonotonicClock(JobToastsDelaySeconds + 0.1);
			UE::Testing::PumpOnce();
		}

		// Gives the first toast whose text starts with Prefix. The pointer leads into Shown, so it
		// must not be used after another toast has arrived, since the vector may have moved its
		// elements.
		const FShownToast* FindShown(const std::string& Prefix) const
		{
			for (const FShownToast& Toast : Shown)
			{
				// Searching backwards from position 0 can match only at the start of the text.
				if (Toast.Text.rfind(Prefix, 0) == 0) { return &Toast; }
			}
			return nullptr;
		}

		UWorld* World() const { return GEditor->GetEditorWorldContext().World(); }

		AStaticMeshActor* Place(const TCHAR* Label)
		{
			AStaticMeshActor* Actor = World()->SpawnActor<AStaticMeshActor>(FVector::ZeroVector, FRotator::ZeroRotator);
			Actor->SetActorLabel(Label);
			return Actor;
		}

		// Writes no file: the mesh exists in memory, and AssetCreated makes it known to the asset
		// registry, where the browse button looks it up.
		static UStaticMesh* SavedMesh(const TCHAR* Name)
		{
			UPackage* Package = CreatePackage(*(FString(TEXT("/Game/Tesku/T/")) + Name));
			UStaticMesh* Mesh = NewObject<UStaticMesh>(Package, Name, RF_Public | RF_Standalone);
			IAssetRegistry::GetChecked().AssetCreated(Mesh);
			return Mesh;
		}

		void WriteHistory(const std::string& EntriesJson)
		{
			const std::string Text = R"({"version":1,"entries":)" + EntriesJson + "}";
			ASSERT_TRUE(FFileHelper::SaveStringToFile(FString(UTF8_TO_TCHAR(Text.c_str())), *(History / TEXT("history.json"))));
			// Pointing the history at the same folder again makes it read the file just written.
			FTeskuHistory::Get().UseFolder(History.Path());
		}

		// The paths and the name go into the JSON unescaped, so they must hold no quotes or
		// backslashes. An empty ActorPath gives a list with one empty string, not an empty list.
		static std::string ImportResult(const FString& AssetPath, const FString& ActorPath, const char* Name = "Oak Barrel")
		{
			return std::string(R"({"imported":[{"display_name":")") + Name + R"(","asset_path":")" + Utf8(AssetPath) + R"(","actor_paths":[")"
				+ Utf8(ActorPath) + R"("]}]})";
		}

		FTempFolder Project;
		FTempFolder History;
		std::vector<FShownToast> Shown;
		std::vector<std::string> TabCalls;
	};
}

// Four jobs end and two toasts follow: the cancelled Create says nothing, and load_thumbnails is
// not an announced kind. The buttons of both toasts are then clicked and their effects checked.
TEST_F(FTeskuJobToastsTest, FourEndedJobsGiveTheImportAndTheFailedRetextureOnly)
{
	StartJobToasts();
	UStaticMesh* Mesh = SavedMesh(TEXT("SM_Oak_Barrel"));
	AStaticMeshActor* Barrel = Place(TEXT("Oak Barrel"));
	EndJobs({
		{"import_assets", ETeskuJobStatus::Succeeded, ImportResult(Mesh->GetPathName(), Barrel->GetPathName())},
		{"retexture", ETeskuJobStatus::Failed, "", "No credits left."},
		{"create_3d_asset", ETeskuJobStatus::Cancelled, R"({"asset_path":"/Game/T/SM_X.SM_X"})"},
		{"load_thumbnails", ETeskuJobStatus::Succeeded, R"({"material":"x"})"},
	});
	// Checked only when the jobs ended in time, because on a slow machine the flush may already
	// have run.
	if (EndedBeforeTheDelay()) { EXPECT_TRUE(Shown.empty()) << "shown before the delay"; }
	PassTheDelay();
	ASSERT_EQ(Shown.size(), 2u);
	const FShownToast* Import = FindShown("Imported Oak Barrel.");
	const FShownToast* Retexture = FindShown("Retexture failed: No credits left.");
	ASSERT_NE(Import, nullptr);
	ASSERT_NE(Retexture, nullptr);
	EXPECT_EQ(Import->Kind, ETeskuNotifyKind::Success);
	EXPECT_EQ(Import->Labels(), (std::vector<std::string>{"Show in level", "Browse to asset"}));
	EXPECT_EQ(Retexture->Text, "Retexture failed: No credits left.");
	EXPECT_EQ(Retexture->Kind, ETeskuNotifyKind::Failure);
	// A failure has no target to show, so it offers the Jobs tab alone.
	EXPECT_EQ(Retexture->Labels(), (std::vector<std::string>{"Open Jobs"}));

	Retexture->Click("Open Jobs");
	EXPECT_EQ(TabCalls, (std::vector<std::string>{R"({"tab":"Jobs"})"}));

	Place(TEXT("Other"));
	// Another actor is selected first, so the check below proves that the button replaces the
	// selection and does not add to it.
	GEditor->SelectActor(World()->SpawnActor<AStaticMeshActor>(FVector::ZeroVector, FRotator::ZeroRotator), true, true);
	Import->Click("Show in level");
	ASSERT_EQ(GEditor->GetSelectedActors()->Num(), 1);
	EXPECT_EQ(GEditor->GetSelectedActors()->GetSelectedObject(0), Barrel);

	Import->Click("Browse to asset");
	const TArray<UE::Testing::FContentBrowserSync> Syncs = UE::Testing::ContentBrowserSyncs();
	ASSERT_EQ(Syncs.Num(), 1);
	ASSERT_EQ(Syncs[0].Assets.Num(), 1);
	EXPECT_EQ(Utf8(Syncs[0].Assets[0].GetObjectPathString()), Utf8(Mesh->GetPathName()));
	EXPECT_FALSE(Syncs[0].bAllowLockedBrowsers);
	EXPECT_TRUE(Syncs[0].bFocusContentBrowser);

	// Another change and another flush say nothing more about the same jobs.
	FTeskuJobManager::Get().OnChanged.Broadcast();
	PassTheDelay();
	// A direct flush covers the case where no timer is armed.
	FlushJobToasts();
	EXPECT_EQ(Shown.size(), 2u);
}

// Five jobs make four toasts. The two succeeded imports join although one kind is written in
// capitals, while the failed import stays apart from them. The PBR job succeeded but made no maps,
// so it is shown as a failure.
TEST_F(FTeskuJobToastsTest, GroupsFollowKindAndOutcome)
{
	StartJobToasts();
	UStaticMesh* Mesh = SavedMesh(TEXT("SM_Oak_Barrel"));
	const FString Actor = Place(TEXT("Oak Barrel"))->GetPathName();
	EndJobs({
		{"import_assets", ETeskuJobStatus::Succeeded, ImportResult(Mesh->GetPathName(), Actor)},
		{"IMPORT_ASSETS", ETeskuJobStatus::Succeeded, ImportResult(TEXT("/Game/T/SM_Pine_Crate.SM_Pine_Crate"), Actor, "Pine Crate")},
		{"import_assets", ETeskuJobStatus::Failed, "", "Download failed."},
		{"create_3d_asset", ETeskuJobStatus::Succeeded,
			std::string(R"({"asset_path":")") + Utf8(Mesh->GetPathName()) + R"(","import":{"display_name":"Chair","actor_paths":[")" + Utf8(Actor) + R"("]}})"},
		{"generate_pbr", ETeskuJobStatus::Succeeded, R"({"items":[{"object":"Stool","status":"ERROR"}]})"},
	});
	PassTheDelay();
	struct FExpected
	{
		const char* Text;
		ETeskuNotifyKind Kind;
		std::vector<std::string> Labels;
	};
	// The second import's asset is not in the registry, yet the button says "assets": the label
	// counts the paths, and the registry matters when the button is clicked. The Create takes its
	// asset path from the outer result, since its import names none.
	const FExpected Expected[] = {
		{"Imported 2 assets.", ETeskuNotifyKind::Success, {"Show in level", "Browse to assets"}},
		{"Import failed: Download failed.", ETeskuNotifyKind::Failure, {"Open Jobs"}},
		{"Created Chair.", ETeskuNotifyKind::Success, {"Show in level", "Browse to asset"}},
		{"Add PBR made no maps: 1 meshes failed. The Jobs tab has the reasons.", ETeskuNotifyKind::Failure, {"Open Jobs"}},
	};
	// The jobs end side by side on their threads, so the groups come in the order the jobs
	// ended: each is found by its text.
	ASSERT_EQ(Shown.size(), std::size(Expected));
	for (const FExpected& Each : Expected)
	{
		const FShownToast* Toast = FindShown(Each.Text);
		ASSERT_NE(Toast, nullptr) << Each.Text;
		// FindShown matches the beginning only, so the full text is compared as well.
		EXPECT_EQ(Toast->Text, Each.Text);
		EXPECT_EQ(Toast->Kind, Each.Kind) << Each.Text;
		EXPECT_EQ(Toast->Labels(), Each.Labels) << Each.Text;
	}
}

// Walks through the conditions for Compare: one job with both pictures gets the button, while two
// jobs in a group, or an entry without an after picture, do not.
TEST_F(FTeskuJobToastsTest, CompareOnlyForOneJobWithBothPictures)
{
	StartJobToasts();
	UStaticMesh* Mesh = SavedMesh(TEXT("SM_Crate"));
	const FString Actor = Place(TEXT("Crate"))->GetPathName();
	const std::string Result = std::string(R"({"object":"Crate","target":{"asset_path":")") + Utf8(Mesh->GetPathName()) + R"(","actor_path":")" + Utf8(Actor) + R"("}})";
	TArray<TSharedRef<FTeskuJob>> One = EndJobs({{"retexture", ETeskuJobStatus::Succeeded, Result}});
	// The window shows only pictures it can read.
	const std::string Before = Utf8(TeskuTestPictures::WritePng(History / TEXT("b.png"), 8, 8));
	const std::string After = Utf8(TeskuTestPictures::WritePng(History / TEXT("a.png"), 8, 8));
	// Written after the job ended, since its id is not known earlier, and before the delay is
	// passed, since the flush decides on the button. The id is in upper case, so the entry must be
	// found whatever its case.
	WriteHistory(R"([{"id":")" + Utf8(One[0]->Id.ToUpper()) + R"(","kind":"retexture","name":"Crate","before":")" + Before + R"(","after":")" + After + R"("}])");
	PassTheDelay();
	ASSERT_EQ(Shown.size(), 1u);
	EXPECT_EQ(Shown[0].Labels(), (std::vector<std::string>{"Show in level", "Compare", "Browse to asset"}));
	// Started just for the window that Compare opens, and shut down again before the next group of
	// jobs.
	FSlateApplication::Create();
	Shown[0].Click("Compare");
	// The window belongs to the editor's main window, so it is the last of them all.
	const int32 Windows = FSlateApplication::Get().GetAllWindows().Num();
	ASSERT_GE(Windows, 1);
	EXPECT_EQ(Utf8(FSlateApplication::Get().GetAllWindows().Last()->GetTitle().ToString()), "Before and after: Crate");
	// The entry gone since: Compare opens nothing.
	WriteHistory("[]");
	// The toast is the same as before, so the entry is looked up again at the click and not kept
	// from the flush.
	Shown[0].Click("Compare");
	EXPECT_EQ(FSlateApplication::Get().GetAllWindows().Num(), Windows);
	FSlateApplication::Shutdown();

	// Both jobs have an entry with two pictures, so it is the size of the group that takes the
	// button away.
	TArray<TSharedRef<FTeskuJob>> Two = EndJobs({{"retexture", ETeskuJobStatus::Succeeded, Result}, {"retexture", ETeskuJobStatus::Succeeded, Result}});
	WriteHistory(R"([{"id":")" + Utf8(Two[0]->Id) + R"(","before":"b.png","after":"a.png"},{"id":")" + Utf8(Two[1]->Id) + R"(","before":"b.png","after":"a.png"}])");
	PassTheDelay();
	ASSERT_EQ(Shown.size(), 2u);
	// Shown keeps growing through the test: the first toast is still at index 0 and this group's
	// is at 1.
	EXPECT_EQ(Shown[1].Labels(), (std::vector<std::string>{"Show in level", "Browse to asset"}));

	TArray<TSharedRef<FTeskuJob>> NoAfter = EndJobs({{"retexture", ETeskuJobStatus::Succeeded, Result}});
	WriteHistory(R"([{"id":")" + Utf8(NoAfter[0]->Id) + R"(","before":"b.png"}])");
	PassTheDelay();
	ASSERT_EQ(Shown.size(), 3u);
	EXPECT_EQ(Shown[2].Labels(), (std::vector<std::string>{"Show in level", "Browse to asset"}));

}

// Follows the start and stop of the toasts through four situations: a job that ended before the
// start, a start made twice, a stop while a flush is waiting, and a new start after jobs ended
// unseen.
TEST_F(FTeskuJobToastsTest, EarlierJobsAndStoppedToastsAnnounceNothing)
{
	EndJobs({{"import_assets", ETeskuJobStatus::Succeeded, ImportResult(TEXT("/Game/T/SM_A.SM_A"), TEXT(""))}});
	StartJobToasts();
	StartJobToasts();
	// Makes the toasts look at the job list again, where the earlier job still stands as ended.
	FTeskuJobManager::Get().OnChanged.Broadcast();
	PassTheDelay();
	FlushJobToasts();
	EXPECT_TRUE(Shown.empty());

	// One subscription: a later job is announced once.
	EndJobs({{"import_assets", ETeskuJobStatus::Succeeded, ImportResult(TEXT("/Game/T/SM_B.SM_B"), TEXT(""), "B")}});
	PassTheDelay();
	ASSERT_EQ(Shown.size(), 1u);

	// A stop while the flush is armed drops what was pending.
	EndJobs({{"import_assets", ETeskuJobStatus::Succeeded, ImportResult(TEXT("/Game/T/SM_C.SM_C"), TEXT(""), "C")}});
	// Read before the stop: if the jobs took longer than the delay, the toast may rightly be out
	// already, and the count below is then not checked.
	const bool bStillArmed = EndedBeforeTheDelay();
	StopJobToasts();
	EXPECT_FALSE(AreJobToastsStarted());
	// Moves past the delay so that a timer left armed by the stop would fire now and show itself.
	PassTheDelay();
	FlushJobToasts();
	if (bStillArmed) { EXPECT_EQ(Shown.size(), 1u); }

	// Started again, the jobs that ended while stopped stay unannounced.
	StartJobToasts();
	FTeskuJobManager::Get().OnChanged.Broadcast();
	PassTheDelay();
	EXPECT_EQ(Shown.size(), 1u);
}

// The toast is built from the paths in the result, so it appears with both buttons although the
// asset is not registered. Each target is looked up at the click, and one that cannot be found
// must leave the editor as it was.
TEST_F(FTeskuJobToastsTest, ButtonsForTargetsThatAreGoneChangeNothing)
{
	StartJobToasts();
	// The asset is not in the registry (deleted since the import); the actor goes below.
	AStaticMeshActor* Gone = Place(TEXT("Gone"));
	EndJobs({{"import_assets", ETeskuJobStatus::Succeeded, ImportResult(TEXT("/Game/Tesku/T/SM_Gone.SM_Gone"), Gone->GetPathName(), "Gone")}});
	PassTheDelay();
	ASSERT_EQ(Shown.size(), 1u);

	AStaticMeshActor* Kept = Place(TEXT("Kept"));
	// Selected so that a click which cleared the selection before looking for its actor would be
	// noticed.
	GEditor->SelectActor(Kept, true, true);
	// Destroyed after the toast was shown, so its button still carries the path of an actor that
	// no longer exists.
	World()->DestroyActor(Gone);
	Shown[0].Click("Show in level");
	ASSERT_EQ(GEditor->GetSelectedActors()->Num(), 1);
	EXPECT_EQ(GEditor->GetSelectedActors()->GetSelectedObject(0), Kept);

	Shown[0].Click("Browse to asset");
	// With no asset found, the content browser is not asked to sync at all, not even with an empty
	// list.
	EXPECT_TRUE(UE::Testing::ContentBrowserSyncs().IsEmpty());
}
