// The texture state: its first values, the enhance text and reference label that refill only
// together, the retexture inputs and choices restored by the first read of each editor run and
// saved outside commandlets, interrupted Auto PBR items, the busy test and the elapsed-time text.
#include <atomic>
#include <thread>
#include "Dom/JsonObject.h"
#include "Editor/EditorBoot.h"
#include "HAL/FileManager.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/FileHelper.h"
#include "Services/TeskuRunQueue.h"
#include "Settings/TeskuProjectUserState.h"
#include "TeskuTestHelpers.h"
#include "Testing/EngineLoopTesting.h"
#include "Testing/ObjectTesting.h"
#include "TextureFixture.h"
#include "Texture/TeskuTextureJobs.h"
#include "Texture/TeskuTextureState.h"

namespace
{
	// Adds a fresh user state around each test, because the first Get of the texture state
	// restores its inputs from there. Values stored by one test would otherwise show up as the
	// defaults of the next.
	class FTextureStateTest : public FTextureFixture
	{
	protected:
		void SetUp() override
		{
			FTextureFixture::SetUp();
			// Follows the base, which has ended the old texture state, and comes before the test's
			// first Get, which would read whatever is stored.
			UE::Testing::RecreateDefaultObject(UTeskuProjectUserState::StaticClass());
		}
		void TearDown() override
		{
			UE::Testing::RecreateDefaultObject(UTeskuProjectUserState::StaticClass());
			FTextureFixture::TearDown();
		}

		/** A reference image file in the project. */
		FString ReferenceFile() const
		{
			const FString Path = Project.Path() / TEXT("reference.png");
			// A real file is needed because a stored reference is restored just when its file
			// exists.
			FFileHelper::SaveArrayToFile(SolidPng(2, 2, FColor::Red), *Path);
			return Path;
		}
	};
}

// Pins down the starting values that other tests here compare against, then the refill rule: Get
// fills the enhance text and the reference label again when both are empty, and leaves a single
// empty one alone.
TEST_F(FTextureStateTest, TheFirstGetHasTheDefaultsAndEmptyingBothTextsRefillsThem)
{
	FTeskuTextureState& State = FTeskuTextureState::Get();
	const FTeskuRetextureOptions& Options = State.Retexture;
	EXPECT_EQ(Utf8(Options.Enhance), "lots of fine surface detail, flat even neutral lighting, no baked shadows or highlights");
	EXPECT_EQ(Utf8(Options.ReferenceLabel), "reference");
	EXPECT_EQ(Utf8(Options.Scope), "target");
	EXPECT_EQ(Utf8(Options.ApplyTo), "auto");
	EXPECT_TRUE(Options.bSourceAuto) << "source auto";
	EXPECT_EQ(Utf8(Options.Mode), "edit");
	EXPECT_EQ(Utf8(Options.Workflow), "multiview");
	EXPECT_EQ(Utf8(Options.Result), "replace");
	EXPECT_TRUE(Options.bAutoUv);
	EXPECT_EQ(Options.AtlasSize, 4096);
	EXPECT_TRUE(Options.bBakeColours);
	EXPECT_EQ(Options.RequestCount, 0);
	EXPECT_TRUE(Options.Prompt.IsEmpty() && Options.Name.IsEmpty() && Options.LastStatus.IsEmpty());
	EXPECT_EQ(Utf8(State.TilingMode), "non_tiled");
	EXPECT_FALSE(State.bDisplacement);
	EXPECT_DOUBLE_EQ(State.DisplacementScale, 0.02);
	EXPECT_TRUE(State.Queue.IsEmpty());
	// Getting the state does not load the Auto PBR queue, so an empty queue here does not mean
	// that nothing is stored.
	EXPECT_FALSE(State.bQueueLoaded);
	EXPECT_EQ(&FTeskuTextureState::Get(), &State) << "one state per editor run";

	// Emptying the fields does nothing by itself; the refill happens inside the next Get.
	State.Retexture.Enhance.Empty();
	State.Retexture.ReferenceLabel.Empty();
	EXPECT_EQ(Utf8(FTeskuTextureState::Get().Retexture.ReferenceLabel), "reference") << "both empty: both refilled";
	EXPECT_FALSE(State.Retexture.Enhance.IsEmpty());

	// The label still reads "reference" from the refill above, so just one of the two is empty.
	State.Retexture.Enhance.Empty();
	EXPECT_TRUE(FTeskuTextureState::Get().Retexture.Enhance.IsEmpty()) << "one emptied sticks: the prompt goes alone";
	// Needs some text before the label is emptied, or both would be empty and Get would refill
	// them.
	State.Retexture.Enhance = TEXT("custom");
	State.Retexture.ReferenceLabel.Empty();
	EXPECT_TRUE(FTeskuTextureState::Get().Retexture.ReferenceLabel.IsEmpty());
	EXPECT_EQ(Utf8(State.Retexture.Enhance), "custom");
}

