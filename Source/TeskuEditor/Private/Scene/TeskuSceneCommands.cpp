// The scene_assets commands: one object of a photographed scene taken to the project step by step.
#include "TeskuEditorCommands.h"

#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuParams.h"
#include "Commands/TeskuSchema.h"
#include "Dom/JsonObject.h"
#include "Jobs/TeskuJob.h"
#include "Scene/TeskuSceneJobs.h"

namespace Tesku::Private::SceneCommands
{
	// Pairs a property name with its schema in the tuple form that the lists given to
	// FTeskuSchema::Object use. The names must match, letter for letter, the keys the handlers
	// read through FTeskuParams, or a value would pass the schema and then be replaced by the
	// handler's fallback.
	FTeskuSchemaProperty SceneProp(const TCHAR* Name, const TSharedPtr<FJsonObject>& Schema) { return MakeTuple(FString(Name), Schema); }

	// Turns the outcome of a submit call into the command's answer. A refused start passes its
	// error on unchanged. A started job is answered at once with its id and a first snapshot,
	// without waiting for it to finish, so errors met later belong to the job and not to this
	// answer.
	FTeskuCommandResult JobAnswer(FTeskuSceneJobs::FJobResult Started)
	{
		if (Started.HasError())
		{
			return MakeError(Started.StealError());
		}
		const TSharedRef<FTeskuJob> Job = Started.GetValue();
		const TSharedPtr<FJsonObject> Answer = MakeShared<FJsonObject>();
		Answer->SetStringField(TEXT("job_id"), Job->Id);
		Answer->SetObjectField(TEXT("job"), Job->Snapshot(-1, false));
		return MakeValue(Answer);
	}

	// Text shown for the command, kept apart from the code that acts on it. The defaults it
	// states, 'as_is' and 0.08, are the fallbacks written in SceneReference, so a change to one
	// needs the same change in the other.
	const TCHAR* ReferenceDescription()
	{
		return TEXT("Make the reference image of ONE object from a photographed scene: upload crop_path (the object's crop, children or parent already "
					"masked) into an image node, link it into an object-mode image generation node, and generate from prompt. Name the crop in the prompt "
					"as @crop (added at the start when missing). Says what to leave out in words: the API has no negative prompt. row places this "
					"object's nodes on their own row of the project canvas. Runs alongside other scene_reference and scene_mesh jobs (at most 4 talk to "
					"Tesku at once) and never touches the Create panel's image. Saves into the project set with set_save_project. FRAMING: the API takes "
					"no aspect ratio or size, so the crop's shape carries into the reference. framing='square' pads the crop to a square with a neutral "
					"grey margin (margin, a fraction of its longer side on each edge, default 0.08) before upload; nothing is cut or scaled up. 'as_is' "
					"(the default) sends it unchanged. The result's framing gives the source and framed sizes. Review the generated reference before "
					"scene_mesh. Spends one image generation.");
	}

	// The model, polygon_count and texture rules promised here are applied by
	// CheckSceneMeshOptions when the job is submitted, before any node exists.
	const TCHAR* MeshDescription()
	{
		return TEXT("Make the 3D asset of one scene_reference result: a generate-3d node linked from generation_node_id, run on image_asset_id with "
					"model, polygon_count and texture (see generate_state's models; an option the model does not offer is refused, not replaced), then a "
					"PBR node. Imports nothing: Tesku mints the PBR result afterwards (real-world scale, physics); follow it with mint_status and bring it "
					"in with import_scene_asset. row is the object's canvas row. Spends one 3D generation and one PBR run.");
	}

