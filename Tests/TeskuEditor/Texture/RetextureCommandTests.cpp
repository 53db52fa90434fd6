// retexture, retexture_state and reset_look through the registry, the request's checks in the
// order they are made, the queue, and what the panel keeps of given choices.
#include "Commands/TeskuParams.h"
#include "Components/StaticMeshComponent.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/StaticMesh.h"
#include "Jobs/TeskuJobManager.h"
#include "Services/TeskuRunQueue.h"
#include "Settings/TeskuProjectUserState.h"
#include "TeskuTestHelpers.h"
#include "TextureCommandTest.h"
#include "Texture/TeskuBaselineMaterials.h"
#include "Texture/TeskuRetextureRequest.h"
#include "Texture/TeskuRetextureRun.h"
#include "Texture/TeskuTextureState.h"

namespace
{
	using FRetextureCommandTest = FTextureCommandTest;

	// A request has no short text form, so success becomes a fixed marker that cannot be confused
	// with a "code: message" pair.
	std::string RequestOutcome(const TValueOrError<TSharedRef<FTeskuRetextureRequest>, FTeskuError>& Made)
	{
		return Made.HasError() ? Utf8(Made.GetError().Code + TEXT(": ") + Made.GetError().Message) : std::string("<ok>");
	}
}

TEST_F(FRetextureCommandTest, StartsAJobWithItsParametersAndKeepsGivenChoices)
{
	PlaceBox(TEXT("/Game/Props/SM_Mug"), TEXT("Mug"));
	const TSharedPtr<FJsonObject> Reply =
		Ok(TEXT("retexture"), R"({"object_name": "Mug", "prompt": "  rusty red paint  ", "mode": "blank", "workflow": "sequential", "result": "add_material", "name": "Red"})");
	const TSharedPtr<FTeskuJob> Job = JobOf(Reply);
	ASSERT_TRUE(Job.IsValid());
	EXPECT_EQ(Utf8(Job->Kind), "retexture");
	const TSharedPtr<FJsonObject> Params = Job->Params;
	EXPECT_EQ(Utf8(FTeskuParams::Str(Params, TEXT("object"), FString())), "Mug");
	// The command gave no apply_to. Mug is the only actor with its mesh, so the automatic choice
	// is the asset.
	EXPECT_EQ(Utf8(FTeskuParams::Str(Params, TEXT("apply_to"), FString())), "asset");
	EXPECT_EQ(Utf8(FTeskuParams::Str(Params, TEXT("mode"), FString())), "blank");
	EXPECT_EQ(Utf8(FTeskuParams::Str(Params, TEXT("workflow"), FString())), "sequential");
	// The fallback is the opposite of the expected value, so a missing field fails here instead of
	// passing as false. The tests below choose their fallbacks the same way.
	EXPECT_FALSE(FTeskuParams::Bool(Params, TEXT("condition_image"), true));
	// The field is present and holds JSON null when no reference was given. It is not simply left
	// out.
	EXPECT_EQ(JsonText(Params->TryGetField(TEXT("reference"))), "null");
	// The request is read from what the fixture recorded, so the job has to finish before Seen is
	// looked at.
	ASSERT_TRUE(WaitForJob(Job->Id));
	ASSERT_EQ(Seen().Retextures.Num(), 1);
	const FTeskuRetextureRequest& Request = *Seen().Retextures[0];
	// An add_material run with a name and no look name takes the name as its look.
	EXPECT_EQ(Utf8(Request.LookName), "Red");
	EXPECT_EQ(Request.Row, -2);
	// The signature ends with the mode and workflow on a line of their own, so the same prompt run
	// with other choices gives a different signature.
	EXPECT_TRUE(Request.RunSignature.EndsWith(TEXT("\n[blank, sequential]")));

	// The state command gets only the object's name. What it reports about prompt, result, name
	// and workflow therefore comes from the choices stored by the run above, with the prompt's
	// outer spaces gone.
	const TSharedPtr<FJsonObject> State = Ok(TEXT("retexture_state"), R"({"object_name": "Mug"})");
	EXPECT_EQ(Utf8(FTeskuParams::Str(State, TEXT("prompt"), FString())), "rusty red paint");
	EXPECT_EQ(Utf8(FTeskuParams::Str(State, TEXT("result"), FString())), "add_material");
	EXPECT_EQ(Utf8(FTeskuParams::Str(State, TEXT("name"), FString())), "Red");
	EXPECT_EQ(Utf8(FTeskuParams::Str(State, TEXT("workflow"), FString())), "sequential");
}

