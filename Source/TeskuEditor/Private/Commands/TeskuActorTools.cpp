// The registration of the actor and level tools, and the operations the actor tools share.
#include "Commands/TeskuActorToolOps.h"

#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuControlTools.h"
#include "Commands/TeskuSchema.h"
#include "Components/SceneComponent.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "GameFramework/Actor.h"

namespace Tesku::Private::ActorTools
{
	// Every tool registered through Add lands in this one group, the level tools included.
	const TCHAR* const Group = TEXT("unreal.actors");

	using FProps = TArray<FTeskuSchemaProperty>;

	// Pairs a parameter name with its schema. The name has to be spelled exactly as the handler
	// reads it, since nothing ties the two together at compile time.
	FTeskuSchemaProperty Prop(const TCHAR* Name, const TSharedPtr<FJsonObject>& Schema)
	{
		return MakeTuple(FString(Name), Schema);
	}

	// Builds one command and registers it. bUndoable is true for the tools that change actors or
	// the selection, and false for queries and level tools. bLocalOnly is passed as true only by
	// open_level.
	void Add(const TCHAR* Name, const TCHAR* Desc, const FProps& Props, const TArray<FString>& Required, FTeskuCommandHandler Handler,
		bool bUndoable, bool bLocalOnly = false)
	{
		FTeskuCommandBuilder(Name)
			.Group(Group)
			.Desc(Desc)
			.Params(FTeskuSchema::Object(Props, Required))
			.Handler(MoveTemp(Handler))
			.Undoable(bUndoable)
			.LocalOnly(bLocalOnly)
			.Register();
	}

	// For values that must name something, such as an actor or an asset. Where an empty string has
	// a meaning of its own, as for the parent in attach, Text is used instead.
	TSharedPtr<FJsonObject> Reference(const TCHAR* Desc) { return FTeskuSchema::String(Desc, 1); }
	TSharedPtr<FJsonObject> Text(const TCHAR* Desc) { return FTeskuSchema::String(Desc); }
	TSharedPtr<FJsonObject> Flag(const TCHAR* Desc = TEXT("")) { return FTeskuSchema::Bool(Desc); }

	// Registers the two tools that only read the level, hence false for undoable in both.
	void RegisterActorQueries()
	{
		// All filters are optional and work together: an actor has to pass every one that is
		// given. Class matching is done by ActorClassMatches, folder matching by IsInFolder.
		Add(TEXT("list_actors"),
			TEXT("Actors in the open level: label, class, folder, transform (m, deg), mesh and Tesku lineage. Filter by classes (short class names; a parent class matches its children, e.g. Light), a label substring, an Outliner folder (and its subfolders), Tesku assets only, or the selection. bbox adds each actor's world bounds (min, max, size, center, m)."),
			{
				Prop(TEXT("classes"), FTeskuSchema::StringArray(TEXT("short class names, e.g. StaticMeshActor, Light, CameraActor"))),
				Prop(TEXT("name_contains"), Text(TEXT("label substring, case-insensitive"))),
				Prop(TEXT("folder"), Text(TEXT("Outliner folder, e.g. Tesku/Lighting"))),
				Prop(TEXT("tesku_only"), Flag(TEXT("only actors showing a Tesku asset"))),
				Prop(TEXT("selected_only"), Flag()),
				Prop(TEXT("bbox"), Flag(TEXT("add each actor's world bounds"))),
				Prop(TEXT("limit"), FTeskuSchema::Integer(TEXT("default 500"), 1, 5000)),
			},
			{}, &TeskuActorTools::ListActors, false);
		// The three flags match the optional parts GetActor adds; left out, they count as false.
		Add(TEXT("get_actor"),
			TEXT("Everything about one actor: transform (m, deg), parent and children, mesh and Tesku lineage; bbox adds world bounds, materials the material in each slot, components the component list."),
			{
				Prop(TEXT("actor"), Reference(TEXT("label, name or path"))),
				Prop(TEXT("bbox"), Flag()),
				Prop(TEXT("materials"), Flag()),
				Prop(TEXT("components"), Flag()),
			},
			{TEXT("actor")}, &TeskuActorTools::GetActor, false);
	}

