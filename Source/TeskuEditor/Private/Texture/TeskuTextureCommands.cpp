// RegisterTexture: the sixteen texturing commands (retexture, assemblies, Auto PBR, materials,
// capture, GLB export), the "auto_pbr" and "retexture" blocks of get_state, and the history's
// view of the Retexture panel. Each handler reads its parameters and hands them to one operation.
#include "TeskuEditorCommands.h"

#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuCoreCommands.h"
#include "Commands/TeskuParams.h"
#include "Commands/TeskuSchema.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "History/TeskuHistory.h"
#include "Jobs/TeskuJob.h"
#include "Texture/TeskuAssemblies.h"
#include "Texture/TeskuExportGlbCommand.h"
#include "Texture/TeskuMaterialStarts.h"
#include "Texture/TeskuResetLook.h"
#include "Texture/TeskuRetextureChecks.h"
#include "Texture/TeskuRetextureRun.h"
#include "Texture/TeskuRetextureStateJson.h"
#include "Texture/TeskuTextureCommandTexts.h"
#include "Texture/TeskuTextureJobs.h"
#include "Texture/TeskuTextureState.h"

namespace Tesku::Private::TextureCommands
{
	using FResult = FTeskuCommandResult;

	// Pairs a parameter's name with its schema, so the braced lists handed to FTeskuSchema::Object
	// below can be written one parameter per entry.
	FTeskuSchemaProperty Prop(const TCHAR* Name, const TSharedPtr<FJsonObject>& Schema) { return MakeTuple(FString(Name), Schema); }
	TSharedPtr<FJsonObject> Str() { return FTeskuSchema::String(FString()); }
	TSharedPtr<FJsonObject> Str(const TCHAR* Desc) { return FTeskuSchema::String(Desc); }
	TSharedPtr<FJsonObject> Names() { return FTeskuSchema::Array(FTeskuSchema::String(FString()), FString()); }
	TSharedPtr<FJsonObject> AssetPathProp()
	{
		return Str(TEXT("Unreal: a Static Mesh content path, e.g. /Game/Tesku/Kitchen/Mug/SM_Mug (the asset itself is changed)."));
	}
	TSharedPtr<FJsonObject> ActorProp() { return Str(TEXT("Unreal: an actor label, name or path in the open level.")); }
	TSharedPtr<FJsonObject> DisplacementScaleProp()
	{
		// Shared by library_material and image_material, so both commands describe the same unit
		// and the same 0 to 10 range.
		return FTeskuSchema::Number(TEXT("Metres between the height map's lowest and highest points."), 0, 10);
	}
	TSharedPtr<FJsonObject> SlotProp() { return Str(TEXT("Unreal: with asset_path, only this material slot.")); }

	// A present key is a given value, even when empty; an absent one means the panel's choice.
	TOptional<FString> OptStr(const TSharedPtr<FJsonObject>& Params, const TCHAR* Key)
	{
		// The check for the key comes first, so the empty fallback never stands for a missing one:
		// {"prompt": ""} gives a set optional, {} gives an unset one.
		return FTeskuParams::Has(Params, Key) ? TOptional<FString>(FTeskuParams::Str(Params, Key, FString())) : TOptional<FString>();
	}
	TOptional<bool> OptBool(const TSharedPtr<FJsonObject>& Params, const TCHAR* Key)
	{
		// Three outcomes have to stay apart: true, false and not given. A plain Bool read would
		// fold a missing auto_uv into false and hide the panel's choice.
		return FTeskuParams::Has(Params, Key) ? TOptional<bool>(FTeskuParams::Bool(Params, Key, false)) : TOptional<bool>();
	}
	TOptional<double> OptNum(const TSharedPtr<FJsonObject>& Params, const TCHAR* Key, double Fallback)
	{
		// Fallback does not fill in for an absent key; that case leaves the optional unset, and
		// the operation that receives it has to settle the value.
		return FTeskuParams::Has(Params, Key) ? TOptional<double>(FTeskuParams::Num(Params, Key, Fallback)) : TOptional<double>();
	}
	TOptional<TArray<FString>> OptStrings(const TSharedPtr<FJsonObject>& Params, const TCHAR* Key)
	{
		// Keeps an omitted list apart from a list that was sent with nothing in it, which a plain
		// array could not do.
		return FTeskuParams::Has(Params, Key) ? TOptional<TArray<FString>>(FTeskuParams::Strings(Params, Key)) : TOptional<TArray<FString>>();
	}
	// For parameters where leaving the key out and sending an empty string mean the same thing,
	// such as object_name or asset_path. Use OptStr instead when the operation must tell the two
	// apart.
	FString Text(const TSharedPtr<FJsonObject>& Params, const TCHAR* Key) { return FTeskuParams::Str(Params, Key, FString()); }