TEST_F(FRetextureCommandTest, QueuesOnlyWhenAskedAndSomethingRuns)
{
	PlaceBox(TEXT("/Game/Props/SM_Mug"), TEXT("Mug"));
	// Idle: queue=true starts at once and answers a job.
	const TSharedPtr<FJsonObject> First = Ok(TEXT("retexture"), R"({"object_name": "Mug", "prompt": "blue glaze", "queue": true})");
	EXPECT_TRUE(First->HasField(TEXT("job_id"))) << JsonText(First);
	// The first run must be over before the next part. If it still ran, the start below would be
	// refused as busy.
	ASSERT_TRUE(WaitForJob(FTeskuParams::Str(First, TEXT("job_id"), FString())));

	// Keeps the next run in progress, so that the busy answer and the queue can be checked without
	// racing against its end.
	HoldJobs() = true;
	const TSharedPtr<FJsonObject> Running = Ok(TEXT("retexture"), R"({"object_name": "Mug", "prompt": "blue glaze"})");
	ASSERT_TRUE(JobOf(Running).IsValid());
	// Without queue=true a second run is refused, not queued silently. This refusal also leaves
	// the queue empty, as the position of 1 below shows.
	EXPECT_EQ(Failure(Run(TEXT("retexture"), R"({"object_name": "Mug", "prompt": "green"})")), "busy: A Retexture run is already in progress.");
	// 80 characters is more than the queue entry shows. The detail is cut to 57 characters plus
	// three dots, 60 in all.
	const FString LongPrompt = FString::ChrN(80, TEXT('x'));
	const TSharedPtr<FJsonObject> Queued = Ok(TEXT("retexture"), "{\"object_name\": \"Mug\", \"queue\": true, \"prompt\": \"" + Utf8(LongPrompt) + "\"}");
	EXPECT_TRUE(FTeskuParams::Bool(Queued, TEXT("queued"), false));
	// Positions count from 1 and cover the waiting entries only, so the run in progress is not
	// included.
	EXPECT_EQ(FTeskuParams::Int(Queued, TEXT("position"), -1), 1);
	EXPECT_FALSE(FTeskuParams::Bool(Queued, TEXT("started"), true));
	EXPECT_EQ(Utf8(FTeskuParams::Str(Queued, TEXT("label"), FString())), "Retexture: Mug");
	EXPECT_EQ(Utf8(FTeskuParams::Str(Queued, TEXT("detail"), FString())), Utf8(LongPrompt.Left(57)) + "...");
	EXPECT_EQ(Utf8(FTeskuParams::Str(Queued, TEXT("message"), FString())), "Added to the queue (1 waiting). It starts when the current Retexture finishes.");
	// An unknown cost is left out of the reply instead of being sent as -1.
	EXPECT_FALSE(Queued->HasField(TEXT("credits"))) << "no prices were fetched";
	const TSharedPtr<FJsonObject> Second = Ok(TEXT("retexture"), R"({"object_name": "Mug", "queue": true, "prompt": "second"})");
	EXPECT_EQ(FTeskuParams::Int(Second, TEXT("position"), -1), 2);
}

