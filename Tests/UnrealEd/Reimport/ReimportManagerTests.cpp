// The reimport manager: handlers register by being made, are asked highest priority first, and
// the first that can reimports; missing sources, preferred files, events and notifications.
#include "EditorTestSupport.h"

#include "EditorReimportHandler.h"
#include "Engine/StaticMesh.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "UObject/Package.h"

namespace
{
	/** A handler that takes objects whose name starts with its prefix. */
	class FTestReimportHandler : public FReimportHandler
	{
	public:
		// The base class registers the handler with the manager on construction and takes it out
		// on destruction, so a handler on the stack takes part only within its scope.
		FTestReimportHandler(const TCHAR* InPrefix, int32 InPriority, FString InSource)
			: Prefix(InPrefix), Priority(InPriority), Source(MoveTemp(InSource))
		{
		}

		bool CanReimport(UObject* Obj, TArray<FString>& OutFilenames) override
		{
			// Refuses before touching OutFilenames, so a handler that does not take the object
			// adds no file to the caller's list.
			if (!Obj->GetName().StartsWith(Prefix)) { return false; }
			OutFilenames.Add(Source);
			return true;
		}
		// Keeps only the first path; the caller must pass at least one.
		void SetReimportPaths(UObject*, const TArray<FString>& NewReimportPaths) override { Source = NewReimportPaths[0]; }
		EReimportResult::Type Reimport(UObject* Obj) override
		{
			// Recorded before the result is returned, so a reimport set to fail still counts as an
			// attempt.
			Reimported.Add(Obj->GetName());
			// Read during the call because the mark is gone once the manager has finished; the
			// tests compare this copy with the state afterwards.
			bWasAutomated = IsAutomatedReimport();
			return Result;
		}
		int32 GetPriority() const override { return Priority; }
		void PostReimport(UObject*, bool bSuccess) override { PostResults.Add(bSuccess); }

		FString Prefix;
		int32 Priority;
		FString Source;
		// What the next Reimport returns; a test sets it to Failed to take the failing path.
		EReimportResult::Type Result = EReimportResult::Succeeded;
		TArray<FString> Reimported;
		TArray<bool> PostResults;
		bool bWasAutomated = false;
	};
}

class FReimportManagerTest : public FEditorTest
{
protected:
	// The file has to exist, because the manager turns down a missing source before it calls the
	// handler. Its content does not matter, as the test handler does not read it.
	FString WriteSource(const TCHAR* Name)
	{
		const FString Path = FPaths::Combine(Project.Path(), Name);
		FFileHelper::SaveStringToFile(TEXT("source"), *Path);
		return Path;
	}
	UObject* MakeAsset(const TCHAR* Name)
	{
		UPackage* Package = CreatePackage(*FString::Printf(TEXT("/Game/Reimport/%s"), Name));
		UObject* Asset = NewObject<UStaticMesh>(Package, FName(Name), RF_Public | RF_Standalone);
		// Starts the package clean, so a dirty flag found later comes from the reimport and not
		// from making the asset.
		Package->SetDirtyFlag(false);
		return Asset;
	}
};

