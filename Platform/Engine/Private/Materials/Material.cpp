// Materials: the expression graph, the material's inputs, its parameters' defaults and usages.
#include "Materials/Material.h"

#include "Engine/Texture.h"
#include "EngineLog.h"
#include "Materials/MaterialExpressionScalarParameter.h"
#include "Materials/MaterialExpressionStaticBoolParameter.h"
#include "Materials/MaterialExpressionTextureSampleParameter.h"
#include "Materials/MaterialExpressionVectorParameter.h"
#include "UObject/PropertyTable.h"

// The enum tables pair each enumerator with the text it is registered under. The two are written
// separately, so renaming an enumerator in C++ leaves the registered name alone until its string
// changes as well, and a newly declared enumerator has no registered name until it gets an entry
// here.
IMPLEMENT_ENUM(EBlendMode, TEXT("/Script/Engine"),
	{BLEND_Opaque, TEXT("BLEND_Opaque")},
	{BLEND_Masked, TEXT("BLEND_Masked")},
	{BLEND_Translucent, TEXT("BLEND_Translucent")},
	{BLEND_Additive, TEXT("BLEND_Additive")},
	{BLEND_Modulate, TEXT("BLEND_Modulate")},
	{BLEND_AlphaComposite, TEXT("BLEND_AlphaComposite")},
	{BLEND_AlphaHoldout, TEXT("BLEND_AlphaHoldout")},
	{BLEND_MAX, TEXT("BLEND_MAX")})

IMPLEMENT_ENUM(EMaterialShadingModel, TEXT("/Script/Engine"),
	{MSM_Unlit, TEXT("MSM_Unlit")},
	{MSM_DefaultLit, TEXT("MSM_DefaultLit")},
	{MSM_Subsurface, TEXT("MSM_Subsurface")},
	{MSM_PreintegratedSkin, TEXT("MSM_PreintegratedSkin")},
	{MSM_ClearCoat, TEXT("MSM_ClearCoat")},
	{MSM_SubsurfaceProfile, TEXT("MSM_SubsurfaceProfile")},
	{MSM_TwoSidedFoliage, TEXT("MSM_TwoSidedFoliage")},
	{MSM_Hair, TEXT("MSM_Hair")},
	{MSM_Cloth, TEXT("MSM_Cloth")},
	{MSM_Eye, TEXT("MSM_Eye")},
	{MSM_SingleLayerWater, TEXT("MSM_SingleLayerWater")},
	{MSM_ThinTranslucent, TEXT("MSM_ThinTranslucent")},
	{MSM_Strata, TEXT("MSM_Strata")},
	{MSM_NUM, TEXT("MSM_NUM")},
	{MSM_FromMaterialExpression, TEXT("MSM_FromMaterialExpression")},
	{MSM_MAX, TEXT("MSM_MAX")})

IMPLEMENT_ENUM(EMaterialDomain, TEXT("/Script/Engine"),
	{MD_Surface, TEXT("MD_Surface")},
	{MD_DeferredDecal, TEXT("MD_DeferredDecal")},
	{MD_LightFunction, TEXT("MD_LightFunction")},
	{MD_Volume, TEXT("MD_Volume")},
	{MD_PostProcess, TEXT("MD_PostProcess")},
	{MD_UI, TEXT("MD_UI")},
	{MD_RuntimeVirtualTexture, TEXT("MD_RuntimeVirtualTexture")},
	{MD_MAX, TEXT("MD_MAX")})

IMPLEMENT_ENUM(ETranslucencyLightingMode, TEXT("/Script/Engine"),
	{TLM_VolumetricNonDirectional, TEXT("TLM_VolumetricNonDirectional")},
	{TLM_VolumetricDirectional, TEXT("TLM_VolumetricDirectional")},
	{TLM_VolumetricPerVertexNonDirectional, TEXT("TLM_VolumetricPerVertexNonDirectional")},
	{TLM_VolumetricPerVertexDirectional, TEXT("TLM_VolumetricPerVertexDirectional")},
	{TLM_Surface, TEXT("TLM_Surface")},
	{TLM_SurfacePerPixelLighting, TEXT("TLM_SurfacePerPixelLighting")},
	{TLM_MAX, TEXT("TLM_MAX")})

