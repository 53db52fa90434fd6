// RegisterGenerate: the 22 generate tools in their order, the two callbacks into the core's
// services, the mint watcher in the editor, and the generate and queue blocks of get_state.
#include "TeskuEditorCommands.h"

#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuCoreCommands.h"
#include "Commands/TeskuSchema.h"
#include "Commands/TeskuSettingsTable.h"
#include "CoreGlobals.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Generate/TeskuGenerateTools.h"
#include "Import/TeskuImportPipeline.h"
#include "Misc/CoreDelegates.h"
#include "Services/TeskuGenerateService.h"
#include "Services/TeskuMintWatcher.h"
#include "Services/TeskuRunQueue.h"

namespace Tesku::Private::GenerateRegistration
{
	// Serves two purposes: it is the key for unbinding the pre-exit callback, and its validity is
	// the record that this process started the mint watcher. Both uses rely on it being set only
	// together with Start and reset only in StopMintWatcherAtExit.
	FDelegateHandle GPreExitHandle;

	FTeskuSchemaProperty Prop(const TCHAR* Name, const TSharedPtr<FJsonObject>& Schema) { return MakeTuple(FString(Name), Schema); }

	// Shared by each tool here that takes a prompt, so the bounds of 3 and 16384 change in one
	// place for the Create and scene image tools alike.
	TSharedPtr<FJsonObject> PromptSchema(const FString& Desc) { return FTeskuSchema::String(Desc, 3, 16384); }

	// The shape of the references list of generate_scene_image and edit_scene_image, capped at 4
	// entries. The required list is empty because a reference is named either by node_id or by
	// image_path; the schema does not express that choice, so an entry with neither or both still
	// has to be settled by the handler.
	TSharedPtr<FJsonObject> ReferencesSchema()
	{
		const TSharedPtr<FJsonObject> Reference = FTeskuSchema::Object(
			{
				Prop(TEXT("node_id"), FTeskuSchema::String(FString())),
				Prop(TEXT("image_path"), FTeskuSchema::String(FString())),
				Prop(TEXT("label"), FTeskuSchema::String(FString(), 1, 32)),
				Prop(TEXT("role"), FTeskuSchema::Enum({TEXT("layout"), TEXT("appearance"), TEXT("subject"), TEXT("style"), TEXT("other")}, FString())),
			},
			{});
		return FTeskuSchema::Array(Reference, FString(), -1, 4);
	}

	// One schema for the two tools that start a scene image request and the one that looks it up,
	// so that an id accepted when a run is sent also fits the lookup.
	TSharedPtr<FJsonObject> RequestIdSchema() { return FTeskuSchema::String(FString(), 1, 64); }

	// Puts one tool into the registry through the command builder; nothing is registered until the
	// closing Register call. The two flags are positional and easy to swap: the first says the
	// reply is a job, the second that the tool is local-only. For example, "true, false" on
	// check_mint_watch means a job that is not local-only. The handler is taken by value and moved
	// into the builder.
	void Tool(const TCHAR* Name, const TCHAR* Group, const TCHAR* Desc, const TSharedPtr<FJsonObject>& Params, bool bReturnsJob, bool bLocalOnly,
		FTeskuCommandHandler Handler)
	{
		FTeskuCommandBuilder(Name).Group(Group).Desc(Desc).Params(Params).ReturnsJob(bReturnsJob).LocalOnly(bLocalOnly).Handler(MoveTemp(Handler)).Register();
	}