	// Turns the outcome of a start, either the job or the error that prevented it, into the
	// command's reply. The handler answers at this point and does not wait for the job's work.
	FResult Job(const TValueOrError<TSharedRef<FTeskuJob>, FTeskuError>& Started) { return FTeskuCoreCommands::JobStartReply(Started); }
	// Takes the answer as an rvalue and moves it on, so a handler can return an operation's
	// temporary directly, error or value alike.
	FResult Object(TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>&& Answer) { return MoveTemp(Answer); }

	// Copies the request into one struct and judges nothing: no value is checked and no panel
	// choice is filled in here. The Opt readers preserve whether a key was sent, while Text and
	// Bool give a plain value. A new parameter needs a line here and an entry in the schema of the
	// retexture command.
	FTeskuRetextureParams ReadRetextureParams(const TSharedPtr<FJsonObject>& Params)
	{
		FTeskuRetextureParams Read;
		Read.ObjectName = Text(Params, TEXT("object_name"));
		Read.AssetPath = Text(Params, TEXT("asset_path"));
		Read.ActorName = Text(Params, TEXT("actor"));
		Read.Prompt = OptStr(Params, TEXT("prompt"));
		Read.Enhance = OptStr(Params, TEXT("enhance"));
		Read.bAutoUv = OptBool(Params, TEXT("auto_uv"));
		Read.ReferencePath = OptStr(Params, TEXT("reference_path"));
		Read.ReferenceLabel = OptStr(Params, TEXT("reference_label"));
		Read.Scope = OptStr(Params, TEXT("scope"));
		Read.Family = OptStrings(Params, TEXT("family"));
		Read.Source = OptStr(Params, TEXT("source"));
		Read.Mode = OptStr(Params, TEXT("mode"));
		Read.Workflow = OptStr(Params, TEXT("workflow"));
		Read.LookName = Text(Params, TEXT("look_name"));
		// Unlike scope, mode or workflow this is plain text, so an omitted apply_to arrives as an
		// empty string and cannot be told from one sent empty.
		Read.ApplyTo = Text(Params, TEXT("apply_to"));
		Read.bQueue = FTeskuParams::Bool(Params, TEXT("queue"), false);
		// The path and the asset id are passed on side by side, even when both are given; choosing
		// between them is left to the code that uses the condition.
		Read.Condition.Path = OptStr(Params, TEXT("condition_image_path"));
		Read.Condition.AssetId = OptStr(Params, TEXT("condition_image_asset_id"));
		Read.Result = OptStr(Params, TEXT("result"));
		Read.Name = OptStr(Params, TEXT("name"));
		return Read;
	}

	FResult Retexture(const TSharedPtr<FJsonObject>& Params)
	{
		const FTeskuRetextureParams Read = ReadRetextureParams(Params);
		FTeskuTextureState& State = FTeskuTextureState::Get();
		// Queueing needs both the flag and a busy state. With queue set and nothing running or
		// waiting, the request starts at once and is answered as a job; when busy without the
		// flag, it still goes to RetextureNow, which answers for that case. Because waiting runs
		// count as busy, a request with the flag does not overtake those already in line.
		if (Read.bQueue && TeskuTexture::IsRetextureBusy()) { return Object(TeskuTexture::QueueRetexture(State, Read)); }
		return Job(TeskuTexture::RetextureNow(State, Read));
	}

	FResult RetextureState(const TSharedPtr<FJsonObject>& Params)
	{
		// Even this read goes through Get, which can put the default Enhance and ReferenceLabel
		// back and, on the call that makes the state, restores the inputs of the last run.
		const FTeskuTextureState& State = FTeskuTextureState::Get();
		TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Built =
			State.RetextureStateJson(Text(Params, TEXT("object_name")), Text(Params, TEXT("asset_path")), Text(Params, TEXT("actor")));
		// The command answers for a name that matches nothing too: the reason goes where a blocker would.
		if (Built.HasError()) { return MakeValue(TSharedPtr<FJsonObject>(TeskuTexture::RetextureStateWithoutTarget(State, Built.GetError().Message))); }
		return Built;
	}

