// Material instances: the parent chain, parameter overrides looked up nearest first, static switches.
#include "Materials/MaterialInstance.h"
#include "PhysicalMaterials/PhysicalMaterial.h"

#include "Engine/Texture.h"
#include "EngineLog.h"
#include "Materials/MaterialInstanceConstant.h"
#include "Materials/MaterialInstanceDynamic.h"
#include "Templates/Casts.h"
#include "UObject/Package.h"
#include "UObject/PropertyTable.h"

// Registers instances and their override records, then answers queries through one walk,
// WalkChain, which climbs the Parent links until an instance supplies the value or the base
// material decides. Setters write to the instance's own arrays alone, so a change also shows in
// children that have no entry of their own. SetParentInternal and PostLoad keep an instance out of
// its own parent chain, and a depth limit ends walks that would still circle. Setting a static
// switch does not refresh bHasStaticPermutationResource; that takes a separate call to
// UpdateStaticPermutationInternal. The constant and dynamic classes are thin wrappers over these
// shared functions.
IMPLEMENT_STRUCT(FScalarParameterValue, TEXT("/Script/Engine"),
	Struct.Property(TEXT("ParameterInfo"), &ThisStruct::ParameterInfo);
	Struct.Property(TEXT("ParameterValue"), &ThisStruct::ParameterValue);
)

IMPLEMENT_STRUCT(FVectorParameterValue, TEXT("/Script/Engine"),
	Struct.Property(TEXT("ParameterInfo"), &ThisStruct::ParameterInfo);
	Struct.Property(TEXT("ParameterValue"), &ThisStruct::ParameterValue);
)

IMPLEMENT_STRUCT(FTextureParameterValue, TEXT("/Script/Engine"),
	Struct.Property(TEXT("ParameterInfo"), &ThisStruct::ParameterInfo);
	Struct.Property(TEXT("ParameterValue"), &ThisStruct::ParameterValue);
)

IMPLEMENT_STRUCT(FStaticSwitchParameter, TEXT("/Script/Engine"),
	Struct.Property(TEXT("ParameterInfo"), &ThisStruct::ParameterInfo);
	Struct.Property(TEXT("Value"), &ThisStruct::Value);
	Struct.Property(TEXT("bOverride"), &ThisStruct::bOverride);
)

IMPLEMENT_STRUCT(FStaticParameterSet, TEXT("/Script/Engine"),
	Struct.Property(TEXT("StaticSwitchParameters"), &ThisStruct::StaticSwitchParameters);
)

IMPLEMENT_STRUCT(FMaterialInstanceBasePropertyOverrides, TEXT("/Script/Engine"),
	Struct.Property(TEXT("bOverride_OpacityMaskClipValue"), &ThisStruct::bOverride_OpacityMaskClipValue);
	Struct.Property(TEXT("bOverride_BlendMode"), &ThisStruct::bOverride_BlendMode);
	Struct.Property(TEXT("bOverride_ShadingModel"), &ThisStruct::bOverride_ShadingModel);
	Struct.Property(TEXT("bOverride_TwoSided"), &ThisStruct::bOverride_TwoSided);
	Struct.Property(TEXT("bOverride_DisplacementScaling"), &ThisStruct::bOverride_DisplacementScaling);
	Struct.Property(TEXT("OpacityMaskClipValue"), &ThisStruct::OpacityMaskClipValue);
	Struct.Property(TEXT("BlendMode"), &ThisStruct::BlendMode);
	Struct.Property(TEXT("ShadingModel"), &ThisStruct::ShadingModel);
	Struct.Property(TEXT("TwoSided"), &ThisStruct::TwoSided);
	Struct.Property(TEXT("DisplacementScaling"), &ThisStruct::DisplacementScaling);
)

struct FMaterialInstanceTable
{
	// Called at the end of the UMaterialInstance registration below with the same builder, so
	// StaticParameters joins the same property table as the other members.
	static void Fill(UE::CoreUObject::TClassBuilder<UMaterialInstance>& Class)
	{
		Class.Property(TEXT("StaticParameters"), &UMaterialInstance::StaticParameters);
	}
};

