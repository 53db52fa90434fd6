// The batches commands: persistent batches submitted, watched, reviewed and controlled, and the
// editor's stage work installed in the batch host.
#include "TeskuEditorCommands.h"

#include "Api/TeskuStudioApi.h"
#include "Batch/TeskuBatchEngine.h"
#include "Batch/TeskuBatchFraming.h"
#include "Batch/TeskuBatches.h"
#include "Batch/TeskuEditorBatchOperations.h"
#include "Commands/TeskuCallScope.h"
#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuCoreCommands.h"
#include "Commands/TeskuParams.h"
#include "Commands/TeskuSchema.h"
#include "CoreGlobals.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Jobs/TeskuJobWait.h"
#include "Misc/CoreDelegates.h"
#include "Scene/TeskuScenePieces.h"
#include "Server/TeskuWait.h"
#include "Services/TeskuGenerateService.h"
#include "Settings/TeskuConfig.h"
#include "TeskuJson.h"

namespace Tesku::Private::BatchCommands
{
	using FAnswer = TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>;

	// Pairs a field name with its schema, the form in which FTeskuSchema::Object takes its
	// property list here.
	FTeskuSchemaProperty BatchProp(const TCHAR* Name, const TSharedPtr<FJsonObject>& Schema) { return MakeTuple(FString(Name), Schema); }
	// Makes a schema that accepts one of the given words. The literals are copied into an FString
	// array first, because that is what FTeskuSchema::Enum is handed.
	TSharedPtr<FJsonObject> Words(std::initializer_list<const TCHAR*> Values)
	{
		TArray<FString> List;
		for (const TCHAR* Value : Values) { List.Add(Value); }
		return FTeskuSchema::Enum(List, FString());
	}
	// A bound of -1 stands for one that is not given: Text(-1, 60) sets only a maximum length,
	// Text(1, 80) sets both ends, and Text() sets neither.
	TSharedPtr<FJsonObject> Text(int32 MinLength = -1, int32 MaxLength = -1) { return FTeskuSchema::String(FString(), MinLength, MaxLength); }
	// A list of unbounded texts. The minimum count is fixed at -1, so Texts(4) sets a maximum of
	// four entries and no minimum.
	TSharedPtr<FJsonObject> Texts(int32 MaxItems = -1) { return FTeskuSchema::Array(Text(), FString(), -1, MaxItems); }

