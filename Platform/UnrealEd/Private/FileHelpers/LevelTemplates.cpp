// The editor's level templates in /Engine: "Template_Default" holds a floor and a backdrop.
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "Misc/ITransaction.h"
#include "UObject/BuiltInPackages.h"
#include "UObject/Package.h"

namespace Tesku::Private::LevelTemplates
{
	void BuildDefaultTemplate(UPackage& Package)
	{
		// Built when first loaded, perhaps inside a transaction: the template is no step of it.
		ITransaction* const Open = GUndo;
		GUndo = nullptr;
		UWorld* World = UWorld::CreateWorld(EWorldType::Inactive, false, NAME_None, &Package, false);
		if (World)
		{
			FActorSpawnParameters Floor;
			Floor.Name = FName(TEXT("Floor"));
			const FTransform FloorTransform(FRotator::ZeroRotator, FVector(0, 0, -50), FVector(10, 10, 1));
			if (AActor* Actor = World->SpawnActor(AStaticMeshActor::StaticClass(), &FloorTransform, Floor)) { Actor->SetActorLabel(TEXT("Floor")); }
			FActorSpawnParameters Backdrop;
			Backdrop.Name = FName(TEXT("Backdrop"));
			const FTransform BackdropTransform(FRotator::ZeroRotator, FVector(500, 0, 200), FVector(1, 10, 4));
			if (AActor* Actor = World->SpawnActor(AStaticMeshActor::StaticClass(), &BackdropTransform, Backdrop)) { Actor->SetActorLabel(TEXT("Backdrop")); }
		}
		GUndo = Open;
	}

	struct FLevelTemplateRegistration
	{
		FLevelTemplateRegistration()
		{
			UE::CoreUObject::RegisterBuiltInPackage(TEXT("/Engine/Maps/Templates/Template_Default"), &BuildDefaultTemplate);
		}
	};
	const FLevelTemplateRegistration LevelTemplateRegistration;
}