TEST_F(FRetextureCommandTest, ChecksTheRequestInOrder)
{
	// Mug and Mug Copy share one mesh, while Cup has its own and so serves as the object that is
	// no copy of Mug in the family case.
	AStaticMeshActor* Mug = PlaceBox(TEXT("/Game/Props/SM_Mug"), TEXT("Mug"));
	Place(Mug->GetStaticMeshComponent()->GetStaticMesh(), TEXT("Mug Copy"));
	PlaceBox(TEXT("/Game/Props/SM_Cup"), TEXT("Cup"));
	FLooksShape Bare = FLooksShape::Box(FVector3f(10, 10, 10));
	// A box without UVs, so that turning automatic unwrapping off gives a mesh that is not ready.
	Bare.UVs.Reset();
	Place(NewMesh(TEXT("/Game/Props/SM_Bare"), Bare), TEXT("Bare"));
	const FString Png = WriteFile(TEXT("ref.png"), 100);
	const FString Gif = WriteFile(TEXT("ref.gif"), 100);
	// This file and the next stand on either side of the limit: one byte over is refused, and
	// exactly the limit is accepted.
	const FString Big = WriteFile(TEXT("big.png"), TeskuTexture::MaxReferenceImageBytes + 1);
	const FString Exact = WriteFile(TEXT("exact.png"), TeskuTexture::MaxReferenceImageBytes);

	struct FCase
	{
		const char* Name;
		// The setup gets the stored state as well as the parameters, because the scope case puts
		// its bad value into the stored choices and not into the call.
		TFunction<void(FTeskuRetextureParams&, FTeskuTextureState&)> Setup;
		std::string Expected;
	};
	// Fills in a valid object and prompt, so that the one thing a case then changes is the only
	// reason for its refusal.
	auto Named = [](FTeskuRetextureParams& Params) { Params.ObjectName = TEXT("Mug"); Params.Prompt = FString(TEXT("warm oak")); };
	const FString Mention = TEXT(" @reference");
	// Cases that leave the prompt out and still get another error prove that the other check comes
	// first. The length limit holds for the joined text: 2990 characters plus the 12 of "studio
	// light" is over 3000. With a reference, a mention counts 46 more: 2943 letters + 11 for the
	// mention + 46 = 3000 is accepted, and one letter more is refused. Setting Enhance to empty
	// keeps other text out of these sums.
	const TArray<FCase> Cases = {
		{"no project", [&](FTeskuRetextureParams& P, FTeskuTextureState&) { Named(P); UTeskuProjectUserState::Get()->SaveToProjectId.Empty(); },
			"no_project: Choose the Tesku project Retexture saves into first (Save to in the Tesku tab, or set_save_project)."},
		{"unknown object", [](FTeskuRetextureParams& P, FTeskuTextureState&) { P.ObjectName = TEXT("Ghost"); },
			"not_found: There is no object named 'Ghost' in this level."},
		{"nothing selected", [](FTeskuRetextureParams&, FTeskuTextureState&) {}, "nothing_selected: Select a mesh object to retexture."},
		{"stored scope", [&](FTeskuRetextureParams& P, FTeskuTextureState& S) { Named(P); S.Retexture.Scope = TEXT("world"); },
			"invalid_scope: scope must be one of ['target', 'family']."},
		{"no UVs, auto UV off", [](FTeskuRetextureParams& P, FTeskuTextureState&) { P.ObjectName = TEXT("Bare"); P.bAutoUv = false; },
			"mesh_not_ready: This mesh has no UV map, and Retexture needs one. Tick Auto UV Unwrap, or unwrap it yourself."},
		{"source", [&](FTeskuRetextureParams& P, FTeskuTextureState&) { Named(P); P.Source = FString(TEXT("copy")); },
			"invalid_source: source must be 'auto' or 'upload'."},
		{"mode", [&](FTeskuRetextureParams& P, FTeskuTextureState&) { Named(P); P.Mode = FString(TEXT("paint")); }, "invalid_mode: mode must be 'edit' or 'blank'."},
		{"workflow", [&](FTeskuRetextureParams& P, FTeskuTextureState&) { Named(P); P.Workflow = FString(TEXT("fast")); },
			"invalid_workflow: workflow must be 'multiview' or 'sequential'."},
		{"apply_to word", [&](FTeskuRetextureParams& P, FTeskuTextureState&) { Named(P); P.ApplyTo = TEXT("level"); },
			"invalid_params: apply_to must be one of auto, asset, actor."},
		{"apply_to actor on an asset", [](FTeskuRetextureParams& P, FTeskuTextureState&) { P.AssetPath = TEXT("/Game/Props/SM_Mug"); P.ApplyTo = TEXT("actor"); },
			"invalid_params: apply_to=actor needs an actor target (actor or object_name naming one)."},
		{"result word", [&](FTeskuRetextureParams& P, FTeskuTextureState&) { Named(P); P.Result = FString(TEXT("merge")); },
			"invalid_result: result must be one of: replace, new_object, add_material."},
		{"name of 61", [&](FTeskuRetextureParams& P, FTeskuTextureState&) { Named(P); P.Name = FString::ChrN(61, TEXT('n')); },
			"invalid_name: Names can be at most 60 characters."},
		{"new_object without actor", [](FTeskuRetextureParams& P, FTeskuTextureState&) { P.AssetPath = TEXT("/Game/Props/SM_Mug"); P.Result = FString(TEXT("new_object")); },
			"invalid_result: result new_object makes a copy of an actor in the level: select one, or pass actor."},
		{"family name unknown", [&](FTeskuRetextureParams& P, FTeskuTextureState&) { Named(P); P.Scope = FString(TEXT("family")); P.Family = TArray<FString>{TEXT("Nobody")}; },
			"not_found: There is no object named 'Nobody'."},
		{"family with another mesh", [&](FTeskuRetextureParams& P, FTeskuTextureState&) { Named(P); P.Scope = FString(TEXT("family")); P.Family = TArray<FString>{TEXT("Cup")}; },
			"not_family: 'Cup' does not share Mug's mesh, so it is not one of its copies."},
		{"reference extension", [&](FTeskuRetextureParams& P, FTeskuTextureState&) { Named(P); P.ReferencePath = Gif; },
			"invalid_params: Choose a .png, .jpg, .jpeg or .webp image."},
		{"reference missing", [&](FTeskuRetextureParams& P, FTeskuTextureState&) { Named(P); P.ReferencePath = Project.Path() + TEXT("/Files/none.png"); },
			"not_found: No image at " + Utf8(Project.Path()) + "/Files/none.png."},
		{"reference over 5 MB", [&](FTeskuRetextureParams& P, FTeskuTextureState&) { Named(P); P.ReferencePath = Big; }, "invalid_params: The image is over 5 MB."},
		{"reference of exactly 5 MB", [&](FTeskuRetextureParams& P, FTeskuTextureState&) { Named(P); P.ReferencePath = Exact; }, "<ok>"},
		{"prompt of 2 after trimming", [](FTeskuRetextureParams& P, FTeskuTextureState&) { P.ObjectName = TEXT("Mug"); P.Prompt = FString(TEXT("  ab  ")); },
			"invalid_prompt: Enter a prompt of at least 3 characters."},
		{"prompt of 3", [](FTeskuRetextureParams& P, FTeskuTextureState&) { P.ObjectName = TEXT("Mug"); P.Prompt = FString(TEXT("abc")); }, "<ok>"},
		{"3000 without enhance", [](FTeskuRetextureParams& P, FTeskuTextureState&) { P.ObjectName = TEXT("Mug"); P.Prompt = FString::ChrN(3000, TEXT('p')); P.Enhance = FString(); },
			"<ok>"},
		{"3001 without enhance", [](FTeskuRetextureParams& P, FTeskuTextureState&) { P.ObjectName = TEXT("Mug"); P.Prompt = FString::ChrN(3001, TEXT('p')); P.Enhance = FString(); },
			"invalid_prompt: Prompts can be at most 3000 characters."},
		{"2990 joined with the enhance text", [](FTeskuRetextureParams& P, FTeskuTextureState&) { P.ObjectName = TEXT("Mug"); P.Prompt = FString::ChrN(2990, TEXT('p')); P.Enhance = FString(TEXT("studio light")); },
			"invalid_prompt: Prompts can be at most 3000 characters."},
		{"a mention without a reference costs nothing", [&](FTeskuRetextureParams& P, FTeskuTextureState&) { P.ObjectName = TEXT("Mug"); P.Prompt = FString::ChrN(3000 - Mention.Len(), TEXT('p')) + Mention; P.Enhance = FString(); },
			"<ok>"},
		{"a mention with a reference costs 46", [&](FTeskuRetextureParams& P, FTeskuTextureState&) { P.ObjectName = TEXT("Mug"); P.ReferencePath = Png; P.Prompt = FString::ChrN(3000 - 46 - Mention.Len() + 1, TEXT('p')) + Mention; P.Enhance = FString(); },
			"invalid_prompt: Prompts can be at most 3000 characters."},
		{"a mention with a reference, at the limit", [&](FTeskuRetextureParams& P, FTeskuTextureState&) { P.ObjectName = TEXT("Mug"); P.ReferencePath = Png; P.Prompt = FString::ChrN(3000 - 46 - Mention.Len(), TEXT('p')) + Mention; P.Enhance = FString(); },
			"<ok>"},
	};
	for (const FCase& Case : Cases)
	{
		// Drops the stored choices, since a case leaves its own behind and they would otherwise
		// feed into the next. The reference to the state is taken after this for the same reason.
		FTeskuTextureState::Shutdown();
		// Set again for each case because the "no project" case empties it, which would make the
		// later ones fail at that first check.
		UTeskuProjectUserState::Get()->SaveToProjectId = TEXT("proj-1");
		FTeskuTextureState& State = FTeskuTextureState::Get();
		FTeskuRetextureParams Params;
		Case.Setup(Params, State);
		// Read after the setup and before the call, so the comparison below covers
		// MakeRetextureRequest alone.
		const int32 CountBefore = State.Retexture.RequestCount;
		const TValueOrError<TSharedRef<FTeskuRetextureRequest>, FTeskuError> Made = TeskuTexture::MakeRetextureRequest(State, Params);
		EXPECT_EQ(RequestOutcome(Made), Case.Expected) << Case.Name;
		// Only a request that was really made raises the count. A refused one leaves it as it was.
		EXPECT_EQ(State.Retexture.RequestCount, CountBefore + (Made.HasValue() ? 1 : 0)) << Case.Name;
	}
}