	// Tools for the project that runs are saved into. All of them are local-only; listing and
	// creating projects are declared as jobs, while reading the state and setting the project
	// answer directly.
	void RegisterSaveToTools()
	{
		using namespace TeskuGenerate;
		Tool(TEXT("save_to_state"), TEXT("save_to"),
			TEXT("The Tesku project Create and Retexture save into (null until one is chosen), and the account's projects once list_studio_projects has fetched them."),
			FTeskuSchema::Empty(), false, true, &SaveToState);
		Tool(TEXT("list_studio_projects"), TEXT("save_to"), TEXT("Fetch the account's Tesku projects, most recently changed first."), FTeskuSchema::Empty(), true,
			true, &ListStudioProjects);
		Tool(TEXT("set_save_project"), TEXT("save_to"),
			TEXT("Save Create and Retexture runs into this project (an id from save_to_state). Applies to this Unreal project. project_id \"default\" is No specific project: Tesku's numbered default project for Unreal (\"Unreal 1\"), made if it does not exist yet and moved on to the next number once it is full."),
			FTeskuSchema::Object({Prop(TEXT("project_id"), FTeskuSchema::String(FString()))}, {TEXT("project_id")}), false, true, &SetSaveProject);
		Tool(TEXT("create_studio_project"), TEXT("save_to"),
			TEXT("Create a Tesku project and save Create and Retexture runs into it. Names must be new on the account."),
			FTeskuSchema::Object({Prop(TEXT("name"), FTeskuSchema::String(FString(), 1, 200))}, {TEXT("name")}), true, true, &CreateStudioProject);
	}

