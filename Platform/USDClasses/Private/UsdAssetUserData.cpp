/*
 * Registers the module and the asset user data class, with PrimPaths as an editable property.
 */
#include "UsdAssetUserData.h"

#include "Modules/ModuleManager.h"
#include "UObject/PropertyTable.h"

IMPLEMENT_MODULE(FDefaultModuleImpl, USDClasses)

IMPLEMENT_CLASS(UUsdAssetUserData,
	Class.Property(TEXT("PrimPaths"), &ThisClass::PrimPaths, CPF_Edit);
)
