// The fixture of the generate tool suites: a project of its own with the editor booted in the mode a
// test asks for, the configuration pointed at the fake service with a test key, the core commands
// and the generate tools registered in an emptied registry, and the services as just built.
#pragma once

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuCoreCommands.h"
#include "Commands/TeskuParams.h"
#include "CoreGlobals.h"
#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Editor/EditorBoot.h"
#include "FakeService.h"
#include "Generate/GenerateStateAccess.h"
#include "Generate/TeskuGenerateTools.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/CoreDelegates.h"
#include "Misc/FileHelper.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Services/TeskuGenerateService.h"
#include "Services/TeskuMintWatcher.h"
#include "Services/TeskuRunQueue.h"
#include "Settings/TeskuConfig.h"
#include "Settings/TeskuProjectUserState.h"
#include "TempFolder.h"
#include "TeskuEditorCommands.h"
#include "TeskuJobDrain.h"
#include "Support/TeskuToolCalls.h"
#include "TeskuTestHelpers.h"
#include "Testing/EngineLoopTesting.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PathsTesting.h"

class FGenerateToolTest : public testing::Test, protected FTeskuToolCalls
{
protected:
	using FTeskuToolCalls::Run;

	static constexpr const TCHAR* TestKey = TEXT("qoj_test_0123456789abcdef0123456789abcdef");

	void SetUp() override { Boot(EEditorBootMode::HeadlessEditor); }

	void Boot(EEditorBootMode Mode)
	{
		ASSERT_NE(Service.Port() != 0 ? Service.Port() : Service.Start(), 0);
		UE::Testing::SetProjectDir(Project.Path());
		UE::Editor::Boot(Mode);
		GIsAutomationTesting = true;
		FTeskuConfig::ClearRuntimeOverrides();
		FTeskuConfig::SetRuntimeOverrides({
			{TEXT("api_key"), TestKey},
			{TEXT("api_endpoint"), FString(Service.ApiRoot())},
			{TEXT("cache_dir"), Project.Path() + TEXT("/Cache")},
			{TEXT("downloads_dir"), Project.Path() + TEXT("/Downloads")},
		});
		UE::Testing::RecreateDefaultObject(UTeskuProjectUserState::StaticClass());
		FTeskuCommandRegistry::Get().Reset();
		FTeskuGenerateService::Get().Reset();
		FTeskuGenerateService::Get().ImportHook = nullptr;
		FTeskuMintWatcher::Get().Reset();
		FTeskuMintWatcher::Get().Notifier = nullptr;
		FTeskuRunQueue::Get().Reset();
		FTeskuRunQueue::Get().ClearDropped();
		FTeskuCoreCommands::RegisterAll();
		FTeskuEditorCommands::RegisterGenerate();
		FTeskuEditorCommands::RegisterHistory();
	}

	void TearDown() override
	{
		DrainJobs();
		FTeskuRunQueue::Get().Reset();
		TeskuGenerate::MintStatusDeadlineSeconds = TeskuGenerate::DefaultMintStatusDeadlineSeconds;
		// As at exit: the watcher stops and lets go of pre-exit.
		FCoreDelegates::OnPreExit.Broadcast();
		FTeskuMintWatcher::Get().Stop();
		FTeskuMintWatcher::Get().Reset();
		FTeskuMintWatcher::Get().Notifier = nullptr;
		FTeskuGenerateService::Get().ImportHook = nullptr;
		FTeskuGenerateService::Get().PreparePackageHook = nullptr;
		FTeskuGenerateService::Get().Reset();
		FTeskuCommandRegistry::Get().Reset();
		FTeskuConfig::ClearRuntimeOverrides();
		GIsAutomationTesting = false;
		UE::Editor::Shutdown();
		Service.Stop();
		UE::Testing::ResetProjectDir();
	}

	/** A job under the key that runs until it is cancelled. */
	static TSharedRef<FTeskuJob> HoldKey(FName Key, const TCHAR* Kind = TEXT("holder"), const TCHAR* BusyMessage = TEXT("Held by a test."))
	{
		TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> Started = FTeskuJobManager::Get().Start(Kind, nullptr, Key, BusyMessage, FString(),
			[](FTeskuJobContext& Context) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
			{
				TValueOrError<void, FTeskuError> Slept = Context.Sleep(600.0);
				if (Slept.HasError()) { return MakeError(Slept.StealError()); }
				return MakeValue(MakeShared<FJsonObject>());
			});
		check(Started.HasValue());
		return Started.GetValue();
	}

	/** The Create state as at editor start, read from a generate.json of this text. */
	static void UseGenerateState(const std::string& Text)
	{
		FTeskuGenerateService::Get().Reset();
		EXPECT_TRUE(FFileHelper::SaveStringToFile(FString(UTF8_TO_TCHAR(Text.c_str())), *FTeskuGenerateService::StatePath()));
		FTeskuGenerateServiceTestAccess::Unload();
	}

	std::string WriteFile(const char* Name, const std::string& Bytes) const
	{
		const FString Path = Project.Path() + TEXT("/Files/") + FString(Name);
		TArray<uint8> Data;
		Data.Append(reinterpret_cast<const uint8*>(Bytes.data()), (int32)Bytes.size());
		EXPECT_TRUE(FFileHelper::SaveArrayToFile(Data, *Path));
		return Utf8(Path);
	}

	FFakeService Service;
	FTempFolder Project;
};