	// Registers the tools that change actors or the selection, each with undoable set to true. The
	// handlers call Modify on what they change directly, so that undo can restore it.
	void RegisterActorChanges()
	{
		// Only asset_path is required. The location is in world space unless socket_of is given;
		// the handler then applies it relative to the socket, or to the other actor's root when no
		// socket is named.
		Add(TEXT("spawn_static_mesh"),
			TEXT("Place a Static Mesh asset in the level at location (m) with rotation_deg [x, y, z] and scale. name sets the label, folder the Outliner folder. socket_of + socket attach it to a socket on another actor's mesh (location is then relative to the socket)."),
			{
				Prop(TEXT("asset_path"), Reference(TEXT("/Game/... Static Mesh"))),
				Prop(TEXT("name"), Text(TEXT("actor label"))),
				Prop(TEXT("location"), TeskuCommands::Vector3Schema(TEXT("metres"))),
				Prop(TEXT("rotation_deg"), TeskuCommands::Vector3Schema(TEXT("[x roll, y pitch, z yaw] degrees"))),
				Prop(TEXT("scale"), TeskuCommands::VectorOrNumberSchema()),
				Prop(TEXT("folder"), Text(TEXT("Outliner folder"))),
				Prop(TEXT("select"), Flag(TEXT("select it (default false)"))),
				Prop(TEXT("socket_of"), Text(TEXT("actor whose mesh has the socket"))),
				Prop(TEXT("socket"), Text(TEXT("socket name on socket_of's mesh"))),
			},
			{TEXT("asset_path")}, &TeskuActorTools::SpawnStaticMesh, true);
		// None of the three transform parts is listed as required because any one of them is
		// enough; SetTransform itself refuses a call that has none.
		Add(TEXT("set_transform"),
			TEXT("Move, turn or scale an actor: location in metres, rotation_deg [x, y, z] in degrees, scale as one number or three. Values left out keep their current value. space local is relative to the parent (world when unparented)."),
			{
				Prop(TEXT("actor"), Reference(TEXT("label, name or path"))),
				Prop(TEXT("location"), TeskuCommands::Vector3Schema(TEXT("metres"))),
				Prop(TEXT("rotation_deg"), TeskuCommands::Vector3Schema(TEXT("[x roll, y pitch, z yaw] degrees"))),
				Prop(TEXT("scale"), TeskuCommands::VectorOrNumberSchema()),
				Prop(TEXT("space"), FTeskuSchema::Enum({TEXT("world"), TEXT("local")}, TEXT("default world"))),
			},
			{TEXT("actor")}, &TeskuActorTools::SetTransform, true);
		Add(TEXT("delete_actors"),
			TEXT("Delete actors from the level (one undo step). Refuses when an actor has attached children that are not also being deleted, unless force (local only)."),
			{
				Prop(TEXT("actors"), FTeskuSchema::Ids(TEXT("labels, names or paths"), 500)),
				Prop(TEXT("force"), Flag(TEXT("delete even when children would be orphaned"))),
			},
			{TEXT("actors")}, &TeskuActorTools::DeleteActors, true);
		// Uses a plain array with a minimum of 0 where the other tools use Ids, because an empty
		// list is valid here and clears the selection.
		Add(TEXT("select"), TEXT("Replace the editor selection with these actors (an empty list clears it)."),
			{Prop(TEXT("actors"), FTeskuSchema::Array(FTeskuSchema::String(FString(), 1), TEXT("labels, names or paths"), 0, 500))},
			{TEXT("actors")}, &TeskuActorTools::Select, true);
		// The defaults named in these texts are set in Duplicate, not by the schema, so a change
		// has to be made in both places.
		Add(TEXT("duplicate"), TEXT("Copy actors count times; each copy moves offset (metres) further along. Returns the copies."),
			{
				Prop(TEXT("actors"), FTeskuSchema::Ids(TEXT("labels, names or paths"), 200)),
				Prop(TEXT("count"), FTeskuSchema::Integer(TEXT("default 1"), 1, 50)),
				Prop(TEXT("offset"), TeskuCommands::Vector3Schema(TEXT("metres per copy, default [1, 0, 0]"))),
			},
			{TEXT("actors")}, &TeskuActorTools::Duplicate, true);
		// The parent is required although it may be empty, so detaching has to be asked for and
		// cannot happen because a parameter was forgotten.
		Add(TEXT("attach"),
			TEXT("Parent an actor to another (optionally at a socket of its mesh); keep_world (default true) keeps it where it is, false snaps it to the parent/socket. An empty parent detaches it."),
			{
				Prop(TEXT("actor"), Reference(TEXT("child"))),
				Prop(TEXT("parent"), Text(TEXT("parent; empty detaches"))),
				Prop(TEXT("socket"), Text(TEXT("socket on the parent's mesh"))),
				Prop(TEXT("keep_world"), Flag(TEXT("default true"))),
			},
			{TEXT("actor"), TEXT("parent")}, &TeskuActorTools::Attach, true);
		// The folder is required for the same reason as the parent in attach: empty is a real
		// value and moves the actors to the root.
		Add(TEXT("set_folder"), TEXT("Move actors into an Outliner folder (nested with '/'); an empty folder moves them to the root."),
			{
				Prop(TEXT("actors"), FTeskuSchema::Ids(TEXT("labels, names or paths"), 500)),
				Prop(TEXT("folder"), Text(TEXT("e.g. Props/Kitchen"))),
			},
			{TEXT("actors"), TEXT("folder")}, &TeskuActorTools::SetFolder, true);
		// Visible is required, so a call always says which way it goes, although SetVisibility
		// would read a missing value as true.
		Add(TEXT("set_visibility"), TEXT("Show or hide actors, in the editor and in game."),
			{
				Prop(TEXT("actors"), FTeskuSchema::Ids(TEXT("labels, names or paths"), 500)),
				Prop(TEXT("visible"), Flag()),
			},
			{TEXT("actors"), TEXT("visible")}, &TeskuActorTools::SetVisibility, true);
	}