	FResult ExportGlb(const TSharedPtr<FJsonObject>& Params)
	{
		// A missing auto_uv means true here, fixed by this command. The retexture command instead
		// leaves it unset, so the two defaults are independent of each other.
		return Object(TeskuTexture::ExportGlbToSaved(Text(Params, TEXT("object_name")), Text(Params, TEXT("asset_path")), Text(Params, TEXT("actor")),
			FTeskuParams::Bool(Params, TEXT("auto_uv"), true)));
	}

	FResult PbrGenerate(const TSharedPtr<FJsonObject>& Params)
	{
		FTeskuConditionRequest Condition;
		Condition.Path = OptStr(Params, TEXT("condition_image_path"));
		Condition.AssetId = OptStr(Params, TEXT("condition_image_asset_id"));
		// GenerateQueue takes a plain array, so object_names has no separate "not given" state
		// here, unlike in the two material commands below.
		return Job(FTeskuTextureState::Get().GenerateQueue(FTeskuParams::Strings(Params, TEXT("object_names")), Condition));
	}

	FResult LibraryMaterial(const TSharedPtr<FJsonObject>& Params)
	{
		// The target list and the displacement scale stay optional so the operation can see that
		// they were omitted, while apply is settled here: leaving it out means true.
		// DefaultDisplacementScaleM is only the fallback for reading a key that is present.
		return Job(TeskuTexture::StartLibraryMaterial(Text(Params, TEXT("asset_id")), OptStrings(Params, TEXT("object_names")), Text(Params, TEXT("material_name")),
			FTeskuParams::Bool(Params, TEXT("apply"), true), OptNum(Params, TEXT("displacement_scale"), TeskuTexture::DefaultDisplacementScaleM),
			Text(Params, TEXT("asset_path")), Text(Params, TEXT("slot"))));
	}

	FResult ImageMaterial(const TSharedPtr<FJsonObject>& Params)
	{
		// Several neighbouring arguments share the type FString, such as image_asset_id and
		// filepath or asset_path and slot, so the compiler will not notice two that are swapped.
		// Check the order against StartImageMaterial when changing this call. An omitted
		// displacement means false, but an omitted tiling_mode is passed on as unset.
		return Job(TeskuTexture::StartImageMaterial(Text(Params, TEXT("image_asset_id")), Text(Params, TEXT("filepath")), OptStrings(Params, TEXT("object_names")),
			Text(Params, TEXT("material_name")), FTeskuParams::Bool(Params, TEXT("apply"), true), Text(Params, TEXT("asset_path")), Text(Params, TEXT("slot")),
			OptStr(Params, TEXT("tiling_mode")), FTeskuParams::Bool(Params, TEXT("displacement"), false),
			OptNum(Params, TEXT("displacement_scale"), TeskuTexture::DefaultDisplacementScaleM)));
	}

	// Each command goes through here, so all of them set the same properties before Register
	// closes the chain. The two flags sit side by side at the call sites and are easy to mix up:
	// "true, false" means it returns a job and is not undoable.
	void Tool(const TCHAR* Name, const TCHAR* Group, const FString& Desc, const TSharedPtr<FJsonObject>& Schema, bool bReturnsJob, bool bUndoable,
		FTeskuCommandHandler Handler)
	{
		FTeskuCommandBuilder(Name).Group(Group).Desc(Desc).Params(Schema).ReturnsJob(bReturnsJob).Undoable(bUndoable).Handler(MoveTemp(Handler)).Register();
	}

