// The exporter's proxy parents live in the transient package, rooted, one per shading model; a
// proxy is an instance of one, and its parameters are the glTF material's values.
#include "Utilities/GLTFProxyMaterialUtilities.h"

#include "GLTFExporterBehaviour.h"
#include "Materials/Material.h"
#include "Materials/MaterialExpressionScalarParameter.h"
#include "Materials/MaterialExpressionTextureSampleParameter2D.h"
#include "Materials/MaterialExpressionVectorParameter.h"
#include "Materials/MaterialInstanceConstant.h"
#include "Templates/Casts.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace UE::GLTFExporter::Private::ProxyMaterials
{
	// These names are also the lookup keys: GetBaseMaterial and IsProxyMaterial find a parent by
	// the string it was created under. A null result is how GetBaseMaterial turns away other
	// shading models.
	const TCHAR* ParentName(EGLTFJsonShadingModel ShadingModel)
	{
		switch (ShadingModel)
		{
		case EGLTFJsonShadingModel::Default: return TEXT("M_GLTF_Default");
		case EGLTFJsonShadingModel::Unlit: return TEXT("M_GLTF_Unlit");
		case EGLTFJsonShadingModel::ClearCoat: return TEXT("M_GLTF_ClearCoat");
		default: return nullptr;
		}
	}

	// T has to be an expression class with a ParameterName. The material is the node's outer, and
	// Y only spaces the nodes out in the editor graph.
	template <class T>
	T* AddParameter(UMaterial& Material, const TCHAR* Name, int32 Y)
	{
		T* Node = NewObject<T>(&Material);
		Node->ParameterName = Name;
		Node->MaterialExpressionEditorX = -400;
		Node->MaterialExpressionEditorY = Y;
		Material.AddExpression(Node);
		return Node;
	}

	UMaterial* MakeParent(const TCHAR* Name)
	{
		UMaterial* Material = NewObject<UMaterial>(GetTransientPackage(), FName(Name), RF_Public | RF_Transient);
		// The parent is otherwise found only by name, which does not keep an object alive, so
		// rooting it stops garbage collection from taking it between calls.
		Material->AddToRoot();
		UMaterialExpressionVectorParameter* BaseColor = AddParameter<UMaterialExpressionVectorParameter>(*Material, TEXT("Base Color Factor"), 0);
		// White here, and the 1, 1 and black below, match glTF's own defaults for these factors,
		// so a factor not overridden on a proxy reads as it would when absent from a glTF file.
		BaseColor->DefaultValue = FLinearColor(1.0f, 1.0f, 1.0f, 1.0f);
		Material->BaseColor.Connect(0, BaseColor);
		AddParameter<UMaterialExpressionTextureSampleParameter2D>(*Material, TEXT("Base Color Texture"), 200);
		AddParameter<UMaterialExpressionScalarParameter>(*Material, TEXT("Metallic Factor"), 400)->DefaultValue = 1.0f;
		AddParameter<UMaterialExpressionScalarParameter>(*Material, TEXT("Roughness Factor"), 600)->DefaultValue = 1.0f;
		AddParameter<UMaterialExpressionVectorParameter>(*Material, TEXT("Emissive Factor"), 800)->DefaultValue = FLinearColor(0.0f, 0.0f, 0.0f, 1.0f);
		return Material;
	}
}

UMaterialInterface* FGLTFProxyMaterialUtilities::GetBaseMaterial(EGLTFJsonShadingModel ShadingModel)
{
	using namespace UE::GLTFExporter::Private;
	const TCHAR* Name = ProxyMaterials::ParentName(ShadingModel);
	// The behaviour is asked on each call, so switching proxies off also withholds a parent that
	// already exists.
	if (!Name || !GetBehaviour().bProxyMaterials) { return nullptr; }
	// The first call for a shading model builds its parent; later calls get the same object back.
	if (UMaterial* Existing = FindObject<UMaterial>(GetTransientPackage(), Name)) { return Existing; }
	return ProxyMaterials::MakeParent(Name);
}