IMPLEMENT_CLASS(UMaterialInstance,
	Class.Property(TEXT("Parent"), &ThisClass::Parent, CPF_Edit);
	Class.Property(TEXT("ScalarParameterValues"), &ThisClass::ScalarParameterValues, CPF_Edit);
	Class.Property(TEXT("VectorParameterValues"), &ThisClass::VectorParameterValues, CPF_Edit);
	Class.Property(TEXT("TextureParameterValues"), &ThisClass::TextureParameterValues, CPF_Edit);
	Class.Property(TEXT("BasePropertyOverrides"), &ThisClass::BasePropertyOverrides, CPF_Edit);
	Class.Property(TEXT("bHasStaticPermutationResource"), &ThisClass::bHasStaticPermutationResource);
	Class.Property(TEXT("PhysMaterial"), &ThisClass::PhysMaterial, CPF_Edit);
	FMaterialInstanceTable::Fill(Class);
)

IMPLEMENT_CLASS(UMaterialInstanceConstant)
IMPLEMENT_CLASS(UMaterialInstanceDynamic)

bool FStaticParameterSet::operator==(const FStaticParameterSet& Other) const
{
	// Entries are compared position by position, so two sets holding the same switches in a
	// different order are unequal. ExpressionGUID takes no part in the comparison.
	if (StaticSwitchParameters.Num() != Other.StaticSwitchParameters.Num()) { return false; }
	for (int32 Index = 0; Index < StaticSwitchParameters.Num(); ++Index)
	{
		const FStaticSwitchParameter& A = StaticSwitchParameters[Index];
		const FStaticSwitchParameter& B = Other.StaticSwitchParameters[Index];
		if (A.ParameterInfo != B.ParameterInfo || A.Value != B.Value || A.bOverride != B.bOverride) { return false; }
	}
	return true;
}

namespace Tesku::Private::MaterialInstance
{
	/** Longer chains than this are broken data (a loop saved by hand): lookups stop there. */
	constexpr int32 MaxChainDepth = 64;

	/**
	 * Walks from the instance up its parents: Visit(instance) answers true when it found the value;
	 * at the material, AtMaterial(material) decides. A loop or a missing parent ends the walk.
	 */
	template <typename InstanceVisit, typename MaterialVisit>
	bool WalkChain(const UMaterialInstance* Start, InstanceVisit Visit, MaterialVisit AtMaterial)
	{
		const UMaterialInterface* Current = Start;
		// The start counts as the first step and the material takes one too. At most 63 instances
		// can therefore stand below a material that is still reached; with 64 the walk ends first
		// and returns false.
		for (int32 Depth = 0; Current && Depth < MaxChainDepth; ++Depth)
		{
			if (const UMaterialInstance* Instance = Cast<UMaterialInstance>(Current))
			{
				if (Visit(*Instance)) { return true; }
				Current = Instance->Parent;
				continue;
			}
			// The material ends the walk whatever AtMaterial answers, and that answer becomes the
			// result. An interface that is neither an instance nor a material counts as not found.
			if (const UMaterial* Material = Cast<UMaterial>(Current)) { return AtMaterial(*Material); }
			return false;
		}
		return false;
	}

	// Returns the first entry whose whole ParameterInfo matches, or null. The pointer leads into
	// the array, so it must not be used after the array grows. The setters rely on this overload
	// to change an entry in place.
	template <typename TValue>
	TValue* FindValue(TArray<TValue>& Values, const FMaterialParameterInfo& Info)
	{
		return Values.FindByPredicate([&Info](const TValue& Value) { return Value.ParameterInfo == Info; });
	}

	template <typename TValue>
	const TValue* FindValue(const TArray<TValue>& Values, const FMaterialParameterInfo& Info)
	{
		return Values.FindByPredicate([&Info](const TValue& Value) { return Value.ParameterInfo == Info; });
	}
}

namespace MaterialInstanceChain = Tesku::Private::MaterialInstance;

// No instance ever answers, so the walk runs on to the material. The result is null when the chain
// has a missing parent, loops or is too deep.
UMaterial* UMaterialInstance::GetMaterial()
{
	UMaterial* Found = nullptr;
	MaterialInstanceChain::WalkChain(this, [](const UMaterialInstance&) { return false; }, [&Found](const UMaterial& Material) {
		Found = const_cast<UMaterial*>(&Material);
		return true;
	});
	return Found;
}

// The nearest instance with a physical material wins, and an instance without one passes the
// question to its parent.
UPhysicalMaterial* UMaterialInstance::GetPhysicalMaterial() const
{
	UPhysicalMaterial* Found = nullptr;
	MaterialInstanceChain::WalkChain(this, [&Found](const UMaterialInstance& Instance) {
		Found = Instance.PhysMaterial;
		return Found != nullptr;
	}, [&Found](const UMaterial& Material) {
		Found = Material.GetPhysicalMaterial();
		return true;
	});
	// Reached with null when neither the instances nor the material gave one, or when the chain
	// never arrives at a material. The qualified call runs the base class's version instead of
	// this function again.
	return Found ? Found : UMaterialInterface::GetPhysicalMaterial();
}