	void RegisterRetextureGroup()
	{
		using namespace TeskuTextureTexts;
		const TCHAR* Group = TEXT("retexture");
		Tool(TEXT("export_glb"), Group, ExportGlbDesc(),
			FTeskuSchema::Object({Prop(TEXT("object_name"), Str()), Prop(TEXT("asset_path"), Str()), Prop(TEXT("actor"), Str()),
				Prop(TEXT("auto_uv"), FTeskuSchema::Bool(TEXT("unwrap a copy with no UVs (Retexture's default true)")))}, {}),
			false, false, &ExportGlb);
		// RegisterTexture looks for this command's name to learn whether the whole set is already
		// registered. Renaming it here without changing that test would let a second registration
		// through.
		Tool(TEXT("retexture_state"), Group, RetextureStateDesc(),
			FTeskuSchema::Object({Prop(TEXT("object_name"), Str()), Prop(TEXT("asset_path"), AssetPathProp()), Prop(TEXT("actor"), ActorProp())}, {}), false, false,
			&RetextureState);
		Tool(TEXT("assembly_state"), Group, AssemblyStateDesc(), FTeskuSchema::Object({Prop(TEXT("object_name"), Str())}, {}), false, false,
			[](const TSharedPtr<FJsonObject>& Params) { return Object(TeskuAssembly::HandleAssemblyState(Text(Params, TEXT("object_name")))); });
		Tool(TEXT("reset_look"), Group, ResetLookDesc(),
			FTeskuSchema::Object({Prop(TEXT("object_name"), Str()), Prop(TEXT("asset_path"), AssetPathProp()), Prop(TEXT("actor"), ActorProp())}, {}), false, true,
			[](const TSharedPtr<FJsonObject>& Params)
			{
				return Object(TeskuTexture::ResetLook(FTeskuTextureState::Get(), Text(Params, TEXT("object_name")), Text(Params, TEXT("asset_path")),
					Text(Params, TEXT("actor"))));
			});
		// object_names is read with OptStrings, so HandleGroupAsAsset can tell a call that names
		// no list from one that sends an empty list.
		Tool(TEXT("group_as_asset"), Group, GroupAsAssetDesc(), FTeskuSchema::Object({Prop(TEXT("object_names"), Names()), Prop(TEXT("name"), Str())}, {}), false,
			true,
			[](const TSharedPtr<FJsonObject>& Params)
			{
				return Object(TeskuAssembly::HandleGroupAsAsset(FTeskuTextureState::Get(), OptStrings(Params, TEXT("object_names")), Text(Params, TEXT("name"))));
			});
		TSharedPtr<FJsonObject> Size = FTeskuSchema::Integer(FString());
		// The enum is attached by hand because the values are numbers, while the Enum helper is
		// used here with text. It has to be added before Size is placed in the command's schema
		// below.
		Size->SetArrayField(TEXT("enum"), {MakeShared<FJsonValueNumber>(2048), MakeShared<FJsonValueNumber>(4096)});
		Tool(TEXT("prepare_assembly"), Group, PrepareAssemblyDesc(),
			FTeskuSchema::Object({Prop(TEXT("object_name"), Str()), Prop(TEXT("size"), Size), Prop(TEXT("bake_colours"), FTeskuSchema::Bool(FString())),
				Prop(TEXT("scope"), FTeskuSchema::Enum({TEXT("target"), TEXT("family")}, FString()))}, {}),
			true, true,
			[](const TSharedPtr<FJsonObject>& Params)
			{
				// Size 0 stands for "not given". It cannot be confused with a real choice, as the
				// schema offers just 2048 and 4096. An omitted scope likewise arrives as an empty
				// string, while bake_colours keeps its unset state.
				return Job(TeskuTexture::StartPrepareAssembly(FTeskuTextureState::Get(), Text(Params, TEXT("object_name")), FTeskuParams::Int(Params, TEXT("size"), 0),
					OptBool(Params, TEXT("bake_colours")), Text(Params, TEXT("scope"))));
			});
		// The keys here match those read by ReadRetextureParams one for one, and the two lists
		// must be kept in step. The command is registered as returning a job, yet a request that
		// is put in the queue is answered with QueueRetexture's object instead.
		Tool(TEXT("retexture"), Group, RetextureDesc(),
			FTeskuSchema::Object(
				{
					Prop(TEXT("object_name"), Str()),
					Prop(TEXT("prompt"), FTeskuSchema::String(FString(), 3, 3000)),
					Prop(TEXT("enhance"), FTeskuSchema::String(FString(), -1, 500)),
					Prop(TEXT("auto_uv"), FTeskuSchema::Bool(FString())),
					Prop(TEXT("reference_path"), Str()),
					Prop(TEXT("reference_label"), FTeskuSchema::String(FString(), -1, 32)),
					Prop(TEXT("scope"), FTeskuSchema::Enum({TEXT("target"), TEXT("family")}, FString())),
					Prop(TEXT("family"), Names()),
					Prop(TEXT("source"), FTeskuSchema::Enum({TEXT("auto"), TEXT("upload")}, FString())),
					Prop(TEXT("mode"), FTeskuSchema::Enum({TEXT("edit"), TEXT("blank")}, FString())),
					Prop(TEXT("workflow"), FTeskuSchema::Enum({TEXT("multiview"), TEXT("sequential")}, FString())),
					Prop(TEXT("asset_path"), AssetPathProp()),
					Prop(TEXT("actor"), ActorProp()),
					Prop(TEXT("look_name"), FTeskuSchema::String(TEXT("Unreal: name of the new look (default Retexture_<time>)."), -1, 48)),
					Prop(TEXT("apply_to"), FTeskuSchema::Enum({TEXT("auto"), TEXT("asset"), TEXT("actor")}, TEXT("Unreal: where the new materials go."))),
					Prop(TEXT("queue"), FTeskuSchema::Bool(TEXT("Wait in the queue instead of being refused when a Retexture is running."))),
					Prop(TEXT("condition_image_path"), Str()),
					Prop(TEXT("condition_image_asset_id"), Str()),
					Prop(TEXT("result"), FTeskuSchema::Enum({TEXT("replace"), TEXT("new_object"), TEXT("add_material")}, FString())),
					Prop(TEXT("name"), FTeskuSchema::String(FString(), -1, 60)),
				},
				{}),
			true, true, &Retexture);
	}