TEST_F(FRetextureCommandTest, ChoicesGivenBeforeAFailingCheckStayStored)
{
	PlaceBox(TEXT("/Game/Props/SM_Mug"), TEXT("Mug"));
	// The one-letter prompt makes the command fail, yet it comes with several other choices, so
	// the test can see which of them were stored despite the refusal.
	const FTeskuEnvelope Refused =
		Run(TEXT("retexture"), R"({"object_name": "Mug", "prompt": "  a  ", "mode": "blank", "result": "NEW_OBJECT", "name": "  Copy  ", "reference_label": "  @my swatch!  "})");
	EXPECT_EQ(Failure(Refused), "invalid_prompt: Enter a prompt of at least 3 characters.");
	const FTeskuRetextureOptions& Stored = FTeskuTextureState::Get().Retexture;
	// The result word is stored in the case it was given and is not turned into lower case.
	EXPECT_EQ(Utf8(Stored.Result), "NEW_OBJECT");
	EXPECT_EQ(Utf8(Stored.Name), "Copy");
	EXPECT_EQ(Utf8(Stored.Mode), "blank");
	// The label is reduced to what can follow an @ in a prompt: the leading @, the space and the
	// exclamation mark are dropped, and "  @my swatch!  " becomes "myswatch".
	EXPECT_EQ(Utf8(Stored.ReferenceLabel), "myswatch");
	// Even the prompt that was refused is kept, already trimmed to its single letter.
	EXPECT_EQ(Utf8(Stored.Prompt), "a");
	EXPECT_EQ(Stored.RequestCount, 0);
}