// The walk begins at this instance, so an instance counts as a child of itself. The loop checks in
// SetParentInternal and PostLoad depend on that to catch an instance that is its own parent.
bool UMaterialInstance::IsChildOf(const UMaterialInterface* Candidate) const
{
	if (!Candidate) { return false; }
	return MaterialInstanceChain::WalkChain(this, [Candidate](const UMaterialInstance& Instance) { return &Instance == Candidate; },
		[Candidate](const UMaterial& Material) { return &Material == Candidate; });
}

// The nearest entry wins: with 0.2 on this instance and 0.8 on its parent, OutValue is 0.2 and the
// parent is not asked. bOveriddenOnly reaches the material alone; an instance's entry counts
// either way. If the chain breaks before a material, OutValue keeps what the caller put in it.
bool UMaterialInstance::GetScalarParameterValue(const FHashedMaterialParameterInfo& ParameterInfo, float& OutValue, bool bOveriddenOnly) const
{
	return MaterialInstanceChain::WalkChain(this,
		[&](const UMaterialInstance& Instance) {
			const FScalarParameterValue* Value = MaterialInstanceChain::FindValue(Instance.ScalarParameterValues, ParameterInfo);
			if (Value) { OutValue = Value->ParameterValue; }
			return Value != nullptr;
		},
		[&](const UMaterial& Material) { return Material.GetScalarParameterValue(ParameterInfo, OutValue, bOveriddenOnly); });
}

bool UMaterialInstance::GetVectorParameterValue(const FHashedMaterialParameterInfo& ParameterInfo, FLinearColor& OutValue, bool bOveriddenOnly) const
{
	return MaterialInstanceChain::WalkChain(this,
		[&](const UMaterialInstance& Instance) {
			const FVectorParameterValue* Value = MaterialInstanceChain::FindValue(Instance.VectorParameterValues, ParameterInfo);
			if (Value) { OutValue = Value->ParameterValue; }
			return Value != nullptr;
		},
		[&](const UMaterial& Material) { return Material.GetVectorParameterValue(ParameterInfo, OutValue, bOveriddenOnly); });
}

bool UMaterialInstance::GetTextureParameterValue(const FHashedMaterialParameterInfo& ParameterInfo, UTexture*& OutValue, bool bOveriddenOnly) const
{
	return MaterialInstanceChain::WalkChain(this,
		[&](const UMaterialInstance& Instance) {
			// An entry counts as found even when its texture is null. The function then returns
			// true with a null OutValue, and the parent's texture stays hidden, so callers must
			// check both.
			const FTextureParameterValue* Value = MaterialInstanceChain::FindValue(Instance.TextureParameterValues, ParameterInfo);
			if (Value) { OutValue = Value->ParameterValue; }
			return Value != nullptr;
		},
		[&](const UMaterial& Material) { return Material.GetTextureParameterValue(ParameterInfo, OutValue, bOveriddenOnly); });
}

bool UMaterialInstance::GetStaticSwitchParameterValue(const FHashedMaterialParameterInfo& ParameterInfo, bool& OutValue, FGuid& OutExpressionGuid,
	bool bOveriddenOnly) const
{
	return MaterialInstanceChain::WalkChain(this,
		[&](const UMaterialInstance& Instance) {
			const FStaticSwitchParameter* Value = MaterialInstanceChain::FindValue(Instance.StaticParameters.StaticSwitchParameters, ParameterInfo);
			// Unlike the other parameter kinds, a switch entry may be present without being in
			// force. With bOverride off it is passed over and the walk goes on to the parent.
			if (!Value || !Value->bOverride) { return false; }
			OutValue = Value->Value;
			OutExpressionGuid = Value->ExpressionGUID;
			return true;
		},
		[&](const UMaterial& Material) { return Material.GetStaticSwitchParameterValue(ParameterInfo, OutValue, OutExpressionGuid, bOveriddenOnly); });
}