	void RegisterAutoPbrGroup()
	{
		using namespace TeskuTextureTexts;
		const TCHAR* Group = TEXT("auto_pbr");
		// AutoPbrStateJson hands back a shared reference and cannot fail, so it is converted to
		// the pointer type of a command result and wrapped as a value, where fallible operations
		// go through Object.
		Tool(TEXT("pbr_state"), Group, TEXT("The Auto PBR queue and whether a run is in progress."), FTeskuSchema::Empty(), false, false,
			[](const TSharedPtr<FJsonObject>&) { return FResult(MakeValue(TSharedPtr<FJsonObject>(FTeskuTextureState::Get().AutoPbrStateJson()))); });
		// The names keep their "not given" state because AddToQueue falls back to the selection;
		// the asset paths are a plain array.
		Tool(TEXT("pbr_add"), Group, PbrAddDesc(),
			FTeskuSchema::Object({Prop(TEXT("names"), Names()), Prop(TEXT("asset_paths"), FTeskuSchema::Array(FTeskuSchema::String(FString()),
				TEXT("Unreal: Static Mesh content paths.")))}, {}),
			false, true,
			[](const TSharedPtr<FJsonObject>& Params)
			{ return Object(FTeskuTextureState::Get().AddToQueue(OptStrings(Params, TEXT("names")), FTeskuParams::Strings(Params, TEXT("asset_paths")))); });
		Tool(TEXT("pbr_remove"), Group, TEXT("Remove one queue item by index (the active one when omitted)."),
			FTeskuSchema::Object({Prop(TEXT("index"), FTeskuSchema::Integer(FString(), 0))}, {}), false, true,
			[](const TSharedPtr<FJsonObject>& Params)
			{
				// Index 0 is a real queue position, so it cannot double as "not given": {"index":
				// 0} removes the first item, while {} leaves the optional unset and removes the
				// active one.
				const TOptional<int32> Index = FTeskuParams::Has(Params, TEXT("index")) ? TOptional<int32>(FTeskuParams::Int(Params, TEXT("index"), 0)) : TOptional<int32>();
				return Object(FTeskuTextureState::Get().RemoveFromQueue(Index));
			});
		Tool(TEXT("pbr_clear"), Group, TEXT("Empty the Auto PBR queue."), FTeskuSchema::Empty(), false, true,
			[](const TSharedPtr<FJsonObject>&) { return Object(FTeskuTextureState::Get().ClearQueue()); });
		// A reset has no failure to report, so its reply is wrapped directly as a value, unlike
		// pbr_clear above, which can answer an error.
		Tool(TEXT("pbr_reset"), Group, TEXT("Recover from an interrupted run: requeue unfinished items and clear the busy state."), FTeskuSchema::Empty(), false,
			true, [](const TSharedPtr<FJsonObject>&) { return FResult(MakeValue(TSharedPtr<FJsonObject>(FTeskuTextureState::Get().ResetQueue()))); });
		Tool(TEXT("pbr_generate"), Group, PbrGenerateDesc(),
			FTeskuSchema::Object({Prop(TEXT("object_names"), Names()), Prop(TEXT("condition_image_path"), Str()), Prop(TEXT("condition_image_asset_id"), Str())},
				{}),
			true, true, &PbrGenerate);
		// asset_id is the one name in the second list, as there is no other source for the maps.
		// The handler still reads it with Text, so an empty id would reach StartLibraryMaterial as
		// an empty string.
		Tool(TEXT("library_material"), Group, LibraryMaterialDesc(),
			FTeskuSchema::Object(
				{
					Prop(TEXT("asset_id"), Str()),
					Prop(TEXT("object_names"), Names()),
					Prop(TEXT("material_name"), FTeskuSchema::String(FString(), -1, 60)),
					Prop(TEXT("apply"), FTeskuSchema::Bool(FString())),
					Prop(TEXT("displacement_scale"), DisplacementScaleProp()),
					Prop(TEXT("asset_path"), AssetPathProp()),
					Prop(TEXT("slot"), SlotProp()),
				},
				{TEXT("asset_id")}),
			true, true, &LibraryMaterial);
	}

