// The registration of the editor's own agent tools, and list_objects: the actors of the open level
// with their mesh and its service record.
#include "Commands/TeskuEditorControl.h"

#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuEditorControlOps.h"
#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuParams.h"
#include "Commands/TeskuSchema.h"
#include "Components/StaticMeshComponent.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Editor.h"
#include "Engine/StaticMesh.h"
#include "EngineUtils.h"
#include "GameFramework/Actor.h"
#include "Selection.h"

namespace Tesku::Private::EditorControl
{
	// Registers four agent tools with the command registry and answers one of them, the listing of
	// the level's actors. Register builds each tool from a name, a group, a description, a
	// parameter schema and a handler; the registry then hands a call's JSON parameters to that
	// handler. ListObjects reads its parameters, walks the editor world once and returns one JSON
	// row per actor it keeps, or an error when there is no world. It changes neither the level nor
	// the selection.
	FTeskuSchemaProperty Prop(const TCHAR* Name, const TSharedPtr<FJsonObject>& Schema)
	{
		return MakeTuple(FString(Name), Schema);
	}
}

void FTeskuEditorControl::Register()
{
	using namespace Tesku::Private::EditorControl;
	// One name stands for the whole set: viewport_screenshot is the first tool registered below,
	// so finding it means this method has run before. A tool added here needs no check of its own,
	// as long as this one stays registered with it.
	if (FTeskuCommandRegistry::Get().Find(FName(TEXT("viewport_screenshot"))))
	{
		return;
	}
	FTeskuCommandBuilder(TEXT("viewport_screenshot"))
		.Group(TEXT("unreal.viewport"))
		.Desc(TEXT("A PNG of the active level viewport as a data URL (and an MCP image). max_px bounds the longest side. name (optional) also saves it as Saved/Tesku/Renders/<name>.png, which share_render can then send to the chat."))
		.Params(FTeskuSchema::Object(
			{
				Prop(TEXT("max_px"), FTeskuSchema::Integer(TEXT("longest side in pixels, default 1280"), 64, 4096)),
				Prop(TEXT("name"), FTeskuSchema::String(TEXT("also save to Saved/Tesku/Renders/<name>.png (letters, digits, space, _ . -)"))),
			},
			{}))
		.Handler(&TeskuEditorControl::ViewportScreenshot)
		.Register();
	FTeskuCommandBuilder(TEXT("list_objects"))
		.Group(TEXT("unreal.actors"))
		.Desc(TEXT("Actors in the open level: label, path, class, static mesh asset, location (m), Tesku lineage when imported by Tesku."))
		.Params(FTeskuSchema::Object(
			{
				Prop(TEXT("tesku_only"), FTeskuSchema::Bool(TEXT("only actors whose mesh came from Tesku"))),
				Prop(TEXT("limit"), FTeskuSchema::Integer(TEXT("default 500"), 1, 5000)),
			},
			{}))
		.Handler(&TeskuEditorControl::ListObjects)
		.Register();
	FTeskuCommandBuilder(TEXT("execute_python"))
		.Group(TEXT("unreal.python"))
		.Desc(TEXT("Run Python in the editor (Python Editor Script Plugin). mode: file (default, multi-statement), statement, or eval (returns the expression's value)."))
		.Params(FTeskuSchema::Object(
			{
				Prop(TEXT("code"), FTeskuSchema::String(FString(), 1)),
				Prop(TEXT("mode"), FTeskuSchema::Enum({TEXT("file"), TEXT("statement"), TEXT("eval")}, FString())),
			},
			{TEXT("code")}))
		.Handler(&TeskuEditorControl::ExecutePython)
		.LocalOnly(true)
		.Register();
	// Flagged LocalOnly like execute_python above, because both can do whatever the editor can;
	// the screenshot and the listing do not carry the flag.
	FTeskuCommandBuilder(TEXT("execute_console_command"))
		.Group(TEXT("unreal.python"))
		.Desc(TEXT("Run an editor console command (e.g. 'stat fps', 'r.Nanite 1') and return what it logged."))
		.Params(FTeskuSchema::Object({Prop(TEXT("command"), FTeskuSchema::String(FString(), 1))}, {TEXT("command")}))
		.Handler(&TeskuEditorControl::ExecuteConsoleCommand)
		.LocalOnly(true)
		.Register();
	TeskuCommands::BoundNameParams({FName(TEXT("viewport_screenshot")), FName(TEXT("list_objects"))});
}

