#include "Texture/TeskuMaterialFingerprint.h"

#include "Engine/StaticMesh.h"
#include "Engine/Texture.h"
#include "Jobs/TeskuJobWait.h"
#include "Materials/Material.h"
#include "Materials/MaterialInstance.h"
#include "Materials/MaterialInterface.h"
#include "Mesh/TeskuMeshContentHash.h"
#include "Mesh/TeskuMeshDerivedCache.h"
#include "Mesh/TeskuStepwiseDigests.h"
#include "Misc/SecureHash.h"
#include "StaticMeshOperations.h"
#include "String/BytesToHex.h"
#include "Templates/Casts.h"
#include "UObject/WorkWhileLoopRuns.h"

namespace Tesku::Private::MaterialFingerprint
{
	void AppendInstanceOverrides(FString& Text, const UMaterialInstance& Instance)
	{
		for (const FTextureParameterValue& Value : Instance.TextureParameterValues)
		{
			Text += TEXT("|t:") + Value.ParameterInfo.Name.ToString();
			if (const UTexture* Texture = Value.ParameterValue)
			{
				// The source id moves with every re-import or edit of the pixels.
				Text += TEXT("|tex:") + Texture->GetPathName() + TEXT("@") + Texture->Source.GetId().ToString(EGuidFormats::Digits);
			}
			else
			{
				Text += TEXT("|tex:none");
			}
		}
		for (const FVectorParameterValue& Value : Instance.VectorParameterValues)
		{
			Text += FString::Printf(TEXT("|v:%s=%s"), *Value.ParameterInfo.Name.ToString(), *Value.ParameterValue.ToString());
		}
		for (const FScalarParameterValue& Value : Instance.ScalarParameterValues)
		{
			Text += FString::Printf(TEXT("|s:%s=%g"), *Value.ParameterInfo.Name.ToString(), (double)Value.ParameterValue);
		}
	}

	/** The text after its head (the description's hash): each slot's parts, in slot order. */
	FString TextWithHead(FString Text, const UStaticMesh& Mesh, const TArray<UMaterialInterface*>& Materials)
	{
		const TArray<FStaticMaterial>& Slots = Mesh.GetStaticMaterials();
		for (int32 Index = 0; Index < Materials.Num(); ++Index)
		{
			Text += TEXT("|slot:") + (Slots.IsValidIndex(Index) ? Slots[Index].MaterialSlotName.ToString() : FString(TEXT("?")));
			TSet<const UMaterialInterface*> Visited;
			for (const UMaterialInterface* Material = Materials[Index]; Material && !Visited.Contains(Material);)
			{
				Visited.Add(Material);
				Text += TEXT("|mat:") + Material->GetPathName();
				if (const UMaterialInstance* Instance = Cast<UMaterialInstance>(Material))
				{
					AppendInstanceOverrides(Text, *Instance);
					Material = Instance->Parent;
				}
				else
				{
					if (const UMaterial* Base = Cast<UMaterial>(Material)) { Text += TEXT("|state:") + Base->StateId.ToString(EGuidFormats::Digits); }
					break;
				}
			}
		}
		return Text;
	}

	const FMeshDescription* Lod0Of(const UStaticMesh& Mesh) { return Mesh.IsMeshDescriptionValid(0) ? Mesh.GetMeshDescription(0) : nullptr; }

	/**
	 * The head of a large mesh worked out without holding the game thread: a part of the
	 * description at a time, with a loop pass before each next part. The parts are digested where
	 * they lie: copying them out for a worker costs several times what the fast digest does. Unset
	 * when that may not run here, or when the mesh changed or went during a pass: the caller then
	 * works the head out in place.
	 */
	TOptional<FString> HeadWhileLoopRuns(const UStaticMesh& Mesh)
	{
		const FMeshDescription* Description = Lod0Of(Mesh);
		if (!Description || Description->Triangles().Num() < Tesku::Private::StepwiseDigests::MinTriangles() || !UE::CoreUObject::CanRunLoopWhileWorking()) { return {}; }
		const TWeakObjectPtr<const UStaticMesh> Weak(&Mesh);
		const uint64 Revision = Mesh.GetMeshRevision();
		auto IsUnchanged = [&Weak, Revision, Description]() {
			const UStaticMesh* Now = Weak.Get();
			return Now && Now->GetMeshRevision() == Revision && Lod0Of(*Now) == Description;
		};
		FTeskuMeshContentHash Hash;
		for (int32 Part = 0; Part < FMeshDescription::NumHashParts; ++Part)
		{
			if (Part > 0)
			{
				FTeskuJobWait::Pass();
				if (!IsUnchanged()) { return {}; }
			}
			Description->HashPartInto(Part, [&Hash](const uint8* Data, uint64 Length) { Hash.Update(Data, Length); }, false);
		}
		return Hash.ToString();
	}

