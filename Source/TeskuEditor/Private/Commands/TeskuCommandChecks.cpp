// The schemas, error makers and checks of the shared command helpers: safe names and content
// paths, listed actors, actor bounds and the meshes actors show.
#include "Commands/TeskuCommandHelpers.h"

#include "Commands/TeskuCommandRegistry.h"
#include "Components/BillboardComponent.h"
#include "Components/ChildActorComponent.h"
#include "Components/PrimitiveComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Components/TextRenderComponent.h"
#include "Dom/JsonObject.h"
#include "Editor.h"
#include "Engine/StaticMesh.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "GameFramework/WorldSettings.h"
#include "Misc/PackageName.h"
#include "Subsystems/EditorActorSubsystem.h"
#include "UObject/UObjectGlobals.h"

namespace Tesku::Private::CommandChecks
{
	// Holds the rules that command handlers share: schema pieces, error values, checks on names
	// and content paths, and ways from an actor to its bounds or mesh. The functions keep no
	// changing state, and the look-ups answer null, false or an invalid box for a missing actor,
	// so callers must test the result. One function differs in that it changes schemas already in
	// the command registry, so it has to run after those commands are registered.
	constexpr int32 MaxSafeNameLength = 100;
	constexpr int32 MaxContentPathLength = 250;
	// A component with this tag is left out when ComputeActorBounds adds up an actor's box.
	const FName NotBoundsTag(TEXT("TeskuNotBounds"));

	/** Every primitive component of the actor and, through child-actor components, of its child actors. */
	void VisitPrimitives(const AActor* Actor, TFunctionRef<void(const UPrimitiveComponent&)> Visit, int32 Depth)
	{
		// A child actor that (wrongly) holds its parent would otherwise never end the walk.
		if (!Actor || Depth > 64) { return; }
		for (const UActorComponent* Component : Actor->GetComponents())
		{
			if (const UPrimitiveComponent* Primitive = Cast<UPrimitiveComponent>(Component)) { Visit(*Primitive); }
			if (const UChildActorComponent* ChildComponent = Cast<UChildActorComponent>(Component))
			{
				// The starting actor is depth 0, so the walk reaches at most 64 levels of child
				// actors below it. A child not yet spawned is null and ends its branch at the
				// first test.
				VisitPrimitives(ChildComponent->GetChildActor(), Visit, Depth + 1);
			}
		}
	}
}

TSharedPtr<FJsonObject> TeskuCommands::Vector3Schema(const FString& Desc)
{
	TSharedPtr<FJsonObject> Items = MakeShared<FJsonObject>();
	Items->SetStringField(TEXT("type"), TEXT("number"));
	// Minimum and maximum are both 3, so a shorter or longer array does not fit the schema.
	return FTeskuSchema::Array(Items, Desc, 3, 3);
}

TSharedPtr<FJsonObject> TeskuCommands::VectorOrNumberSchema()
{
	// Names only the two types; it does not limit how many items the array holds.
	return FTeskuSchema::OneOfTypes({TEXT("number"), TEXT("array")}, TEXT("one number, or [x, y, z]"));
}

TArray<FTeskuSchemaProperty> TeskuCommands::TargetParamsSchema(bool bIncludeObjectNames)
{
	TArray<FTeskuSchemaProperty> Properties;
	const TSharedPtr<FJsonObject> Text = FTeskuSchema::String(FString());
	if (bIncludeObjectNames)
	{
		Properties.Emplace(TEXT("object_names"), FTeskuSchema::Array(Text, TEXT("Actor labels, then Static Mesh asset names. Default: the selection.")));
	}
	Properties.Emplace(TEXT("asset_path"), FTeskuSchema::String(TEXT("A Static Mesh content path, e.g. /Game/Tesku/Kitchen/Mug/SM_Mug")));
	Properties.Emplace(TEXT("asset_paths"), FTeskuSchema::Array(Text, TEXT("Static Mesh content paths")));
	Properties.Emplace(TEXT("actor"), FTeskuSchema::String(TEXT("A level actor by label, name or path")));
	Properties.Emplace(TEXT("actors"), FTeskuSchema::Array(Text, TEXT("Level actors by label, name or path")));
	return Properties;
}

// Builds only the error value. Handlers wrap it in the engine's own MakeError to turn it into a
// failed result, which is why the two names appear nested in their code.
FTeskuError TeskuCommands::MakeError(const FString& Message, const FString& Code)
{
	return FTeskuError::Service(Message, Code);
}

FTeskuError TeskuCommands::MakeInvalidParams(const FString& Message)
{
	return FTeskuError::InvalidParams(Message);
}

