// What a hit landed on, and the asset-aware helpers the recipes share.
#include "CollisionQueryParams.h"
#include "Components/StaticMeshComponent.h"
#include "Engine/StaticMesh.h"
#include "Materials/MaterialInterface.h"
#include "PhysicalMaterials/PhysicalMaterial.h"
#include "PhysicsEngine/BodySetup.h"
#include "StaticMeshResources.h"
#include "TeskuAssetUserData.h"
#include "TeskuImpactLibrary.h"
#include "TeskuImpactProfile.h"
#include "TeskuRecipesSettings.h"
#include "Templates/Casts.h"

IMPLEMENT_CLASS(UTeskuImpactLibrary)

namespace Tesku::Private::HitMaterial
{
	// Only the fallback is lowercased: a Value of "Oak" without a Token gives "oak", while a Token
	// is returned exactly as stored.
	FString TermToken(const FTeskuTerm& Term)
	{
		return Term.Token.IsEmpty() ? Term.Value.ToLower() : Term.Token;
	}

	// An invalid index leaves Out untouched, so an answer filled in earlier survives.
	void FillFromEntry(FTeskuHitMaterial& Out, const TArray<FTeskuMaterialInfo>& Materials, int32 Index)
	{
		if (!Materials.IsValidIndex(Index)) { return; }
		const FTeskuMaterialInfo& Info = Materials[Index];
		Out.MaterialClass = UTeskuImpactLibrary::ClassToken(Info);
		Out.Substrate = UTeskuImpactLibrary::SubstrateToken(Info);
		Out.Finish = TermToken(Info.Finish);
	}

	/** The one slot whose shown material carries the hit's physical material; none for no match or several. */
	FName SlotByPhysicalMaterial(const UStaticMeshComponent* Component, const UPhysicalMaterial* HitMaterial)
	{
		const UStaticMesh* Mesh = Component ? Component->GetStaticMesh() : nullptr;
		if (!Mesh || !HitMaterial) { return NAME_None; }
		FName Found;
		int32 Matches = 0;
		const TArray<FStaticMaterial>& Slots = Mesh->GetStaticMaterials();
		for (int32 Index = 0; Index < Slots.Num(); ++Index)
		{
			// Asks the component rather than the mesh slot, so a material overridden on this
			// component is the one compared.
			const UMaterialInterface* Shown = Component->GetMaterial(Index);
			if (Shown && Shown->GetPhysicalMaterial() == HitMaterial)
			{
				Found = Slots[Index].MaterialSlotName;
				++Matches;
			}
		}
		return Matches == 1 ? Found : NAME_None;
	}

	/** The slot of the section a complex hit's face lies in, through the collision LOD. */
	FName SlotByFace(const UStaticMeshComponent* Component, int32 FaceIndex)
	{
		const UStaticMesh* Mesh = Component ? Component->GetStaticMesh() : nullptr;
		if (!Mesh || FaceIndex < 0) { return NAME_None; }
		int32 SectionIndex = INDEX_NONE;
		// Called for the section index it writes; the material itself only serves as a success
		// check.
		if (!Component->GetMaterialFromCollisionFaceIndex(FaceIndex, SectionIndex)) { return NAME_None; }
		const FStaticMeshRenderData* RenderData = Mesh->GetRenderData();
		if (!RenderData || !RenderData->LODResources.IsValidIndex(Mesh->LODForCollision)) { return NAME_None; }
		// The section index counts within the LOD used for collision, so it must be looked up
		// there; another LOD may order its sections differently.
		const FStaticMeshLODResources& Resources = RenderData->LODResources[Mesh->LODForCollision];
		if (!Resources.Sections.IsValidIndex(SectionIndex)) { return NAME_None; }
		const int32 MaterialIndex = Resources.Sections[SectionIndex].MaterialIndex;
		const TArray<FStaticMaterial>& Slots = Mesh->GetStaticMaterials();
		return Slots.IsValidIndex(MaterialIndex) ? Slots[MaterialIndex].MaterialSlotName : NAME_None;
	}