void UMaterialInstance::GetUsedTextures(TArray<UTexture*>& OutTextures) const
{
	OutTextures.Reset();
	// The material is asked before the walk, so its textures come first in the list and the
	// instances' additions follow.
	if (const UMaterial* Material = GetMaterial()) { Material->GetUsedTextures(OutTextures); }
	MaterialInstanceChain::WalkChain(this,
		[&OutTextures](const UMaterialInstance& Instance) {
			for (const FTextureParameterValue& Value : Instance.TextureParameterValues)
			{
				// Skips empty overrides and textures already listed. The visit never stops the
				// walk, so the list is a union over the chain: a parent's override stays in it
				// even where a nearer instance replaces it.
				if (Value.ParameterValue && !OutTextures.Contains(Value.ParameterValue)) { OutTextures.Add(Value.ParameterValue); }
			}
			return false;
		},
		[](const UMaterial&) { return true; });
}

EBlendMode UMaterialInstance::GetBlendMode() const
{
	// This stands when no instance overrides the blend mode and the chain reaches no material.
	EBlendMode Result = BLEND_Opaque;
	MaterialInstanceChain::WalkChain(this,
		[&Result](const UMaterialInstance& Instance) {
			if (Instance.BasePropertyOverrides.bOverride_BlendMode) { Result = Instance.BasePropertyOverrides.BlendMode; }
			return Instance.BasePropertyOverrides.bOverride_BlendMode;
		},
		[&Result](const UMaterial& Material) {
			Result = Material.BlendMode;
			return true;
		});
	return Result;
}

bool UMaterialInstance::IsTwoSided() const
{
	bool bResult = false;
	MaterialInstanceChain::WalkChain(this,
		[&bResult](const UMaterialInstance& Instance) {
			// The flag and the value are separate. An override whose TwoSided is false still ends
			// the walk, and so hides a two-sided material further up.
			if (Instance.BasePropertyOverrides.bOverride_TwoSided) { bResult = Instance.BasePropertyOverrides.TwoSided; }
			return Instance.BasePropertyOverrides.bOverride_TwoSided;
		},
		[&bResult](const UMaterial& Material) {
			bResult = Material.TwoSided;
			return true;
		});
	return bResult;
}

// Returns false and keeps the old parent when the new one is refused. Null is accepted and leaves
// the instance without a parent. The unnamed bool has no effect.
bool UMaterialInstance::SetParentInternal(UMaterialInterface* NewParent, bool)
{
	// A parent that is this instance or one of its children would make the chain loop.
	const UMaterialInstance* ParentInstance = Cast<UMaterialInstance>(NewParent);
	// If A already has B as its parent, giving B the parent A is refused: A's chain runs A, B and
	// so meets B. Both conditions imply a parent that is not null, so the log line below may
	// dereference it.
	if (NewParent == this || (ParentInstance && ParentInstance->IsChildOf(this)))
	{
		UE_LOG(LogEngine, Warning, TEXT("%s cannot take %s as its parent: the chain would loop."), *GetPathName(), *NewParent->GetPathName());
		return false;
	}
	Parent = NewParent;
	return true;
}

void UMaterialInstance::SetScalarParameterValueInternal(const FMaterialParameterInfo& ParameterInfo, float Value)
{
	// Changing the entry in place keeps one entry per parameter. FindValue stops at the first
	// match, so a second entry for the same parameter would never be read.
	if (FScalarParameterValue* Existing = MaterialInstanceChain::FindValue(ScalarParameterValues, ParameterInfo))
	{
		Existing->ParameterValue = Value;
		return;
	}
	FScalarParameterValue& Added = ScalarParameterValues.AddDefaulted_GetRef();
	Added.ParameterInfo = ParameterInfo;
	Added.ParameterValue = Value;
}

void UMaterialInstance::SetVectorParameterValueInternal(const FMaterialParameterInfo& ParameterInfo, const FLinearColor& Value)
{
	// Looks only at this instance's own array. A value held by a parent is left alone, and a new
	// entry here overrides it.
	if (FVectorParameterValue* Existing = MaterialInstanceChain::FindValue(VectorParameterValues, ParameterInfo))
	{
		Existing->ParameterValue = Value;
		return;
	}
	FVectorParameterValue& Added = VectorParameterValues.AddDefaulted_GetRef();
	Added.ParameterInfo = ParameterInfo;
	Added.ParameterValue = Value;
}