// Each case stores inputs, starts a new editor run, may type a prompt, and then asks for the
// restore again. A later call restores just when it is forced and the prompt is empty, so text the
// user has typed is not overwritten.
TEST_F(FTextureStateTest, TheFirstGetRestoresTheRetextureInputsOnceAndOnlyAForcedCallAgain)
{
	// A null TypedPrompt leaves the restored prompt alone, while an empty one clears it as a user
	// would. bForced counts just in cases where bCallAgain is set.
	struct FCase
	{
		const char* Name;
		bool bReferenceExists;
		const TCHAR* StoredLabel;
		/** After the first Get: the prompt then typed, and whether one more call follows, forced or not. */
		const TCHAR* TypedPrompt;
		bool bCallAgain;
		bool bForced;
		const char* Prompt;
		bool bReferenceRestored;
		const char* Label;
		int32 Broadcasts;
	};
	const FCase Cases[] = {
		{"the first Get restores", true, TEXT("hero"), nullptr, false, false, "weathered bronze", true, "hero", 0},
		{"an unforced call later restores nothing, even with the prompt cleared", true, TEXT("hero"), TEXT(""), true, false, "", true, "hero", 0},
		{"a forced call with a prompt typed restores nothing", true, TEXT("hero"), TEXT("typed"), true, true, "typed", true, "hero", 0},
		{"a forced call with the prompt cleared restores", true, TEXT("hero"), TEXT(""), true, true, "weathered bronze", true, "hero", 1},
		{"a reference file that was deleted is not restored, nor its label", false, TEXT("hero"), nullptr, false, false, "weathered bronze", false, "reference", 0},
		{"an empty stored label keeps the label", true, TEXT(""), nullptr, false, false, "weathered bronze", true, "reference", 0},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// Makes the Get below the first of a new run. The stored values have to be written between
		// the two, since that Get reads them.
		FTeskuTextureState::Shutdown();
		UTeskuProjectUserState* Stored = UTeskuProjectUserState::Get();
		ASSERT_NE(Stored, nullptr);
		const FString Reference = ReferenceFile();
		Stored->RetexturePrompt = TEXT("weathered bronze");
		Stored->RetextureEnhance = TEXT("stored enhance");
		Stored->RetextureReferencePath = Case.bReferenceExists ? Reference : Project.Path() / TEXT("gone.png");
		Stored->RetextureReferenceLabel = Case.StoredLabel;

		FTeskuTextureState& State = FTeskuTextureState::Get();
		EXPECT_EQ(Utf8(State.Retexture.Enhance), "stored enhance");
		int32 Broadcasts = 0;
		// Added after the first Get, so a restore made inside Get is not counted. That is why the
		// plain cases expect 0 and the forced restore expects 1.
		State.OnChanged.AddLambda([&Broadcasts] { ++Broadcasts; });
		if (Case.TypedPrompt) { State.Retexture.Prompt = Case.TypedPrompt; }
		// A panel built later asks once more, unforced, and finds it done.
		State.RestoreFromUserState(false);
		// With the prompt cleared, a forced call brings back "weathered bronze" and broadcasts
		// once. With "typed" in the field the same call changes nothing and stays silent.
		if (Case.bCallAgain) { State.RestoreFromUserState(Case.bForced); }

		EXPECT_EQ(Utf8(State.Retexture.Prompt), Case.Prompt);
		// Compared as a yes or no, so the case with the missing file also proves that the path was
		// left out.
		EXPECT_EQ(State.Retexture.ReferencePath == Reference, Case.bReferenceRestored);
		EXPECT_EQ(Utf8(State.Retexture.ReferenceLabel), Case.Label);
		EXPECT_EQ(Broadcasts, Case.Broadcasts);
	}
}