	UPhysicalMaterial* DefaultPhysicalMaterial()
	{
		return LoadObject<UPhysicalMaterial>(nullptr, TEXT("/Engine/EngineMaterials/DefaultPhysicalMaterial.DefaultPhysicalMaterial"), nullptr, LOAD_Quiet | LOAD_NoWarn);
	}
}

FString UTeskuImpactLibrary::ClassToken(const FTeskuMaterialInfo& Info)
{
	return Tesku::Private::HitMaterial::TermToken(Info.MaterialClass);
}

FString UTeskuImpactLibrary::SubstrateToken(const FTeskuMaterialInfo& Info)
{
	return Tesku::Private::HitMaterial::TermToken(Info.Substrate);
}

// Works from the coarsest answer to the finest: surface type, the record's first entry, the slot's
// entry, then the entry at the hit's UV. Each stage overwrites the one before, so an early return
// hands back the best answer found so far, and Source tells which stage gave it.
FTeskuHitMaterial UTeskuImpactLibrary::ResolveHitMaterial(const FHitResult& Hit)
{
	using namespace Tesku::Private::HitMaterial;
	FTeskuHitMaterial Out;
	UPhysicalMaterial* Physical = Hit.PhysMaterial.Get();
	Out.PhysicalMaterial = Physical;
	Out.SurfaceType = UPhysicalMaterial::DetermineSurfaceType(Physical ? Physical : DefaultPhysicalMaterial());
	if (Out.SurfaceType != SurfaceType_Default) { Out.Source = ETeskuHitSource::Surface; }

	const UPrimitiveComponent* Component = Hit.GetComponent();
	const UTeskuAssetUserData* Record = FindAssetData(Component);
	const UStaticMeshComponent* MeshComponent = Cast<UStaticMeshComponent>(Component);
	if (!Record) { return Out; }
	// The look the component shows decides which entries answer.
	const TArray<FTeskuMaterialInfo>& Materials = Record->MaterialsFor(MeshComponent);
	if (Materials.IsEmpty()) { return Out; }
	const TArray<FTeskuSlotMaterial>& Slots = Record->SlotMaterialsFor(MeshComponent);
	// A hit that does not block counts as having no face, which rules out both SlotByFace and the
	// UV lookup below.
	const int32 FaceIndex = Hit.bBlockingHit ? Hit.FaceIndex : INDEX_NONE;

	Out.AssetData = Record;
	// Entry 0 stands for the whole asset until a slot is identified.
	FillFromEntry(Out, Materials, 0);
	Out.Source = ETeskuHitSource::Asset;

	// The physical material is tried first because it needs no face index. The face is next, and a
	// record with a single slot needs no match at all.
	FName SlotName = SlotByPhysicalMaterial(MeshComponent, Physical);
	if (SlotName.IsNone()) { SlotName = SlotByFace(MeshComponent, FaceIndex); }
	if (SlotName.IsNone() && Slots.Num() == 1) { SlotName = Slots[0].SlotName; }
	if (SlotName.IsNone()) { return Out; }
	const FTeskuSlotMaterial* Entry = Slots.FindByPredicate([&SlotName](const FTeskuSlotMaterial& Slot) { return Slot.SlotName == SlotName; });
	if (!Entry) { return Out; }

	// Set before the index is checked, so SlotName can be filled while Source still says Asset.
	Out.SlotName = SlotName;
	int32 Candidate = Entry->MaterialIndex;
	ETeskuHitSource CandidateSource = ETeskuHitSource::Slot;
	FVector2D UV;
	// A slot with a class mask holds several materials, so the UV picks among them. If no UV can
	// be had, the slot's own MaterialIndex is used.
	if (Entry->HasClassMask() && FaceIndex >= 0 && HitUV(Hit, UV))
	{
		Candidate = Entry->MaterialIndexAtUV(UV);
		CandidateSource = ETeskuHitSource::Texel;
	}
	// An index the record gives but its list does not hold is ignored: the asset's answer stands.
	if (Materials.IsValidIndex(Candidate))
	{
		FillFromEntry(Out, Materials, Candidate);
		Out.Source = CandidateSource;
	}
	return Out;
}

