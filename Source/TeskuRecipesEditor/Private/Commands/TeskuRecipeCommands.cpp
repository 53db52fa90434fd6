// The records of the three recipe commands: group, flags, descriptions and parameter schemas.
#include "Commands/TeskuRecipeCommands.h"

#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuSchema.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"

namespace TeskuRecipes
{
	namespace
	{
		const TCHAR* const RecipesGroup = TEXT("recipes");
		// The same limit as IsContentPath applies in the handlers; change both together, or one
		// side accepts a path that the other refuses.
		constexpr int32 MaxPathLength = 250;

		// Lets the property lists below take a plain literal as the key; the tuple needs an
		// FString.
		FTeskuSchemaProperty Prop(const TCHAR* Name, const TSharedPtr<FJsonObject>& Schema)
		{
			return MakeTuple(FString(Name), Schema);
		}

		// Only targets is required. Leaving out components gives the handler an empty list, which
		// is its signal to choose by actor, and the minimum of 1 keeps an explicit empty list from
		// meaning the same. pieces has no schema default; the 12 in its text is applied by the
		// handler.
		TSharedPtr<FJsonObject> RecipesApplySchema()
		{
			return FTeskuSchema::Object(
				{
					Prop(TEXT("targets"), FTeskuSchema::Ids(TEXT("Actor labels (or names/paths) in the open level."), 200)),
					Prop(TEXT("components"), FTeskuSchema::Array(FTeskuSchema::Enum(RecipeComponentNames(), FString()),
						TEXT("Which recipes to add; omit to choose by actor."), 1)),
					Prop(TEXT("profile"), FTeskuSchema::String(TEXT("Impact profile content path, e.g. /Game/Recipes/DA_MyImpacts."), 1, MaxPathLength)),
					Prop(TEXT("simulate"), FTeskuSchema::WithDefault(FTeskuSchema::Bool(TEXT("Turn on Simulate Physics where needed.")),
						MakeShared<FJsonValueBoolean>(true))),
					Prop(TEXT("pieces"), FTeskuSchema::Integer(TEXT("Voronoi pieces for breakables (default 12)."), 2, 64)),
				},
				{TEXT("targets")});
		}

		// Neither targets nor asset_path is required here, since either one will do, so a call
		// with neither passes the schema and is left to the handler.
		TSharedPtr<FJsonObject> MakeBreakableSchema()
		{
			return FTeskuSchema::Object(
				{
					Prop(TEXT("targets"), FTeskuSchema::Ids(TEXT("Actor labels whose static mesh to fracture."), 50)),
					Prop(TEXT("asset_path"), FTeskuSchema::String(TEXT("A Static Mesh content path."), 1, MaxPathLength)),
					Prop(TEXT("pieces"), FTeskuSchema::Integer(TEXT("Voronoi cells (default 12)."), 2, 64)),
					Prop(TEXT("seed"), FTeskuSchema::Integer(TEXT("Random seed for the cell sites."), 0, 1000000)),
					Prop(TEXT("rebuild"), FTeskuSchema::Bool(TEXT("Re-cut an existing GC_ asset."))),
					Prop(TEXT("break_speed"), FTeskuSchema::Number(TEXT("Override the profile's break threshold (cm/s speed change)."), 0, 100000)),
				},
				{});
		}

		// The minimum is 0, so an empty list is valid; HandleRecipesDemo treats it like an omitted
		// one. The length limit applies to each entry, whether it is a path or an asset id.
		TSharedPtr<FJsonObject> MeshListSchema(const FString& Desc, int32 MaxItems)
		{
			return FTeskuSchema::Array(FTeskuSchema::String(FString(), 1, MaxPathLength), Desc, 0, MaxItems);
		}

		// The limits follow the layout in the demo command: six plinths for targets, and four
		// columns by two rows for the pool. With blocks=true fewer plinths are free, so six
		// targets can still be too many and the handler trims them. The allowed characters of
		// level are only described here; IsLevelName checks them.
		TSharedPtr<FJsonObject> RecipesDemoSchema()
		{
			return FTeskuSchema::Object(
				{
					Prop(TEXT("assets"), MeshListSchema(TEXT("Imported meshes for both the plinths and the pool."), 6)),
					Prop(TEXT("targets"), MeshListSchema(TEXT("Imported meshes for the plinths, in order."), 6)),
					Prop(TEXT("pool"), MeshListSchema(TEXT("Imported meshes dropped into the pool."), 8)),
					Prop(TEXT("blocks"), FTeskuSchema::Bool(TEXT("Also place the plugin's steel, oak and glass blocks (default false: Tesku assets only)."))),
					Prop(TEXT("level"), FTeskuSchema::String(TEXT("Name of the saved level (letters, digits, _ and -)."), 1, 60)),
					Prop(TEXT("save"), FTeskuSchema::WithDefault(FTeskuSchema::Bool(TEXT("Save the level under /Game/Tesku/Recipes.")),
						MakeShared<FJsonValueBoolean>(true))),
				},
				{});
		}