FTeskuCommandResult TeskuEditorControl::ListObjects(const TSharedPtr<FJsonObject>& Params)
{
	// GEditor is tested before the world is asked for, and a null GEditor ends in the same
	// no_world error. The selection look-up in the loop relies on this test.
	UWorld* World = GEditor ? TeskuCommands::GetEditorWorld() : nullptr;
	if (!World)
	{
		return MakeError(TeskuCommands::MakeError(TEXT("No editor world."), TEXT("no_world")));
	}
	const bool bTeskuOnly = FTeskuParams::Bool(Params, TEXT("tesku_only"), false);
	const int32 Limit = FTeskuParams::Int(Params, TEXT("limit"), 500);
	TArray<TSharedPtr<FJsonValue>> Objects;
	for (FActorIterator It(World); It; ++It)
	{
		// The limit counts rows, not actors visited, so skipped actors do not use it up. With
		// limit 2 and tesku_only, the walk goes on until two matching actors are found or the
		// level ends. The answer does not say when the list was cut short.
		if (Objects.Num() >= Limit)
		{
			break;
		}
		AActor* Actor = *It;
		// An actor already being destroyed can still turn up in the iteration, so it is passed
		// over.
		if (!Actor || Actor->IsPendingKillPending())
		{
			continue;
		}
		// Only one static mesh component is looked at per actor: an actor built from several
		// meshes is reported, and filtered by tesku_only, on that one alone.
		const UStaticMeshComponent* MeshComponent = Actor->FindComponentByClass<UStaticMeshComponent>();
		UStaticMesh* Mesh = MeshComponent ? MeshComponent->GetStaticMesh() : nullptr;
		// Mesh is null for lights, cameras and other actors without a static mesh, so the helper
		// must accept null. An invalid record means the actor is not counted as coming from the
		// service.
		const TSharedPtr<FJsonObject> Record = TeskuCommands::AssetRecordToJson(Mesh);
		if (bTeskuOnly && !Record.IsValid())
		{
			continue;
		}
		TSharedPtr<FJsonObject> Object = MakeShared<FJsonObject>();
		Object->SetStringField(TEXT("name"), Actor->GetActorLabel());
		Object->SetStringField(TEXT("actor_path"), Actor->GetPathName());
		Object->SetStringField(TEXT("class"), Actor->GetClass()->GetName());
		Object->SetStringField(TEXT("folder"), Actor->GetFolderPath().ToString());
		if (Mesh)
		{
			Object->SetStringField(TEXT("asset_path"), Mesh->GetPathName());
		}
		// Unreal works in centimetres and the tool answers in metres: 250 cm becomes 2.5. An actor
		// without a root component has no position and is reported at the origin.
		const FVector Location = Actor->GetRootComponent() ? Actor->GetRootComponent()->GetComponentLocation() * 0.01 : FVector::ZeroVector;
		TSharedPtr<FJsonObject> Metres = MakeShared<FJsonObject>();
		Metres->SetNumberField(TEXT("x"), Location.X);
		Metres->SetNumberField(TEXT("y"), Location.Y);
		Metres->SetNumberField(TEXT("z"), Location.Z);
		Object->SetObjectField(TEXT("location"), Metres);
		Object->SetBoolField(TEXT("selected"), GEditor->GetSelectedActors()->IsSelected(Actor));
		if (Record.IsValid())
		{
			// The field is left out, not set to null, when there is no record; asset_path above
			// follows the same rule for a missing mesh.
			Object->SetObjectField(TEXT("tesku"), Record);
		}
		Objects.Add(MakeShared<FJsonValueObject>(Object));
	}
	TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
	Result->SetArrayField(TEXT("objects"), Objects);
	Result->SetStringField(TEXT("units"), TEXT("m"));
	return MakeValue(Result);
}
