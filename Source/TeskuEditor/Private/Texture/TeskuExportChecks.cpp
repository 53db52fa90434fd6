/*
 * Inspects meshes and materials for an upload without changing them. The UV check scans one
 * channel of a mesh description, the size check walks the textures behind a list of materials, and
 * the colour lookup tries ever looser guesses until one yields a texture. The helpers in the
 * private namespace hold the shared rules on which textures count, how size is measured and which
 * names suggest colour.
 */
#include "Texture/TeskuExportChecks.h"

#include "Engine/Texture.h"
#include "Import/TeskuMaterialBuilder.h"
#include "Materials/Material.h"
#include "Materials/MaterialExpressionTextureBase.h"
#include "Materials/MaterialInterface.h"
#include "MeshDescription.h"
#include "Settings/TeskuMaterialParameterNames.h"
#include "StaticMeshAttributes.h"
#include "Templates/Casts.h"

namespace Tesku::Private::ExportChecks
{
	// Null fails here too, so callers can pass a texture pointer without testing it first.
	bool Counts(const UTexture* Texture)
	{
		return Texture && !Texture->GetName().StartsWith(TEXT("T_Tesku_Default"), ESearchCase::IgnoreCase);
	}

	int32 LargerSide(const UTexture& Texture)
	{
		// The source image is preferred because the surface size can be smaller than what was
		// imported. A 4096 x 2048 source measures 4096.
		if (Texture.Source.IsValid()) { return FMath::Max(Texture.Source.GetSizeX(), Texture.Source.GetSizeY()); }
		return (int32)FMath::Max(Texture.GetSurfaceWidth(), Texture.GetSurfaceHeight());
	}

	// A word found anywhere in the name is enough: "Wall_Albedo_2K" counts through "albedo".
	bool IsColourWord(const FString& Name)
	{
		const FString Lower = Name.ToLower();
		for (const TCHAR* Word : {TEXT("base color"), TEXT("basecolor"), TEXT("base_color"), TEXT("albedo"), TEXT("diffuse"), TEXT("color")})
		{
			if (Lower.Contains(Word)) { return true; }
		}
		return false;
	}
}

bool TeskuTexture::ExportChecks::HasUsableUvs(const FMeshDescription& Mesh, int32 UvChannel)
{
	const FStaticMeshConstAttributes Attributes(Mesh);
	const TVertexInstanceAttributesConstRef<FVector2f> UVs = Attributes.GetVertexInstanceUVs();
	// The range test must come before the loop, since Get needs an existing channel. With one
	// channel, 0 is the sole index that passes.
	if (!UVs.IsValid() || UvChannel < 0 || UvChannel >= UVs.GetNumChannels()) { return false; }
	for (const FVertexInstanceID Instance : Mesh.VertexInstances().GetElementIDs())
	{
		const FVector2f UV = UVs.Get(Instance, UvChannel);
		if (FMath::Abs(UV.X) > 1e-8f || FMath::Abs(UV.Y) > 1e-8f) { return true; }
	}
	return false;
}

TArray<FString> TeskuTexture::ExportChecks::OversizeTextures(const TArray<UMaterialInterface*>& Materials, int32 LimitPx)
{
	using namespace Tesku::Private::ExportChecks;
	TArray<FString> Names;
	// The set spans the whole material list, so a texture shared by several materials is measured
	// and named once.
	TSet<const UTexture*> Seen;
	for (const UMaterialInterface* Material : Materials)
	{
		if (!Material) { continue; }
		TArray<UTexture*> Used;
		Material->GetUsedTextures(Used);
		for (const UTexture* Texture : Used)
		{
			if (!Texture || Seen.Contains(Texture)) { continue; }
			Seen.Add(Texture);
			// The limit itself is allowed: at 4096, a 4096 texture passes and a 4097 one is
			// listed.
			if (LargerSide(*Texture) > LimitPx) { Names.Add(Texture->GetName()); }
		}
	}
	return Names;
}

UTexture* TeskuTexture::ExportChecks::BaseColorTextureOf(UMaterialInterface* Material)
{
	using namespace Tesku::Private::ExportChecks;
	if (!Material) { return nullptr; }
	TArray<FMaterialParameterInfo> Infos;
	TArray<FGuid> Ids;
	Material->GetAllTextureParameterInfo(Infos, Ids);
	// Gives null both for a parameter without a value and for a default texture, so each search
	// below simply moves on to its next candidate.
	auto ValueOf = [Material](const FMaterialParameterInfo& Info) {
		UTexture* Texture = nullptr;
		return Material->GetTextureParameterValue(Info, Texture) && Counts(Texture) ? Texture : nullptr;
	};

	const FName Configured = FTeskuMaterialBuilder::GetMaterialSettings().BaseColor;
	const FName Named = Configured.IsNone() ? FName(TEXT("BaseColor")) : Configured;
	for (const FMaterialParameterInfo& Info : Infos)
	{
		if (Info.Name == Named)
		{
			if (UTexture* Texture = ValueOf(Info)) { return Texture; }
		}
	}
	for (const FMaterialParameterInfo& Info : Infos)
	{
		if (!IsColourWord(Info.Name.ToString())) { continue; }
		if (UTexture* Texture = ValueOf(Info)) { return Texture; }
	}
	if (const UMaterial* Base = Material->GetMaterial())
	{
		// This reads the base material's graph, so an instance's overrides do not show here. The
		// texture expression must feed the base colour directly; with a multiply in between, the
		// cast gives null.
		const FExpressionInput* Input = Base->GetExpressionInputForProperty(MP_BaseColor);
		const UMaterialExpressionTextureBase* Sample = Input ? Cast<UMaterialExpressionTextureBase>(Input->Expression) : nullptr;
		if (Sample && Counts(Sample->Texture)) { return Sample->Texture; }
	}
	for (const FMaterialParameterInfo& Info : Infos)
	{
		// As a last resort the sRGB flag stands in for "holds colour", because normal maps and
		// masks are normally stored as linear data.
		UTexture* Texture = ValueOf(Info);
		if (Texture && Texture->SRGB) { return Texture; }
	}
	return nullptr;
}