IMPLEMENT_STRUCT(FDisplacementScaling, TEXT("/Script/Engine"),
	Struct.Property(TEXT("Magnitude"), &ThisStruct::Magnitude);
	Struct.Property(TEXT("Center"), &ThisStruct::Center);
)

// The material's StateId is the only FGuid any table keeps so far, so its struct type lives here
// rather than among the widely included maths types of CoreUObject.
template <>
struct TBaseStructure<FGuid>
{
	// The macro below supplies the body. C++ wants an explicit specialization declared before the
	// first use that would instantiate it, so this has to stay above the UMaterial table, where
	// StateId is registered.
	static UScriptStruct* Get();
};
IMPLEMENT_BASE_STRUCTURE(FGuid, TEXT("FGuid"), TEXT("/Script/CoreUObject"),
	Struct.Property(TEXT("A"), &ThisStruct::A);
	Struct.Property(TEXT("B"), &ThisStruct::B);
	Struct.Property(TEXT("C"), &ThisStruct::C);
	Struct.Property(TEXT("D"), &ThisStruct::D);
)

struct FMaterialTable
{
	// Called first in the UMaterial table, so Expressions is registered ahead of the other
	// properties. It carries no CPF_Edit flag: nodes are added and removed through AddExpression
	// and RemoveExpression, which keep the back pointers and the links in step with the array.
	static void Fill(UE::CoreUObject::TClassBuilder<UMaterial>& Class)
	{
		Class.Property(TEXT("Expressions"), &UMaterial::Expressions);
	}
};