	void RegisterSceneInputGroup()
	{
		using namespace TeskuTextureTexts;
		const TCHAR* Group = TEXT("scene_input");
		// The one job command registered as not undoable. The object_name matters to
		// SELECTED_MESH, whose mesh becomes the target of the capture.
		Tool(TEXT("capture_reference"), Group, CaptureReferenceDesc(),
			FTeskuSchema::Object({Prop(TEXT("mode"), FTeskuSchema::Enum({TEXT("VIEWPORT"), TEXT("CAMERA"), TEXT("SELECTED_MESH")}, FString())),
				Prop(TEXT("object_name"), Str())}, {TEXT("mode")}),
			true, false,
			[](const TSharedPtr<FJsonObject>& Params) { return Job(TeskuTexture::CaptureReference(Text(Params, TEXT("mode")), Text(Params, TEXT("object_name")))); });
		// The image comes either from image_asset_id or from filepath, so neither can be put in
		// the second list; StartImageMaterial receives both and has to sort out which was given.
		Tool(TEXT("image_material"), Group, ImageMaterialDesc(),
			FTeskuSchema::Object(
				{
					Prop(TEXT("image_asset_id"), Str()),
					Prop(TEXT("filepath"), Str()),
					Prop(TEXT("object_names"), Names()),
					Prop(TEXT("material_name"), FTeskuSchema::String(FString(), -1, 60)),
					Prop(TEXT("apply"), FTeskuSchema::Bool(FString())),
					Prop(TEXT("asset_path"), AssetPathProp()),
					Prop(TEXT("slot"), SlotProp()),
					Prop(TEXT("tiling_mode"), FTeskuSchema::Enum({TEXT("non_tiled"), TEXT("already_tiled"), TEXT("make_tileable")}, FString())),
					Prop(TEXT("displacement"), FTeskuSchema::Bool(FString())),
					Prop(TEXT("displacement_scale"), DisplacementScaleProp()),
				},
				{}),
			true, true, &ImageMaterial);
	}

	void AddStateProviders()
	{
		// The lambdas call Get each time they run and hold no reference to the state, because
		// Shutdown destroys it and a later Get makes another object.
		FTeskuCoreCommands::AddStateProvider(TEXT("auto_pbr"),
			[](FJsonObject& Reply) { Reply.SetObjectField(TEXT("auto_pbr"), FTeskuTextureState::Get().AutoPbrStateJson()); });
		FTeskuCoreCommands::AddStateProvider(TEXT("retexture"),
			[](FJsonObject& Reply)
			{
				// Three empty names ask about the current selection, as get_state has no target of
				// its own.
				TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> State = FTeskuTextureState::Get().RetextureStateJson(FString(), FString(), FString());
				// On an error the block is simply left out, so the rest of the get_state reply is
				// unaffected. The retexture_state command differs: it answers with the reason.
				if (State.HasValue() && State.GetValue().IsValid()) { Reply.SetObjectField(TEXT("retexture"), State.GetValue()); }
			});
	}

	void BindHistory()
	{
		FTeskuHistory& History = FTeskuHistory::Get();
		// The history asks through these functions when it needs a value, so it sees the prompt as
		// it is at that moment. The lambda returns a copy, which stays valid after the state
		// changes or is dropped.
		History.RetexturePrompt = [] { return FTeskuTextureState::Get().Retexture.Prompt; };
		History.RetextureCost = [](const FString& Workflow) { return TeskuTexture::RetextureCost(Workflow); };
	}
}

void FTeskuEditorCommands::RegisterTexture()
{
	using namespace Tesku::Private::TextureCommands;
	// A second registration adds nothing.
	if (FTeskuCommandRegistry::Get().Find(FName(TEXT("retexture_state")))) { return; }
	AddStateProviders();
	RegisterRetextureGroup();
	RegisterAutoPbrGroup();
	RegisterSceneInputGroup();
	BindHistory();
}
