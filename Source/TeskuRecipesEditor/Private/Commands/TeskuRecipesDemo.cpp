// recipes_demo: a new level with the demo range, the project's imported meshes on the plinths and
// over the pool with their recipes, all of them throwable by the pawn, and what each will do.
#include "Commands/TeskuParams.h"
#include "Commands/TeskuRecipeApply.h"
#include "Commands/TeskuRecipeCommands.h"
#include "Commands/TeskuRecipeLookups.h"
#include "Components/StaticMeshComponent.h"
#include "Content/TeskuRecipeContentCommand.h"
#include "Content/TeskuUnsavedLevel.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "EditorLoadingAndSavingUtils.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "Misc/Char.h"
#include "Range/TeskuRangeLayout.h"
#include "TeskuAssetUserData.h"
#include "TeskuBreakableComponent.h"
#include "TeskuImpactLibrary.h"
#include "TeskuImpactProfile.h"
#include "TeskuRecipePawn.h"
#include "TeskuRecipesContentLibrary.h"
#include "TeskuRecipesSettings.h"

namespace TeskuRecipes
{
	namespace
	{
		// Joined as folder, slash and level name when the map is saved, so the folder must not end
		// in a slash.
		const TCHAR* const DefaultLevel = TEXT("Tesku_Range_Demo");
		const TCHAR* const LevelFolder = TEXT("/Game/Tesku/Recipes");
		constexpr int32 DemoPieces = 12;
		/** Taller than this stands on the floor in front of its plinth. */
		constexpr double TallTargetCm = 70.0;

		// The name becomes the last part of a package path, where a slash or a dot would change
		// its meaning. "Range_2-b" passes, "Sub/Range" does not.
		bool IsLevelName(const FString& Level)
		{
			for (const TCHAR Char : Level)
			{
				if (!FChar::IsAlnum(Char) && Char != TEXT('_') && Char != TEXT('-')) { return false; }
			}
			return true;
		}

		/** The record's display name, else the mesh's object name. */
		FString DisplayNameOf(UStaticMesh* Mesh)
		{
			const UTeskuAssetUserData* Record = Mesh->GetAssetUserData<UTeskuAssetUserData>();
			return Record && !Record->DisplayName.IsEmpty() ? Record->DisplayName : Mesh->GetName();
		}

		/** A movable, non-simulating mesh actor of the demo; null with a warning when the engine refused it. */
		AStaticMeshActor* SpawnDemoMesh(UWorld* World, UStaticMesh* Mesh, const FVector& Location, const FRotator& Rotation, const FString& Label,
			const TCHAR* Folder, TArray<FString>& Warnings)
		{
			FActorSpawnParameters Params;
			// Keeps the engine from moving or refusing an actor that overlaps something at its
			// spawn point; the positions are worked out by the callers and must hold exactly.
			Params.SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::AlwaysSpawn;
			AStaticMeshActor* Actor = World->SpawnActor<AStaticMeshActor>(Location, Rotation, Params);
			if (!Actor)
			{
				Warnings.Add(FString::Printf(TEXT("%s could not be spawned and was left out."), *Label));
				return nullptr;
			}
			// Mesh actors spawn static. Made movable here, a target already meets what
			// ApplyRecipes asks of a breakable's root.
			Actor->GetStaticMeshComponent()->SetMobility(EComponentMobility::Movable);
			Actor->GetStaticMeshComponent()->SetStaticMesh(Mesh);
			Actor->SetActorLabel(Label, true);
			Actor->SetFolderPath(FName(Folder));
			return Actor;
		}