	// Tools around the held image and the Create run. Only generate_state is open beyond local
	// use. The job flag must agree with the handlers: generate_image, upload_image and
	// create_3d_asset reply through JobStartReply, whereas choose_image and clear_image return the
	// service's result directly.
	void RegisterCreateTools()
	{
		using namespace TeskuGenerate;
		Tool(TEXT("generate_state"), TEXT("generate"),
			TEXT("The current Generate image and prompt, and whether a run is in progress (plus the 3D models, the selected options, the cost of one Create and of one image when prices are known, the candidates the last generate_image made (index, held), and the assets waiting to be re-imported once minted)."),
			FTeskuSchema::Empty(), false, false, &GenerateState);
		// The default of 1 for count is written twice, here for callers reading the schema and in
		// GenerateImage as the fallback for an absent parameter. Change both together, or the
		// advertised default and the one used will differ.
		Tool(TEXT("generate_image"), TEXT("generate"),
			TEXT("Generate a reference image from a prompt (the panel's prompt when omitted). Replacing an existing image needs replace=true. count (1 to 4, default 1) makes that many candidate images from the one prompt, each a node of its own in the save-to project, and spends count image generations (generate_state.image_credits each): say the total before running it. The first becomes the held image; look at generate_state's candidates (index, image_path, held) and pick another with choose_image before create_3d_asset."),
			FTeskuSchema::Object(
				{
					Prop(TEXT("prompt"), PromptSchema(FString())),
					Prop(TEXT("replace"), FTeskuSchema::Bool(FString())),
					Prop(TEXT("count"), FTeskuSchema::WithDefault(FTeskuSchema::Integer(TEXT("How many candidate images to make from the prompt (1 to 4)."), 1, 4),
						MakeShared<FJsonValueNumber>(1))),
				},
				{}),
			true, true, &GenerateImage);
		// The index range of 0 to 3 follows from generate_image making at most 4 candidates: with
		// count=4 the last one sits at index 3. Raising that limit means raising this one too.
		// Neither field is required, because either one can identify the candidate.
		Tool(TEXT("choose_image"), TEXT("generate"),
			TEXT("Hold another of the candidate images the last generate_image made (index from generate_state's candidates, or its image_asset_id) as the image create_3d_asset uses. Free. Allowed while a Create is running (that run keeps the image it was given); refused while images are still being made."),
			FTeskuSchema::Object(
				{
					Prop(TEXT("index"), FTeskuSchema::Integer(TEXT("0-based position in generate_state's candidates."), 0, 3)),
					Prop(TEXT("image_asset_id"), FTeskuSchema::String(FString())),
				},
				{}),
			false, true, &ChooseImage);
		Tool(TEXT("clear_image"), TEXT("generate"),
			TEXT("Stop using the held image (the panel's Don't use image): create_3d_asset then makes an image from the prompt first. The candidates stay, to choose again with choose_image. Free."),
			FTeskuSchema::Empty(), false, true, &ClearImage);
		Tool(TEXT("upload_image"), TEXT("generate"),
			TEXT("Use an image file from disk instead of generating one (PNG, JPEG or WebP, at most 5 MB). Replacing an existing image needs replace=true."),
			FTeskuSchema::Object({Prop(TEXT("filepath"), FTeskuSchema::String(FString())), Prop(TEXT("replace"), FTeskuSchema::Bool(FString()))}, {TEXT("filepath")}),
			true, true, &UploadImage);
		// Nothing is required, since an omitted option falls back to the panel's choice. The
		// texture values of both model families share one enum, so the schema alone does not tie a
		// value to the chosen model; the handler passes both on together. The minimum of 1 for
		// polygon_count keeps 0 free as the handler's mark for "not given". The spawn default of
		// true is repeated in Create3dAsset and has to stay equal to it.
		Tool(TEXT("create_3d_asset"), TEXT("generate"),
			TEXT("Turn the current image into a textured 3D asset and import it. By default it imports as soon as the PBR materials are done, with a USD Tesku has not minted (no real-world scale, description or physics); Tesku for Unreal then re-imports it in place once Tesku mints it. wait_for_mint=true waits for the minted USD first (a few more minutes); omitted, the panel's tickbox decides. model (see generate_state's models), polygon_count and texture (a Meshy texture_resolution 2k/4k/8k, or a Tripo texture_quality standard/detailed) override the panel's choices; omitted, the panel's are used (Hunyuan 3D 3.1 at 500K by default). A count other than the model's default costs the custom-polygon price. Unreal extras: name (the content name, default the image's label), spawn (default true) and folder (Outliner folder). queue=true adds the run to the queue when a Create is already running (or others wait), keeping the image, project and options of this moment; it then starts by itself when the one before it finishes (see queue_list). Without queue a second Create is refused as busy. CONDITION IMAGE (optional): an image of your own that the PBR maps are matched to. condition_image_asset_id is a Tesku image asset id; condition_image_path is a local file (PNG, JPEG or WebP, 5 MB at most). An empty condition_image_path runs without one; omitted, the pick in the panel is used. Spends credits when it runs. IMAGE OR PROMPT: with no held image, or from_prompt=true (generate_state.image_from_other_prompt says the held image was made from another prompt), it first makes one image from prompt (or the panel's prompt) and returns that generate_image job; the Create starts by itself when the image is ready (generate_state.create_waiting_for_image, then create_status). That spends one image generation more. Images and Creates run alongside each other."),
			FTeskuSchema::Object(
				{
					Prop(TEXT("wait_for_mint"), FTeskuSchema::Bool(FString())),
					Prop(TEXT("model"), FTeskuSchema::String(FString())),
					Prop(TEXT("polygon_count"), FTeskuSchema::Integer(FString(), 1)),
					Prop(TEXT("texture"), FTeskuSchema::Enum({TEXT("2k"), TEXT("4k"), TEXT("8k"), TEXT("standard"), TEXT("detailed")}, FString())),
					Prop(TEXT("name"), FTeskuSchema::String(TEXT("Name of the imported asset (default: the image's label)."), 1, 120)),
					Prop(TEXT("spawn"), FTeskuSchema::WithDefault(FTeskuSchema::Bool(TEXT("Place the asset in the open level.")), MakeShared<FJsonValueBoolean>(true))),
					Prop(TEXT("folder"), FTeskuSchema::String(TEXT("Outliner folder for the spawned actor (default Tesku/<Project>)."))),
					Prop(TEXT("queue"), FTeskuSchema::Bool(TEXT("Wait in the queue instead of being refused when a Create is running."))),
					Prop(TEXT("condition_image_path"), FTeskuSchema::String(FString())),
					Prop(TEXT("condition_image_asset_id"), FTeskuSchema::String(FString())),
					Prop(TEXT("from_prompt"), FTeskuSchema::Bool(TEXT("Make a new image from the prompt first, even when an image is held."))),
					Prop(TEXT("prompt"), PromptSchema(TEXT("The prompt for that image (default the panel's)."))),
				},
				{}),
			true, true, &Create3dAsset);
	}