FTeskuError TeskuCommands::MakeNotFound(const FString& Message)
{
	return FTeskuError::Service(Message, TEXT("not_found"));
}

FTeskuError TeskuCommands::MakeUnholdable(const TCHAR* Key)
{
	return FTeskuError::InvalidParams(FString::Printf(TEXT("%s holds a number no level can hold; give finite values."), Key));
}

UWorld* TeskuCommands::GetEditorWorld()
{
	// Null when no editor is running, so handlers check it before they spawn anything.
	return GEditor ? GEditor->GetEditorWorldContext().World() : nullptr;
}

UEditorActorSubsystem* TeskuCommands::GetEditorActorSubsystem()
{
	return GEditor ? GEditor->GetEditorSubsystem<UEditorActorSubsystem>() : nullptr;
}

// The parameter names whose text BoundNameParams limits. A new name-like parameter gets the limit
// only once its key is listed here.
const TArray<FString>& TeskuCommands::NameParamKeys()
{
	static const TArray<FString> Keys = {TEXT("name"), TEXT("names"), TEXT("label"), TEXT("new_name"), TEXT("asset_name"), TEXT("folder"),
		TEXT("actor"), TEXT("actors"), TEXT("parent"), TEXT("socket"), TEXT("socket_of"), TEXT("camera"), TEXT("target"), TEXT("object_names"),
		TEXT("name_contains"), TEXT("classes")};
	return Keys;
}

// Puts a length limit on name parameters by editing the registered schemas in place. Commands must
// be registered first, since unknown ones are skipped without an error; running it again changes
// nothing.
void TeskuCommands::BoundNameParams(const TArray<FName>& Commands)
{
	const auto Bound = [](const TSharedPtr<FJsonObject>& Schema)
	{
		FString Type;
		// An array property passes through here untouched; its strings are limited through the
		// items schema below.
		if (!Schema.IsValid() || !Schema->TryGetStringField(TEXT("type"), Type) || Type != TEXT("string")) { return; }
		double Existing = 0.0;
		// Limits are only ever tightened: a missing or larger one becomes MaxNameLength, and a
		// smaller one set by the command stays.
		if (!Schema->TryGetNumberField(TEXT("maxLength"), Existing) || Existing > MaxNameLength) { Schema->SetNumberField(TEXT("maxLength"), MaxNameLength); }
	};
	for (const FName& Name : Commands)
	{
		const FTeskuCommand* Command = FTeskuCommandRegistry::Get().Find(Name);
		const TSharedPtr<FJsonObject>* Properties = nullptr;
		if (!Command || !Command->Params.IsValid() || !Command->Params->TryGetObjectField(TEXT("properties"), Properties) || !Properties) { continue; }
		for (const FString& Key : NameParamKeys())
		{
			const TSharedPtr<FJsonObject>* Property = nullptr;
			if (!(*Properties)->TryGetObjectField(Key, Property) || !Property) { continue; }
			Bound(*Property);
			const TSharedPtr<FJsonObject>* Items = nullptr;
			if ((*Property)->TryGetObjectField(TEXT("items"), Items) && Items) { Bound(*Items); }
		}
	}
}

bool TeskuCommands::IsSafeName(const FString& Text)
{
	if (Text.IsEmpty() || Text.Len() > Tesku::Private::CommandChecks::MaxSafeNameLength) { return false; }
	for (const TCHAR Char : Text)
	{
		// The ranges are spelled out so that only ASCII passes: "Chair_02-b" is accepted, while a
		// space, a dot or an accented letter is not.
		const bool bLetterOrDigit = (Char >= TEXT('a') && Char <= TEXT('z')) || (Char >= TEXT('A') && Char <= TEXT('Z')) || (Char >= TEXT('0') && Char <= TEXT('9'));
		if (!bLetterOrDigit && Char != TEXT('_') && Char != TEXT('-')) { return false; }
	}
	return true;
}

// Judges the form of the path only, not whether an asset is there. The search for ".." covers the
// whole text, so "/Game/A..B" is refused as well.
bool TeskuCommands::IsSafeContentPath(const FString& Text)
{
	return Text.StartsWith(TEXT("/")) && !Text.Contains(TEXT("..")) && !Text.Contains(TEXT("\\")) && !Text.Contains(TEXT(":"))
		&& !Text.Contains(TEXT("//")) && Text.Len() <= Tesku::Private::CommandChecks::MaxContentPathLength;
}