// The strings are the registered property names, independent of the C++ member names. Settings and
// usage flags carry CPF_Edit; StateId and the material's inputs do not. A new usage flag needs a
// line here and a case in UsageFlag, and a new input needs one here and a case in
// GetExpressionInputForProperty.
IMPLEMENT_CLASS(UMaterial,
	FMaterialTable::Fill(Class);
	Class.Property(TEXT("MaterialDomain"), &ThisClass::MaterialDomain, CPF_Edit);
	Class.Property(TEXT("BlendMode"), &ThisClass::BlendMode, CPF_Edit);
	Class.Property(TEXT("TranslucencyLightingMode"), &ThisClass::TranslucencyLightingMode, CPF_Edit);
	Class.Property(TEXT("ShadingModel"), &ThisClass::ShadingModel, CPF_Edit);
	Class.Property(TEXT("TwoSided"), &ThisClass::TwoSided, CPF_Edit);
	Class.Property(TEXT("bIsThinSurface"), &ThisClass::bIsThinSurface, CPF_Edit);
	Class.Property(TEXT("Wireframe"), &ThisClass::Wireframe, CPF_Edit);
	Class.Property(TEXT("OpacityMaskClipValue"), &ThisClass::OpacityMaskClipValue, CPF_Edit);
	Class.Property(TEXT("bTangentSpaceNormal"), &ThisClass::bTangentSpaceNormal, CPF_Edit);
	Class.Property(TEXT("bUseMaterialAttributes"), &ThisClass::bUseMaterialAttributes, CPF_Edit);
	Class.Property(TEXT("bUsedWithSkeletalMesh"), &ThisClass::bUsedWithSkeletalMesh, CPF_Edit);
	Class.Property(TEXT("bUsedWithParticleSprites"), &ThisClass::bUsedWithParticleSprites, CPF_Edit);
	Class.Property(TEXT("bUsedWithBeamTrails"), &ThisClass::bUsedWithBeamTrails, CPF_Edit);
	Class.Property(TEXT("bUsedWithMeshParticles"), &ThisClass::bUsedWithMeshParticles, CPF_Edit);
	Class.Property(TEXT("bUsedWithStaticLighting"), &ThisClass::bUsedWithStaticLighting, CPF_Edit);
	Class.Property(TEXT("bUsedWithMorphTargets"), &ThisClass::bUsedWithMorphTargets, CPF_Edit);
	Class.Property(TEXT("bUsedWithSplineMeshes"), &ThisClass::bUsedWithSplineMeshes, CPF_Edit);
	Class.Property(TEXT("bUsedWithInstancedStaticMeshes"), &ThisClass::bUsedWithInstancedStaticMeshes, CPF_Edit);
	Class.Property(TEXT("bUsedWithGeometryCollections"), &ThisClass::bUsedWithGeometryCollections, CPF_Edit);
	Class.Property(TEXT("bUsedWithClothing"), &ThisClass::bUsedWithClothing, CPF_Edit);
	Class.Property(TEXT("bUsedWithNiagaraSprites"), &ThisClass::bUsedWithNiagaraSprites, CPF_Edit);
	Class.Property(TEXT("bUsedWithNiagaraRibbons"), &ThisClass::bUsedWithNiagaraRibbons, CPF_Edit);
	Class.Property(TEXT("bUsedWithNiagaraMeshParticles"), &ThisClass::bUsedWithNiagaraMeshParticles, CPF_Edit);
	Class.Property(TEXT("bUsedWithGeometryCache"), &ThisClass::bUsedWithGeometryCache, CPF_Edit);
	Class.Property(TEXT("bUsedWithWater"), &ThisClass::bUsedWithWater, CPF_Edit);
	Class.Property(TEXT("bUsedWithHairStrands"), &ThisClass::bUsedWithHairStrands, CPF_Edit);
	Class.Property(TEXT("bUsedWithLidarPointCloud"), &ThisClass::bUsedWithLidarPointCloud, CPF_Edit);
	Class.Property(TEXT("bUsedWithVirtualHeightfieldMesh"), &ThisClass::bUsedWithVirtualHeightfieldMesh, CPF_Edit);
	Class.Property(TEXT("bUsedWithNanite"), &ThisClass::bUsedWithNanite, CPF_Edit);
	Class.Property(TEXT("bEnableTessellation"), &ThisClass::bEnableTessellation, CPF_Edit);
	Class.Property(TEXT("DisplacementScaling"), &ThisClass::DisplacementScaling, CPF_Edit);
	Class.Property(TEXT("StateId"), &ThisClass::StateId);
	Class.Property(TEXT("BaseColor"), &ThisClass::BaseColor);
	Class.Property(TEXT("Metallic"), &ThisClass::Metallic);
	Class.Property(TEXT("Specular"), &ThisClass::Specular);
	Class.Property(TEXT("Roughness"), &ThisClass::Roughness);
	Class.Property(TEXT("Anisotropy"), &ThisClass::Anisotropy);
	Class.Property(TEXT("Normal"), &ThisClass::Normal);
	Class.Property(TEXT("Tangent"), &ThisClass::Tangent);
	Class.Property(TEXT("EmissiveColor"), &ThisClass::EmissiveColor);
	Class.Property(TEXT("Opacity"), &ThisClass::Opacity);
	Class.Property(TEXT("OpacityMask"), &ThisClass::OpacityMask);
	Class.Property(TEXT("AmbientOcclusion"), &ThisClass::AmbientOcclusion);
	Class.Property(TEXT("WorldPositionOffset"), &ThisClass::WorldPositionOffset);
	Class.Property(TEXT("Displacement"), &ThisClass::Displacement);
	Class.Property(TEXT("SubsurfaceColor"), &ThisClass::SubsurfaceColor);
	Class.Property(TEXT("PixelDepthOffset"), &ThisClass::PixelDepthOffset);
	Class.Property(TEXT("Refraction"), &ThisClass::Refraction);
)

namespace Tesku::Private::Material
{
	// Visits inputs whether or not they are linked, so a visitor has to test Input.Expression
	// itself before following it.
	template <typename FunctionType>
	void ForEachMaterialInput(UMaterial& Material, FunctionType Visit)
	{
		// Goes through the numeric values below MP_MAX and lets the lookup decide: values without
		// an input give null and are passed over. An input missing from that switch is therefore
		// missed here too.
		for (int32 Property = 0; Property < MP_MAX; ++Property)
		{
			if (FExpressionInput* Input = Material.GetExpressionInputForProperty((EMaterialProperty)Property)) { Visit(*Input); }
		}
	}

	/** Every link of the graph: the material's inputs and each node's inputs. */
	template <typename FunctionType>
	void ForEachLink(UMaterial& Material, FunctionType Visit)
	{
		ForEachMaterialInput(Material, Visit);
		for (UMaterialExpression* Expression : Material.GetExpressions())
		{
			// The list may hold null entries, for instance after loading and before PostLoad has
			// dropped them.
			if (!Expression) { continue; }
			for (FExpressionInput* Input : Expression->GetInputs()) { Visit(*Input); }
		}
	}
}