	// Tools for waiting runs and for minting. Only queue_resume is local-only here, being the one
	// that can set off spending, and only check_mint_watch is declared as a job.
	void RegisterQueueTools()
	{
		using namespace TeskuGenerate;
		Tool(TEXT("queue_list"), TEXT("queue"),
			TEXT("The runs waiting in the queue (create_3d_asset or retexture called with queue=true while one was running), first to start first per kind: id, kind, position, what it will do, its credits when priced, and total_credits. held lists kinds whose line stopped because the running job was cancelled (queue_resume lets it go on); dropped lists runs that could not start when their turn came (the mesh was gone, say) and why. The queue lives for the editor session only. Reads only."),
			FTeskuSchema::Empty(), false, false, &QueueList);
		// No field is required because there are three separate ways to call it: queue_id for one
		// run, all (optionally narrowed by kind) for the waiting ones, and dropped for the list of
		// failed starts. The kind values are the names of the tools that queue the runs.
		Tool(TEXT("queue_remove"), TEXT("queue"),
			TEXT("Take a waiting run out of the queue before it starts (queue_id from queue_list), or everything waiting with all=true (of one kind when kind is given), or dropped=true to forget the list of runs that could not start. Nothing is spent for a run that never started; a run already started is cancelled with cancel_job instead."),
			FTeskuSchema::Object(
				{
					Prop(TEXT("queue_id"), FTeskuSchema::String(FString())),
					Prop(TEXT("all"), FTeskuSchema::Bool(FString())),
					Prop(TEXT("kind"), FTeskuSchema::Enum({TEXT("create_3d_asset"), TEXT("retexture")}, FString())),
					Prop(TEXT("dropped"), FTeskuSchema::Bool(TEXT("Forget the list of runs that could not start (queue_list dropped)."))),
				},
				{}),
			false, false, &QueueRemove);
		Tool(TEXT("queue_resume"), TEXT("queue"),
			TEXT("Let a held queue go on. A line is held when the job running before it was cancelled: stopping a run is taken to mean you do not want the next one to spend credits yet. The next waiting run starts at once if nothing is running. Spends credits as the runs start."),
			FTeskuSchema::Empty(), false, true, &QueueResume);
		// Takes 1 to 200 ids per call. It is not declared as a job, so the caller waits for the
		// answer itself; MintStatusDeadlineSeconds limits how long that can last.
		Tool(TEXT("mint_status"), TEXT("generate"),
			TEXT("Whether Tesku has minted each PBR asset (asset_ids from create_3d_asset or scene_mesh): minted, minting, failed or not_minted. A minted asset's USD carries real-world scale and physics. Reads only; spends nothing."),
			FTeskuSchema::Object({Prop(TEXT("asset_ids"), FTeskuSchema::Array(FTeskuSchema::String(FString()), FString(), 1, 200))}, {TEXT("asset_ids")}), false,
			false, &MintStatus);
		Tool(TEXT("check_mint_watch"), TEXT("generate"),
			TEXT("Ask Tesku now whether the assets imported early (before minting) have been minted, and re-import the minted ones in place. The editor checks every minute by itself; this does it at once. Spends nothing."),
			FTeskuSchema::Empty(), true, false, &CheckMintWatch);
	}