// The record hangs on the static mesh asset, so components showing the same mesh share it. Null
// and other component types give null.
const UTeskuAssetUserData* UTeskuImpactLibrary::FindAssetData(const UPrimitiveComponent* Component)
{
	const UStaticMeshComponent* MeshComponent = Cast<UStaticMeshComponent>(Component);
	UStaticMesh* Mesh = MeshComponent ? MeshComponent->GetStaticMesh() : nullptr;
	return Mesh ? Mesh->GetAssetUserData<UTeskuAssetUserData>() : nullptr;
}

UTeskuImpactProfile* UTeskuImpactLibrary::ResolveProfile(UTeskuImpactProfile* Profile)
{
	return Profile ? Profile : UTeskuRecipesSettings::LoadDefaultProfile();
}

// Returns 0 when no density is known; the negated comparison also turns NaN into 0. A hollow
// object at 600 kg/m3 with a factor of 0.25 counts as 150.
float UTeskuImpactLibrary::TeskuDensity(const UPrimitiveComponent* Component)
{
	const UTeskuAssetUserData* Record = FindAssetData(Component);
	if (!Record) { return 0.0f; }
	const FTeskuPhysicsInfo& Physics = Record->PhysicsFor(Cast<UStaticMeshComponent>(Component));
	if (!(Physics.DensityKgM3 > 0.0f)) { return 0.0f; }
	const float Factor = Physics.bHollow ? FMath::Clamp(UTeskuRecipesSettings::Get().HollowDensityFactor, 0.0f, 1.0f) : 1.0f;
	return Physics.DensityKgM3 * Factor;
}

float UTeskuImpactLibrary::SoundingSizeCm(const UPrimitiveComponent* Component)
{
	if (!Component) { return 0.0f; }
	const UTeskuAssetUserData* Record = FindAssetData(Component);
	if (Record && Record->DimensionsM.GetMax() > 0.0)
	{
		// Metres to centimetres, times the largest absolute axis scale: a longest side of 1.2 m at
		// scale 2 gives 240.
		return (float)(Record->DimensionsM.GetMax() * 100.0 * Component->GetComponentScale().GetAbsMax());
	}
	// BoxExtent is half the size, hence the doubling. Bounds are in world space and already
	// include the scale.
	return (float)(2.0 * Component->Bounds.BoxExtent.GetMax());
}

// Measures the simple collision shapes, not the rendered triangles. The const_cast is there
// because GetBodySetup is not a const method.
float UTeskuImpactLibrary::CollisionVolumeCm3(const UPrimitiveComponent* Component)
{
	UBodySetup* Setup = Component ? const_cast<UPrimitiveComponent*>(Component)->GetBodySetup() : nullptr;
	if (!Setup) { return 0.0f; }
	return Setup->AggGeom.GetScaledVolume(Component->GetComponentScale());
}

