// The fixture of the editor module's suites: a project of its own, the editor booted in the mode a
// test asks for, the module started and shut down through the module manager as the engine does,
// and a registry emptied around each test.
#pragma once

#include <gtest/gtest.h>
#include "Commands/TeskuCommandRegistry.h"
#include "CoreGlobals.h"
#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Editor/EditorBoot.h"
#include "Misc/App.h"
#include "Modules/ModuleManager.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Settings/TeskuConfig.h"
#include "Settings/TeskuSettings.h"
#include "PackageProjectTest.h"
#include "TeskuEditorModule.h"
#include "TeskuTestHelpers.h"
#include "Testing/AssetRegistryTesting.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PathsTesting.h"

class FEditorModuleTest : public FPackageProjectTest
{
protected:
	static inline const FName ModuleName{TEXT("TeskuEditor")};

	void SetUp() override
	{
		FPackageProjectTest::SetUp();
		UE::Testing::ResetAssetRegistry();
		FTeskuCommandRegistry::Get().Reset();
		FTeskuCommandRegistry::Get().SetUndoHook(nullptr);
		FTeskuConfig::ClearRuntimeOverrides();
		FApp::SetUnattended(false);
		GIsAutomationTesting = false;
		// Servers start only where a test asks for them, on a port of its choosing.
		UTeskuSettings::Get()->bAutostartServers = false;
	}

	void TearDown() override
	{
		StopModule();
		UE::Editor::Shutdown();
		FTeskuCommandRegistry::Get().Reset();
		FTeskuCommandRegistry::Get().SetUndoHook(nullptr);
		FTeskuConfig::ClearRuntimeOverrides();
		UTeskuSettings::Get()->bAutostartServers = true;
		FPackageProjectTest::TearDown();
	}

	/** Boots the editor in the mode and starts the module, as the engine loads it. */
	static FTeskuEditorModule& Start(EEditorBootMode Mode)
	{
		UE::Editor::Boot(Mode);
		IModuleInterface* Module = FModuleManager::Get().LoadModule(ModuleName);
		EXPECT_NE(Module, nullptr);
		return *static_cast<FTeskuEditorModule*>(Module);
	}

	static void StopModule()
	{
		if (FModuleManager::Get().IsModuleLoaded(ModuleName)) { FModuleManager::Get().UnloadModule(ModuleName); }
	}

	static TSharedPtr<FJsonObject> Json(const FString& Text)
	{
		TSharedPtr<FJsonObject> Object;
		EXPECT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Object)) << Utf8(Text);
		return Object;
	}

	static FTeskuEnvelope Run(const TCHAR* Name, const TCHAR* Params = TEXT("{}"))
	{
		return FTeskuCommandRegistry::Get().Execute(FName(Name), Json(Params), ETeskuScope::Local, 10.0);
	}

	/** The result object of get_state. */
	static TSharedPtr<FJsonObject> State()
	{
		const FTeskuEnvelope Envelope = Run(TEXT("get_state"));
		EXPECT_TRUE(Envelope.Ok()) << Utf8(Envelope.ToString(false));
		const TSharedPtr<FJsonObject>* Result = nullptr;
		return Envelope.Body.IsValid() && Envelope.Body->TryGetObjectField(TEXT("result"), Result) ? *Result : MakeShared<FJsonObject>();
	}
};