	// Tools for images that live as nodes of their own, apart from the held Create image. The two
	// that spend credits are local-only jobs; the options and result tools only read and answer
	// directly. A request_id links them: it is given when a run is sent and used again to resume
	// it or look it up.
	void RegisterSceneImageTools()
	{
		using namespace TeskuGenerate;
		Tool(TEXT("scene_image_options"), TEXT("scene_images"),
			TEXT("What generate_scene_image and edit_scene_image can do: modes and their aspect, reference inputs and roles, the prompt limit and how it is counted, accepted image files, credit prices, the save-to project, and the controls Tesku does not offer. Reads only; spends nothing."),
			FTeskuSchema::Empty(), false, false, &SceneImageOptions);
		// Only prompt is required. The default mode is stated in the description but not in the
		// schema, so an omitted mode reaches the handler as absent and is resolved there.
		Tool(TEXT("generate_scene_image"), TEXT("scene_images"),
			TEXT("Generate a NEW image from prompt as a node of its own in the save-to project (set_save_project). mode='scene' (default) makes a whole room or set at 16:9; 'object' makes one object, like generate_image, without touching the Create panel. references (up to 4) guide it: each is a node_id in the project or a local image_path (e.g. an Unreal viewport capture), with a label the prompt names as @label and a role (layout, appearance, subject, style, other); an unnamed reference is introduced by its role. The limit applies to the prompt as sent, with each @label expanded to its asset token. request_id makes it resumable: sending the same id again polls the existing run and never submits twice. Returns a job; its result (and scene_image_result) gives the project, node, execution and image ids, width, height and the downloaded image_path. Stops at the image. Spends one image generation."),
			FTeskuSchema::Object(
				{
					Prop(TEXT("prompt"), PromptSchema(FString())),
					Prop(TEXT("mode"), FTeskuSchema::Enum({TEXT("scene"), TEXT("object")}, FString())),
					Prop(TEXT("references"), ReferencesSchema()),
					Prop(TEXT("request_id"), RequestIdSchema()),
				},
				{TEXT("prompt")}),
			true, true, &GenerateSceneImage);
		// The source object is required, yet neither of its two fields is, because a node and a
		// local file are alternatives. The handler therefore has to deal with a source that names
		// neither.
		Tool(TEXT("edit_scene_image"), TEXT("scene_images"),
			TEXT("Make a revision of an image: a new image-edit node linked from source, which stays as it was. source is a node_id in the save-to project (a generate_scene_image, edit or image node) or a local image_path. prompt says what to change and what to keep, e.g. 'keep the layout, change the cabinets to painted steel', or asks for a close-up or another view of it. A close-up or new view is a design proposal, not measured geometry: Tesku has no camera or geometry lock. The result keeps the source's size. references, request_id and the result are as for generate_scene_image. Spends one image edit."),
			FTeskuSchema::Object(
				{
					Prop(TEXT("source"), FTeskuSchema::Object(
						{Prop(TEXT("node_id"), FTeskuSchema::String(FString())), Prop(TEXT("image_path"), FTeskuSchema::String(FString()))}, {})),
					Prop(TEXT("prompt"), PromptSchema(FString())),
					Prop(TEXT("references"), ReferencesSchema()),
					Prop(TEXT("request_id"), RequestIdSchema()),
				},
				{TEXT("source"), TEXT("prompt")}),
			true, true, &EditSceneImage);
		// Both fields are optional, since leaving out request_id switches from one request to a
		// list. limit matters for the list alone; its range is 1 to 100, and the default of 20
		// appears only in the text, not in the schema.
		Tool(TEXT("scene_image_result"), TEXT("scene_images"),
			TEXT("One scene image request by request_id: its status (pending, submitting, uncertain, running, succeeded, failed, rejected), project, node, execution and image ids, width, height, image_path, the prompt as sent, its source and references, and any error. Without request_id, the most recent requests (limit, default 20). Reads only; spends nothing. A request that is not finished resumes when generate_scene_image or edit_scene_image is sent again with its request_id."),
			FTeskuSchema::Object({Prop(TEXT("request_id"), RequestIdSchema()), Prop(TEXT("limit"), FTeskuSchema::Integer(FString(), 1, 100))}, {}), false, false,
			&SceneImageResult);
	}

	// Tools over the panel settings; none of them is a job or local-only.
	void RegisterSettingsTools()
	{
		using namespace TeskuGenerate;
		Tool(TEXT("describe_settings"), TEXT("session"),
			TEXT("Every panel setting that get_settings/set_settings can address, with type, range and current value: the Create options (generate_*) and the project's import policy (import_*)."),
			FTeskuSchema::Empty(), false, false, &DescribeSettings);
		Tool(TEXT("get_settings"), TEXT("session"), TEXT("The current value of every panel setting (generate options, import policy)."), FTeskuSchema::Empty(), false,
			false, &GetSettings);
		// The values object is left open, so the schema checks neither setting names nor their
		// types. That checking belongs to the handler, which is why the description promises
		// validation before anything is applied.
		Tool(TEXT("set_settings"), TEXT("session"), TEXT("Change panel settings by name (see describe_settings). All values are validated before any is applied."),
			FTeskuSchema::Object({Prop(TEXT("values"), FTeskuSchema::AnyObject(FString()))}, {TEXT("values")}), false, false, &SetSettings);
	}
}

