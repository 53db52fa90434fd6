// The level templates in /Engine/Maps/Templates: a floor with collision whose top is at 0 cm, a sun,
// a sky light, an atmosphere, fog and a player start (the open world's ground a kilometre across
// and its level partitioned); new levels are made as copies of them.
#include "Engine/EngineContent.h"

#include "Components/DirectionalLightComponent.h"
#include "Components/ExponentialHeightFogComponent.h"
#include "Components/SkyAtmosphereComponent.h"
#include "Components/SkyLightComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Engine/DirectionalLight.h"
#include "Engine/ExponentialHeightFog.h"
#include "Engine/Level.h"
#include "Engine/SkyLight.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "Misc/ITransaction.h"
#include "EngineLog.h"
#include "GameFramework/PlayerStart.h"
#include "GameFramework/WorldSettings.h"
#include "Misc/PackageName.h"
#include "Templates/Casts.h"
#include "UObject/BuiltInPackages.h"
#include "World/UntitledWorldPackage.h"
#include "WorldPartition/WorldPartition.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace Tesku::Private::MapTemplates
{
	template <class T>
	T* SpawnLabelled(UWorld& World, const TCHAR* Name, const FVector& Location, const FRotator& Rotation)
	{
		FActorSpawnParameters Params;
		Params.Name = FName(Name);
		Params.ObjectFlags = RF_Transactional;
		T* Actor = World.SpawnActor<T>(Location, Rotation, Params);
		if (Actor) { Actor->SetActorLabel(Name); }
		return Actor;
	}

	void BuildTemplateWorld(UPackage& Package, double FloorScale, bool bPartitioned)
	{
		UWorld* World = UWorld::CreateWorld(EWorldType::Inactive, false, NAME_None, &Package, false);
		if (!World) { return; }
		if (AWorldSettings* Settings = World->GetWorldSettings(false, false)) { Settings->bEnableWorldPartition = bPartitioned; }
		if (bPartitioned) { NewObject<UWorldPartition>(World, TEXT("WorldPartition"), RF_Transactional); }
		// The floor's top is at height 0; the cube's box collision makes it something to stand on.
		if (AStaticMeshActor* Floor = SpawnLabelled<AStaticMeshActor>(*World, TEXT("Floor"), FVector(0, 0, -5.0), FRotator::ZeroRotator))
		{
			UStaticMeshComponent* Mesh = Floor->GetStaticMeshComponent();
			Mesh->SetStaticMesh(LoadObject<UStaticMesh>(nullptr, *UE::Engine::Content::BasicShapePath(TEXT("Cube"))));
			Mesh->SetCollisionEnabled(ECollisionEnabled::QueryAndPhysics);
			Floor->SetActorScale3D(FVector(FloorScale, FloorScale, 0.1));
		}
		if (ADirectionalLight* Sun = SpawnLabelled<ADirectionalLight>(*World, TEXT("DirectionalLight"), FVector(0, 0, 500), FRotator(-45.0, -30.0, 0.0)))
		{
			if (UDirectionalLightComponent* Light = Sun->GetComponent()) { Light->SetAtmosphereSunLight(true); }
		}
		if (ASkyLight* Sky = SpawnLabelled<ASkyLight>(*World, TEXT("SkyLight"), FVector(0, 0, 300), FRotator::ZeroRotator))
		{
			Sky->GetLightComponent()->SetRealTimeCapture(true);
		}
		SpawnLabelled<ASkyAtmosphere>(*World, TEXT("SkyAtmosphere"), FVector::ZeroVector, FRotator::ZeroRotator);
		SpawnLabelled<AExponentialHeightFog>(*World, TEXT("ExponentialHeightFog"), FVector(0, 0, -100), FRotator::ZeroRotator);
		// A standing player's capsule centre, its half height above the floor.
		SpawnLabelled<APlayerStart>(*World, TEXT("PlayerStart"), FVector(0, 0, 92), FRotator::ZeroRotator);
	}

	void BuildTemplate(UPackage& Package, double FloorScale, bool bPartitioned)
	{
		// Built when first loaded, perhaps inside a transaction: the template is no step of it.
		ITransaction* const Open = GUndo;
		GUndo = nullptr;
		BuildTemplateWorld(Package, FloorScale, bPartitioned);
		GUndo = Open;
	}

	struct FRegistration
	{
		FRegistration()
		{
			UE::CoreUObject::RegisterBuiltInPackage(UE::Engine::Content::TemplateDefaultMap, [](UPackage& Package) { BuildTemplate(Package, 10.0, false); });
			UE::CoreUObject::RegisterBuiltInPackage(UE::Engine::Content::OpenWorldMap, [](UPackage& Package) { BuildTemplate(Package, 1000.0, true); });
		}
	};
	const FRegistration Registration;
}

UWorld* UE::Engine::Content::NewWorldFromTemplate(const FString& TemplatePackageName, UPackage* InPackage, EWorldType::Type WorldType)
{
	UPackage* Template = LoadPackage(nullptr, *TemplatePackageName, LOAD_None);
	UWorld* TemplateWorld = Template ? UWorld::FindWorldInPackage(Template) : nullptr;
	if (!TemplateWorld)
	{
		UE_LOG(LogEngine, Warning, TEXT("No level template at %s."), *TemplatePackageName);
		return nullptr;
	}
	UPackage* Package = InPackage ? InPackage : UE::Engine::Private::MakeUntitledWorldPackage();
	if (!Package) { return nullptr; }
	const FName Name(*FPackageName::GetShortName(Package->GetName()));
	UWorld* World = Cast<UWorld>(StaticDuplicateObject(TemplateWorld, Package, Name));
	if (!World) { return nullptr; }
	Package->SetPackageFlags(PKG_ContainsMap);
	World->WorldType = WorldType;
	World->InitWorld();
	return World;
}