// Saves choices, ends the state and reads them back from a new one, first with valid words and
// then with words that no request accepts.
TEST_F(FTextureStateTest, TheChoicesOfTheLastRunComeBackWithTheStateOfTheNextEditorRun)
{
	// The values set below all differ from the defaults, so a choice that was not restored would
	// show.
	FTeskuTextureState& State = FTeskuTextureState::Get();
	State.Retexture.Prompt = TEXT("mossy stone");
	State.Retexture.Mode = TEXT("blank");
	State.Retexture.Workflow = TEXT("sequential");
	State.Retexture.Result = TEXT("add_material");
	State.Retexture.Scope = TEXT("family");
	State.Retexture.ApplyTo = TEXT("actor");
	State.Retexture.bAutoUv = false;
	State.SaveToUserState();

	/** Mode, workflow, result, scope and apply-to, in this order. */
	auto Words = [](const FTeskuRetextureOptions& Options)
	{ return Utf8(FString::Join(TArray<FString>{Options.Mode, Options.Workflow, Options.Result, Options.Scope, Options.ApplyTo}, TEXT(" "))); };

	// No panel: whatever reads the state first finds them.
	FTeskuTextureState::Shutdown();
	// Fetched anew, because State above belongs to the run that Shutdown ended.
	const FTeskuRetextureOptions& Restored = FTeskuTextureState::Get().Retexture;
	EXPECT_EQ(Utf8(Restored.Prompt), "mossy stone");
	EXPECT_EQ(Words(Restored), "blank sequential add_material family actor");
	EXPECT_FALSE(Restored.bAutoUv);

	// A stored word that a request would refuse leaves the choice as it starts.
	UTeskuProjectUserState* Stored = UTeskuProjectUserState::Get();
	// One unusable word for each choice, the empty one included. The test then expects the five
	// starting values, as in the defaults test above.
	Stored->RetextureMode = TEXT("sketch");
	Stored->RetextureWorkflow = TEXT("");
	Stored->RetextureResult = TEXT("everything");
	Stored->RetextureScope = TEXT("world");
	Stored->RetextureApplyTo = TEXT("moon");
	FTeskuTextureState::Shutdown();
	EXPECT_EQ(Words(FTeskuTextureState::Get().Retexture), "edit multiview replace target auto");
}

// Saves once in a normal editor and once in a commandlet, with a different prompt each time, so
// the stored prompt tells which save went through.
TEST_F(FTextureStateTest, SavingTheInputsCopiesThemAsTheyAreButNotInACommandlet)
{
	FTeskuTextureState& State = FTeskuTextureState::Get();
	State.Retexture.Prompt = TEXT("mossy stone");
	State.Retexture.Enhance.Empty();
	// Nothing creates this file, and it is stored all the same: saving copies the path unchecked,
	// while the restore looks for the file.
	State.Retexture.ReferencePath = TEXT("/refs/a.png");
	State.SaveToUserState();
	const UTeskuProjectUserState* Stored = UTeskuProjectUserState::Get();
	EXPECT_EQ(Utf8(Stored->RetexturePrompt), "mossy stone");
	EXPECT_TRUE(Stored->RetextureEnhance.IsEmpty()) << "empty values are copied too";
	EXPECT_EQ(Utf8(Stored->RetextureReferencePath), "/refs/a.png");
	EXPECT_EQ(Utf8(Stored->RetextureReferenceLabel), "reference");

	// The editor is started again as a commandlet while the same texture state stays in use, so
	// the mode is what differs between the two saves.
	UE::Editor::Shutdown();
	UE::Editor::Boot(EEditorBootMode::Commandlet);
	State.Retexture.Prompt = TEXT("something else");
	State.SaveToUserState();
	// Still the prompt of the first save, so the commandlet's save wrote nothing.
	EXPECT_EQ(Utf8(UTeskuProjectUserState::Get()->RetexturePrompt), "mossy stone");
}