// Runs from the pre-exit delegate but can also be called directly. The watcher is stopped whether
// or not a callback is bound, and a second call finds the handle reset and skips the unbinding.
void TeskuGenerate::StopMintWatcherAtExit()
{
	using namespace Tesku::Private::GenerateRegistration;
	FTeskuMintWatcher::Get().Stop();
	if (GPreExitHandle.IsValid())
	{
		FCoreDelegates::OnPreExit.Remove(GPreExitHandle);
		// Removing the callback takes the handle's value and leaves this variable as it was.
		// Without the reset IsMintWatcherBound would go on answering true, and a later
		// RegisterGenerate would not start the watcher again.
		GPreExitHandle.Reset();
	}
}

// True from the moment RegisterGenerate binds the callback until StopMintWatcherAtExit resets the
// handle; it stays false in a commandlet, where the watcher is not started here.
bool TeskuGenerate::IsMintWatcherBound()
{
	return Tesku::Private::GenerateRegistration::GPreExitHandle.IsValid();
}

// Wires the services first and registers the tools last. The hooks and the notifier are set before
// the watcher starts, so that its first check already finds a way to import a package and to
// report the outcome.
void FTeskuEditorCommands::RegisterGenerate()
{
	using namespace Tesku::Private::GenerateRegistration;
	// One tool stands for the whole set: if generate_state is known, a second call leaves at once
	// and neither state provider is added twice. Renaming that tool means changing the name here
	// as well, or the guard no longer holds.
	if (FTeskuCommandRegistry::Get().Find(FName(TEXT("generate_state")))) { return; }
	FTeskuGenerateService::Get().ImportHook = &TeskuGenerate::ImportGeneratedAsset;
	FTeskuGenerateService::Get().PreparePackageHook = &FTeskuImportPipeline::PrepareRead;
	FTeskuMintWatcher::Get().Notifier = &TeskuGenerate::NotifyFromMintWatcher;
	// Commandlets, the serve commandlet among them, never re-import behind the user's back.
	if (GIsEditor && !IsRunningCommandlet() && !GPreExitHandle.IsValid())
	{
		// Starting and binding belong together, because the handle is what later shows that the
		// watcher was started. The handle test in the condition is separate from the registry
		// check above: it prevents a second start and a second callback even if the tools are
		// registered anew.
		FTeskuMintWatcher::Get().Start();
		GPreExitHandle = FCoreDelegates::OnPreExit.AddStatic(&TeskuGenerate::StopMintWatcherAtExit);
	}
	FTeskuSettingsTable::RegisterDefaults();
	// The lambda captures nothing and asks the services on each call, so get_state shows their
	// present state rather than that of registration. One provider writes two top-level fields:
	// mint_watch sits beside generate here, whereas the generate_state tool puts it inside its own
	// reply.
	FTeskuCoreCommands::AddStateProvider(TEXT("generate"), [](FJsonObject& State)
		{
			State.SetObjectField(TEXT("generate"), FTeskuGenerateService::Get().StateJson());
			State.SetArrayField(TEXT("mint_watch"), FTeskuMintWatcher::Get().StateJson());
		});
	FTeskuCoreCommands::AddStateProvider(TEXT("queue"), [](FJsonObject& State) { State.SetObjectField(TEXT("queue"), FTeskuRunQueue::Get().StateJson()); });
	// The five groups add 4, 6, 5, 4 and 3 tools, 22 in all; the order of these calls is the order
	// of registration.
	RegisterSaveToTools();
	RegisterCreateTools();
	RegisterQueueTools();
	RegisterSceneImageTools();
	RegisterSettingsTools();
}