	// One schema describes the items of both pipelines. Only key and pipeline are required, and
	// nothing here ties the other fields to a pipeline: a scene_asset item with a look_name fits
	// this schema, so rules between fields can't be read from it.
	TSharedPtr<FJsonObject> ItemSchema()
	{
		// Words makes enums of strings, so the two allowed numbers are written onto an integer
		// schema by hand. JSON numbers are held as doubles, hence 2048.0 and 4096.0.
		TSharedPtr<FJsonObject> AtlasSize = FTeskuSchema::Integer(FString());
		AtlasSize->SetArrayField(TEXT("enum"), {MakeShared<FJsonValueNumber>(2048.0), MakeShared<FJsonValueNumber>(4096.0)});
		// start_at and stop_at share image, mesh and pbr but differ at the ends: prepare can only
		// begin an item and apply can only end one. A new stage has to be added to each list in
		// which it makes sense, and to review if its result can be held for approval.
		return FTeskuSchema::Object(
			{
				BatchProp(TEXT("key"), Text(1, 80)),
				BatchProp(TEXT("pipeline"), Words({TEXT("scene_asset"), TEXT("retexture")})),
				BatchProp(TEXT("start_at"), Words({TEXT("image"), TEXT("mesh"), TEXT("pbr"), TEXT("prepare")})),
				BatchProp(TEXT("stop_at"), Words({TEXT("image"), TEXT("mesh"), TEXT("pbr"), TEXT("apply")})),
				BatchProp(TEXT("depends_on"), Texts(100)),
				BatchProp(TEXT("review"), FTeskuSchema::Array(Words({TEXT("image"), TEXT("mesh"), TEXT("pbr"), TEXT("edit")}), FString())),
				BatchProp(TEXT("row"), FTeskuSchema::Integer(FString(), 0)),
				BatchProp(TEXT("label"), Text(-1, 60)),
				BatchProp(TEXT("crop_path"), Text()),
				BatchProp(TEXT("prompt"), Text(3, 16000)),
				BatchProp(TEXT("framing"), Words({TEXT("as_is"), TEXT("square")})),
				BatchProp(TEXT("margin"), FTeskuSchema::Number(FString(), 0.0, 0.5)),
				BatchProp(TEXT("image_mode"), Words({TEXT("object"), TEXT("scene"), TEXT("blank")})),
				BatchProp(TEXT("references"), Texts(4)),
				BatchProp(TEXT("condition"), Words({TEXT("none"), TEXT("generated_image")})),
				BatchProp(TEXT("condition_image_asset_id"), Text()),
				BatchProp(TEXT("generation_node_id"), Text()),
				BatchProp(TEXT("image_asset_id"), Text()),
				BatchProp(TEXT("mesh_node_id"), Text()),
				BatchProp(TEXT("mesh_asset_id"), Text()),
				BatchProp(TEXT("mesh"), FTeskuSchema::Object({BatchProp(TEXT("model"), Text()), BatchProp(TEXT("polygon_count"), FTeskuSchema::Integer(FString(), 1)),
											  BatchProp(TEXT("texture"), Text())},
											{})),
				BatchProp(TEXT("object_name"), Text()),
				BatchProp(TEXT("enhance"), Text(-1, 500)),
				BatchProp(TEXT("auto_uv"), FTeskuSchema::Bool(FString())),
				BatchProp(TEXT("reference_path"), Text()),
				BatchProp(TEXT("reference_label"), Text(-1, 32)),
				BatchProp(TEXT("scope"), Words({TEXT("target"), TEXT("family")})),
				BatchProp(TEXT("family"), Texts()),
				BatchProp(TEXT("source"), Words({TEXT("auto"), TEXT("upload")})),
				BatchProp(TEXT("mode"), Words({TEXT("edit"), TEXT("blank")})),
				BatchProp(TEXT("workflow"), Words({TEXT("multiview"), TEXT("sequential")})),
				BatchProp(TEXT("atlas_size"), AtlasSize),
				BatchProp(TEXT("bake_colours"), FTeskuSchema::Bool(FString())),
				BatchProp(TEXT("apply_to"), Words({TEXT("auto"), TEXT("asset"), TEXT("actor")})),
				BatchProp(TEXT("look_name"), Text(-1, 64)),
			},
			{TEXT("key"), TEXT("pipeline")});
	}

	/** The project the batch saves into: the given id among the fetched projects, else the save-to project. */
	TValueOrError<FTeskuStudioProject, FTeskuError> BatchProject(const FString& ProjectId)
	{
		// Without an id the choice, and any error about it, is left to the save-to project.
		if (ProjectId.IsEmpty()) { return FTeskuScenePieces::ResolveSaveProject(); }
		for (const FTeskuStudioProject& Project : FTeskuGenerateService::Get().GetProjects())
		{
			// Ids match whatever their case. The project found is returned whole, so the batch
			// later records the id as the fetched list spells it, not as the caller typed it.
			if (Project.ProjectId.Equals(ProjectId, ESearchCase::IgnoreCase)) { return MakeValue(Project); }
		}
		// Only the projects already fetched are searched, so an id missing from that list ends
		// here even if the service knows it. The message therefore names the command that
		// refreshes the list.
		return MakeError(FTeskuError::Service(
			FString::Printf(TEXT("No project %s in the fetched list; refresh the projects (list_studio_projects) or pick it under Save to."), *ProjectId),
			TEXT("no_project")));
	}