	// Saving, opening and starting a level are registered as not undoable, because they act on the
	// whole level and not on actors within it.
	void RegisterLevelTools()
	{
		Add(TEXT("save_level"), TEXT("Save the open level. An untitled level needs asset_path (e.g. /Game/Maps/Kitchen)."),
			{Prop(TEXT("asset_path"), Text(TEXT("content path for an untitled level")))}, {}, &TeskuActorTools::SaveLevel, false);
		// The final true marks this tool as local only, the one registration here that does so.
		Add(TEXT("open_level"),
			TEXT("Open a level by content path (/Game/Maps/X) or .umap file. Refuses when the open level has unsaved changes unless discard_unsaved."),
			{
				Prop(TEXT("path"), Reference(TEXT("/Game/... level or a .umap file"))),
				Prop(TEXT("discard_unsaved"), Flag()),
			},
			{TEXT("path")}, &TeskuActorTools::OpenLevel, false, true);
		// Nothing is required: the schema text gives basic as the template when none is named.
		Add(TEXT("new_level"),
			TEXT("Start a new untitled level: empty (nothing in it), basic (floor, sky and sun) or open_world (World Partition landscape template). Refuses when the open level has unsaved changes unless discard_unsaved. Clears undo history."),
			{
				Prop(TEXT("template"), FTeskuSchema::Enum({TEXT("empty"), TEXT("basic"), TEXT("open_world")}, TEXT("default basic"))),
				Prop(TEXT("discard_unsaved"), Flag()),
			},
			{}, &TeskuActorTools::NewLevel, false);
	}
}

