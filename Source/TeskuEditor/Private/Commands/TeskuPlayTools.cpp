// play and stop: requests to the editor's own play machinery, which starts or ends the session on
// its next tick, after the command has answered.
#include "Commands/TeskuLightingTools.h"

#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuParams.h"
#include "Commands/TeskuSchema.h"
#include "Commands/TeskuViewHelpers.h"
#include "Dom/JsonObject.h"
#include "Editor.h"
#include "LevelEditorSubsystem.h"

namespace Tesku::Private::PlayTools
{
	// Answers as soon as the request is made, so "requested" does not mean that the session is
	// already running.
	FTeskuCommandResult Play(const TSharedPtr<FJsonObject>& Params)
	{
		ULevelEditorSubsystem* LevelEditor = GEditor ? GEditor->GetEditorSubsystem<ULevelEditorSubsystem>() : nullptr;
		// A null GEditor also gives a null LevelEditor, so past this check GEditor can be used
		// without another test.
		if (!LevelEditor || TeskuView::GetLevelViewportClients().IsEmpty())
		{
			return MakeError(TeskuCommands::MakeError(TEXT("Play needs the level editor with a viewport (not a headless session)."), TEXT("no_viewport")));
		}
		// A queued request counts: the session only starts on the editor's next tick.
		if (LevelEditor->IsInPlayInEditor() || GEditor->IsPlaySessionInProgress() || GEditor->IsPlaySessionRequestQueued())
		{
			return MakeError(TeskuCommands::MakeError(TEXT("A play session is already running; stop it first."), TEXT("already_playing")));
		}
		const FString Mode = FTeskuParams::Str(Params, TEXT("mode"), TEXT("pie"));
		// Only "simulate", in any case, is tested for; any other text takes the ordinary play
		// path.
		if (Mode.Equals(TEXT("simulate"), ESearchCase::IgnoreCase)) { LevelEditor->EditorPlaySimulate(); }
		else { LevelEditor->EditorRequestBeginPlay(); }
		TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
		Result->SetStringField(TEXT("mode"), Mode);
		Result->SetBoolField(TEXT("requested"), true);
		return MakeValue(Result);
	}

	// Stopping when nothing runs is not an error: the call succeeds with was_playing false.
	FTeskuCommandResult Stop(const TSharedPtr<FJsonObject>&)
	{
		// A queued request counts as well, so a stop sent right after play, before the session has
		// started, still answers was_playing true. The null test on GEditor also covers its uses
		// in the block below.
		const bool bRunning = GEditor && (GEditor->IsPlaySessionInProgress() || GEditor->IsPlaySessionRequestQueued() || GEditor->PlayWorld);
		if (bRunning)
		{
			// Without the level editor subsystem, the end of play is requested from the editor
			// engine directly.
			if (ULevelEditorSubsystem* LevelEditor = GEditor->GetEditorSubsystem<ULevelEditorSubsystem>()) { LevelEditor->EditorRequestEndPlay(); }
			else { GEditor->RequestEndPlayMap(); }
		}
		TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
		Result->SetBoolField(TEXT("was_playing"), bRunning);
		return MakeValue(Result);
	}
}

void TeskuLightingTools::RegisterPlayTools()
{
	using namespace Tesku::Private::PlayTools;
	FTeskuCommandBuilder(TEXT("play"))
		.Group(TEXT("unreal.lighting"))
		.Desc(TEXT("Start Play In Editor (pie) or Simulate (simulate) in the level viewport. stop ends it."))
		.Params(FTeskuSchema::Object({MakeTuple(FString(TEXT("mode")), FTeskuSchema::Enum({TEXT("pie"), TEXT("simulate")}, TEXT("default pie")))}, {}))
		.Handler(&Play)
		.Register();
	FTeskuCommandBuilder(TEXT("stop"))
		.Group(TEXT("unreal.lighting"))
		.Desc(TEXT("End Play In Editor or Simulate."))
		.Params(FTeskuSchema::Empty())
		.Handler(&Stop)
		.Register();
}