		/** One shot breaks it when every row that can answer for it is brittle enough. */
		bool BreaksWhenShot(const UTeskuImpactProfile* Profile, UStaticMeshComponent* Component, UStaticMesh* Mesh)
		{
			// Without a profile there is no threshold to compare, so nothing counts as breaking.
			if (!Profile) { return false; }
			// Read from the class defaults because the actor has no breakable component yet; this
			// answer decides whether it gets one.
			const float ShotLimit = GetDefault<UTeskuBreakableComponent>()->ShotBreaksAtOrBelow;
			// A threshold of 0 means unbreakable, not breaking at once, so it has to be excluded.
			// With a limit of 300, rows of 200 and 300 are brittle while 0 and 301 are not.
			auto IsBrittle = [Profile, ShotLimit](const FTeskuHitMaterial& Material) {
				const float Speed = Profile->FindEffect(Material).BreakSpeed;
				return Speed > 0.0f && Speed <= ShotLimit;
			};
			// The component as a whole is asked first, then each recorded material, since a shot
			// may land on any part. A glass body on a metal foot is refused if the metal's row is
			// 0, even when the glass alone would pass.
			if (!IsBrittle(HitMaterialOf(Component))) { return false; }
			const UTeskuAssetUserData* Record = Mesh->GetAssetUserData<UTeskuAssetUserData>();
			// With no record there are no further materials to ask, so the component's answer
			// stands.
			if (!Record) { return true; }
			for (const FTeskuMaterialInfo& Info : Record->Materials)
			{
				FTeskuHitMaterial Material;
				Material.MaterialClass = UTeskuImpactLibrary::ClassToken(Info);
				Material.Substrate = UTeskuImpactLibrary::SubstrateToken(Info);
				if (!IsBrittle(Material)) { return false; }
			}
			return true;
		}

		/** Without lists: up to three imported meshes, one per material class. */
		TArray<UStaticMesh*> ChooseImportedMeshes()
		{
			// The first mesh of each class in registry order wins, and meshes without a class are
			// passed over. With the classes glass, glass, none, wood and metal, the first, fourth
			// and fifth are chosen.
			TArray<UStaticMesh*> Chosen;
			TSet<FString> Classes;
			for (UStaticMesh* Mesh : FindImportedMeshes())
			{
				const FString Token = MeshClassToken(Mesh);
				// FString keys compare without case.
				if (Token.IsEmpty() || Classes.Contains(Token)) { continue; }
				Classes.Add(Token);
				Chosen.Add(Mesh);
				if (Chosen.Num() == 3) { break; }
			}
			return Chosen;
		}

		// The entry is filled only when the actor was spawned. With bOutPlaced false it is empty
		// and the caller drops it.
		TSharedRef<FJsonObject> PlaceTarget(UWorld* World, UStaticMesh* Mesh, double PlinthY, const UTeskuImpactProfile* Profile,
			TArray<FString>& Warnings, bool& bOutPlaced)
		{
			// The box is in the mesh's own space, so subtracting Min.Z from a height puts the
			// underside there, wherever the mesh has its pivot.
			const FBox Bounds = Mesh->GetBoundingBox();
			// Exactly 70 cm still counts as short. For a tall mesh reaching from -20 to 20 in X
			// and from 0 to 180 in Z, the location is X 840 and Z 1; after the half turn it covers
			// X 820 to 860.
			const bool bTall = Bounds.Max.Z - Bounds.Min.Z > TallTargetCm;
			// Short ones stand on the plinth top with 1 cm to spare; tall ones on the floor, their far side 10 cm before the plinth.
			const FVector Location = bTall ? FVector(860.0 + Bounds.Min.X, PlinthY, 1.0 - Bounds.Min.Z)
										   : FVector(TeskuRecipeRange::PlinthX, PlinthY, TeskuRecipeRange::PlinthTopZ + 1.0 - Bounds.Min.Z);
			// The half turn faces the mesh's +X towards the player start.
			const FRotator Rotation(0.0, 180.0, 0.0);
			const FString Label = FString::Printf(TEXT("%s Target"), *DisplayNameOf(Mesh));
			TSharedRef<FJsonObject> Entry = MakeShared<FJsonObject>();
			AStaticMeshActor* Actor = SpawnDemoMesh(World, Mesh, Location, Rotation, Label, TeskuRecipeRange::TargetsFolder, Warnings);
			bOutPlaced = Actor != nullptr;
			if (!Actor) { return Entry; }

			// Asked after spawning, because the material is resolved on the actor's own component.
			const bool bBreaks = BreaksWhenShot(Profile, Actor->GetStaticMeshComponent(), Mesh);
			if (bBreaks)
			{
				FTeskuRecipeApplyOptions Options;
				// An explicit list with automatic choice off: collision_sound and buoyancy would
				// otherwise be chosen too. Physics stays off so that the target stands still, and
				// with Profile left null the component keeps its own.
				Options.Components = {TEXT("breakable")};
				Options.bAutoChoose = false;
				Options.bSimulate = false;
				Options.Pieces = DemoPieces;
				// The returned entry is not used, but what went wrong still reaches the caller
				// through Warnings.
				ApplyRecipes(Actor, Options, Warnings);
			}
			Entry->SetStringField(TEXT("asset_path"), Mesh->GetPathName());
			Entry->SetStringField(TEXT("target"), ActorLabelOf(Actor));
			Entry->SetStringField(TEXT("material_class"), MeshClassToken(Mesh));
			Entry->SetBoolField(TEXT("breaks"), bBreaks);
			Entry->SetNumberField(TEXT("height_cm"), Bounds.Max.Z - Bounds.Min.Z);
			// Z is not affected by the turn, so the middle of the box is simply added: for Z from
			// 0 to 180 at location 1 the centre is 91.
			Entry->SetNumberField(TEXT("centre_z_cm"), Location.Z + (Bounds.Max.Z + Bounds.Min.Z) / 2.0);
			// The half turn mirrors X, so the middle of the box is subtracted. A tall mesh from
			// -10 to 30 stands at X 850 with its middle at 10, which puts the centre at 840.
			Entry->SetNumberField(TEXT("centre_x_cm"), Location.X - (Bounds.Max.X + Bounds.Min.X) / 2.0);
			return Entry;
		}

