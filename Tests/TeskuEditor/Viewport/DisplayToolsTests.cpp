// set_view_mode and set_viewport: what each mode shows, the game view, the immersive switch, and
// the answer where nothing is shown.
#include "ViewportToolTest.h"

#include "LevelEditor.h"
#include "Modules/ModuleManager.h"
#include "SLevelViewport.h"

namespace
{
	// Switches view modes, game view and immersive mode by command, then reads the same state back
	// from the viewport clients and the level viewport widget. set_view_mode is checked on every
	// open perspective viewport, while set_viewport is checked on the active one that
	// ActiveViewport() returns. Redraw counters show whether a command refreshed a viewport, and
	// how often. Modes persist between commands, and some checks depend on what an earlier step
	// left behind.
	class FDisplayToolsTest : public FViewportToolTest
	{
	protected:
		static TSharedPtr<SLevelViewport> ActiveViewport()
		{
			// GetModuleChecked asserts if the level editor module is not loaded, so this needs an
			// editor that is already set up.
			return FModuleManager::GetModuleChecked<FLevelEditorModule>(TEXT("LevelEditor")).GetFirstActiveLevelViewport();
		}
	};
}

TEST_F(FDisplayToolsTest, EachModeSetsItsViewModeOrBufferOnEveryPerspectiveViewport)
{
	FLevelEditorViewportClient* Second = FLevelViewportTesting::OpenLevelViewport(LVT_Perspective, FIntPoint(640, 480));
	FLevelEditorViewportClient* Top = FLevelViewportTesting::OpenLevelViewport(LVT_OrthoXY, FIntPoint(640, 480));
	// Buffer is null for modes that are plain view modes. The others share VMI_VisualizeBuffer and
	// differ only by this name, which need not match the mode's own, as with normal and
	// WorldNormal.
	struct FCase { const char* Mode; EViewModeIndex ViewMode; const TCHAR* Buffer; };
	const FCase Cases[] = {
		{"lit", VMI_Lit, nullptr},
		{"unlit", VMI_Unlit, nullptr},
		{"wireframe", VMI_Wireframe, nullptr},
		{"detail_lighting", VMI_Lit_DetailLighting, nullptr},
		{"lighting_only", VMI_LightingOnly, nullptr},
		{"collision", VMI_CollisionVisibility, nullptr},
		{"base_color", VMI_VisualizeBuffer, TEXT("BaseColor")},
		{"roughness", VMI_VisualizeBuffer, TEXT("Roughness")},
		{"metallic", VMI_VisualizeBuffer, TEXT("Metallic")},
		{"specular", VMI_VisualizeBuffer, TEXT("Specular")},
		{"normal", VMI_VisualizeBuffer, TEXT("WorldNormal")},
		{"ambient_occlusion", VMI_VisualizeBuffer, TEXT("MaterialAO")},
	};
	for (const FCase& Case : Cases)
	{
		// Read anew for each mode, so every switch has to cause a redraw of its own.
		const int32 Redraws = Second->GetInvalidateCount();
		// The joined string is a temporary that lives until the end of this statement, long enough
		// for the call that reads its c_str().
		const TSharedPtr<FJsonObject> Result = Ok(TEXT("set_view_mode"), (std::string(R"({"mode": ")") + Case.Mode + "\"}").c_str());
		EXPECT_EQ(Utf8(Result->GetStringField(TEXT("mode"))), Case.Mode);
		// Two perspective viewports; the orthographic one is open but not counted.
		EXPECT_EQ(Result->GetNumberField(TEXT("viewports")), 2) << Case.Mode;
		for (const FLevelEditorViewportClient* Client : {FirstViewport(), Second})
		{
			EXPECT_EQ(Client->GetViewMode(), Case.ViewMode) << Case.Mode;
			if (Case.Buffer) { EXPECT_TRUE(Client->IsBufferVisualizationModeSelected(FName(Case.Buffer))) << Case.Mode; }
		}
		EXPECT_GT(Second->GetInvalidateCount(), Redraws) << Case.Mode;
	}
	// The orthographic viewport keeps its own mode.
	EXPECT_EQ(Top->GetViewMode(), VMI_BrushWireframe);
	EXPECT_EQ(Code(Run(TEXT("set_view_mode"), R"({"mode": "sepia"})")), "invalid_params");
}