	// The stated defaults for instancing and require_minted repeat the fallbacks in
	// ImportSceneAsset below. The listed result fields are the ones
	// FTeskuSceneJobs::ImportSceneAsset builds, so renaming a field there makes this text wrong.
	const TCHAR* ImportDescription()
	{
		return TEXT("Import one scene asset (pbr_asset_id) into the collection named collection (a content subfolder of the save-to project, and the "
					"Outliner folder unless folder names another), named name, with copies that share its mesh (a set of chairs is one mesh): copies "
					"counts all of them. instancing='actors' (default) places one Static Mesh actor per copy; 'ism' places one actor holding an Instanced "
					"Static Mesh component with one instance per copy. Copies stand in a row from the origin for placement to move. require_minted "
					"(default true) refuses an asset Tesku has not minted yet, since only the minted USD has real-world scale. Returns the asset_path, "
					"the objects, the instances (per copy: its actor labels, or for ism {actor, index}), the asset's dimensions in metres (z is the "
					"height) and minted.");
	}

	// Arguments are positional and several neighbours are strings, so a swapped pair would still
	// compile. The margin is passed on whatever the framing is, with 0.08 standing in when the
	// caller gives none.
	FTeskuCommandResult SceneReference(const TSharedPtr<FJsonObject>& Params)
	{
		return JobAnswer(FTeskuSceneJobs::SubmitSceneReference(FTeskuParams::Str(Params, TEXT("label"), FString()),
			FTeskuParams::Str(Params, TEXT("crop_path"), FString()), FTeskuParams::Str(Params, TEXT("prompt"), FString()),
			FTeskuParams::Int(Params, TEXT("row"), 0), FTeskuParams::Str(Params, TEXT("framing"), TEXT("as_is")),
			FTeskuParams::Num(Params, TEXT("margin"), 0.08)));
	}

	// The label comes third here, not first as in SceneReference. Omitted options arrive as an
	// empty model, a polygon count of 0 and an empty texture. The schema's minimum for
	// polygon_count is 1, so 0 lies outside what a caller may ask for and can stand for "not
	// given".
	FTeskuCommandResult SceneMesh(const TSharedPtr<FJsonObject>& Params)
	{
		return JobAnswer(FTeskuSceneJobs::SubmitSceneMesh(FTeskuParams::Str(Params, TEXT("generation_node_id"), FString()),
			FTeskuParams::Str(Params, TEXT("image_asset_id"), FString()), FTeskuParams::Str(Params, TEXT("label"), FString()),
			FTeskuParams::Int(Params, TEXT("row"), 0), FTeskuParams::Str(Params, TEXT("model"), FString()),
			FTeskuParams::Int(Params, TEXT("polygon_count"), 0), FTeskuParams::Str(Params, TEXT("texture"), FString())));
	}

	// An omitted folder is passed as an empty string, which SubmitSceneAsset replaces with the
	// collection. Copies falls back to 1, and the mint requirement stays on unless the caller
	// turns it off.
	FTeskuCommandResult ImportSceneAsset(const TSharedPtr<FJsonObject>& Params)
	{
		return JobAnswer(FTeskuSceneJobs::SubmitSceneAsset(FTeskuParams::Str(Params, TEXT("pbr_asset_id"), FString()),
			FTeskuParams::Str(Params, TEXT("name"), FString()), FTeskuParams::Str(Params, TEXT("collection"), FString()),
			FTeskuParams::Int(Params, TEXT("copies"), 1), FTeskuParams::Bool(Params, TEXT("require_minted"), true),
			FTeskuParams::Str(Params, TEXT("instancing"), TEXT("actors")), FTeskuParams::Str(Params, TEXT("folder"), FString())));
	}
}