// Items caught in the middle of work return to PENDING with the given detail, and the return value
// counts just those.
TEST_F(FTextureStateTest, InterruptedQueueItemsGoBackToPending)
{
	FTeskuTextureState& State = FTeskuTextureState::Get();
	// The first three are the interrupted ones, in mixed case because the match ignores case.
	// Finished, failed, waiting and unknown statuses stay as they are, so the count is 3 and not 4
	// although one item is already PENDING.
	const TCHAR* Statuses[] = {TEXT("processing"), TEXT("UPLOADING"), TEXT("Applying"), TEXT("DONE"), TEXT("ERROR"), TEXT("PENDING"), TEXT("weird")};
	for (const TCHAR* Status : Statuses) { State.Queue.Add({TEXT("/Game/SM.SM"), FString(), TEXT("SM"), Status, TEXT("before"), FString()}); }
	EXPECT_EQ(State.RequeueInterrupted(TEXT("Interrupted; queued again.")), 3);
	const char* Expected[] = {"PENDING", "PENDING", "PENDING", "DONE", "ERROR", "PENDING", "weird"};
	for (int32 Index = 0; Index < State.Queue.Num(); ++Index)
	{
		EXPECT_EQ(Utf8(State.Queue[Index].Status), Expected[Index]) << Index;
		EXPECT_EQ(Utf8(State.Queue[Index].Detail), Index < 3 ? "Interrupted; queued again." : "before") << Index;
	}
}

// The busy test has two sources, the job manager and the run queue, and each is made busy here
// while the other is idle.
TEST_F(FTextureStateTest, ARetextureIsBusyWhileItsJobRunsOrARunWaitsInAHeldQueue)
{
	const FName Key(TeskuTexture::RetextureBusyKey());
	EXPECT_FALSE(TeskuTexture::IsRetextureBusy());

	FTeskuRunQueue& Queue = FTeskuRunQueue::Get();
	// Held before the run is added, so that the run stays waiting and is not started at once.
	Queue.Hold(Key);
	FTeskuQueuedRun Run;
	Run.Kind = TEXT("retexture");
	Run.BusyKey = Key;
	Run.Label = TEXT("Retexture: Chair");
	// Refuses with Busy, so even a call to it would not create a job.
	Run.Starter = []() -> TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> { return MakeError(FTeskuError::Busy(TEXT("not now"))); };
	ASSERT_TRUE(Queue.Add(Run).HasValue());
	// The manager alone reports the key as free, so the next line can hold just if the waiting run
	// is counted.
	EXPECT_FALSE(FTeskuJobManager::Get().IsBusy(Key));
	EXPECT_TRUE(TeskuTexture::IsRetextureBusy()) << "only waiting, with no job running";
	// Cleared before the hold is lifted, because resuming with the run still waiting would let the
	// queue try to start it.
	Queue.Clear(Key);
	Queue.Resume(Key);
	EXPECT_FALSE(TeskuTexture::IsRetextureBusy());

	// A prepare_assembly job holds the same key.
	std::atomic<bool> Release = false;
	ASSERT_TRUE(FTeskuJobManager::Get()
			.Start(TEXT("prepare_assembly"), MakeShared<FJsonObject>(), Key, FString(), TEXT("Preparing the asset..."),
				[&Release](FTeskuJobContext& Context) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> {
					// Keeps the job alive until the test releases it. The cancellation test gives
					// it a second way out, so a drain can still end it.
					while (!Release.load() && !Context.IsCancelled()) { std::this_thread::yield(); }
					return MakeValue(MakeShared<FJsonObject>());
				})
			.HasValue());
	EXPECT_TRUE(TeskuTexture::IsRetextureBusy());
	Release.store(true);
	// The key is not free the moment Release is set: the body has to return and the manager has to
	// finish the job, so the engine loop is pumped meanwhile.
	EXPECT_TRUE(UE::Testing::PumpUntil([] { return !TeskuTexture::IsRetextureBusy(); }, 60.0));
}

// Needs no fixture, because the text depends on the number alone.
TEST(FTextureDurationTest, ElapsedTimesAreWholeSecondsAndMinutes)
{
	// Fractions are cut off, not rounded, so 59.9 stays "59s". From 60 on, seconds take two
	// digits, and minutes are not turned into hours: 3725.4 is 62 * 60 + 5 and reads "62m 05s".
	const TPair<double, const char*> Cases[] = {{0.0, "0s"}, {59.9, "59s"}, {60.0, "1m 00s"}, {125.0, "2m 05s"}, {3600.0, "60m 00s"}, {3725.4, "62m 05s"}};
	for (const auto& Case : Cases) { EXPECT_EQ(Utf8(TeskuTexture::DurationText(Case.Key)), Case.Value) << Case.Key; }
}