// Makes the node part of this material. Null and a node already in the list are ignored, so adding
// twice leaves one entry and the list keeps its order, which decides which of several nodes
// sharing a parameter name is found first.
void UMaterial::AddExpression(UMaterialExpression* Expression)
{
	if (!Expression || Expressions.Contains(Expression)) { return; }
	Expression->Material = this;
	Expressions.Add(Expression);
}

// Takes the node out of the graph for good: links that read it are cut, it leaves the list, and it
// is marked as garbage. The caller should not go on using it.
void UMaterial::RemoveExpression(UMaterialExpression* Expression)
{
	// Leaving early for a node that is not in the list keeps a node of some other material from
	// being detached and marked as garbage here.
	if (!Expression || !Expressions.Contains(Expression)) { return; }
	// Links hold plain pointers to nodes, so each one that reads this node is cut before the node
	// is given up; otherwise it would go on pointing at a garbage object. Links from this node to
	// others are left as they are, since the node itself goes away.
	Tesku::Private::Material::ForEachLink(*this, [Expression](FExpressionInput& Input) {
		if (Input.Expression == Expression) { Input.Disconnect(); }
	});
	Expressions.Remove(Expression);
	Expression->Material = nullptr;
	Expression->MarkAsGarbage();
}

void UMaterial::RemoveAllExpressions()
{
	// A copy is walked because RemoveExpression shrinks Expressions on each call, which would
	// upset a loop over the array itself.
	const TArray<UMaterialExpression*> Removed = Expressions;
	for (UMaterialExpression* Expression : Removed) { RemoveExpression(Expression); }
	// RemoveExpression ignores null, so null entries are still in the list at this point and are
	// cleared here.
	Expressions.Reset();
}

// Maps a property to the member that holds its input. The pointer leads into this material, so it
// is valid as long as the material is. ForEachLink finds the material's inputs through this
// switch: an input left out of it would keep its link when RemoveExpression removes the node it
// reads, and would go unchecked in ForceRecompileForRendering.
FExpressionInput* UMaterial::GetExpressionInputForProperty(EMaterialProperty InProperty)
{
	switch (InProperty)
	{
	case MP_EmissiveColor: return &EmissiveColor;
	case MP_Opacity: return &Opacity;
	case MP_OpacityMask: return &OpacityMask;
	case MP_BaseColor: return &BaseColor;
	case MP_Metallic: return &Metallic;
	case MP_Specular: return &Specular;
	case MP_Roughness: return &Roughness;
	case MP_Anisotropy: return &Anisotropy;
	case MP_Normal: return &Normal;
	case MP_Tangent: return &Tangent;
	case MP_WorldPositionOffset: return &WorldPositionOffset;
	case MP_Displacement: return &Displacement;
	case MP_SubsurfaceColor: return &SubsurfaceColor;
	case MP_AmbientOcclusion: return &AmbientOcclusion;
	case MP_Refraction: return &Refraction;
	case MP_PixelDepthOffset: return &PixelDepthOffset;
	// Values without an input, MP_MAX among them, end here; callers treat null as nothing to read.
	default: return nullptr;
	}
}

const FExpressionInput* UMaterial::GetExpressionInputForProperty(EMaterialProperty InProperty) const
{
	// The other overload just takes the address of a member, so casting const away changes
	// nothing, and the result is const again on return.
	return const_cast<UMaterial*>(this)->GetExpressionInputForProperty(InProperty);
}

// Returns the first node in list order that has this parameter name and is of the given class or
// one derived from it; a null class accepts any node with the name. Returns null when there is
// none.
UMaterialExpression* UMaterial::FindParameterExpression(FName ParameterName, UClass* ExpressionClass) const
{
	for (UMaterialExpression* Expression : Expressions)
	{
		if (!Expression || !Expression->HasAParameterName() || Expression->GetParameterName() != ParameterName) { continue; }
		// A node with the right name but the wrong class does not end the search. With a scalar
		// and a vector parameter both called Tint, asking for the vector class passes over the
		// scalar one and finds the other.
		if (!ExpressionClass || Expression->IsA(ExpressionClass)) { return Expression; }
	}
	return nullptr;
}