		// The choice by actor described here is made by AutoChoose, and the simulate default is
		// repeated in the schema and in the handler. Keep the text in step when either changes,
		// since it is what a caller goes by.
		const TCHAR* const RecipesApplyDesc = TEXT(
			"Add Tesku gameplay recipe components to actors: collision_sound (impact sounds by material and mass), buoyancy (floats by Tesku "
			"density in a Tesku water volume, splashes), footstep (pawns/characters: steps by floor), breakable (Voronoi fracture made on demand, "
			"breaks by the profile's threshold for the material). Omit components to pick by actor: collision_sound + buoyancy, plus breakable "
			"when the material breaks (glass, ceramic, wood); footstep for pawns. simulate (default true) turns on physics where collision sounds "
			"or buoyancy need it. profile: an impact profile content path (default: Project Settings > Plugins > Tesku Recipes).");

		const TCHAR* const MakeBreakableDesc = TEXT(
			"Fracture a Static Mesh into a Geometry Collection (Voronoi, `pieces` cells) saved as GC_<Mesh> next to it, and give the target "
			"actors a breakable component that swaps to it when hit hard enough (or shot, for materials that break). Pass targets (actor labels) "
			"or asset_path (a Static Mesh); rebuild=true re-cuts an existing GC_.");

		// Two figures in this text live elsewhere: the limit of three is in ChooseImportedMeshes
		// and the default level name is DefaultLevel, both in the demo command.
		const TCHAR* const RecipesDemoDesc = TEXT(
			"Open the recipes range (Tesku_Range: footstep floors, six target plinths, a pool, the recipe pawn) filled with the project's Tesku "
			"assets: targets stand on the plinths (shoot one: decal, effect and sound by the material under the hit; glass and ceramic break), "
			"pool assets drop into the water at play (each floats or sinks by its Tesku density) and the pawn throws them all. targets / pool: "
			"Static Mesh content paths or Tesku asset ids already imported (import_assets first); assets fills both when they are omitted; with "
			"none, up to three imported assets of different material classes. blocks=true adds the plugin's own steel, oak and glass blocks. "
			"Saved as /Game/Tesku/Recipes/<level> (default Tesku_Range_Demo).");
	}

	// Built on the first call and kept for the life of the process, so the returned reference
	// stays valid. A new recipe needs its name here for the schema and a branch in ApplyRecipes to
	// have any effect.
	const TArray<FString>& RecipeComponentNames()
	{
		static const TArray<FString> Names = {TEXT("collision_sound"), TEXT("buoyancy"), TEXT("footstep"), TEXT("breakable")};
		return Names;
	}

	// The lookup of recipes_apply stands for all three commands, which holds as long as they are
	// registered together here and nowhere else.
	void RegisterRecipeCommands()
	{
		// A second start-up of the module leaves the first registration in place.
		if (FTeskuCommandRegistry::Get().Find(FName(TEXT("recipes_apply"))))
		{
			return;
		}

		// Each chain takes effect with its closing Register call. Undoable goes with handlers that
		// edit the open level, and the code they call marks objects with Modify before changing
		// them.
		FTeskuCommandBuilder(TEXT("recipes_apply"))
			.Group(RecipesGroup)
			.Undoable(true)
			.Desc(RecipesApplyDesc)
			.Params(RecipesApplySchema())
			.Handler(&HandleRecipesApply)
			.Register();

		FTeskuCommandBuilder(TEXT("make_breakable"))
			.Group(RecipesGroup)
			.Undoable(true)
			.Desc(MakeBreakableDesc)
			.Params(MakeBreakableSchema())
			.Handler(&HandleMakeBreakable)
			.Register();

		// Not marked undoable, unlike the other two: its handler replaces the open level with a
		// new one instead of editing it.
		FTeskuCommandBuilder(TEXT("recipes_demo"))
			.Group(RecipesGroup)
			.Desc(RecipesDemoDesc)
			.Params(RecipesDemoSchema())
			.Handler(&HandleRecipesDemo)
			.Register();
	}
}
