// The demo range: a ground, four footstep floors, six plinths, a walled pool with water, lighting,
// a player start and the recipe pawn, with the recipe game mode as the level's override.
#include "Components/BoxComponent.h"
#include "Content/TeskuRecipeContentCommand.h"
#include "Components/DirectionalLightComponent.h"
#include "Components/SkyLightComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Engine/DirectionalLight.h"
#include "Engine/SkyLight.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "EngineUtils.h"
#include "GameFramework/PlayerStart.h"
#include "GameFramework/WorldSettings.h"
#include "Range/TeskuRangeLayout.h"
#include "TeskuBreakableComponent.h"
#include "TeskuBuoyancyComponent.h"
#include "TeskuCollisionSoundComponent.h"
#include "TeskuRecipePawn.h"
#include "TeskuRecipesContentLibrary.h"
#include "TeskuWaterVolume.h"
#include "UObject/SoftObjectPath.h"

namespace TeskuRecipeRange
{
	ATeskuRecipePawn* FindRecipePawn(UWorld* World)
	{
		if (!World) { return nullptr; }
		// Returns in the first pass, so the result is whichever pawn the iterator yields first.
		for (TActorIterator<ATeskuRecipePawn> It(World); It; ++It) { return *It; }
		return nullptr;
	}
}

namespace
{
	using namespace TeskuRecipeRange;

	/** The engine refused a spawn: the range goes on without that piece. */
	void WarnNotSpawned(TArray<FString>& Warnings, const TCHAR* Label)
	{
		Warnings.Add(FString::Printf(TEXT("The range piece %s could not be spawned and was left out."), Label));
	}

	// A null Folder leaves the actor's folder as it was spawned, which is how the player start and
	// the pawn stay out of the range's folders.
	void SetOutliner(AActor* Actor, const TCHAR* Label, const TCHAR* Folder)
	{
		Actor->SetActorLabel(Label, true);
		if (Folder) { Actor->SetFolderPath(FName(Folder)); }
	}

	/** A component of the placed actor (saved with the level), with its class defaults. */
	template <class TComponent>
	TComponent* AddPlacedComponent(AActor* Actor)
	{
		// The actor is made the outer, because registration finds the component's owner and world
		// through it.
		TComponent* Component = NewObject<TComponent>(Actor);
		Actor->AddInstanceComponent(Component);
		Component->RegisterComponent();
		return Component;
	}

	UTeskuCollisionSoundComponent* AddCollisionSound(AActor* Actor)
	{
		return AddPlacedComponent<UTeskuCollisionSoundComponent>(Actor);
	}

	/** A static mesh piece; null, placing nothing, when the mesh did not load or the spawn was refused. */
	AStaticMeshActor* SpawnRangeMesh(UWorld* World, UStaticMesh* Mesh, const FVector& Location, const FVector& Scale, const TCHAR* Label,
		bool bSimulate, const TCHAR* Folder, TArray<FString>& Warnings, const FRotator& Rotation = FRotator::ZeroRotator)
	{
		// A missing mesh adds no warning here, unlike a refused spawn, so callers test the result
		// before adding components.
		if (!World || !Mesh) { return nullptr; }
		FActorSpawnParameters Params;
		// Pieces touch and overlap by design.
		Params.SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::AlwaysSpawn;
		AStaticMeshActor* Actor = World->SpawnActor<AStaticMeshActor>(Location, Rotation, Params);
		if (!Actor)
		{
			WarnNotSpawned(Warnings, Label);
			return nullptr;
		}
		UStaticMeshComponent* Component = Actor->GetStaticMeshComponent();
		// Simulated bodies must be movable. Everything else is static, and a piece that has to
		// change during play needs its mobility raised by the caller.
		Component->SetMobility(bSimulate ? EComponentMobility::Movable : EComponentMobility::Static);
		Component->SetStaticMesh(Mesh);
		// The spawn above takes only a location and a rotation, so the scale follows as a step of
		// its own.
		Actor->SetActorScale3D(Scale);
		if (bSimulate)
		{
			// Gives the body the engine's collision setup for simulated actors before simulation
			// is switched on.
			Component->SetCollisionProfileName(TEXT("PhysicsActor"), true);
			Component->SetSimulatePhysics(true);
		}
		SetOutliner(Actor, Label, Folder);
		return Actor;
	}

