#include "PhysicalMaterials/PhysicalMaterial.h"

#include "UObject/BuiltInPackages.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

// The engine's default physical material lives in /Engine; its values are the class defaults.
namespace
{
	struct FDefaultPhysicalMaterialRegistration
	{
		FDefaultPhysicalMaterialRegistration()
		{
			UE::CoreUObject::RegisterBuiltInPackage(TEXT("/Engine/EngineMaterials/DefaultPhysicalMaterial"), [](UPackage& Package) {
				NewObject<UPhysicalMaterial>(&Package, FName(TEXT("DefaultPhysicalMaterial")), RF_Public | RF_Standalone);
			});
		}
	};
	const FDefaultPhysicalMaterialRegistration DefaultPhysicalMaterialRegistration;
}