// Fills two parallel arrays: entry N of the ids belongs to entry N of the infos. Nodes Tint,
// Gloss, Tint give the infos Tint and Gloss, with the id of the first Tint. That is also the node
// FindParameterExpression picks for the same class, so the listed id and the value read by name
// come from one node.
void UMaterial::GetAllParameterInfoOfType(UClass* ExpressionClass, TArray<FMaterialParameterInfo>& OutParameterInfo, TArray<FGuid>& OutParameterIds) const
{
	// Both arrays are emptied first, so what the caller had in them is lost and their lengths stay
	// equal.
	OutParameterInfo.Reset();
	OutParameterIds.Reset();
	for (const UMaterialExpression* Expression : Expressions)
	{
		if (!Expression || !Expression->IsA(ExpressionClass) || !Expression->HasAParameterName()) { continue; }
		const FName Name = Expression->GetParameterName();
		// A parameter node that has not been named cannot be addressed by name, so it is not
		// listed.
		if (Name.IsNone()) { continue; }
		// Nodes that share a name are one parameter.
		const FMaterialParameterInfo Info(Name);
		// The search is linear over what has been gathered so far, which keeps the first
		// occurrence and the order of the list.
		if (OutParameterInfo.Contains(Info)) { continue; }
		OutParameterInfo.Add(Info);
		OutParameterIds.Add(Expression->MaterialExpressionGuid);
	}
}

void UMaterial::GetAllScalarParameterInfo(TArray<FMaterialParameterInfo>& OutParameterInfo, TArray<FGuid>& OutParameterIds) const
{
	GetAllParameterInfoOfType(UMaterialExpressionScalarParameter::StaticClass(), OutParameterInfo, OutParameterIds);
}

void UMaterial::GetAllVectorParameterInfo(TArray<FMaterialParameterInfo>& OutParameterInfo, TArray<FGuid>& OutParameterIds) const
{
	GetAllParameterInfoOfType(UMaterialExpressionVectorParameter::StaticClass(), OutParameterInfo, OutParameterIds);
}

void UMaterial::GetAllTextureParameterInfo(TArray<FMaterialParameterInfo>& OutParameterInfo, TArray<FGuid>& OutParameterIds) const
{
	// IsA also accepts derived classes, so the kinds of texture parameter built on this class are
	// listed with it.
	GetAllParameterInfoOfType(UMaterialExpressionTextureSampleParameter::StaticClass(), OutParameterInfo, OutParameterIds);
}

void UMaterial::GetAllStaticSwitchParameterInfo(TArray<FMaterialParameterInfo>& OutParameterInfo, TArray<FGuid>& OutParameterIds) const
{
	// Asks for the static bool class, the same one GetStaticSwitchParameterValue searches, so what
	// is listed here can also be read there.
	GetAllParameterInfoOfType(UMaterialExpressionStaticBoolParameter::StaticClass(), OutParameterInfo, OutParameterIds);
}

// Gives the default held by the parameter's node. On false OutValue is untouched, and the
// evaluator counts on that: it puts the node's own default in the variable first and lets a
// successful call replace it.
bool UMaterial::GetScalarParameterValue(const FHashedMaterialParameterInfo& ParameterInfo, float& OutValue, bool bOveriddenOnly) const
{
	// A base material holds defaults and overrides nothing, so a request for overridden values
	// alone finds none. Parameters that belong to something other than the material as a whole are
	// not looked up either.
	if (bOveriddenOnly || ParameterInfo.Association != GlobalParameter) { return false; }
	// The static_cast is justified by the class passed to the search, which returns a node of that
	// class or null. The two must be changed together.
	const auto* Expression = static_cast<const UMaterialExpressionScalarParameter*>(FindParameterExpression(ParameterInfo.Name, UMaterialExpressionScalarParameter::StaticClass()));
	if (!Expression) { return false; }
	OutValue = Expression->DefaultValue;
	return true;
}