	/** An actor of a class with no mesh to give; null with a warning when the spawn was refused. */
	template <class TActor>
	TActor* SpawnRangeActor(UWorld* World, const FVector& Location, const FRotator& Rotation, const TCHAR* Label, TArray<FString>& Warnings)
	{
		// No collision override is passed, so the class's own spawn handling decides. Label is
		// used only in the warning; callers name the actor through SetOutliner.
		TActor* Actor = World->SpawnActor<TActor>(Location, Rotation);
		if (!Actor) { WarnNotSpawned(Warnings, Label); }
		return Actor;
	}

	// Scales read as metres, since the floor meshes measure 100 cm a side at scale 1 and are
	// placed by their centres. The ground's 0.2 is 20 cm thick, so a centre at z = -10 puts its
	// top at 0.
	void PlaceFloors(UWorld* World, UStaticMesh* Stone, TArray<FString>& Warnings)
	{
		// 30000 x 30000 x 20 cm with its top face at z = 0.
		SpawnRangeMesh(World, Stone, FVector(0.0, 0.0, -10.0), FVector(300.0, 300.0, 0.2), TEXT("Ground"), false, FloorsFolder, Warnings);
		static const TCHAR* const Surfaces[] = {TEXT("Wood"), TEXT("Metal"), TEXT("Fabric"), TEXT("Organic")};
		// The bound has to match the number of Surfaces. Tile 0 is centred at x = -900 and spans
		// -1050 to -750; tile 3 is centred at 0 and spans -150 to 150. At z = 1 with 2 cm of
		// thickness, each tile rests on the ground's top face.
		for (int32 Index = 0; Index < 4; ++Index)
		{
			const FString MeshName = FString::Printf(TEXT("Floor_%s"), Surfaces[Index]);
			const FString Label = FString::Printf(TEXT("%s Floor"), Surfaces[Index]);
			// 300 x 400 x 2 cm tiles that touch: one strip from x = -1050 to 150.
			SpawnRangeMesh(World, UTeskuRecipesContentLibrary::LoadRecipeMesh(*MeshName), FVector(300.0 * Index - 900.0, 0.0, 1.0),
				FVector(3.0, 4.0, 0.02), *Label, false, FloorsFolder, Warnings);
		}
	}

	// A centre at z = 50 with a height of 100 cm sets the foot on the ground and the top at
	// PlinthTopZ. Changing that constant alone does not move the plinths, because the 50 and the
	// scale are written out here.
	void PlacePlinths(UWorld* World, UStaticMesh* Stone, TArray<FString>& Warnings)
	{
		for (int32 Index = 0; Index < 6; ++Index)
		{
			const FString Label = FString::Printf(TEXT("Plinth %d"), Index + 1);
			// 60 x 60 x 100 cm, tops at PlinthTopZ.
			SpawnRangeMesh(World, Stone, FVector(PlinthX, PlinthY[Index], 50.0), FVector(0.6, 0.6, 1.0), *Label, false, TargetsFolder, Warnings);
		}
	}