	FString Sha1HexLower(const FString& Text)
	{
		const FTCHARToUTF8 Utf8(*Text);
		const FSHAHash Digest = FSHA1::HashBuffer(Utf8.Get(), (uint64)Utf8.Length());
		return BytesToHexLower(Digest.Hash, 20);
	}

	/** The head the text had in earlier builds, whose fingerprints assets and batch items still keep: the description's SHA-1. */
	FString EarlierDescriptionHead(const UStaticMesh& Mesh)
	{
		static const FName DescriptionSha(TEXT("MaterialFingerprint.DescriptionSha"));
		return FTeskuMeshDerivedCache::Get().FindOrCompute<FString>(Mesh, DescriptionSha, [&Mesh]()
		{
			const FMeshDescription* Description = Mesh.IsMeshDescriptionValid(0) ? Mesh.GetMeshDescription(0) : nullptr;
			return Description ? FStaticMeshOperations::ComputeSHAHash(*Description, false).ToString() : FString();
		});
	}
}

FString TeskuTexture::MaterialFingerprintText(const UStaticMesh* Mesh, const TArray<UMaterialInterface*>& Materials)
{
	using namespace Tesku::Private::MaterialFingerprint;
	if (!Mesh) { return FString(); }
	// The description's hash is the costly part; it is kept until the mesh changes.
	FTeskuMeshDerivedCache& Cache = FTeskuMeshDerivedCache::Get();
	if (!Cache.Contains(*Mesh, MaterialFingerprintHeadKind()))
	{
		if (TOptional<FString> Head = HeadWhileLoopRuns(*Mesh))
		{
			Cache.Keep(*Mesh, MaterialFingerprintHeadKind(), *Head);
			return TextWithHead(MoveTemp(*Head), *Mesh, Materials);
		}
	}
	FString Head = Cache.FindOrCompute<FString>(*Mesh, MaterialFingerprintHeadKind(), [Mesh]()
	{
		const FMeshDescription* Description = Mesh->IsMeshDescriptionValid(0) ? Mesh->GetMeshDescription(0) : nullptr;
		return Description ? FTeskuMeshContentHash::Of(*Description) : FString();
	});
	return TextWithHead(MoveTemp(Head), *Mesh, Materials);
}

FString TeskuTexture::MaterialFingerprintOf(const UStaticMesh* Mesh, const TArray<UMaterialInterface*>& Materials)
{
	return Mesh ? Tesku::Private::MaterialFingerprint::Sha1HexLower(MaterialFingerprintText(Mesh, Materials)) : FString();
}

FName TeskuTexture::MaterialFingerprintHeadKind()
{
	static const FName Kind(TEXT("MaterialFingerprint.DescriptionHash"));
	return Kind;
}

FString TeskuTexture::EarlierMaterialFingerprintOf(const UStaticMesh* Mesh, const TArray<UMaterialInterface*>& Materials)
{
	using namespace Tesku::Private::MaterialFingerprint;
	return Mesh ? Sha1HexLower(TextWithHead(EarlierDescriptionHead(*Mesh), *Mesh, Materials)) : FString();
}

bool TeskuTexture::MatchesKeptFingerprint(const FString& Kept, const UStaticMesh* Mesh, const TArray<UMaterialInterface*>& Materials)
{
	if (Kept.IsEmpty() || !Mesh) { return false; }
	// The earlier form is worked out only for a kept value that is not the current one.
	return Kept.Equals(MaterialFingerprintOf(Mesh, Materials), ESearchCase::IgnoreCase)
		|| Kept.Equals(EarlierMaterialFingerprintOf(Mesh, Materials), ESearchCase::IgnoreCase);
}