// Works as GetScalarParameterValue does, with the same refusals and with OutValue untouched on
// false.
bool UMaterial::GetVectorParameterValue(const FHashedMaterialParameterInfo& ParameterInfo, FLinearColor& OutValue, bool bOveriddenOnly) const
{
	if (bOveriddenOnly || ParameterInfo.Association != GlobalParameter) { return false; }
	const auto* Expression = static_cast<const UMaterialExpressionVectorParameter*>(FindParameterExpression(ParameterInfo.Name, UMaterialExpressionVectorParameter::StaticClass()));
	if (!Expression) { return false; }
	OutValue = Expression->DefaultValue;
	return true;
}

bool UMaterial::GetTextureParameterValue(const FHashedMaterialParameterInfo& ParameterInfo, UTexture*& OutValue, bool bOveriddenOnly) const
{
	if (bOveriddenOnly || ParameterInfo.Association != GlobalParameter) { return false; }
	const auto* Expression = static_cast<const UMaterialExpressionTextureSampleParameter*>(
		FindParameterExpression(ParameterInfo.Name, UMaterialExpressionTextureSampleParameter::StaticClass()));
	if (!Expression) { return false; }
	// The node may have no texture set, so a true result can still come with a null texture. True
	// means that the parameter exists, not that there is something to sample.
	OutValue = Expression->Texture;
	return true;
}

// Both outputs are written on success and neither on failure.
bool UMaterial::GetStaticSwitchParameterValue(const FHashedMaterialParameterInfo& ParameterInfo, bool& OutValue, FGuid& OutExpressionGuid, bool bOveriddenOnly) const
{
	if (bOveriddenOnly || ParameterInfo.Association != GlobalParameter) { return false; }
	const auto* Expression = static_cast<const UMaterialExpressionStaticBoolParameter*>(
		FindParameterExpression(ParameterInfo.Name, UMaterialExpressionStaticBoolParameter::StaticClass()));
	if (!Expression) { return false; }
	OutValue = Expression->DefaultValue;
	// The id tells the caller which node the value came from, the first one when several share the
	// name.
	OutExpressionGuid = Expression->MaterialExpressionGuid;
	return true;
}

// Lists each texture once, in the order its first node appears. All nodes count, including those
// that no input of the material reaches.
void UMaterial::GetUsedTextures(TArray<UTexture*>& OutTextures) const
{
	OutTextures.Reset();
	for (const UMaterialExpression* Expression : Expressions)
	{
		UTexture* Texture = Expression ? Expression->GetReferencedTexture() : nullptr;
		if (Texture && !OutTextures.Contains(Texture)) { OutTextures.Add(Texture); }
	}
}

// The single mapping from a usage to its flag, shared by SetMaterialUsage and GetUsageByFlag so
// that they cannot disagree. Null means the usage has no flag here.
bool* UMaterial::UsageFlag(EMaterialUsage Usage)
{
	switch (Usage)
	{
	case MATUSAGE_SkeletalMesh: return &bUsedWithSkeletalMesh;
	case MATUSAGE_ParticleSprites: return &bUsedWithParticleSprites;
	case MATUSAGE_BeamTrails: return &bUsedWithBeamTrails;
	case MATUSAGE_MeshParticles: return &bUsedWithMeshParticles;
	case MATUSAGE_StaticLighting: return &bUsedWithStaticLighting;
	case MATUSAGE_MorphTargets: return &bUsedWithMorphTargets;
	case MATUSAGE_SplineMesh: return &bUsedWithSplineMeshes;
	case MATUSAGE_InstancedStaticMeshes: return &bUsedWithInstancedStaticMeshes;
	case MATUSAGE_GeometryCollections: return &bUsedWithGeometryCollections;
	case MATUSAGE_Clothing: return &bUsedWithClothing;
	case MATUSAGE_NiagaraSprites: return &bUsedWithNiagaraSprites;
	case MATUSAGE_NiagaraRibbons: return &bUsedWithNiagaraRibbons;
	case MATUSAGE_NiagaraMeshParticles: return &bUsedWithNiagaraMeshParticles;
	case MATUSAGE_GeometryCache: return &bUsedWithGeometryCache;
	case MATUSAGE_Water: return &bUsedWithWater;
	case MATUSAGE_HairStrands: return &bUsedWithHairStrands;
	case MATUSAGE_LidarPointCloud: return &bUsedWithLidarPointCloud;
	case MATUSAGE_VirtualHeightfieldMesh: return &bUsedWithVirtualHeightfieldMesh;
	case MATUSAGE_Nanite: return &bUsedWithNanite;
	default: return nullptr;
	}
}