	// Works from the cheapest check to the costliest step: item count, session, earlier request,
	// project, engine, framing, and the submission last. Each failure returns at once, so an error
	// from any step before SubmitBatch means that this call has submitted nothing.
	FTeskuCommandResult Submit(const TSharedPtr<FJsonObject>& Params)
	{
		const TArray<TSharedPtr<FJsonValue>>* Items = nullptr;
		// Items is read only when TryGetArrayField has set it. Missing parameters, or items that
		// are not an array, count as 0 and pass this check; they are left to the later steps.
		const int32 Count = Params.IsValid() && Params->TryGetArrayField(TEXT("items"), Items) ? Items->Num() : 0;
		// The limit itself is allowed: exactly MaxItems items go on and one more is refused. The
		// schema in RegisterBatches takes its maximum from the same constant, so the two change
		// together.
		if (Count > FTeskuBatches::MaxItems)
		{
			return MakeError(FTeskuError::Service(FString::Printf(TEXT("A batch can hold at most %d items; split it."), FTeskuBatches::MaxItems), TEXT("too_many_items")));
		}
		// The session must open before the engine is asked for or a project is resolved. It is
		// kept because its CacheDir is where the squares are framed further down.
		TValueOrError<FTeskuEffectiveSettings, FTeskuError> Session = FTeskuConfig::OpenSession(true, true);
		if (Session.HasError()) { return MakeError(Session.StealError()); }
		// A request sent again (after a restart, say) answers its batch before anything is
		// resolved: the project it captured may not be listed again yet.
		const FString RequestId = FTeskuParams::Str(Params, TEXT("request_id"), FString());
		// Without a request_id there is nothing to recognise an earlier call by, so the lookup is
		// skipped and the call goes on as a new submission.
		if (!RequestId.IsEmpty())
		{
			TValueOrError<TSharedPtr<FTeskuBatchEngine>, FTeskuError> Engine = FTeskuBatches::Get().Engine(true);
			if (Engine.HasError()) { return MakeError(Engine.StealError()); }
			// A null answer means that the id is new, and the submission goes on. Otherwise the
			// earlier batch's answer is returned, and neither the project nor the items of this
			// second call are looked at.
			if (TSharedPtr<FJsonObject> Known = Engine.GetValue()->SubmittedFor(RequestId)) { return MakeValue(MoveTemp(Known)); }
		}
		TValueOrError<FTeskuStudioProject, FTeskuError> Project = BatchProject(FTeskuParams::Str(Params, TEXT("project_id"), FString()));
		if (Project.HasError()) { return MakeError(Project.StealError()); }

		// The project and the level are written down as plain strings at this moment. Choosing
		// another save-to project or opening another level afterwards does not change what this
		// request carries.
		const TSharedPtr<FJsonObject> Context = MakeShared<FJsonObject>();
		Context->SetStringField(TEXT("project_id"), Project.GetValue().ProjectId);
		// A project without a graph of its own gets the root graph's id, so graph_id is filled
		// from one of the two sources.
		Context->SetStringField(TEXT("graph_id"), Project.GetValue().GraphId.IsEmpty() ? FString(FTeskuStudioApi::RootGraphId()) : Project.GetValue().GraphId);
		Context->SetStringField(TEXT("project_name"), Project.GetValue().Name);
		Context->SetStringField(TEXT("level"), FTeskuEditorBatchOperations::CurrentLevelName());

		TValueOrError<TSharedPtr<FTeskuBatchEngine>, FTeskuError> Engine = FTeskuBatches::Get().Engine(true);
		if (Engine.HasError()) { return MakeError(Engine.StealError()); }
		// The context goes onto a deep copy, which leaves the caller's parameters as they were.
		// Setting the field also replaces a "context" that the caller may have sent, so the engine
		// gets the one built here.
		const TSharedPtr<FJsonObject> Request = FTeskuJson::DeepCopy(Params);
		Request->SetObjectField(TEXT("context"), Context);
		// The squares are framed on a worker first; the item checks then only copy them, and
		// the editor's loop runs between the steps of the submission.
		TValueOrError<TSharedPtr<FTeskuBatchFraming::FStaged>, FTeskuError> Staged = FTeskuBatchFraming::FrameAhead(Request, Session.GetValue().CacheDir);
		// FrameAhead returns an error only when its job was cancelled, and then no batch is
		// submitted. A null pointer as the value is no error: nothing was framed ahead, and the
		// submission goes on without it.
		if (Staged.HasError()) { return MakeError(Staged.StealError()); }
		// Staged must stay alive until SubmitBatch has returned. Its destructor takes the squares
		// out of the registry and deletes their files, so releasing it earlier would leave the
		// item checks to frame the crops on the game thread.
		return Engine.GetValue()->SubmitBatch(Request, []() { FTeskuJobWait::Pass(); });
	}

