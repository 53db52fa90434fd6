// The fixture of the history suites: a project of its own with a headless editor, the history
// pointed at a scratch folder and following the job manager, and jobs of any kind run to their end
// with the parameters and result a test gives.
#pragma once

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Commands/TeskuAccountState.h"
#include "Components/StaticMeshComponent.h"
#include "CoreGlobals.h"
#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Editor.h"
#include "Editor/EditorBoot.h"
#include "Generate/GenerateStateAccess.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "HAL/FileManager.h"
#include "History/TeskuHistory.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/FileHelper.h"
#include "Misc/ScopeLock.h"
#include "Misc/Paths.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Services/TeskuGenerateService.h"
#include "PackageProjectTest.h"
#include "TeskuTestHelpers.h"
#include "Testing/EngineLoopTesting.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PathsTesting.h"
#include "UObject/Package.h"

class FHistoryTestBase : public FPackageProjectTest
{
protected:
	void SetUp() override
	{
		FPackageProjectTest::SetUp();
		UE::Editor::Boot(EEditorBootMode::HeadlessEditor);
		GIsAutomationTesting = false;
		FTeskuGenerateService::Get().Reset();
		SetPrices(nullptr);
		History().Shutdown();
		History().RetexturePrompt = nullptr;
		History().RetextureCost = nullptr;
		History().CaptureViewportPng = nullptr;
		Folder = Project.Path() + TEXT("/Scratch");
		History().UseFolder(Folder);
		History().Bind();
	}

	void TearDown() override
	{
		WaitAllJobs();
		History().Shutdown();
		History().UseFolder(FString());
		History().RetexturePrompt = nullptr;
		History().RetextureCost = nullptr;
		History().CaptureViewportPng = nullptr;
		SetPrices(nullptr);
		FTeskuGenerateService::Get().Reset();
		GIsAutomationTesting = false;
		UE::Editor::Shutdown();
		FPackageProjectTest::TearDown();
	}

	static FTeskuHistory& History() { return FTeskuHistory::Get(); }

	static TSharedPtr<FJsonObject> Json(const std::string& Text)
	{
		if (Text.empty()) { return nullptr; }
		TSharedPtr<FJsonObject> Object;
		EXPECT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(FString(UTF8_TO_TCHAR(Text.c_str()))), Object)) << Text;
		return Object;
	}

	static std::string JsonText(const TSharedPtr<FJsonObject>& Object)
	{
		FString Text;
		FJsonSerializer::Serialize(Object, TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
		return Utf8(Text);
	}

	/** The studio prices the image cost is read from; null forgets them. */
	static void SetPrices(const TSharedPtr<FJsonObject>& StudioPricing)
	{
		FTeskuAccountState& Account = FTeskuAccountState::Get();
		FScopeLock Lock(&Account.Lock);
		Account.StudioPricing = StudioPricing;
	}

	/** Runs a job of the kind to its end: succeeded with the result, or failed with the error when
	 *  one is given; the engine loop runs until the job manager has told everyone. */
	static TSharedRef<FTeskuJob> RunJob(const TCHAR* Kind, const std::string& Params, const std::string& Result = "{}",
		const TCHAR* Error = nullptr)
	{
		const TSharedPtr<FJsonObject> Answer = Json(Result);
		const FString Failure = Error ? FString(Error) : FString();
		TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> Started = FTeskuJobManager::Get().Start(Kind, Json(Params), NAME_None, FString(), FString(),
			[Answer, Failure](FTeskuJobContext&) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
			{
				if (!Failure.IsEmpty()) { return MakeError(FTeskuError::Service(Failure, TEXT("test_failure"))); }
				return MakeValue(Answer);
			});
		check(Started.HasValue());
		const TSharedRef<FTeskuJob> Job = Started.GetValue();
		EXPECT_TRUE(UE::Testing::PumpUntil([&Job]() { return Job->bFinalized.load(); }, 30.0)) << Utf8(Kind);
		// The end's change event is posted to the game thread; one more pass delivers it.
		UE::Testing::PumpOnce();
		return Job;
	}

	/** A job of the kind that waits until it is cancelled, then cancelled. */
	static TSharedRef<FTeskuJob> CancelledJob(const TCHAR* Kind, const std::string& Params)
	{
		TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> Started = FTeskuJobManager::Get().Start(Kind, Json(Params), NAME_None, FString(), FString(),
			[](FTeskuJobContext& Context) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
			{
				TValueOrError<void, FTeskuError> Slept = Context.Sleep(600.0);
				if (Slept.HasError()) { return MakeError(Slept.StealError()); }
				return MakeValue(MakeShared<FJsonObject>());
			});
		check(Started.HasValue());
		const TSharedRef<FTeskuJob> Job = Started.GetValue();
		UE::Testing::PumpOnce();
		EXPECT_TRUE(FTeskuJobManager::Get().Cancel(Job->Id).HasValue());
		EXPECT_TRUE(UE::Testing::PumpUntil([&Job]() { return Job->bFinalized.load(); }, 30.0));
		UE::Testing::PumpOnce();
		return Job;
	}

	static void WaitAllJobs()
	{
		for (const TSharedRef<FTeskuJob>& Job : FTeskuJobManager::Get().List(false))
		{
			if (!Job->bFinalized.load()) { FTeskuJobManager::Get().Cancel(Job->Id); }
		}
		UE::Testing::PumpUntil([]()
			{
				for (const TSharedRef<FTeskuJob>& Job : FTeskuJobManager::Get().List(false))
				{
					if (!Job->bFinalized.load()) { return false; }
				}
				return true;
			},
			30.0);
		UE::Testing::PumpOnce();
	}

	FString FileText() const
	{
		FString Text;
		FFileHelper::LoadFileToString(Text, *History().FilePath());
		return Text;
	}

	FString WriteFile(const FString& Name, const std::string& Bytes) const
	{
		const FString Path = Project.Path() + TEXT("/Files/") + Name;
		TArray<uint8> Data;
		Data.Append(reinterpret_cast<const uint8*>(Bytes.data()), (int32)Bytes.size());
		EXPECT_TRUE(FFileHelper::SaveArrayToFile(Data, *Path));
		return Path;
	}

	static UWorld* World() { return GEditor->GetEditorWorldContext().World(); }
	static UStaticMesh* Cube() { return LoadObject<UStaticMesh>(nullptr, TEXT("/Engine/BasicShapes/Cube.Cube")); }

	static AStaticMeshActor* Place(const TCHAR* Label, UStaticMesh* Mesh = Cube())
	{
		AStaticMeshActor* Actor = World()->SpawnActor<AStaticMeshActor>(FVector::ZeroVector, FRotator::ZeroRotator);
		Actor->SetActorLabel(Label);
		Actor->GetStaticMeshComponent()->SetStaticMesh(Mesh);
		return Actor;
	}

	FString Folder;
};