TEST_F(FReimportManagerTest, HandlersAreAskedInPriorityOrderAndTheFirstThatCanReimports)
{
	const FString Source = WriteSource(TEXT("mug.usdz"));
	// Both prefixes match SM_Mug and only Low's matches SM_Cup. Low is made first, so High coming
	// first in the list is due to its priority of 10 against 0, not to the order of registration.
	FTestReimportHandler Low(TEXT("SM_"), 0, Source);
	FTestReimportHandler High(TEXT("SM_Mug"), 10, Source);
	{
		const TArray<FReimportHandler*>& Handlers = FReimportManager::Instance()->GetHandlers();
		const int32 HighAt = Handlers.IndexOfByKey(&High);
		const int32 LowAt = Handlers.IndexOfByKey(&Low);
		// INDEX_NONE is -1 and would pass the less-than check below, so a missing High has to be
		// ruled out first. A missing Low fails that check by itself.
		ASSERT_NE(HighAt, INDEX_NONE);
		EXPECT_LT(HighAt, LowAt);
	}

	UObject* Mug = MakeAsset(TEXT("SM_Mug"));
	UObject* Cup = MakeAsset(TEXT("SM_Cup"));
	UObject* Other = MakeAsset(TEXT("Other"));
	TArray<FString> Files;
	EXPECT_TRUE(FReimportManager::Instance()->CanReimport(Mug, &Files));
	// One entry although both handlers could take the object: only the first that accepts adds its
	// files.
	EXPECT_EQ(Files, TArray<FString>({Source}));
	EXPECT_FALSE(FReimportManager::Instance()->CanReimport(Other));

	TArray<FString> Events;
	// The handles are kept because the manager outlives this test, while the lambdas write to a
	// local array; both are removed before the test ends.
	const FDelegateHandle Pre = FReimportManager::Instance()->OnPreReimport.AddLambda([&](UObject* Obj) { Events.Add(TEXT("pre ") + Obj->GetName()); });
	const FDelegateHandle Post = FReimportManager::Instance()->OnPostReimport.AddLambda([&](UObject* Obj, bool bOk)
	{
		Events.Add(FString::Printf(TEXT("post %s %s"), *Obj->GetName(), bOk ? TEXT("ok") : TEXT("failed")));
	});
	EXPECT_TRUE(FReimportManager::Instance()->Reimport(Mug, false, false));
	// The last argument marks the reimport as automated, which Low sees during the call.
	EXPECT_TRUE(FReimportManager::Instance()->Reimport(Cup, false, false, TEXT(""), nullptr, INDEX_NONE, false, true));
	EXPECT_FALSE(FReimportManager::Instance()->Reimport(Other, false, false)) << "no handler takes it";
	// A failure is final: the manager does not go on to Low, whose list below holds only SM_Cup.
	High.Result = EReimportResult::Failed;
	EXPECT_FALSE(FReimportManager::Instance()->Reimport(Mug, false, false));
	FReimportManager::Instance()->OnPreReimport.Remove(Pre);
	FReimportManager::Instance()->OnPostReimport.Remove(Post);

	EXPECT_EQ(High.Reimported, TArray<FString>({TEXT("SM_Mug"), TEXT("SM_Mug")}));
	EXPECT_EQ(Low.Reimported, TArray<FString>({TEXT("SM_Cup")}));
	EXPECT_TRUE(Low.bWasAutomated);
	EXPECT_FALSE(Low.IsAutomatedReimport()) << "the automated mark lasts for the one reimport";
	EXPECT_EQ(High.PostResults, TArray<bool>({true, false}));
	// Each attempt gives a pair of events, including the failed one. Other appears nowhere, since
	// no handler accepted it.
	EXPECT_EQ(Events, TArray<FString>({TEXT("pre SM_Mug"), TEXT("post SM_Mug ok"), TEXT("pre SM_Cup"), TEXT("post SM_Cup ok"),
		TEXT("pre SM_Mug"), TEXT("post SM_Mug failed")}));
	EXPECT_TRUE(Cup->GetPackage()->IsDirty()) << "a reimported asset needs saving";
	EXPECT_FALSE(Other->GetPackage()->IsDirty());
}

TEST_F(FReimportManagerTest, AMissingSourceFailsAndAPreferredFileBecomesTheSource)
{
	// The handler accepts the object but names a file that was not written, so the failure comes
	// from the missing source and not from the lack of a handler.
	FTestReimportHandler Handler(TEXT("SM_"), 5, FPaths::Combine(Project.Path(), TEXT("gone.usdz")));
	UObject* Mug = MakeAsset(TEXT("SM_Lamp"));
	EXPECT_FALSE(FReimportManager::Instance()->Reimport(Mug, false, false));
	EXPECT_TRUE(Handler.Reimported.IsEmpty()) << "nothing is read from a missing file";

	const FString Fresh = WriteSource(TEXT("lamp.usdz"));
	// The preferred file reaches the handler through SetReimportPaths, which is what changes
	// Source. It replaces the missing path, so the same asset now reimports.
	EXPECT_TRUE(FReimportManager::Instance()->Reimport(Mug, false, false, Fresh));
	EXPECT_EQ(Handler.Source, Fresh);
	EXPECT_EQ(Handler.Reimported.Num(), 1);
}

TEST_F(FReimportManagerTest, AHandlerLeavesTheManagerWhenItGoes)
{
	// Compared with a count taken beforehand, as other handlers may be registered already.
	const int32 Before = FReimportManager::Instance()->GetHandlers().Num();
	{
		FTestReimportHandler Handler(TEXT("SM_"), 0, FString());
		EXPECT_EQ(FReimportManager::Instance()->GetHandlers().Num(), Before + 1);
	}
	EXPECT_EQ(FReimportManager::Instance()->GetHandlers().Num(), Before);
}