	// The lambda holds Params by reference, so it may only run while Call is still on the stack;
	// it must not be stored for later.
	FTeskuCommandResult Status(const TSharedPtr<FJsonObject>& Params)
	{
		return FTeskuBatches::Get().Call([&Params](FTeskuBatchEngine& Engine)
			{
				// since is read as a double and cut to int64, which is exact for whole numbers up
				// to 2^53. The defaults live here and not in the schema: version 0, 50 changed
				// items, and 50 result rows from position 0.
				return Engine.Status(FTeskuParams::Str(Params, TEXT("batch_id"), FString()), (int64)FTeskuParams::Num(Params, TEXT("since"), 0.0),
					FTeskuParams::Int(Params, TEXT("limit"), 50), FTeskuParams::Strings(Params, TEXT("states")), FTeskuParams::Bool(Params, TEXT("result"), false),
					FTeskuParams::Int(Params, TEXT("result_after"), 0), FTeskuParams::Int(Params, TEXT("result_limit"), 50));
			});
	}

	/** The longest wait of one call on a thread of the caller's own. */
	constexpr double MaxBatchWaitSeconds = 600.0;

	FTeskuCommandResult Wait(const TSharedPtr<FJsonObject>& Params)
	{
		// A remote wait holds the relay's only thread, so it is as short as the local servers' held replies.
		const double Longest = FTeskuCallScope::Current() == ETeskuScope::Remote ? FTeskuWait::DefaultBatchWaitSeconds : MaxBatchWaitSeconds;
		// Only the upper end is cut here. A local call that asks for 45 seconds gets 45, one
		// without a timeout gets 60, and none gets more than 600; a remote call gets at most
		// DefaultBatchWaitSeconds. The lower end of 0 is stated in the schema.
		const double Timeout = FMath::Min(FTeskuParams::Num(Params, TEXT("timeout"), 60.0), Longest);
		return FTeskuBatches::Get().Call([&Params, Timeout](FTeskuBatchEngine& Engine)
			{
				// Without until, the wait ends at the first change after since. A caller that
				// leaves out since as well asks from version 0.
				return Engine.Wait(FTeskuParams::Str(Params, TEXT("batch_id"), FString()), (int64)FTeskuParams::Num(Params, TEXT("since"), 0.0), Timeout,
					FTeskuParams::Str(Params, TEXT("until"), TEXT("change")));
			});
	}

	FTeskuCommandResult Review(const TSharedPtr<FJsonObject>& Params)
	{
		// The list starts empty and is filled only if decisions is an array, so a missing field
		// reaches the engine as no decisions. The array is copied, but its entries are shared
		// pointers to the caller's own values.
		TArray<TSharedPtr<FJsonValue>> Decisions;
		const TArray<TSharedPtr<FJsonValue>>* Given = nullptr;
		if (Params.IsValid() && Params->TryGetArrayField(TEXT("decisions"), Given)) { Decisions = *Given; }
		return FTeskuBatches::Get().Call([&Params, &Decisions](FTeskuBatchEngine& Engine)
			{ return Engine.Review(FTeskuParams::Str(Params, TEXT("batch_id"), FString()), Decisions); });
	}