	// The targets stand on plinths 2, 3 and 4: their Y values -600, -300 and 0 repeat PlinthY[1]
	// to PlinthY[3] and have to change along with them.
	void PlacePluginTargets(UWorld* World, TArray<FString>& Warnings)
	{
		// A 100 cm block at scale 0.3 is 30 cm high, so its centre belongs at 115, which is
		// PlinthTopZ + 15.
		UStaticMesh* Steel = UTeskuRecipesContentLibrary::LoadRecipeMesh(TEXT("Block_Steel"));
		if (AStaticMeshActor* Target = SpawnRangeMesh(World, Steel, FVector(PlinthX, -600.0, 115.0), FVector(0.3), TEXT("Steel Target"), true,
				TargetsFolder, Warnings))
		{
			AddCollisionSound(Target);
		}
		UStaticMesh* Oak = UTeskuRecipesContentLibrary::LoadRecipeMesh(TEXT("Block_Oak"));
		if (AStaticMeshActor* Target = SpawnRangeMesh(World, Oak, FVector(PlinthX, -300.0, 115.0), FVector(0.3), TEXT("Oak Target"), true,
				TargetsFolder, Warnings))
		{
			AddCollisionSound(Target);
		}
		// The pane waits to be shot: movable so it can swap for its pieces, but it does not simulate.
		UStaticMesh* Glass = UTeskuRecipesContentLibrary::LoadRecipeMesh(TEXT("Block_Glass"));
		if (AStaticMeshActor* Pane = SpawnRangeMesh(World, Glass, FVector(PlinthX, 0.0, 126.0), FVector(0.5), TEXT("Glass Pane"), false,
				TargetsFolder, Warnings))
		{
			// Replaces the static mobility that SpawnRangeMesh gives a piece that does not
			// simulate.
			Pane->GetStaticMeshComponent()->SetMobility(EComponentMobility::Movable);
			UTeskuBreakableComponent* Breakable = AddPlacedComponent<UTeskuBreakableComponent>(Pane);
			// The asset name repeats the GC_ prefix that TeskuFracture::GeometryCollectionName
			// puts before a mesh's name, so the two have to stay in step. The part after the dot
			// is the object inside the package.
			const FString Pieces =
				FString::Printf(TEXT("%s/Meshes/GC_Tesku_Block_Glass.GC_Tesku_Block_Glass"), UTeskuRecipesContentLibrary::Root);
			// A soft reference stores only the path. Nothing is loaded here, and the pane is
			// placed whether or not the collection exists yet.
			Breakable->GeometryCollection = TSoftObjectPtr<UGeometryCollection>(FSoftObjectPath(Pieces));
		}
	}

	// Each wall is 20 cm thick, so its centre lies 10 cm outside the inner face: the south wall at
	// y = 790 has its inner face at 800. The long walls measure 840 cm and span x = -220 to 620,
	// which covers the ends of the two short ones and closes the corners.
	void PlacePool(UWorld* World, UStaticMesh* Stone, TArray<FString>& Warnings)
	{
		struct FWall
		{
			const TCHAR* Label;
			FVector Location;
			FVector Scale;
		};
		// The walls' inner faces enclose x = -200 to 600, y = 800 to 1400; they stand 120 cm high.
		static const FWall Walls[] = {
			{TEXT("Pool Wall S"), FVector(200.0, 790.0, 60.0), FVector(8.4, 0.2, 1.2)},
			{TEXT("Pool Wall N"), FVector(200.0, 1410.0, 60.0), FVector(8.4, 0.2, 1.2)},
			{TEXT("Pool Wall W"), FVector(-210.0, 1100.0, 60.0), FVector(0.2, 6.0, 1.2)},
			{TEXT("Pool Wall E"), FVector(610.0, 1100.0, 60.0), FVector(0.2, 6.0, 1.2)},
		};
		for (const FWall& Wall : Walls) { SpawnRangeMesh(World, Stone, Wall.Location, Wall.Scale, Wall.Label, false, PoolFolder, Warnings); }

		// Box extents are half sizes: 400 around x = 200 gives -200 to 600, and 300 around y =
		// 1100 gives 800 to 1400, exactly the inner faces of the walls. The water's top at 100
		// stays 20 cm below the rim.
		if (ATeskuWaterVolume* Water = SpawnRangeActor<ATeskuWaterVolume>(World, FVector(200.0, 1100.0, 50.0), FRotator::ZeroRotator,
				TEXT("Pool Water"), Warnings))
		{
			// Fills the pool from z = 0 to 100; the construction refits the surface to the new box.
			Water->Volume->SetBoxExtent(FVector(400.0, 300.0, 50.0));
			// Has to come after the new extent. Spawning already ran the construction once, with
			// the class's default box.
			Water->RerunConstructionScripts();
			SetOutliner(Water, TEXT("Pool Water"), PoolFolder);
		}
	}