// Rebuilds the UV from the triangle data kept in the body setup, which is there only if the
// project stores UVs for hit results. On failure it returns false and leaves OutUV unwritten.
bool UTeskuImpactLibrary::HitUV(const FHitResult& Hit, FVector2D& OutUV)
{
	UPrimitiveComponent* Component = Hit.GetComponent();
	const UBodySetup* Setup = Component ? Component->GetBodySetup() : nullptr;
	if (!Setup || Hit.FaceIndex < 0) { return false; }
	const FBodySetupUVInfo& Info = Setup->UVInfo;
	if (Info.VertUVs.IsEmpty()) { return false; }
	// In 64 bits, so a huge face index cannot wrap into the buffer.
	const int64 First = 3 * (int64)Hit.FaceIndex;
	// Each face owns three consecutive indices: face 10 reads entries 30, 31 and 32, so the last
	// of them must exist.
	if (First + 2 >= Info.IndexBuffer.Num()) { return false; }
	const TArray<FVector2D>& UVs = Info.VertUVs[0];
	int32 Corners[3];
	for (int32 Corner = 0; Corner < 3; ++Corner)
	{
		Corners[Corner] = Info.IndexBuffer[(int32)(First + Corner)];
		if (Corners[Corner] < 0 || Corners[Corner] >= Info.VertPositions.Num() || Corners[Corner] >= UVs.Num()) { return false; }
	}
	const FTransform ToWorld = Component->GetComponentTransform();
	const FVector Scale = ToWorld.GetScale3D();
	FVector InverseScale;
	// An axis scaled to zero gets 0 instead of an infinite inverse, which keeps the local point
	// finite.
	for (int32 Axis = 0; Axis < 3; ++Axis) { InverseScale[Axis] = FMath::Abs(Scale[Axis]) <= 1e-8 ? 0.0 : 1.0 / Scale[Axis]; }
	// Undoes the component transform in reverse order: translation, then rotation, then scale. The
	// stored vertex positions are in local space, so the hit point has to be as well.
	const FVector Local = ToWorld.GetRotation().UnrotateVector(Hit.ImpactPoint - ToWorld.GetTranslation()) * InverseScale;
	// The weights say how near the point lies to each corner: exactly on the first corner they are
	// 1, 0, 0 and the result is that corner's UV.
	const FVector Weights = FMath::ComputeBaryCentric2D(Local, Info.VertPositions[Corners[0]], Info.VertPositions[Corners[1]], Info.VertPositions[Corners[2]]);
	OutUV = UVs[Corners[0]] * Weights.X + UVs[Corners[1]] * Weights.Y + UVs[Corners[2]] * Weights.Z;
	return true;
}

// Complex tracing makes the hit land on a mesh triangle, whose face index SlotByFace, HitUV and
// SurfaceColour depend on. ResolveHitMaterial reads the returned physical material. Dropping a
// flag makes those lookups fall back to coarser answers.
void UTeskuImpactLibrary::MakeTraceParams(FCollisionQueryParams& Params, const AActor* Ignore)
{
	Params.bTraceComplex = true;
	Params.bReturnFaceIndex = true;
	Params.bReturnPhysicalMaterial = true;
	if (Ignore) { Params.AddIgnoredActor(Ignore); }
}

FLinearColor UTeskuImpactLibrary::SurfaceColour(const FHitResult& Hit, const FLinearColor& Fallback)
{
	const UPrimitiveComponent* Component = Hit.GetComponent();
	if (!Component) { return Fallback; }
	const UMaterialInterface* Material = nullptr;
	if (Hit.bBlockingHit && Hit.FaceIndex >= 0)
	{
		int32 SectionIndex = INDEX_NONE;
		Material = Component->GetMaterialFromCollisionFaceIndex(Hit.FaceIndex, SectionIndex);
	}
	// Without a usable face the first material speaks for the whole component.
	if (!Material) { Material = Component->GetMaterial(0); }
	if (!Material) { return Fallback; }
	// Tried in this order; the first parameter that exists and is not nearly white wins.
	static const TCHAR* const Names[] = {TEXT("Colour"), TEXT("Color"), TEXT("BaseColor"), TEXT("Base Color"), TEXT("BaseColorTint"), TEXT("Tint")};
	for (const TCHAR* Name : Names)
	{
		FLinearColor Colour;
		if (!Material->GetVectorParameterValue(FHashedMaterialParameterInfo(FName(Name)), Colour)) { continue; }
		// White is what an untinted master leaves; it says nothing about the surface.
		if (Colour.Equals(FLinearColor::White, 0.02f)) { continue; }
		// Mutes the colour by moving it 35% towards mid grey: pure red drops to a saturation of
		// 0.65 and a value of 0.825.
		return FLinearColor::LerpUsingHSV(Colour, FLinearColor(0.5f, 0.5f, 0.5f, 1.0f), 0.35f);
	}
	return Fallback;
}