void UMaterialInstance::SetTextureParameterValueInternal(const FMaterialParameterInfo& ParameterInfo, UTexture* Value)
{
	if (FTextureParameterValue* Existing = MaterialInstanceChain::FindValue(TextureParameterValues, ParameterInfo))
	{
		// Null is stored like any other value: it overrides the parent's texture with none rather
		// than removing the entry.
		Existing->ParameterValue = Value;
		return;
	}
	FTextureParameterValue& Added = TextureParameterValues.AddDefaulted_GetRef();
	Added.ParameterInfo = ParameterInfo;
	Added.ParameterValue = Value;
}

void UMaterialInstance::SetStaticSwitchParameterValueInternal(const FMaterialParameterInfo& ParameterInfo, bool Value)
{
	if (FStaticSwitchParameter* Existing = MaterialInstanceChain::FindValue(StaticParameters.StaticSwitchParameters, ParameterInfo))
	{
		// An entry may exist with bOverride off, and lookups would then ignore the new value, so
		// the flag is set as well. The entry keeps its expression identifier.
		Existing->Value = Value;
		Existing->bOverride = true;
		return;
	}
	// A new entry takes the identifier that the base material reports for this switch; the value
	// reported with it is not needed. Without a material the identifier stays default-constructed.
	FGuid ExpressionGuid;
	if (const UMaterial* Material = GetMaterial())
	{
		bool Ignored = false;
		Material->GetStaticSwitchParameterValue(ParameterInfo, Ignored, ExpressionGuid);
	}
	StaticParameters.StaticSwitchParameters.Add(FStaticSwitchParameter(ParameterInfo, Value, true, ExpressionGuid));
}

// Empties this instance's own overrides of all four kinds, so its lookups fall through to the
// parent. Parent and BasePropertyOverrides stay, and bHasStaticPermutationResource is not
// recomputed here.
void UMaterialInstance::ClearParameterValuesInternal()
{
	ScalarParameterValues.Reset();
	VectorParameterValues.Reset();
	TextureParameterValues.Reset();
	StaticParameters.StaticSwitchParameters.Reset();
}

void UMaterialInstance::UpdateStaticPermutationInternal()
{
	// Looks at this instance alone, not at its parents. Scalar, vector and texture values have no
	// say, so changing them never turns the flag on.
	bHasStaticPermutationResource = !StaticParameters.IsEmpty() || BasePropertyOverrides.bOverride_BlendMode || BasePropertyOverrides.bOverride_ShadingModel ||
		BasePropertyOverrides.bOverride_TwoSided;
	// Rises on each call, even when the flag above comes out the same.
	++PermutationUpdateCount;
}

// Asks whether the parent's chain leads back here, which also catches an instance saved as its own
// parent. A loop further up that does not pass through this instance is not found here; the depth
// limit ends that walk and the parent is kept.
void UMaterialInstance::PostLoad()
{
	Super::PostLoad();
	// A parent saved into a loop is let go rather than followed for ever.
	if (const UMaterialInstance* ParentInstance = Cast<UMaterialInstance>(Parent); ParentInstance && ParentInstance->IsChildOf(this))
	{
		UE_LOG(LogEngine, Warning, TEXT("%s: its parent chain loops; the parent is cleared."), *GetPathName());
		Parent = nullptr;
	}
}

// Constant instances

void UMaterialInstanceConstant::SetParentEditorOnly(UMaterialInterface* NewParent, bool RecacheShader)
{
	// The answer is dropped, so a refused parent shows only as a warning in the log and an
	// unchanged Parent.
	SetParentInternal(NewParent, RecacheShader);
}

void UMaterialInstanceConstant::SetScalarParameterValueEditorOnly(const FMaterialParameterInfo& ParameterInfo, float Value)
{
	SetScalarParameterValueInternal(ParameterInfo, Value);
}

void UMaterialInstanceConstant::SetVectorParameterValueEditorOnly(const FMaterialParameterInfo& ParameterInfo, FLinearColor Value)
{
	SetVectorParameterValueInternal(ParameterInfo, Value);
}

void UMaterialInstanceConstant::SetTextureParameterValueEditorOnly(const FMaterialParameterInfo& ParameterInfo, UTexture* Value)
{
	SetTextureParameterValueInternal(ParameterInfo, Value);
}

void UMaterialInstanceConstant::SetStaticSwitchParameterValueEditorOnly(const FMaterialParameterInfo& ParameterInfo, bool Value)
{
	// Turning a switch to false still stores an override; it does not hand the choice back to the
	// parent.
	SetStaticSwitchParameterValueInternal(ParameterInfo, Value);
}