	void PlaceFloaters(UWorld* World, TArray<FString>& Warnings)
	{
		struct FFloater
		{
			const TCHAR* Label;
			const TCHAR* Mesh;
			// Measured from the pool's centre, while Z is a height in the world.
			FVector2D Offset;
			double Z;
			double Scale;
		};
		// Above the water in the editor; they drop into it when play starts.
		static const FFloater Floaters[] = {
			{TEXT("Oak Block"), TEXT("Block_Oak"), FVector2D(-250.0, -80.0), 260.0, 0.4},
			{TEXT("Rubber Ball"), TEXT("Ball_Rubber"), FVector2D(0.0, 60.0), 300.0, 0.4},
			{TEXT("Steel Block"), TEXT("Block_Steel"), FVector2D(230.0, -40.0), 280.0, 0.25},
		};
		for (const FFloater& Floater : Floaters)
		{
			// The oak block lands at (200 - 250, 1100 - 80, 260) = (-50, 1020, 260). If the pool
			// moves, the 200 and 1100 here must move with it, or the blocks miss the water.
			const FVector Location(200.0 + Floater.Offset.X, 1100.0 + Floater.Offset.Y, Floater.Z);
			if (AStaticMeshActor* Block = SpawnRangeMesh(World, UTeskuRecipesContentLibrary::LoadRecipeMesh(Floater.Mesh), Location,
					FVector(Floater.Scale), Floater.Label, true, PoolFolder, Warnings))
			{
				AddPlacedComponent<UTeskuBuoyancyComponent>(Block);
				AddCollisionSound(Block);
			}
		}
	}

	void PlaceLighting(UWorld* World, TArray<FString>& Warnings)
	{
		const FVector SunLocation(0.0, 0.0, 800.0);
		// Pitch, yaw, roll: the light shines 42 degrees downwards.
		const FRotator SunRotation(-42.0, -35.0, 0.0);
		if (ADirectionalLight* Sun = SpawnRangeActor<ADirectionalLight>(World, SunLocation, SunRotation, TEXT("Sun"), Warnings))
		{
			// Sets the world transform outright, so the final direction is SunRotation whatever
			// default rotation the class's root carries.
			Sun->SetActorTransform(FTransform(SunRotation, SunLocation, FVector::OneVector), false, nullptr, ETeleportType::None);
			if (ULightComponent* Light = Sun->GetLightComponent())
			{
				Light->SetIntensity(2.5f);
				// Marks this light as the sun that the sky atmosphere placed below is lit by.
				if (UDirectionalLightComponent* Directional = Cast<UDirectionalLightComponent>(Light)) { Directional->SetAtmosphereSunLight(true); }
			}
			SetOutliner(Sun, TEXT("Sun"), LightingFolder);
		}

		if (ASkyLight* Sky = SpawnRangeActor<ASkyLight>(World, FVector(0.0, 0.0, 600.0), FRotator::ZeroRotator, TEXT("Sky Light"), Warnings))
		{
			if (USkyLightComponent* Light = Sky->GetLightComponent())
			{
				Light->SetMobility(EComponentMobility::Movable);
				// Real-time capture keeps following the scene's sky, so the light picks up the
				// atmosphere even though that is spawned after it.
				Light->SetRealTimeCapture(true);
				Light->SetIntensity(1.0f);
			}
			SetOutliner(Sky, TEXT("Sky Light"), LightingFolder);
		}

		// Found by path rather than by C++ type, so a class that cannot be loaded costs only its
		// own piece.
		static const TCHAR* const ClassPaths[] = {TEXT("/Script/Engine.SkyAtmosphere"), TEXT("/Script/Engine.ExponentialHeightFog")};
		for (const TCHAR* Path : ClassPaths)
		{
			UClass* Class = FSoftClassPath(Path).TryLoadClass();
			// A class this engine does not have is simply not placed.
			if (!Class || !Class->IsChildOf(AActor::StaticClass())) { continue; }
			// "/Script/Engine." is 15 characters long, which leaves "SkyAtmosphere" as the label.
			// A path from another module would need a different count.
			const FString Label = FString(Path).RightChop(15);
			const FTransform Identity = FTransform::Identity;
			AActor* Actor = World->SpawnActor(Class, &Identity);
			if (!Actor)
			{
				WarnNotSpawned(Warnings, *Label);
				continue;
			}
			SetOutliner(Actor, *Label, LightingFolder);
		}
	}