	// Takes the engine itself instead of going through Call, and is registered for the main
	// thread, as Submit is. The action is passed on as text; an absent one arrives as an empty
	// string for the engine to judge.
	FTeskuCommandResult Control(const TSharedPtr<FJsonObject>& Params)
	{
		TValueOrError<TSharedPtr<FTeskuBatchEngine>, FTeskuError> Engine = FTeskuBatches::Get().Engine(true);
		if (Engine.HasError()) { return MakeError(Engine.StealError()); }
		return Engine.GetValue()->Control(FTeskuParams::Str(Params, TEXT("batch_id"), FString()), FTeskuParams::Str(Params, TEXT("action"), FString()),
			FTeskuParams::Strings(Params, TEXT("item_ids")));
	}

	// One page of the manifest, beginning after position 0 unless the caller says otherwise. The
	// default page is 200 items, larger than the 50 of Status, so a batch with more than 200 items
	// needs several calls.
	FTeskuCommandResult Items(const TSharedPtr<FJsonObject>& Params)
	{
		return FTeskuBatches::Get().Call([&Params](FTeskuBatchEngine& Engine)
			{
				return Engine.Items(FTeskuParams::Str(Params, TEXT("batch_id"), FString()), FTeskuParams::Int(Params, TEXT("after"), 0),
					FTeskuParams::Int(Params, TEXT("limit"), 200), FTeskuParams::Strings(Params, TEXT("states")), FTeskuParams::Strings(Params, TEXT("keys")));
			});
	}

	// Uses the engine that is there now, if there is one. With no engine the list is empty, not an
	// error, so List and WriteState can both call it at any time. The local shared pointer keeps
	// the engine alive while its batches are read.
	TArray<TSharedPtr<FJsonValue>> CurrentBatches()
	{
		const TSharedPtr<FTeskuBatchEngine> Engine = FTeskuBatches::Get().Current();
		return Engine.IsValid() ? Engine->Batches() : TArray<TSharedPtr<FJsonValue>>();
	}

	// Has no error path. An empty list can mean that there is no engine as well as that there are
	// no batches, which is why restarting is reported next to it.
	FTeskuCommandResult List(const TSharedPtr<FJsonObject>&)
	{
		const TSharedPtr<FJsonObject> Answer = MakeShared<FJsonObject>();
		Answer->SetArrayField(TEXT("batches"), CurrentBatches());
		Answer->SetBoolField(TEXT("restarting"), FTeskuBatches::Get().IsRestarting());
		return MakeValue(Answer);
	}

	// Both ids are passed on as given. The command's description lets item_id be the item's key as
	// well, and telling the two apart is left to ItemDetail.
	FTeskuCommandResult Item(const TSharedPtr<FJsonObject>& Params)
	{
		return FTeskuBatches::Get().Call([&Params](FTeskuBatchEngine& Engine)
			{ return Engine.ItemDetail(FTeskuParams::Str(Params, TEXT("batch_id"), FString()), FTeskuParams::Str(Params, TEXT("item_id"), FString())); });
	}

	// Adds the batches block to the state object that the provider call passes in. The list sits
	// one level down, at batches.batches, beside the two flags; running is false when there is no
	// engine.
	void WriteState(FJsonObject& State)
	{
		const TSharedPtr<FTeskuBatchEngine> Engine = FTeskuBatches::Get().Current();
		const TSharedPtr<FJsonObject> Block = MakeShared<FJsonObject>();
		Block->SetBoolField(TEXT("running"), Engine.IsValid() && Engine->IsRunning());
		Block->SetBoolField(TEXT("restarting"), FTeskuBatches::Get().IsRestarting());
		Block->SetArrayField(TEXT("batches"), CurrentBatches());
		State.SetObjectField(TEXT("batches"), Block);
	}