// Turns a package path into an object path: "/Game/Mug/SM_Mug" becomes "/Game/Mug/SM_Mug.SM_Mug".
// Text with a dot is taken to name its object already.
FString TeskuCommands::ToObjectPath(const FString& ContentPath)
{
	const FString Trimmed = ContentPath.TrimStartAndEnd();
	if (Trimmed.Contains(TEXT("."))) { return Trimmed; }
	int32 Slash = INDEX_NONE;
	if (!Trimmed.FindLastChar(TEXT('/'), Slash)) { return Trimmed; }
	const FString Name = Trimmed.Mid(Slash + 1);
	// A path that ends in "/" has no last name to repeat, so it is returned as it is.
	return Name.IsEmpty() ? Trimmed : Trimmed + TEXT(".") + Name;
}

bool TeskuCommands::IsListedActor(const AActor* Actor)
{
	// Null and validity come first because the later tests call into the actor. Transient actors
	// are left out, as they are not saved with the level.
	return Actor && IsValid(Actor) && !Actor->IsPendingKillPending() && !Actor->HasAnyFlags(RF_Transient | RF_ClassDefaultObject)
		&& !Actor->IsA(AWorldSettings::StaticClass()) && Actor->IsListedInSceneOutliner();
}

// Text, sprites and editor helper shapes would stretch the box beyond the actor's real body. A
// null component gives false, meaning not excluded.
bool TeskuCommands::IsExcludedFromBounds(const UActorComponent* Component)
{
	return Component
		&& (Component->IsA(UTextRenderComponent::StaticClass()) || Component->IsA(UBillboardComponent::StaticClass())
			|| Component->IsVisualizationComponent() || Component->ComponentHasTag(Tesku::Private::CommandChecks::NotBoundsTag));
}

FBox TeskuCommands::ComputeActorBounds(const AActor* Actor)
{
	// Starts as an invalid box, so the first box added is taken whole and the world origin is not
	// drawn in. A null actor returns it still invalid.
	FBox Box(ForceInit);
	if (!Actor) { return Box; }
	bool bAdded = false;
	Tesku::Private::CommandChecks::VisitPrimitives(Actor, [&Box, &bAdded](const UPrimitiveComponent& Primitive)
	{
		// An unregistered component is not in the scene, so its stored bounds cannot be relied on.
		if (!Primitive.IsRegistered() || IsExcludedFromBounds(&Primitive)) { return; }
		Box += FBox(Primitive.Bounds.Origin - Primitive.Bounds.BoxExtent, Primitive.Bounds.Origin + Primitive.Bounds.BoxExtent);
		bAdded = true;
	}, 0);
	// When no primitive counted, as for an actor with only text, the engine's own box is used,
	// with non-colliding components and child actors included. The exclusions above do not apply
	// to it.
	return bAdded ? Box : Actor->GetComponentsBoundingBox(true, true);
}

UStaticMesh* TeskuCommands::GetActorStaticMesh(const AActor* Actor)
{
	const UStaticMeshComponent* Component = Actor ? Actor->FindComponentByClass<UStaticMeshComponent>() : nullptr;
	return Component ? Component->GetStaticMesh() : nullptr;
}

// The actor's own mesh wins; its attached actors are tried only when it has none, and the first
// mesh found is returned.
UStaticMesh* TeskuCommands::FindActorStaticMesh(const AActor* Actor)
{
	if (UStaticMesh* Mesh = GetActorStaticMesh(Actor)) { return Mesh; }
	if (!Actor) { return nullptr; }
	TArray<AActor*> Children;
	// The last argument keeps this to directly attached actors; deeper ones are not searched.
	Actor->GetAttachedActors(Children, true, false);
	for (const AActor* Child : Children)
	{
		if (UStaticMesh* Mesh = GetActorStaticMesh(Child)) { return Mesh; }
	}
	return nullptr;
}

UStaticMesh* TeskuCommands::LoadStaticMeshByPath(const FString& Path)
{
	if (Path.IsEmpty()) { return nullptr; }
	// A path that leads nowhere is an ordinary answer here, so the load must not fill the log with
	// warnings.
	const uint32 Quiet = LOAD_NoWarn | LOAD_Quiet;
	if (UStaticMesh* Mesh = LoadObject<UStaticMesh>(nullptr, *Path, nullptr, Quiet)) { return Mesh; }
	// A path with a dot already names its object, so there is no second form to try. Without one,
	// "/Game/Mug/SM_Mug" is tried again as "/Game/Mug/SM_Mug.SM_Mug".
	if (Path.Contains(TEXT("."))) { return nullptr; }
	const FString WithObject = Path + TEXT(".") + FPackageName::GetShortName(Path);
	return LoadObject<UStaticMesh>(nullptr, *WithObject, nullptr, Quiet);
}
