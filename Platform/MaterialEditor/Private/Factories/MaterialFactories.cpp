// The factories of new materials and material instances.
#include "Factories/MaterialFactoryNew.h"
#include "Factories/MaterialInstanceConstantFactoryNew.h"

#include "Materials/Material.h"
#include "Materials/MaterialExpressionTextureSample.h"
#include "Materials/MaterialInstanceConstant.h"
#include "MaterialEditingLibrary.h"
#include "Templates/Casts.h"
#include "Testing/MaterialEditingTesting.h"
#include "UObject/PropertyTable.h"

IMPLEMENT_CLASS(UMaterialFactoryNew,
	Class.Property(TEXT("InitialTexture"), &ThisClass::InitialTexture);
)

IMPLEMENT_CLASS(UMaterialInstanceConstantFactoryNew,
	Class.Property(TEXT("InitialParent"), &ThisClass::InitialParent);
)

namespace Tesku::Private::MaterialFactories
{
	// Shared by all material factories in the process, and it stays as set until
	// SetNewMaterialsRefused is called again. Instance creation below does not read it.
	bool bNewMaterialsRefused = false;
}

void UE::Testing::SetNewMaterialsRefused(bool bRefused)
{
	Tesku::Private::MaterialFactories::bNewMaterialsRefused = bRefused;
}

UMaterialFactoryNew::UMaterialFactoryNew()
{
	SupportedClass = UMaterial::StaticClass();
	bCreateNew = true;
	bEditAfterNew = true;
}

// Sets the same values as the default constructor; a change to one must be made in both, or the
// factory's behaviour depends on how it was constructed.
UMaterialFactoryNew::UMaterialFactoryNew(const FObjectInitializer& ObjectInitializer) : UFactory(ObjectInitializer)
{
	SupportedClass = UMaterial::StaticClass();
	bCreateNew = true;
	bEditAfterNew = true;
}

UObject* UMaterialFactoryNew::FactoryCreateNew(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, UObject*, FFeedbackContext*)
{
	if (Tesku::Private::MaterialFactories::bNewMaterialsRefused) { return nullptr; }
	// A null class or one outside UMaterial falls back to UMaterial, so the typed NewObject below
	// gets a fitting class.
	UClass* Class = InClass && InClass->IsChildOf(UMaterial::StaticClass()) ? InClass : UMaterial::StaticClass();
	UMaterial* Material = NewObject<UMaterial>(InParent, Class, InName, Flags);
	if (!Material) { return nullptr; }
	if (InitialTexture)
	{
		// The result is null if the node's creation was refused; the material is then still
		// returned, only without the base colour link.
		auto* Sample = Cast<UMaterialExpressionTextureSample>(
			UMaterialEditingLibrary::CreateMaterialExpression(Material, UMaterialExpressionTextureSample::StaticClass(), -250, 0));
		if (Sample)
		{
			Sample->Texture = InitialTexture;
			// Picks the sample type from the assigned texture, so the texture has to be set first.
			Sample->AutoSetSampleType();
			UMaterialEditingLibrary::ConnectMaterialProperty(Sample, TEXT("RGB"), MP_BaseColor);
		}
	}
	// Comes after the optional node is linked so that the compile sees the finished graph; it runs
	// for an empty material too.
	UMaterialEditingLibrary::RecompileMaterial(Material);
	return Material;
}

UMaterialInstanceConstantFactoryNew::UMaterialInstanceConstantFactoryNew()
{
	SupportedClass = UMaterialInstanceConstant::StaticClass();
	bCreateNew = true;
	bEditAfterNew = true;
}

UMaterialInstanceConstantFactoryNew::UMaterialInstanceConstantFactoryNew(const FObjectInitializer& ObjectInitializer) : UFactory(ObjectInitializer)
{
	SupportedClass = UMaterialInstanceConstant::StaticClass();
	bCreateNew = true;
	bEditAfterNew = true;
}

UObject* UMaterialInstanceConstantFactoryNew::FactoryCreateNew(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, UObject*, FFeedbackContext*)
{
	UClass* Class = InClass && InClass->IsChildOf(UMaterialInstanceConstant::StaticClass()) ? InClass : UMaterialInstanceConstant::StaticClass();
	UMaterialInstanceConstant* Instance = NewObject<UMaterialInstanceConstant>(InParent, Class, InName, Flags);
	// The parent is optional: without InitialParent the new instance is returned with no parent
	// set.
	if (Instance && InitialParent) { Instance->SetParentEditorOnly(InitialParent); }
	return Instance;
}