void UMaterialInstanceConstant::ClearParameterValuesEditorOnly()
{
	ClearParameterValuesInternal();
}

// Gives 0 when the lookup finds nothing, so the caller cannot tell a missing parameter from one
// set to 0. GetScalarParameterValue itself reports the difference.
float UMaterialInstanceConstant::K2_GetScalarParameterValue(FName ParameterName) const
{
	float Value = 0.0f;
	GetScalarParameterValue(FMaterialParameterInfo(ParameterName), Value);
	return Value;
}

FLinearColor UMaterialInstanceConstant::K2_GetVectorParameterValue(FName ParameterName) const
{
	// The answer for a parameter that is not found.
	FLinearColor Value = FLinearColor::Black;
	GetVectorParameterValue(FMaterialParameterInfo(ParameterName), Value);
	return Value;
}

UTexture* UMaterialInstanceConstant::K2_GetTextureParameterValue(FName ParameterName) const
{
	UTexture* Value = nullptr;
	GetTextureParameterValue(FMaterialParameterInfo(ParameterName), Value);
	return Value;
}

// Dynamic instances

UMaterialInstanceDynamic* UMaterialInstanceDynamic::Create(UMaterialInterface* ParentMaterial, UObject* InOuter, FName Name)
{
	// Without a parent no instance is made, so callers must be ready for null.
	if (!ParentMaterial) { return nullptr; }
	// An instance created without an outer goes into the transient package and is marked
	// RF_Transient, so it is not saved. With an outer it gets no extra flags.
	UObject* Outer = InOuter ? InOuter : GetTransientPackage();
	UMaterialInstanceDynamic* Instance = NewObject<UMaterialInstanceDynamic>(Outer, Name, InOuter ? RF_NoFlags : RF_Transient);
	if (Instance) { Instance->SetParentInternal(ParentMaterial, false); }
	return Instance;
}

void UMaterialInstanceDynamic::SetScalarParameterValue(FName ParameterName, float Value)
{
	// The info is built from the name alone. An entry whose ParameterInfo differs in its other
	// fields does not match, and a new entry is added beside it.
	SetScalarParameterValueInternal(FMaterialParameterInfo(ParameterName), Value);
}

void UMaterialInstanceDynamic::SetVectorParameterValue(FName ParameterName, const FLinearColor& Value)
{
	SetVectorParameterValueInternal(FMaterialParameterInfo(ParameterName), Value);
}

void UMaterialInstanceDynamic::SetTextureParameterValue(FName ParameterName, UTexture* Value)
{
	SetTextureParameterValueInternal(FMaterialParameterInfo(ParameterName), Value);
}

float UMaterialInstanceDynamic::K2_GetScalarParameterValue(FName ParameterName) const
{
	float Value = 0.0f;
	GetScalarParameterValue(FMaterialParameterInfo(ParameterName), Value);
	return Value;
}

FLinearColor UMaterialInstanceDynamic::K2_GetVectorParameterValue(FName ParameterName) const
{
	FLinearColor Value = FLinearColor::Black;
	GetVectorParameterValue(FMaterialParameterInfo(ParameterName), Value);
	return Value;
}

UTexture* UMaterialInstanceDynamic::K2_GetTextureParameterValue(FName ParameterName) const
{
	UTexture* Value = nullptr;
	GetTextureParameterValue(FMaterialParameterInfo(ParameterName), Value);
	return Value;
}

// Clears three kinds of override and leaves static switches as they are, unlike
// ClearParameterValuesInternal.
void UMaterialInstanceDynamic::ClearParameterValues()
{
	ScalarParameterValues.Reset();
	VectorParameterValues.Reset();
	TextureParameterValues.Reset();
}

// Copies the overrides held by the given instance itself. Values it inherits from its parents are
// not gathered, and neither its parent nor its static switches are taken over, so the two can
// still look different afterwards.
void UMaterialInstanceDynamic::CopyParameterOverrides(UMaterialInstance* MaterialInstance)
{
	// Clearing comes before the null check, so passing null leaves this instance without scalar,
	// vector or texture overrides.
	ClearParameterValues();
	if (!MaterialInstance) { return; }
	// Array assignment copies the entries, so later changes to the source do not reach this
	// instance. The textures themselves are shared, since only their pointers are copied.
	ScalarParameterValues = MaterialInstance->ScalarParameterValues;
	VectorParameterValues = MaterialInstance->VectorParameterValues;
	TextureParameterValues = MaterialInstance->TextureParameterValues;
}