TEST_F(FRetextureCommandTest, NewObjectCopiesStandBesideTheOriginalAndAFailedRunRemovesTheCopy)
{
	AStaticMeshActor* Mug = PlaceBox(TEXT("/Game/Props/SM_Mug"), TEXT("Mug"));
	const TSharedPtr<FJsonObject> First = Ok(TEXT("retexture"), R"({"actor": "Mug", "prompt": "copper", "result": "new_object"})");
	ASSERT_TRUE(WaitForJob(FTeskuParams::Str(First, TEXT("job_id"), FString())));
	// No result is given this time. The run still makes a copy, because new_object was stored as a
	// choice by the first command.
	const TSharedPtr<FJsonObject> Second = Ok(TEXT("retexture"), R"({"actor": "Mug", "prompt": "copper"})");
	ASSERT_TRUE(WaitForJob(FTeskuParams::Str(Second, TEXT("job_id"), FString())));
	ASSERT_EQ(Seen().Retextures.Num(), 2);
	const double Start = Mug->GetActorLocation().X;
	for (int32 Index = 0; Index < 2; ++Index)
	{
		// CopyActor is a weak reference, so a copy that had been removed after its run would show
		// up here as null.
		const AActor* Copy = Seen().Retextures[Index]->CopyActor.Get();
		ASSERT_NE(Copy, nullptr) << Index;
		EXPECT_EQ(Utf8(Copy->GetActorLabel()), "Mug retexture");
		// Each copy moves on by 1.25 times 100 units from the original: the first stands at 125
		// and the second at 250. The second must therefore take the first into account, or both
		// would stand in the same place.
		EXPECT_NEAR(Copy->GetActorLocation().X - Start, (Index + 1) * 100.0 * 1.25, 0.01) << Index;
		// The tag links the copy to the original by the actor's object name and not by its label,
		// which a user can change.
		EXPECT_TRUE(Copy->ActorHasTag(FName(*(TEXT("TeskuVariantOf:") + Mug->GetName()))));
	}

	// A run that fails takes its copy with it and points back at the original.
	HoldJobs() = true;
	const TSharedPtr<FJsonObject> Third = Ok(TEXT("retexture"), R"({"actor": "Mug", "prompt": "copper"})");
	// The job is held, so it is still in progress when it is cancelled and its copy has not yet
	// become a finished result.
	const TSharedPtr<FTeskuJob> Job = JobOf(Third);
	ASSERT_TRUE(Job.IsValid());
	FTeskuJobManager::Get().Cancel(Job->Id);
	// The copy is removed as the job ends and not necessarily inside Cancel, so the checks wait
	// for the end first.
	ASSERT_TRUE(WaitForJob(Job->Id));
	const FTeskuRetextureRequest& Cancelled = *Seen().Retextures.Last();
	EXPECT_FALSE(Cancelled.CopyActor.IsValid());
	// The request was aimed at the copy for the run. Once the copy is gone, the target must name
	// the original again and not a removed actor.
	EXPECT_EQ(Cancelled.Target.Actor.Get(), Mug);
}