// The entry point for all the tools above. Their commands are registered only when this runs, one
// for each Add call.
void RegisterActorTools()
{
	Tesku::Private::ActorTools::RegisterActorQueries();
	Tesku::Private::ActorTools::RegisterActorChanges();
	Tesku::Private::ActorTools::RegisterLevelTools();
}

// Writes one object per actor in the order of the list, which ListActors relies on when it adds
// bounds by index. An empty list gives an empty array and count 0.
TSharedPtr<FJsonObject> TeskuActorTools::ActorListToJson(const TArray<AActor*>& Actors, const TCHAR* Key)
{
	TSharedPtr<FJsonObject> Result = TeskuCommands::NewResultInMetres();
	TArray<TSharedPtr<FJsonValue>> Objects;
	for (const AActor* Actor : Actors) { Objects.Add(MakeShared<FJsonValueObject>(TeskuCommands::ActorToJson(*Actor))); }
	Result->SetArrayField(Key, Objects);
	// Counts the objects in this answer. ListActors adds its own "total" for matches beyond the
	// limit.
	Result->SetNumberField(TEXT("count"), Objects.Num());
	return Result;
}

// Each part is applied only when it is set, so the others keep their current value. With a parent
// at X 500 cm, unrotated and unscaled, location [1, 0, 0] puts the actor at world X 600 when local
// and at world X 100 otherwise.
void TeskuActorTools::ApplyTransformParams(AActor* Actor, const FTeskuTransformParams& Transform, bool bLocal)
{
	USceneComponent* Root = Actor->GetRootComponent();
	// The transform is stored on the root component, so undo needs the root recorded as well as
	// the actor, and both before the first change.
	Actor->Modify();
	if (Root) { Root->Modify(); }
	// Without a parent, relative and world values are the same thing, so a local request then
	// takes the world path below.
	if (bLocal && Root && Root->GetAttachParent())
	{
		// Metres to centimetres. The false turns off sweeping, so the actor goes to the exact
		// place even if something is in the way.
		if (Transform.LocationM) { Root->SetRelativeLocation(*Transform.LocationM * 100.0, false, nullptr, ETeleportType::None); }
		if (Transform.Rotation) { Root->SetRelativeRotation(*Transform.Rotation, false, nullptr, ETeleportType::None); }
		if (Transform.Scale) { Root->SetRelativeScale3D(*Transform.Scale); }
		return;
	}
	// TeleportPhysics moves a physics body along without giving it a velocity from the jump.
	if (Transform.LocationM) { Actor->SetActorLocation(*Transform.LocationM * 100.0, false, nullptr, ETeleportType::TeleportPhysics); }
	if (Transform.Rotation) { Actor->SetActorRotation(*Transform.Rotation, ETeleportType::TeleportPhysics); }
	// Sets the world scale, so for an attached actor the relative scale is worked out from the
	// parent's.
	if (Transform.Scale) { Actor->SetActorScale3D(*Transform.Scale); }
}

// Climbs from the actor's own class to its parents and stops at the first name in the list. A
// PointLight matches "Light" because Light is one of its parent classes, and "Actor" matches every
// actor.
bool TeskuActorTools::ActorClassMatches(const AActor* Actor, const TArray<FString>& ClassNames)
{
	if (ClassNames.IsEmpty()) { return true; }
	for (const UClass* Class = Actor->GetClass(); Class; Class = Class->GetSuperClass())
	{
		// Class names come without the C++ prefix, so the list needs "StaticMeshActor" and not
		// "AStaticMeshActor".
		const FString Name = Class->GetName();
		for (const FString& Wanted : ClassNames)
		{
			if (Name.Equals(Wanted, ESearchCase::IgnoreCase)) { return true; }
		}
	}
	return false;
}