		// Index alone fixes place and yaw: index 5 is the second column of the second row, at X
		// 125, Y 1200 and Z 320, turned by 150 degrees. The pool schema stops at eight meshes, and
		// a ninth would land in the second row again, above the first column.
		TSharedRef<FJsonObject> PlaceFloater(UWorld* World, UStaticMesh* Mesh, int32 Index, TArray<FString>& Warnings, bool& bOutPlaced)
		{
			// Four columns in two rows, 160 to 220 cm above the water.
			const FVector Location((Index % 4) * 150.0 - 25.0, Index < 4 ? 1000.0 : 1200.0, 260.0 + (Index % 3) * 30.0);
			const FRotator Rotation(0.0, 30.0 * Index, 0.0);
			const FString Label = FString::Printf(TEXT("%s Floater"), *DisplayNameOf(Mesh));
			TSharedRef<FJsonObject> Entry = MakeShared<FJsonObject>();
			AStaticMeshActor* Actor = SpawnDemoMesh(World, Mesh, Location, Rotation, Label, TeskuRecipeRange::PoolFolder, Warnings);
			bOutPlaced = Actor != nullptr;
			if (!Actor) { return Entry; }

			FTeskuRecipeApplyOptions Options;
			Options.Components = {TEXT("buoyancy"), TEXT("collision_sound")};
			Options.bAutoChoose = false;
			// With physics on, the mesh falls into the water at play; without it, it would hang at
			// its spawn height.
			Options.bSimulate = true;
			Options.Pieces = DemoPieces;
			ApplyRecipes(Actor, Options, Warnings);

			const float Density = UTeskuImpactLibrary::TeskuDensity(Actor->GetStaticMeshComponent());
			// Stays "unknown" for a mesh without a density. Otherwise the default water density of
			// the settings decides: against water of 1000, a mesh of 700 floats and one of 1000
			// sinks.
			const TCHAR* Expect = TEXT("unknown");
			// Equal densities sink.
			if (Density > 0.0f) { Expect = UTeskuRecipesSettings::Get().DefaultWaterDensity > Density ? TEXT("floats") : TEXT("sinks"); }
			Entry->SetStringField(TEXT("asset_path"), Mesh->GetPathName());
			Entry->SetStringField(TEXT("floater"), ActorLabelOf(Actor));
			Entry->SetStringField(TEXT("material_class"), MeshClassToken(Mesh));
			Entry->SetNumberField(TEXT("density_kg_m3"), Density);
			Entry->SetStringField(TEXT("expect"), Expect);
			return Entry;
		}
	}