TEST_F(FDisplayToolsTest, ABufferModeTurnsGameViewOffAndLitAfterItLeavesItOff)
{
	FLevelEditorViewportClient* Client = FirstViewport();
	// Game view has to be on first, or the check after the buffer mode would prove nothing.
	Client->SetGameView(true);
	Ok(TEXT("set_view_mode"), R"({"mode": "normal"})");
	EXPECT_FALSE(Client->IsInGameView());
	EXPECT_EQ(Client->GetViewMode(), VMI_VisualizeBuffer);
	Ok(TEXT("set_view_mode"), R"({"mode": "lit"})");
	EXPECT_EQ(Client->GetViewMode(), VMI_Lit);
	// Going back to lit does not restore the game view that the buffer mode ended.
	EXPECT_FALSE(Client->IsInGameView());
}

TEST_F(FDisplayToolsTest, SetViewportReportsChangesOnlyWhatIsGivenAndSwitchesImmersiveOnce)
{
	ASSERT_TRUE(ActiveViewport().IsValid());
	FLevelEditorViewportClient& Client = ActiveViewport()->GetLevelViewportClient();

	// With no parameters the command only reports, so the viewport must not have become immersive.
	const TSharedPtr<FJsonObject> Report = Ok(TEXT("set_viewport"));
	EXPECT_FALSE(Report->GetBoolField(TEXT("immersive")));
	EXPECT_FALSE(Report->GetBoolField(TEXT("game_view")));
	EXPECT_FALSE(ActiveViewport()->IsImmersive());

	const TSharedPtr<FJsonObject> Immersive = Ok(TEXT("set_viewport"), R"({"immersive": true})");
	EXPECT_TRUE(Immersive->GetBoolField(TEXT("immersive")));
	EXPECT_FALSE(Immersive->GetBoolField(TEXT("game_view")));
	EXPECT_TRUE(ActiveViewport()->IsImmersive());

	// Asking again switches nothing: the one redraw is the command's own.
	const int32 Redraws = Client.GetInvalidateCount();
	Ok(TEXT("set_viewport"), R"({"immersive": true})");
	// An exact count: a second immersive switch would add redraws beyond this one.
	EXPECT_EQ(Client.GetInvalidateCount(), Redraws + 1);

	const TSharedPtr<FJsonObject> Game = Ok(TEXT("set_viewport"), R"({"game_view": true})");
	// Immersive was not in the request, so it keeps the value from the earlier command.
	EXPECT_TRUE(Game->GetBoolField(TEXT("immersive")));
	EXPECT_TRUE(Game->GetBoolField(TEXT("game_view")));
	EXPECT_TRUE(Client.IsInGameView());
	const TSharedPtr<FJsonObject> Back = Ok(TEXT("set_viewport"), R"({"immersive": false, "game_view": false})");
	EXPECT_FALSE(Back->GetBoolField(TEXT("immersive")));
	EXPECT_FALSE(Client.IsInGameView());
}

TEST_F(FDisplayToolsTest, NothingShownMeansNoViewport)
{
	const std::string NoViewport = "No level viewport is open (headless session?).";
	FLevelViewportTesting::CloseAllLevelViewports();
	EXPECT_EQ(Message(Run(TEXT("set_view_mode"), R"({"mode": "lit"})")), NoViewport);
	EXPECT_EQ(Message(Run(TEXT("set_viewport"))), NoViewport);

	// A viewport is open again, so the refusals below can only come from the missing rendering.
	FLevelViewportTesting::OpenLevelViewport();
	StopRendering();
	EXPECT_EQ(Code(Run(TEXT("set_view_mode"), R"({"mode": "lit"})")), "no_viewport");
	EXPECT_EQ(Code(Run(TEXT("set_viewport"), R"({"immersive": true})")), "no_viewport");
	SetIsRunningCommandlet(false);
	// The same viewport is accepted once rendering is back.
	Ok(TEXT("set_view_mode"), R"({"mode": "lit"})");
}
