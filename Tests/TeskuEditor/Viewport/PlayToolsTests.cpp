// play and stop: requests queued for the editor's next tick, refused while a session is running
// or requested, and nothing to play where nothing is shown.
#include "ViewportToolTest.h"

namespace
{
	// Drives the play and stop commands and checks both their replies and the play state of
	// GEditor. A command by itself only queues or flags something; TickEditor makes the editor act
	// on it, so the checks before and after a tick look at two different states. GEditor is shared
	// by the tests, so TearDown ends a session that one of them left running.
	class FPlayToolsTest : public FViewportToolTest
	{
	protected:
		void SetUp() override
		{
			FViewportToolTest::SetUp();
			RegisterLightingTools();
		}

		void TearDown() override
		{
			// A test that stopped at a failed ASSERT may still be playing. The end is only a
			// request, so the tick has to follow it, and both come before the base class takes its
			// fixture down.
			if (GEditor && GEditor->PlayWorld) { GEditor->RequestEndPlayMap(); }
			TickEditor();
			FViewportToolTest::TearDown();
		}

		/** The editor's tick, which starts a requested session and ends one asked to end. */
		static void TickEditor()
		{
			if (GEditor) { GEditor->Tick(0.01f, false); }
		}
	};
}

TEST_F(FPlayToolsTest, PlayIsRequestedOnceUntilStoppedEvenBeforeTheTick)
{
	const TSharedPtr<FJsonObject> Result = Ok(TEXT("play"));
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("mode"))), "pie");
	EXPECT_TRUE(Result->GetBoolField(TEXT("requested")));
	EXPECT_FALSE(Result->HasField(TEXT("units")));
	// An ASSERT, because the next line dereferences the request.
	ASSERT_TRUE(GEditor->IsPlaySessionRequestQueued());
	EXPECT_EQ(GEditor->GetPlaySessionRequest()->WorldType, EPlaySessionWorldType::PlayInEditor);

	const std::string Already = "A play session is already running; stop it first.";
	EXPECT_EQ(Message(Run(TEXT("play"))), Already);
	TickEditor();
	ASSERT_TRUE(GEditor->IsPlaySessionInProgress());
	// The same refusal now comes from the running session instead of the queued request, and
	// asking for another mode does not get round it.
	EXPECT_EQ(Message(Run(TEXT("play"), R"({"mode": "simulate"})")), Already);

	EXPECT_TRUE(Ok(TEXT("stop"))->GetBoolField(TEXT("was_playing")));
	EXPECT_TRUE(GEditor->ShouldEndPlayMap());
	TickEditor();
	EXPECT_FALSE(GEditor->IsPlaySessionInProgress());
	EXPECT_FALSE(Ok(TEXT("stop"))->GetBoolField(TEXT("was_playing")));
}

TEST_F(FPlayToolsTest, StopBeforeTheTickCountsTheRequestAndSimulateIgnoresCase)
{
	const TSharedPtr<FJsonObject> Result = Ok(TEXT("play"), R"({"mode": "Simulate"})");
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("mode"))), "Simulate");
	ASSERT_TRUE(GEditor->IsPlaySessionRequestQueued());
	EXPECT_EQ(GEditor->GetPlaySessionRequest()->WorldType, EPlaySessionWorldType::SimulateInEditor);
	// The end of a session not yet started is the request taken back.
	EXPECT_TRUE(Ok(TEXT("stop"))->GetBoolField(TEXT("was_playing")));
	// Taken back at once, without a tick; the tick below shows that nothing starts late.
	EXPECT_FALSE(GEditor->IsPlaySessionRequestQueued());
	TickEditor();
	EXPECT_FALSE(GEditor->IsPlaySessionInProgress());

	EXPECT_EQ(Code(Run(TEXT("play"), R"({"mode": "game"})")), "invalid_params");
}

TEST_F(FPlayToolsTest, AHeadlessSessionHasNothingToPlayIn)
{
	StopRendering();
	const FTeskuEnvelope Envelope = Run(TEXT("play"));
	EXPECT_EQ(Code(Envelope), "no_viewport");
	EXPECT_EQ(Message(Envelope), "Play needs the level editor with a viewport (not a headless session).");
	EXPECT_FALSE(GEditor->IsPlaySessionRequestQueued());
	EXPECT_FALSE(Ok(TEXT("stop"))->GetBoolField(TEXT("was_playing")));

	// With the commandlet flag cleared, only the missing viewports can cause the next refusal.
	SetIsRunningCommandlet(false);
	FLevelViewportTesting::CloseAllLevelViewports();
	EXPECT_EQ(Code(Run(TEXT("play"))), "no_viewport");

	UE::Editor::Boot(EEditorBootMode::Commandlet);
	EXPECT_EQ(Code(Run(TEXT("play"))), "no_viewport");
	EXPECT_FALSE(Ok(TEXT("stop"))->GetBoolField(TEXT("was_playing")));
}