	void PlacePlayer(UWorld* World, bool bPluginBlocks, TArray<FString>& Warnings)
	{
		// West of the floor strip, which begins at x = -1050. Zero rotation faces +X, so the
		// player looks across the four floors towards the plinths at x = 900.
		const FVector Start(-1300.0, 0.0, 100.0);
		if (APlayerStart* PlayerStart = SpawnRangeActor<APlayerStart>(World, Start, FRotator::ZeroRotator, TEXT("Player Start"), Warnings))
		{
			SetOutliner(PlayerStart, TEXT("Player Start"), nullptr);
		}

		ATeskuRecipePawn* Pawn = SpawnRangeActor<ATeskuRecipePawn>(World, Start, FRotator::ZeroRotator, TEXT("Recipe Pawn"), Warnings);
		if (!Pawn) { return; }
		// Play in the editor puts the user into this pawn.
		Pawn->AutoPossessPlayer = EAutoReceiveInput::Player0;
		if (bPluginBlocks)
		{
			for (const TCHAR* MeshName : {TEXT("Block_Oak"), TEXT("Ball_Rubber"), TEXT("Block_Steel")})
			{
				// A mesh that does not load is skipped, so the list can be shorter than three but
				// keeps this order.
				if (UStaticMesh* Mesh = UTeskuRecipesContentLibrary::LoadRecipeMesh(MeshName)) { Pawn->Throwables.Add(TSoftObjectPtr<UStaticMesh>(Mesh)); }
			}
		}
		SetOutliner(Pawn, TEXT("Recipe Pawn"), nullptr);
	}
}

// Adds pieces and removes none, so a second call on the same world places a second set.
// bPluginBlocks decides on the plinth targets, the floaters and the pawn's throwables; without it
// the plinths and the pool are still built, but stand empty.
void UTeskuRecipesContentLibrary::PopulateRange(UWorld* World, TArray<FString>& Warnings, bool bPluginBlocks)
{
	if (!World) { return; }
	// Loaded before anything is spawned and taken as the sign that the recipe meshes were built:
	// without it the level stays untouched. Other meshes that fail to load later only leave out
	// their own pieces.
	UStaticMesh* Stone = LoadRecipeMesh(TEXT("Floor_Stone"));
	if (!Stone)
	{
		Warnings.Add(FString::Printf(TEXT("The recipe meshes are missing: run %s first."), TeskuRecipeContent::BuildCommand()));
		return;
	}

	PlaceFloors(World, Stone, Warnings);
	PlacePlinths(World, Stone, Warnings);
	if (bPluginBlocks) { PlacePluginTargets(World, Warnings); }
	PlacePool(World, Stone, Warnings);
	if (bPluginBlocks) { PlaceFloaters(World, Warnings); }
	PlaceLighting(World, Warnings);
	PlacePlayer(World, bPluginBlocks, Warnings);

	// Written to the level's own settings, so the recipe game mode applies to this level and the
	// project's default stays as it is.
	if (AWorldSettings* Settings = World->GetWorldSettings(false, false)) { Settings->DefaultGameMode = ATeskuRecipeGameMode::StaticClass(); }
}