	// Whatever can be refused from the parameters, the content or the open level is refused before
	// NewBlankMap, because the user's level is gone after that. Later problems become warnings,
	// apart from a failed new level or a failed save. The order then is range, targets, floaters,
	// pawn, save.
	FTeskuCommandResult HandleRecipesDemo(const TSharedPtr<FJsonObject>& Params)
	{
		const FString Level = FTeskuParams::Str(Params, TEXT("level"), DefaultLevel);
		if (!IsLevelName(Level)) { return MakeError(FTeskuError::InvalidParams(TEXT("level may only hold letters, digits, '_' and '-'."))); }
		const bool bBlocks = FTeskuParams::Bool(Params, TEXT("blocks"), false);
		const TArray<FString> Assets = FTeskuParams::Strings(Params, TEXT("assets"));
		const TArray<FString> TargetEntries = FTeskuParams::Strings(Params, TEXT("targets"));
		const TArray<FString> PoolEntries = FTeskuParams::Strings(Params, TEXT("pool"));

		TArray<UStaticMesh*> Targets;
		// A list of its own replaces assets and is not added to it. With assets A and B and pool
		// C, the plinths get A and B and the pool gets only C.
		TValueOrError<void, FTeskuError> Resolved = ResolveMeshList(TargetEntries.IsEmpty() ? Assets : TargetEntries, Targets);
		if (Resolved.HasError()) { return MakeError(Resolved.StealError()); }
		TArray<UStaticMesh*> Pool;
		Resolved = ResolveMeshList(PoolEntries.IsEmpty() ? Assets : PoolEntries, Pool);
		if (Resolved.HasError()) { return MakeError(Resolved.StealError()); }
		// Meshes are chosen automatically only when all three lists are empty. With targets alone
		// the pool stays empty.
		if (Assets.IsEmpty() && TargetEntries.IsEmpty() && PoolEntries.IsEmpty())
		{
			Targets = ChooseImportedMeshes();
			Pool = Targets;
		}

		// One mesh of the recipe content stands for all of it: if it does not load, the content
		// counts as not built.
		if (!UTeskuRecipesContentLibrary::LoadRecipeMesh(TEXT("Floor_Stone")))
		{
			return MakeError(FTeskuError::Service(
				FString::Printf(TEXT("The recipe content is not built: run %s first."), TeskuRecipeContent::BuildCommand()), TEXT("no_content")));
		}
		// A new level replaces the open one without asking: refuse rather than drop the user's changes.
		const FString Unsaved = TeskuRecipeContent::FindUnsavedLevel();
		if (!Unsaved.IsEmpty())
		{
			return MakeError(FTeskuError::Service(FString::Printf(TEXT("The open level %s has unsaved changes; save it first."), *Unsaved),
				TEXT("unsaved_level")));
		}
		// The false means that the existing map is not saved first; only the check above keeps
		// unsaved work from being lost.
		UWorld* World = UEditorLoadingAndSavingUtils::NewBlankMap(false);
		if (!World) { return MakeError(FTeskuError::Service(TEXT("Could not open a new level for the range."), TEXT("no_world"))); }

		TArray<FString> Warnings;
		// Builds the range before any mesh is placed, so its warnings come first in the list.
		UTeskuRecipesContentLibrary::PopulateRange(World, Warnings, bBlocks);

		// The plug-in blocks stand on plinths 2 to 4.
		TArray<double> FreePlinths;
		// These are the Y positions left for targets, filled in this order. The other branch
		// copies exactly six values from a plain array, so PlinthY must hold at least six.
		if (bBlocks) { FreePlinths = {300.0, 600.0, -900.0}; }
		else { FreePlinths = TArray<double>(TeskuRecipeRange::PlinthY, 6); }
		// The list is cut so that the loop below can index FreePlinths safely. Five targets with
		// blocks=true leave three placed and two named as left out.
		if (Targets.Num() > FreePlinths.Num())
		{
			Warnings.Add(FString::Printf(TEXT("Only %d plinths are free: the last %d targets were left out."), FreePlinths.Num(),
				Targets.Num() - FreePlinths.Num()));
			Targets.SetNum(FreePlinths.Num());
		}

		// No explicit profile, so this is the project's choice and may be null; then no target is
		// given a breakable.
		const UTeskuImpactProfile* Profile = UTeskuImpactLibrary::ResolveProfile(nullptr);
		TArray<TSharedPtr<FJsonValue>> TargetEntriesJson;
		// Target and plinth share the index, so a mesh that could not be spawned leaves its plinth
		// empty and the others keep their places.
		for (int32 Index = 0; Index < Targets.Num(); ++Index)
		{
			bool bPlaced = false;
			TSharedRef<FJsonObject> Entry = PlaceTarget(World, Targets[Index], FreePlinths[Index], Profile, Warnings, bPlaced);
			if (bPlaced) { TargetEntriesJson.Add(MakeShared<FJsonValueObject>(Entry)); }
		}
		TArray<TSharedPtr<FJsonValue>> PoolEntriesJson;
		for (int32 Index = 0; Index < Pool.Num(); ++Index)
		{
			bool bPlaced = false;
			TSharedRef<FJsonObject> Entry = PlaceFloater(World, Pool[Index], Index, Warnings, bPlaced);
			if (bPlaced) { PoolEntriesJson.Add(MakeShared<FJsonValueObject>(Entry)); }
		}

		// Targets first, then the pool meshes not yet listed, so a mesh used in both places is
		// thrown once per round. Targets cut above for lack of a plinth are included only if the
		// pool has them.
		TArray<UStaticMesh*> Throwables = Targets;
		for (UStaticMesh* Mesh : Pool) { Throwables.AddUnique(Mesh); }
		if (Throwables.IsEmpty())
		{
			Warnings.Add(bBlocks ? TEXT("No imported Tesku assets: the range has only its own blocks. Import some with import_assets and run recipes_demo again.")
								 : TEXT("No imported Tesku assets: the range is empty. Import some with import_assets, or pass blocks=true for the plugin's own blocks."));
		}
		// Filled in before the save below, so that the list is stored with the level. The soft
		// pointers refer to the meshes by path.
		if (ATeskuRecipePawn* Pawn = TeskuRecipeRange::FindRecipePawn(World))
		{
			for (UStaticMesh* Mesh : Throwables) { Pawn->Throwables.Add(TSoftObjectPtr<UStaticMesh>(Mesh)); }
		}

		TSharedRef<FJsonObject> Result = MakeShared<FJsonObject>();
		Result->SetArrayField(TEXT("targets"), TargetEntriesJson);
		Result->SetArrayField(TEXT("pool"), PoolEntriesJson);
		if (FTeskuParams::Bool(Params, TEXT("save"), true))
		{
			const FString Path = FString::Printf(TEXT("%s/%s"), LevelFolder, *Level);
			// A failed save answers with an error in place of the result, though the built level
			// remains open in the editor.
			if (!UEditorLoadingAndSavingUtils::SaveMap(World, Path))
			{
				return MakeError(FTeskuError::Service(FString::Printf(TEXT("The demo level is built but could not be saved to %s; it stays open, unsaved."), *Path),
					TEXT("save_failed")));
			}
			// The "level" field is present only after a successful save; with save=false the
			// result has none.
			Result->SetStringField(TEXT("level"), Path);
		}
		Result->SetStringField(TEXT("controls"), TEXT("Play: WASD + mouse walk (footsteps by floor), left click shoots, E throws, Space jumps."));
		Result->SetArrayField(TEXT("warnings"), ToJsonStrings(Warnings));
		return MakeValue(TSharedPtr<FJsonObject>(Result));
	}
}