void FTeskuEditorCommands::RegisterScenes()
{
	using namespace Tesku::Private::SceneCommands;
	// Makes a second call harmless: the three commands are registered together below, so finding
	// the first one stands for all of them. A command added to this function is skipped as well
	// once scene_reference exists.
	if (FTeskuCommandRegistry::Get().Find(FName(TEXT("scene_reference"))))
	{
		return;
	}
	// The second list names the required parameters; framing and margin are left to the handler's
	// fallbacks. The margin is a fraction per edge, so the upper limit of 0.5 doubles the longer
	// side: in SquareFramingSize a 1000 pixel side becomes 1000 * (1 + 2 * 0.5) = 2000, before the
	// size limit is applied.
	FTeskuCommandBuilder(TEXT("scene_reference"))
		.Group(TEXT("scene_assets"))
		.Desc(ReferenceDescription())
		.Params(FTeskuSchema::Object(
			{
				SceneProp(TEXT("label"), FTeskuSchema::String(FString(), 1, 60)),
				SceneProp(TEXT("crop_path"), FTeskuSchema::String(FString())),
				SceneProp(TEXT("prompt"), FTeskuSchema::String(FString(), 3, 16000)),
				SceneProp(TEXT("row"), FTeskuSchema::Integer(FString(), 0)),
				SceneProp(TEXT("framing"), FTeskuSchema::Enum({TEXT("as_is"), TEXT("square")}, FString())),
				SceneProp(TEXT("margin"), FTeskuSchema::Number(FString(), 0.0, 0.5)),
			},
			{TEXT("label"), TEXT("crop_path"), TEXT("prompt"), TEXT("row")}))
		.Handler(&SceneReference)
		.MainThread(true)
		.ReturnsJob(true)
		.LocalOnly(true)
		.Register();
	// The texture values are one list for every model, so a value can pass this schema and still
	// be refused by CheckSceneMeshOptions for the chosen model. The schema sets no upper limit on
	// polygon_count either.
	FTeskuCommandBuilder(TEXT("scene_mesh"))
		.Group(TEXT("scene_assets"))
		.Desc(MeshDescription())
		.Params(FTeskuSchema::Object(
			{
				SceneProp(TEXT("generation_node_id"), FTeskuSchema::String(FString())),
				SceneProp(TEXT("image_asset_id"), FTeskuSchema::String(FString())),
				SceneProp(TEXT("label"), FTeskuSchema::String(FString(), 1, 60)),
				SceneProp(TEXT("row"), FTeskuSchema::Integer(FString(), 0)),
				SceneProp(TEXT("model"), FTeskuSchema::String(FString())),
				SceneProp(TEXT("polygon_count"), FTeskuSchema::Integer(FString(), 1)),
				SceneProp(TEXT("texture"), FTeskuSchema::Enum({TEXT("2k"), TEXT("4k"), TEXT("8k"), TEXT("standard"), TEXT("detailed")}, FString())),
			},
			{TEXT("generation_node_id"), TEXT("image_asset_id"), TEXT("label"), TEXT("row")}))
		.Handler(&SceneMesh)
		.MainThread(true)
		.ReturnsJob(true)
		.LocalOnly(true)
		.Register();
	// Only the asset id, name and collection are required. Copies is limited to 1 to 100 here,
	// while SubmitSceneAsset itself only raises values below 1. Unlike the other two commands,
	// this one is registered with LocalOnly off.
	FTeskuCommandBuilder(TEXT("import_scene_asset"))
		.Group(TEXT("scene_assets"))
		.Desc(ImportDescription())
		.Params(FTeskuSchema::Object(
			{
				SceneProp(TEXT("pbr_asset_id"), FTeskuSchema::String(FString())),
				SceneProp(TEXT("name"), FTeskuSchema::String(FString(), 1, 60)),
				SceneProp(TEXT("collection"), FTeskuSchema::String(FString(), 1, 63)),
				SceneProp(TEXT("copies"), FTeskuSchema::Integer(FString(), 1, 100)),
				SceneProp(TEXT("require_minted"), FTeskuSchema::Bool(FString())),
				SceneProp(TEXT("instancing"),
					FTeskuSchema::Enum({TEXT("actors"), TEXT("ism")}, TEXT("actors (default): one actor per copy; ism: one Instanced Static Mesh actor."))),
				SceneProp(TEXT("folder"), FTeskuSchema::String(TEXT("Outliner folder (default: the collection)."), -1, 250)),
			},
			{TEXT("pbr_asset_id"), TEXT("name"), TEXT("collection")}))
		.Handler(&ImportSceneAsset)
		.MainThread(true)
		.ReturnsJob(true)
		.LocalOnly(false)
		.Register();
}