bool FGLTFProxyMaterialUtilities::IsProxyMaterial(const UMaterialInterface* Material)
{
	// Null and plain materials fail this cast, so a proxy parent does not itself count as a proxy.
	const UMaterialInstance* Instance = Cast<UMaterialInstance>(Material);
	if (!Instance) { return false; }
	// Each model listed must have a name in ParentName, and a model added there has to be added
	// here too.
	for (const EGLTFJsonShadingModel Model : {EGLTFJsonShadingModel::Default, EGLTFJsonShadingModel::Unlit, EGLTFJsonShadingModel::ClearCoat})
	{
		// This only looks the parent up, so the question never creates one, and it still gets an
		// answer when the behaviour has proxies switched off.
		const UMaterialInterface* Parent = FindObject<UMaterial>(GetTransientPackage(), UE::GLTFExporter::Private::ProxyMaterials::ParentName(Model));
		// IsChildOf follows the whole parent chain, so an instance of a proxy counts as well.
		if (Parent && Instance->IsChildOf(Parent)) { return true; }
	}
	return false;
}

UMaterialInstanceConstant* FGLTFProxyMaterialUtilities::CreateProxyMaterial(EGLTFJsonShadingModel ShadingModel, UObject* Outer, FName Name, EObjectFlags Flags)
{
	UMaterialInterface* Parent = GetBaseMaterial(ShadingModel);
	// Checked before the instance is made, so a refused shading model leaves no stray object in
	// Outer.
	if (!Parent) { return nullptr; }
	UMaterialInstanceConstant* Proxy = NewObject<UMaterialInstanceConstant>(Outer ? Outer : GetTransientPackage(), Name, Flags);
	Proxy->SetParentEditorOnly(Parent);
	return Proxy;
}

void FGLTFProxyMaterialUtilities::SetParameterValue(UMaterialInstanceConstant& ProxyMaterial, const FHashedMaterialParameterInfo& ParameterInfo, float Value,
	bool bNonDefaultOnly)
{
	float Default = 0.0f;
	// The comparison is exact and against the parent's value, not the proxy's current one. With a
	// parent value of 1, setting 1 stores no override when bNonDefaultOnly is true, while 0.5
	// does.
	const bool bDefault = bNonDefaultOnly && ProxyMaterial.Parent && ProxyMaterial.Parent->GetScalarParameterValue(ParameterInfo, Default) && Default == Value;
	// The old override goes in both cases; otherwise an earlier 0.5 would outlive a later return
	// to the default.
	ProxyMaterial.ScalarParameterValues.RemoveAll([&](const FScalarParameterValue& Old) { return Old.ParameterInfo == ParameterInfo; });
	if (!bDefault) { ProxyMaterial.SetScalarParameterValueEditorOnly(ParameterInfo, Value); }
}

void FGLTFProxyMaterialUtilities::SetParameterValue(UMaterialInstanceConstant& ProxyMaterial, const FHashedMaterialParameterInfo& ParameterInfo,
	const FLinearColor& Value, bool bNonDefaultOnly)
{
	FLinearColor Default;
	// If the parent has no such parameter the lookup fails, so the value is stored even when
	// bNonDefaultOnly is true.
	const bool bDefault = bNonDefaultOnly && ProxyMaterial.Parent && ProxyMaterial.Parent->GetVectorParameterValue(ParameterInfo, Default) && Default == Value;
	ProxyMaterial.VectorParameterValues.RemoveAll([&](const FVectorParameterValue& Old) { return Old.ParameterInfo == ParameterInfo; });
	if (!bDefault) { ProxyMaterial.SetVectorParameterValueEditorOnly(ParameterInfo, Value); }
}

void FGLTFProxyMaterialUtilities::SetParameterValue(UMaterialInstanceConstant& ProxyMaterial, const FHashedMaterialParameterInfo& ParameterInfo, UTexture* Value,
	bool bNonDefaultOnly)
{
	UTexture* Default = nullptr;
	// Textures are compared by pointer, so an identical copy is not the default. A null Value
	// counts as the default only when the parent's texture is null too.
	const bool bDefault = bNonDefaultOnly && ProxyMaterial.Parent && ProxyMaterial.Parent->GetTextureParameterValue(ParameterInfo, Default) && Default == Value;
	ProxyMaterial.TextureParameterValues.RemoveAll([&](const FTextureParameterValue& Old) { return Old.ParameterInfo == ParameterInfo; });
	if (!bDefault) { ProxyMaterial.SetTextureParameterValueEditorOnly(ParameterInfo, Value); }
}
