// The fixture of the viewport group's suites: the control tools' fixture with the viewport tools
// registered, the editor's one 1280 x 720 perspective viewport, a switch that makes the session
// one that cannot render, and the renderer's and spawning's knobs reset around each test.
#pragma once

#include "Commands/ControlToolTest.h"
#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuViewHelpers.h"
#include "CoreGlobals.h"
#include "LevelEditorViewport.h"
#include "Services/TeskuSessionRenders.h"
#include "Testing/LevelViewportTesting.h"
#include "Testing/SceneCaptureTesting.h"
#include "Testing/SpawnTesting.h"
#include "Testing/ViewportTesting.h"

class FViewportToolTest : public FControlToolTest
{
protected:
	void SetUp() override
	{
		FControlToolTest::SetUp();
		RegisterViewportTools();
		TeskuView::SetActiveCamera(nullptr);
		ResetKnobs();
	}

	void TearDown() override
	{
		SetIsRunningCommandlet(false);
		TeskuView::SetActiveCamera(nullptr);
		ResetKnobs();
		FControlToolTest::TearDown();
	}

	static void ResetKnobs()
	{
		FSceneCaptureTesting::Reset();
		FSpawnTesting::Reset();
		FViewportTesting::Reset();
		FTeskuSessionRenders::Reset();
	}

	/** The editor behaves as a process that cannot render (a commandlet without rendering). */
	static void StopRendering() { SetIsRunningCommandlet(true); }

	static FLevelEditorViewportClient* FirstViewport()
	{
		const TArray<FLevelEditorViewportClient*>& Clients = GEditor->GetLevelViewportClients();
		return Clients.IsEmpty() ? nullptr : Clients[0];
	}

	static std::string VectorText(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		const FVector V = VectorOf(Object, Key);
		return Utf8(FString::Printf(TEXT("[%.3f, %.3f, %.3f]"), V.X, V.Y, V.Z));
	}
};
