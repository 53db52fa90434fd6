// The fixture of the sim-ready command suites: the looks fixture's project and headless editor, the
// project settings and named physical surfaces as shipped, the sim_ready groups registered in an
// emptied registry with the editor's undo hook, and helpers that run a command and read its answer.
#pragma once

#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuRunInTransaction.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Looks/LooksTestSupport.h"
#include "PhysicsEngine/PhysicsSettings.h"
#include "Serialization/JsonSerializer.h"
#include "Settings/TeskuProjectSettings.h"
#include "TeskuEditorCommands.h"
#include "TeskuTestHelpers.h"
#include "Support/TeskuToolCalls.h"
#include "Testing/ObjectTesting.h"

class FSimReadyToolTest : public FLooksTest, public FTeskuToolCalls
{
protected:
	using FTeskuToolCalls::Run;

protected:
	void SetUp() override
	{
		FLooksTest::SetUp();
		UE::Testing::RecreateDefaultObject(UTeskuProjectSettings::StaticClass());
		UPhysicsSettings::Get()->PhysicalSurfaces.Reset();
		FTeskuCommandRegistry::Get().Reset();
		FTeskuCommandRegistry::Get().SetUndoHook(&RunInTransaction);
		FTeskuEditorCommands::RegisterSimInfo();
		FTeskuEditorCommands::RegisterSimReadyPolish();
	}

	void TearDown() override
	{
		FTeskuCommandRegistry::Get().SetUndoHook(nullptr);
		FTeskuCommandRegistry::Get().Reset();
		UPhysicsSettings::Get()->PhysicalSurfaces.Reset();
		UE::Testing::RecreateDefaultObject(UTeskuProjectSettings::StaticClass());
		FLooksTest::TearDown();
	}

	static void NameSurfaces(const TArray<TPair<int32, const TCHAR*>>& Surfaces)
	{
		for (const TPair<int32, const TCHAR*>& Surface : Surfaces)
		{
			UPhysicsSettings::Get()->PhysicalSurfaces.Add(FPhysicalSurfaceName((EPhysicalSurface)Surface.Key, FName(Surface.Value)));
		}
	}

	/** The result of a command that must succeed. */
	static TSharedPtr<FJsonObject> Result(const TCHAR* Command, const std::string& Params)
	{
		const FTeskuEnvelope Envelope = Run(Command, Params);
		EXPECT_EQ(Envelope.StatusCode, 200) << Utf8(Envelope.ToString(false));
		const TSharedPtr<FJsonObject>* Out = nullptr;
		return Envelope.Body->TryGetObjectField(TEXT("result"), Out) ? *Out : MakeShared<FJsonObject>();
	}

	/** The error envelope's text of a command that must fail. */
	static std::string Failure(const TCHAR* Command, const std::string& Params)
	{
		const FTeskuEnvelope Envelope = Run(Command, Params);
		EXPECT_NE(Envelope.StatusCode, 200);
		return Utf8(Envelope.ToString(false));
	}
};