TEST_F(FRetextureCommandTest, StateNeverFailsAndResetLookSaysWhy)
{
	// Ok expects the command to succeed, so an unknown object has to arrive as a blocker text
	// inside a normal reply, while the retexture command reports the same words as an error.
	const TSharedPtr<FJsonObject> Unknown = Ok(TEXT("retexture_state"), R"({"object_name": "Ghost"})");
	EXPECT_EQ(JsonText(Unknown->TryGetField(TEXT("target"))), "null");
	EXPECT_EQ(Utf8(FTeskuParams::Str(Unknown, TEXT("blocker"), FString())), "There is no object named 'Ghost' in this level.");
	const TSharedPtr<FJsonObject> Nothing = Ok(TEXT("retexture_state"));
	EXPECT_EQ(Utf8(FTeskuParams::Str(Nothing, TEXT("blocker"), FString())), "Select a mesh object to retexture.");
	// An unknown cost is an explicit null here, while applies_to is missing altogether when there
	// is no target.
	EXPECT_EQ(JsonText(Nothing->TryGetField(TEXT("cost"))), "null");
	EXPECT_FALSE(Nothing->HasField(TEXT("applies_to")));

	// Unlike retexture_state, this command does fail without a target, and its message asks for
	// something to reset.
	EXPECT_EQ(Failure(Run(TEXT("reset_look"))), "not_found: Select the mesh or asset to reset.");
	EXPECT_EQ(Failure(Run(TEXT("reset_look"), R"({"object_name": "Ghost"})")), "not_found: There is no object named 'Ghost' in this level.");
	AStaticMeshActor* Mug = PlaceBox(TEXT("/Game/Props/SM_Mug"), TEXT("Mug"));
	// The mesh exists but nothing has been remembered for it yet, so there is nothing to go back
	// to. The message names both possible reasons.
	EXPECT_EQ(Failure(Run(TEXT("reset_look"), R"({"object_name": "Mug"})")),
		"no_baseline: No original look is kept for Mug: Tesku has not changed it, or changed it before this version of the plugin kept originals.");
	UStaticMesh* Mesh = Mug->GetStaticMeshComponent()->GetStaticMesh();
	UMaterialInterface* Before = Mesh->GetMaterial(0);
	// Must come before SetMaterial. Remembering afterwards would keep the new material as the
	// original, and the reset would change nothing.
	TeskuTexture::RememberOriginalMaterials(Mesh);
	Mesh->SetMaterial(0, NewMaterial(TEXT("/Game/Props/M_New")));
	const TSharedPtr<FJsonObject> Reset = Ok(TEXT("reset_look"), R"({"object_name": "Mug"})");
	EXPECT_EQ(JsonText(Reset->TryGetField(TEXT("restored"))), R"(["Mug"])");
	EXPECT_EQ(Mesh->GetMaterial(0), Before);
	// A second reset fails, so the first one used up the kept original. Searching backwards from
	// position 0 can match only at the start, which makes this a test of the prefix.
	EXPECT_EQ(Failure(Run(TEXT("reset_look"), R"({"object_name": "Mug"})")).rfind("no_baseline", 0), 0u);

	// Occupies the retexture key with a stand-alone job, so the busy answers can be checked
	// without a real run.
	const TSharedRef<FTeskuJob> Holder = HoldKey(FName(TEXT("retexture")));
	EXPECT_EQ(Failure(Run(TEXT("reset_look"), R"({"object_name": "Mug"})")), "busy: A Retexture run is changing it; reset it once that finishes.");
	// Preparing an assembly is refused while a retexture holds the key, and this check comes
	// before the one that Mug is no assembly.
	EXPECT_EQ(Failure(Run(TEXT("prepare_assembly"), R"({"object_name": "Mug"})")), "busy: A Retexture run is already in progress.");
	FTeskuJobManager::Get().Cancel(Holder->Id);
	// Cancelling alone is not enough: the key has to be released before the next command can get
	// past the busy check.
	ASSERT_TRUE(WaitForJob(Holder->Id));
	// The same command as above now gets through to its own check. The different answer shows that
	// only the held key caused the busy error.
	EXPECT_EQ(Failure(Run(TEXT("prepare_assembly"), R"({"object_name": "Mug"})")),
		"not_an_assembly: Select the empty or parent mesh an agent-built asset hangs from (other selected meshes join it). A single mesh needs no preparing: Retexture it directly.");
}