// Turns a usage on; nothing here turns one off. The return value says whether the usage is known,
// and bNeedsRecompile whether this call changed anything: the first call for a usage gives true
// and true, a second one true and false. The recompile itself is left to the caller.
bool UMaterial::SetMaterialUsage(bool& bNeedsRecompile, EMaterialUsage Usage)
{
	// Set before the first return, so the caller reads a definite value even for an unknown usage.
	bNeedsRecompile = false;
	bool* Flag = UsageFlag(Usage);
	if (!Flag) { return false; }
	if (!*Flag)
	{
		*Flag = true;
		bNeedsRecompile = true;
		// Marked just when the flag really changes, so that asking again for a usage already set
		// does not leave the package waiting to be saved.
		MarkPackageDirty();
	}
	return true;
}

bool UMaterial::GetUsageByFlag(EMaterialUsage Usage) const
{
	const bool* Flag = const_cast<UMaterial*>(this)->UsageFlag(Usage);
	// An unknown usage reads as not used.
	return Flag && *Flag;
}

// Renews the material's state and checks its links. Errors are gathered in CompileErrors and
// logged as warnings; they do not stop the call, and the list describes the latest call alone
// because it is emptied first.
void UMaterial::ForceRecompileForRendering()
{
	++CompileCount;
	// A new id marks the material as changed for whoever compares StateId with one kept earlier.
	StateId = FGuid::NewGuid();
	CompileErrors.Reset();
	Tesku::Private::Material::ForEachLink(*this, [this](FExpressionInput& Input) {
		if (!Input.Expression) { return; }
		// Membership is tested first, so the output is asked about just for nodes of this
		// material, and a bad link is reported once, with the more basic of the two errors.
		if (!Expressions.Contains(Input.Expression))
		{
			CompileErrors.Add(FString::Printf(TEXT("%s: a link reads %s, which is not a node of this material."), *GetName(), *Input.Expression->GetName()));
		}
		else if (!Input.GetConnectedOutput())
		{
			CompileErrors.Add(FString::Printf(TEXT("%s: a link reads output %d of %s, which has no such output."), *GetName(), Input.OutputIndex,
				*Input.Expression->GetName()));
		}
	});
	for (const FString& Error : CompileErrors) { UE_LOG(LogEngine, Warning, TEXT("%s"), *Error); }
}

// Gives a newly made material its first StateId.
void UMaterial::PostInitProperties()
{
	Super::PostInitProperties();
	// The class default object is a template, not a material in use, and gets no id. An object
	// being loaded, or already loaded, is left alone because its id comes from the package or,
	// failing that, from PostLoad; a random one made here would differ in each run.
	if (!HasAnyFlags(RF_ClassDefaultObject | RF_NeedLoad | RF_WasLoaded)) { StateId = FGuid::NewGuid(); }
}

// Any edit renews the id, whichever property changed, because the event is not examined.
void UMaterial::PostEditChangeProperty(FPropertyChangedEvent& PropertyChangedEvent)
{
	Super::PostEditChangeProperty(PropertyChangedEvent);
	StateId = FGuid::NewGuid();
}

// Puts a loaded material in order: a valid StateId, no null nodes, and back pointers that lead to
// this material. An id already valid is kept, so loading alone does not make the material look
// changed.
void UMaterial::PostLoad()
{
	Super::PostLoad();
	// A package saved before materials kept their state gets one from its path, the same in every run.
	if (!StateId.IsValid()) { StateId = FGuid::NewDeterministicGuid(GetPathName()); }
	// Nodes whose class no longer exists load as null: drop them, and the links to nothing.
	Expressions.RemoveAll([](const UMaterialExpression* Expression) { return Expression == nullptr; });
	// Loaded nodes have not been through AddExpression, so their back pointer is set here. The
	// loop needs no null test because null entries were removed just above, and so has to stay
	// after that step.
	for (UMaterialExpression* Expression : Expressions) { Expression->Material = this; }
}