	// The two flags stand side by side in each call below, main thread first and local only
	// second. Swapping them would still compile, and would change both where the handler runs and
	// who may call it.
	void Register(const TCHAR* Name, const TCHAR* Description, const TSharedPtr<FJsonObject>& Schema, FTeskuCommandHandler Handler, bool bMainThread,
		bool bLocalOnly)
	{
		FTeskuCommandBuilder(Name).Group(TEXT("batches")).Desc(Description).Params(Schema).Handler(MoveTemp(Handler)).MainThread(bMainThread).LocalOnly(bLocalOnly).Register();
	}
}

void FTeskuEditorCommands::RegisterBatches()
{
	using namespace Tesku::Private::BatchCommands;
	// batch_submit is the first command registered below, so finding it means that this function
	// has already run. Without this return a second call would add the boot, exit and state hooks
	// again.
	if (FTeskuCommandRegistry::Get().Find(FName(TEXT("batch_submit")))) { return; }

	// Gives the batch host its way to make the editor's stage work. It is set before the boot hook
	// is added, so a boot finds it in place. Each call makes a new operations object for the
	// folder it is given.
	FTeskuBatches::Get().OperationsFactory = [](const FString& Folder) -> TSharedRef<ITeskuBatchOperations>
	{ return MakeShared<FTeskuEditorBatchOperations>(Folder); };
	// A commandlet registers the commands too but does not boot the batches by itself.
	if (GIsEditor && !IsRunningCommandlet())
	{
		// The engine broadcasts this delegate once, at the end of its start-up, so this function
		// has to run before then for the boot to happen.
		FCoreDelegates::OnPostEngineInit.AddLambda([]() { FTeskuBatches::Get().Boot(); });
	}
	// Stands outside the condition above, so the stop is hooked up in a commandlet as well.
	FCoreDelegates::OnPreExit.AddLambda([]() { FTeskuBatches::Get().StopAndWait(); });
	FTeskuCoreCommands::AddStateProvider(TEXT("batches"), &WriteState);

	// Has to run on the main thread: FrameAhead stages nothing when it is called from another one.
	// The item count is bounded from 1 to MaxItems, while Submit itself checks only the upper end.
	Register(TEXT("batch_submit"),
		TEXT("Submit many APPROVED items at once; the plugin submits, watches and advances them itself while the editor runs, with or without an agent "
			 "connected. Each item is a pipeline of stages: scene_asset = image (prompt, label; crop_path and framing for a crop, or the prompt alone; "
			 "references: up to 4 image paths, named @ref1..@ref4 in the prompt; image_mode object (default), scene or blank) -> mesh (scene_mesh: "
			 "mesh.model, mesh.polygon_count, mesh.texture) -> pbr (condition: 'generated_image' guides the maps with the item's own image, or "
			 "condition_image_asset_id with a chosen one); start_at='mesh' with generation_node_id and image_asset_id begins from an approved reference, "
			 "start_at='pbr' with mesh_node_id and mesh_asset_id from a finished mesh. stop_at ends the item after that stage ('image' for many images, "
			 "'mesh' for meshes without PBR; default the last stage). A scene-mode image cannot feed a mesh. retexture = prepare (local: check the "
			 "target, export it) -> edit -> pbr -> apply (local) for object_name (prompt, enhance, reference_path/label, scope, family, source; Unreal "
			 "extras apply_to and look_name). review lists the stages whose result must be approved with batch_review before the next starts; it "
			 "defaults to ['image', 'mesh'] for scene_asset (the reference image and the geometry) and [] for retexture. Pass review: [] only when the "
			 "user has waived those checks. A finished stage means ready for review, not approved. depends_on names other items' keys that must "
			 "succeed first. Every independent eligible item is submitted at once (Tesku queues them); dependent stages start the moment their input "
			 "is ready and approved. The project (Save to, or project_id) and level are captured now. request_id makes a retry of this call return the "
			 "same batch instead of a second one. Returns the batch status; follow it with batch_wait or batch_status. Spends credits per run."),
		FTeskuSchema::Object({BatchProp(TEXT("request_id"), Text(-1, 100)), BatchProp(TEXT("name"), Text(-1, 100)), BatchProp(TEXT("project_id"), Text()),
								 BatchProp(TEXT("items"), FTeskuSchema::Array(ItemSchema(), FString(), 1, FTeskuBatches::MaxItems))},
			{TEXT("items")}),
		&Submit, true, true);
	// Reads only, so it neither needs the main thread nor is kept to local callers. The schema
	// bounds both page sizes to 1 to 500; the defaults for absent values are in Status.
	Register(TEXT("batch_status"),
		TEXT("A batch's status: state (active, paused, cancelled, done), paused_reason, version, counts by item state and by stage, in_cloud, settled "
			 "(nothing can move without a person), and the first 25 of needs_review, held and failed (counts has the totals; batch_items lists them "
			 "all). changed lists the items changed after version 'since', oldest change first, at most 'limit'. To miss nothing, call again with since "
			 "= next_since until complete is true; an item that changes between calls comes back on a later page. Once the batch is settled, or with "
			 "result=true, it also carries result: one row per item in submission order with state, stopped_at, failed_stage, error, waited_on "
			 "(blocked items) and every output id (image_asset_id, mesh_asset_id, pbr_asset_id and their node ids), from position result_after, at "
			 "most result_limit; go on from result_next_after while result_more is above 0. Reads only."),
		FTeskuSchema::Object({BatchProp(TEXT("batch_id"), Text()), BatchProp(TEXT("since"), FTeskuSchema::Integer(FString(), 0)),
								 BatchProp(TEXT("limit"), FTeskuSchema::Integer(FString(), 1, 500)), BatchProp(TEXT("states"), Texts()),
								 BatchProp(TEXT("result"), FTeskuSchema::Bool(FString())), BatchProp(TEXT("result_after"), FTeskuSchema::Integer(FString(), 0)),
								 BatchProp(TEXT("result_limit"), FTeskuSchema::Integer(FString(), 1, 500))},
			{TEXT("batch_id")}),
		&Status, false, false);
	// Must stay off the main thread, because the handler can block for as long as its timeout. The
	// schema's 600.0 repeats MaxBatchWaitSeconds as a literal, so a change to one has to be made
	// to the other.
	Register(TEXT("batch_wait"),
		TEXT("Block until the batch changes after version 'since' (until='change'), or until nothing can move without a person (until='settled'), or "
			 "'timeout' seconds pass; then return batch_status from 'since', with timed_out. Over the MCP and control server it waits off the game "
			 "thread (at most 50 seconds per call), so the editor stays responsive; called inside the editor (Python), it answers at once. Call it "
			 "again with the new version to keep following; nothing is lost between calls, and the status is still there after a reconnect."),
		FTeskuSchema::Object({BatchProp(TEXT("batch_id"), Text()), BatchProp(TEXT("since"), FTeskuSchema::Integer(FString(), 0)),
								 BatchProp(TEXT("timeout"), FTeskuSchema::Number(FString(), 0.0, 600.0)), BatchProp(TEXT("until"), Words({TEXT("change"), TEXT("settled")}))},
			{TEXT("batch_id")}),
		&Wait, false, false);
	// Only decision is required in an entry, because an item may be named by item_id or by key and
	// the schema can't demand one of the two. A call takes 1 to 1000 decisions, so a longer review
	// is split over several calls.
	Register(TEXT("batch_review"),
		TEXT("Approve or reject items waiting for review (state awaiting_review): decisions is a list of {item_id or key, decision: 'approve' | "
			 "'reject', note}. Approve starts the item's next stage; reject stops it and blocks the items that depend on it. Only the person's decision "
			 "belongs here: look at each review_file first. A held item is not awaiting review and can't be rejected: retry or reprepare it, or stop "
			 "it with batch_control cancel."),
		FTeskuSchema::Object({BatchProp(TEXT("batch_id"), Text()),
								 BatchProp(TEXT("decisions"),
									 FTeskuSchema::Array(FTeskuSchema::Object({BatchProp(TEXT("item_id"), Text()), BatchProp(TEXT("key"), Text()),
															 BatchProp(TEXT("decision"), Words({TEXT("approve"), TEXT("reject")})), BatchProp(TEXT("note"), Text(-1, 1000))},
															 {TEXT("decision")}),
										 FString(), 1, 1000))},
			{TEXT("batch_id"), TEXT("decisions")}),
		&Review, false, true);
	// Open to remote callers, unlike batch_submit and batch_review. item_ids is optional because
	// pause, resume and the cancel of a whole batch do without it; the schema does not say that
	// retry and reprepare are about items.
	Register(TEXT("batch_control"),
		TEXT("pause: no new submissions or advancement; runs already in Tesku go on and are still watched. resume: go on (signs in again, so a fixed "
			 "API key counts). cancel (whole batch, or item_ids): nothing more is submitted; the Tesku API cannot cancel a run, so runs already "
			 "submitted continue, are watched to the end and are charged if they succeed; their items end 'stopped' with the outcome kept. retry "
			 "(item_ids): run a failed or held item's current stage again; for an item held because its target changed, it only checks again (it goes "
			 "on if the change was undone); for one held because its run could not be confirmed, it starts a new run, which may be a second charged "
			 "one. The earlier attempt is kept in its history. reprepare (item_ids, retexture items held or failed): accept the object as it is now and "
			 "run every stage again: new runs, charged."),
		FTeskuSchema::Object({BatchProp(TEXT("batch_id"), Text()),
								 BatchProp(TEXT("action"), Words({TEXT("pause"), TEXT("resume"), TEXT("cancel"), TEXT("retry"), TEXT("reprepare")})),
								 BatchProp(TEXT("item_ids"), Texts())},
			{TEXT("batch_id"), TEXT("action")}),
		&Control, true, false);
	// A page may be 1 to 500 items. states and keys are plain text lists, so the schema does not
	// catch a misspelt state.
	Register(TEXT("batch_items"),
		TEXT("Every item of a batch in submission order, with every stage's status, ids, outputs, error and warnings: a complete manifest to reconcile "
			 "against your saved keys. Page with after = next_after until complete. Filter by states or keys. Reads only."),
		FTeskuSchema::Object({BatchProp(TEXT("batch_id"), Text()), BatchProp(TEXT("after"), FTeskuSchema::Integer(FString(), 0)),
								 BatchProp(TEXT("limit"), FTeskuSchema::Integer(FString(), 1, 500)), BatchProp(TEXT("states"), Texts()), BatchProp(TEXT("keys"), Texts())},
			{TEXT("batch_id")}),
		&Items, false, false);
	Register(TEXT("batch_list"), TEXT("Every batch this editor knows, oldest first, with its status. Reads only."), FTeskuSchema::Empty(), &List, false, false);
	// Needs both ids, since an item is looked up inside its batch.
	Register(TEXT("batch_item"),
		TEXT("One item in full: its captured spec, every stage's ids, outputs, warnings, error, attempts and history. item_id may also be the item's key. "
			 "Reads only."),
		FTeskuSchema::Object({BatchProp(TEXT("batch_id"), Text()), BatchProp(TEXT("item_id"), Text())}, {TEXT("batch_id"), TEXT("item_id")}), &Item, false, false);
}
